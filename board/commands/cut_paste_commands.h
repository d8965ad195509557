#pragma once
// Cut, copy, delete and paste of board selections. Modules and cables leave
// and re-enter the board as a selection document held as text (never as live
// objects): the modules that come back are new objects, found again by UID.
//
// The two board procedures below (taking a module off the board, bringing
// loaded modules onto it) and the selection capture are shared with the group
// commands.

#include <string>
#include <unordered_set>
#include <vector>

#include "board/commands/command_base.h"
#include "model/records.h"

namespace korvane {

class GLObject;
class Scene;
class XMLSerializer;
class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// How far each paste in a row lands from the one before, right and up (board units).
inline constexpr float kPasteStep = 10.0f;

// ---- shared board procedures ----------------------------------------------------------------

// Appends links to a list, each once, with a set of their keys: N links are
// gathered in N steps, not N * N / 2.
class LinksOnce {
 public:
  explicit LinksOnce(std::vector<ZimbleLink>& list);
  void add(const ZimbleLink& link);

 private:
  std::vector<ZimbleLink>& list_;
  std::unordered_set<std::string> keys_;
};

// What a selection of board objects (bodies and cables) names, and its
// selection document.
struct SelectionCapture {
  std::vector<std::string> moduleUIDs;  // the bodies' modules, each once, in selection order
  std::vector<ZimbleLink> links;        // each once, first-come order
  std::string text;                     // the selection document ("ZimbleSelection")
};

// Gathers modules and links from the selection of a Scene showing group, then
// writes the selection document into memory. Each body gives its module; with
// moduleLinks every link of that module in the group is taken too (and saved
// with the selection: links crossing the selection's border come back on
// undo); without, only the cables that are selected. Each selected cable gives
// its link. Other objects are ignored. A writer failure is logged by the
// writer; the text is then what it wrote.
SelectionCapture captureSelection(ZimbleGroup* group, const std::vector<GLObject*>& selection,
                                  bool moduleLinks);
// The selection document of the modules and links, written into memory.
std::string selectionDocument(const std::vector<Zimble*>& modules,
                              const std::vector<ZimbleLink>& links);

// Takes a module off the board: its bodies off the Scene, Zimble::release, out
// of the group (graph lock per unlink, exported parameters that point at it
// dropped), deleted. The cut takes release before the removal, the group
// commands after it. False when no module has the UID.
enum class ReleaseOrder { BeforeRemoval, AfterRemoval };
bool takeModuleOffBoard(ZimbleInstance* instance, ZimbleGroup* group, const std::string& uid,
                        ReleaseOrder order);
// Unlinks each link (graph lock per link), then takes the modules off the board
// as takeModuleOffBoard does. The cables and bodies leave the board window's
// Scene together, in one walk of it.
void takeOffBoard(ZimbleInstance* instance, ZimbleGroup* group,
                  const std::vector<ZimbleLink>& links, const std::vector<std::string>& uids,
                  ReleaseOrder order);

// What loading a selection document into a group brought: the members that
// were not there before, in UID order (as ZimbleGroup::getZimbleUIDs lists
// them), and the links that were not, in the order of the group's link list.
struct LoadedSelection {
  std::vector<std::string> uids;
  std::vector<ZimbleLink> links;
};

// Loads the text into the group with the reader (XMLSerializer::loadSelection,
// the editors to reopen collected) and notes what came, from the group's
// journal: the cost follows the selection, not the group. False when the reader
// rejects the text; what it built before is noted all the same.
bool loadSelectionNoting(XMLSerializer& reader, const std::string& text, ZimbleGroup* group,
                         ZimbleInstance* instance, std::vector<Zimble*>* editors,
                         LoadedSelection& loaded);

// Brings the modules that the reader loaded into group onto the board: for
// each new module its parameters registered and its bodies made (when the
// Scene shows the group) at its view rectangles; a cable for each new link;
// the editors the reader listed opened; the board redrawn. The UIDs and links
// that came are appended to uidsOut and linksOut.
void bringLoadedModulesOntoBoard(ZimbleInstance* instance, ZimbleGroup* group,
                                 const LoadedSelection& loaded,
                                 const std::vector<Zimble*>& editors,
                                 std::vector<std::string>& uidsOut,
                                 std::vector<ZimbleLink>& linksOut);

// Registers a module's parameters with the pool: a group with all its members.
void registerModuleParameters(Zimble* module);

// The first body of a module on the Scene at its stored view rectangles, at
// the starting size of the commands (30 by 20 pixels); null without a Scene
// showing group.
GLObject* placeModuleBodies(ZimbleInstance* instance, ZimbleGroup* group, Zimble* module);

// ---- commands -------------------------------------------------------------------------------

enum CutMode : int32_t { kCutModeCut = 0, kCutModeCopy = 1, kCutModeDelete = 2 };

// Cut (mode 0: to the clipboard and off the board), copy (1: to the clipboard
// only) and delete (2: off the board only) of a selection of the group shown.
// The selection text is captured once, at construction. Do and Undo set and
// restore the modified flag first.
class CutSelectionCommand : public CommandBase {
 public:
  CutSelectionCommand(ZimbleGroup* group, const std::vector<GLObject*>& selection,
                      ZimbleInstance* instance, int32_t mode, const std::string& name);
  bool Do() override;
  bool Undo() override;

  int32_t getMode() const { return mode; }
  const std::string& getSelectionText() const { return selectionText; }
  const std::vector<std::string>& getModuleUIDs() const { return moduleUIDs; }
  const std::vector<ZimbleLink>& getLinks() const { return links; }

 private:
  std::string groupUID;
  std::vector<ZimbleLink> links;
  std::vector<std::string> moduleUIDs;
  std::string selectionText;
  int32_t mode;
};

// "Paste Selection": the clipboard's selection document, read once at
// construction, loaded into the group. With a position the new modules move
// so that the one most to the left and top lands on it; without, they move by
// 10 x the board's paste count (read when Do runs) right and up. Undo takes
// the new modules and links away again, keeping their selection document;
// Redo brings that back (the same UIDs, names and places). Undo leaves the
// paste count alone.
class PasteSelectionCommand : public CommandBase {
 public:
  PasteSelectionCommand(ZimbleGroup* group, ZimbleInstance* instance);
  // The clipboard text given (tests, and callers that already hold it).
  PasteSelectionCommand(ZimbleGroup* group, ZimbleInstance* instance, const std::string& text);
  void setPastePosition(const WindowRect& point);
  bool Do() override;
  bool Undo() override;

  const std::string& getClipboardText() const { return clipboardText; }
  // The module UIDs and links the last Do brought.
  const std::vector<std::string>& pastedModuleUIDs() const { return pasted.uids; }
  const std::vector<ZimbleLink>& pastedLinks() const { return pasted.links; }

 private:
  // Unlinks the new links and takes the new modules off the board.
  void removePasted(ZimbleGroup* group);

  std::string groupUID;
  LoadedSelection pasted;
  std::string clipboardText;
  std::string redoText;  // the pasted modules and links as the last Undo took them
  bool positionSet = false;
  float positionX = -1.0f;
  float positionY = -1.0f;
};

// Installs the Scene's Delete key: a "Delete Selection" of the selection,
// submitted to the instance's undo history.
void installDeleteSelectionKey();

}  // namespace korvane
