#pragma once
// Steps shared by the commands that put a group into a wrapping module and take
// it out again (polyphonic modules and DSP adapters): moving the bodies from
// one module to the other, moving cables by port kind, and carrying parameter
// links over by UID and id. GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "board/gl_object.h"
#include "model/records.h"

namespace korvane {

class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// Where a module's body was: the last body's position and its size truncated
// to whole numbers; (0, 0) and size 0 when it had none.
struct BodyPlace {
  BoardPoint position;
  double width = 0.0;
  double height = 0.0;
};

// Whether the module is the parent's member of its UID.
bool isMemberOf(ZimbleGroup* parent, Zimble* module);
// Takes the module's bodies off the board's Scene and deletes them (the Scene
// deletes their cables with them).
BodyPlace takeBodiesOff(ZimbleInstance* instance, Zimble* module);
// Creates the module's bodies at the place when the Scene shows the parent.
void placeBodies(ZimbleInstance* instance, ZimbleGroup* parent, Zimble* module,
                 const BodyPlace& place);
// Deletes the cables the Scene still shows for the links.
void removeCables(ZimbleInstance* instance, const std::vector<ZimbleLink>& links);
// Links in the parent (graph lock per link) and adds a cable when it was made.
bool linkWithCable(ZimbleInstance* instance, ZimbleGroup* parent, const ZimbleLink& link);

// Moves a link of `from` onto `to`: an input keeps its channel; an output goes
// to the first output of `to` with the same kind and index within its kind,
// read from `fromOutputs` (the output ports of `from` as they were). False when
// `to` has no such output (the link is dropped). A link from `from` to itself
// has both ends moved.
bool mapLinkByKind(ZimbleLink& link, const std::string& fromUID,
                   const std::vector<PortDescriptor>& fromOutputs, Zimble* to);

// A parameter link kept by UID and id: producer = source module UID and
// parameter id, listener = target module UID and parameter id (ids as uint32).
using ParameterLinkRecord = ZimbleLink;

// The pool's links that start at a parameter of one of the sources, with the
// source UID written as `standInUID`.
std::vector<ParameterLinkRecord> recordParameterLinks(const std::vector<Zimble*>& sources,
                                                      const std::string& standInUID);
// Links them again: `standInUID` means `standIn`, any other UID is looked up.
// Links whose ends are gone, or that the pool refuses, are left out.
void remakeParameterLinks(const std::vector<ParameterLinkRecord>& records,
                          const std::string& standInUID, Zimble* standIn);
// Registers a module's parameters with the pool: for a group those of every
// member too (the wrappers took them out of the pool).
void registerParameters(Zimble* module);

}  // namespace korvane
