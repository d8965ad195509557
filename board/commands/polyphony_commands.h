#pragma once
// The undoable edits that make a group polyphonic and plain again, and that
// change the voice settings of a polyphonic module. Modules are named by UID
// and looked up again at every Do and Undo; the group itself moves between
// the board and the polyphonic module (as its first voice) and keeps its UID.

#include <cstdint>
#include <string>
#include <vector>

#include "board/commands/command_base.h"
#include "board/commands/wrap_support.h"
#include "model/records.h"

class wxWindow;

namespace korvane {

class PolyphonicZimble;
class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// Menu id of "Pol&yphonic Adapter".
inline constexpr int kPolyphonicAdapterId = 60929;

// The four voice settings of a polyphonic module.
struct VoiceSettings {
  int64_t voices = 12;
  int32_t noteProtection = 0;
  int32_t stealingPriority = 0;
  bool retrigger = false;

  static VoiceSettings of(const PolyphonicZimble& module);
  // Note protection, stealing priority and retrigger (not the voice count).
  void applyAllocationTo(PolyphonicZimble& module) const;
};

// "Polyphonize": the group is replaced by a polyphonic module whose first
// voice it is; its cables move over (inputs on the same numbers, outputs by
// kind and index within kind). A Redo makes the module again under the UID of
// the first Do, so later commands of the history find it.
class PolyphonizeCommand : public CommandBase {
 public:
  PolyphonizeCommand(ZimbleGroup* parent, ZimbleGroup* group, ZimbleInstance* instance,
                     int64_t voices, int32_t noteProtection, int32_t stealingPriority,
                     bool retrigger);
  bool Do() override;
  bool Undo() override;

  const std::string& getPolyphonicUID() const { return polyphonicUID; }

 private:
  std::string parentUID;
  std::string groupUID;
  std::string polyphonicUID;
  VoiceSettings settings;
  std::vector<ZimbleLink> links;  // the group's links in the parent when Do ran
};

// "UnPolyphonize": the first voice comes back out onto the board in the
// module's place with its cables and the module's parameter links; the
// parent's exports of the module's mode, fades and other built-ins it keeps
// itself stand for the group's from then on. Undo rebuilds the module with
// its UID and the voice settings it had when the command was made, aims those
// exports at it again, and starts it when the instance plays.
class UnPolyphonizeCommand : public CommandBase {
 public:
  UnPolyphonizeCommand(ZimbleGroup* parent, PolyphonicZimble* module, ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

  const std::string& getGroupUID() const { return groupUID; }

 private:
  std::string parentUID;
  std::string polyphonicUID;
  std::string groupUID;
  std::vector<ZimbleLink> links;  // the module's links in the parent
  VoiceSettings settings;         // read at construction
  // The parent's exports that Do moved from the module's built-ins to the group's.
  std::vector<int32_t> reaimedExports;
};

// "Polyphonic Adapter": new voice settings; the old ones are read at
// construction. The voices are rebuilt only when their count changes.
class EditPolyphonyCommand : public CommandBase {
 public:
  EditPolyphonyCommand(PolyphonicZimble* module, ZimbleInstance* instance, int64_t voices,
                       int32_t noteProtection, int32_t stealingPriority, bool retrigger);
  bool Do() override;
  bool Undo() override;

 private:
  bool apply(const VoiceSettings& to, const VoiceSettings& from);

  std::string polyphonicUID;
  VoiceSettings next;
  VoiceSettings previous;
};

// A group the polyphonic adapter takes: exactly one MIDI input and at least
// two audio outputs (the last is the voice's activity).
bool isPolyphonizable(Zimble* module);

// The "Pol&yphonic Adapter" entry for the selected modules (in the Scene's
// order) of the shown group: the polyphony dialog is asked once, for the first
// eligible module; its answer gives every eligible module its command (OK:
// polyphonize a group, edit a polyphonic module; "UnPolyphonize": unpolyphonize
// the polyphonic modules; Cancel: nothing). Nothing without installed dialogs.
// Returns the commands stored in the history.
int polyphonicAdapterFor(ZimbleInstance* instance, ZimbleGroup* shown,
                         const std::vector<Zimble*>& selected, wxWindow* dialogParent);

}  // namespace korvane
