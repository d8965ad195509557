#pragma once
// "Replace zimble": swaps one module on the board for another and keeps what
// the user built around it: its cables (moved port by port onto ports of the
// same kind and index within the kind), its place, and for MIDI devices and
// MIDI controller sources their learned controller links, their controller
// types ("CCTypes") and their MIDI feedback pairs. The replacement is a new
// module of a kind (the replace menu, renewing a module with its own kind, a
// MIDI device that appears for the placeholder standing in for it) or the
// first module of the clipboard's selection text. Renewing a group whose kind
// the catalogue does not know renews each of its members instead (a re-init),
// as child commands of this one; for a rate adapter or a polyphonic group those
// of the group it wraps (a polyphonic group's voices then copy the master again).
//
// Modules are named by UID and found again at every Do and Undo. The first Do
// makes the replacement; Undo brings the module it took off back from that
// module's selection text (its UID, name, values and cables as they were),
// and Redo brings the replacement back the same way, so later commands of the
// history find both by their UIDs. While a module is off the board it is on
// the instance's detached list. GUI thread only.

#include <string>
#include <vector>

#include "board/commands/command_base.h"
#include "model/records.h"

namespace korvane {

class Zimble;
class ZimbleGroup;
class ZimbleInstance;

class ReplaceZimbleCommand : public CommandBase {
 public:
  // A new module of newTypeId in place of module.
  ReplaceZimbleCommand(ZimbleGroup* group, Zimble* module, const std::string& newTypeId,
                       ZimbleInstance* instance);
  // The first module of the clipboard's selection text (read now; empty when
  // the clipboard holds no text) in place of module.
  ReplaceZimbleCommand(ZimbleGroup* group, Zimble* module, ZimbleInstance* instance);
  // The same with the selection text given.
  static ReplaceZimbleCommand* withSelectionText(ZimbleGroup* group, Zimble* module,
                                                 const std::string& text, ZimbleInstance* instance);
  // Deletes the child commands of a re-init.
  ~ReplaceZimbleCommand() override;

  bool Do() override;
  bool Undo() override;

  // A command made by a re-init puts the commands of its own re-init into the
  // top command's list (not owned), which the top command runs and undoes.
  void setChildList(std::vector<ReplaceZimbleCommand*>* list) { childList = list; }

  const std::string& getOldUID() const { return oldUID; }
  const std::string& getNewUID() const { return newUID; }
  const std::string& getOldTypeId() const { return oldTypeId; }
  const std::string& getNewTypeId() const { return newTypeId; }
  bool isFromClipboard() const { return fromClipboard; }
  // The member commands of a re-init (empty otherwise).
  const std::vector<ReplaceZimbleCommand*>& getChildCommands() const { return childCommands; }

  // The kind that renews the module: its own, or for a placeholder the kind it stands for.
  static std::string ownKindOf(Zimble* module);

  // One side of the cable mapping: each old port maps to the first new port of
  // the same kind and index within its kind (-1: none). Links of that side
  // (output side: the old module is the producer; input side: it is not) get
  // the mapped port number and are appended to out; those without a
  // counterpart are dropped. Links of the other side are skipped.
  static void mapPortLinks(const std::string& oldModuleUID,
                           const std::vector<PortDescriptor>& oldPorts,
                           const std::vector<PortDescriptor>& newPorts,
                           const std::vector<ZimbleLink>& oldLinks, std::vector<ZimbleLink>& out,
                           bool outputSide);

 private:
  // Replaces the module `currentUID` in the target group by a new one: by
  // kind (typeId, text null) or from the selection text. With restoreLinks
  // the text brings a module back as it was: it keeps the text's place and
  // controller state and gets those links; otherwise the new module takes the
  // old one's place, cables and controller state; restoreExports are the
  // group's exports it had then. On success the new module's UID is in
  // madeUID, and leftText, leftLinks and leftExports hold the module taken off. False (the board as it was) when the group or the module is
  // gone or no new module could be made.
  // An export of the group that stood for a parameter of a module taken off.
  struct KeptExport {
    int32_t id;
    int32_t parameter;
    std::string name;
    int32_t controlType;
  };
  bool swapModule(ZimbleGroup* target, const std::string& currentUID, const std::string& typeId,
                  const std::string* text, const std::vector<ZimbleLink>* restoreLinks,
                  const std::vector<KeptExport>* restoreExports, bool undoing,
                  std::string& madeUID);
  bool reinitGroup(ZimbleGroup* oldGroup);
  // The group whose members a re-init renews: a group itself, the group a rate adapter or a
  // polyphonic group (its master voice) wraps; null for another module.
  static ZimbleGroup* renewedMembersOf(Zimble* module);
  // After the members changed: every polyphonic group of the re-init copies its master again.
  void renewPolyphonicVoices();

  std::string oldUID;
  std::string newUID = "doesntexist";
  std::string groupUID;
  std::string oldTypeId;
  std::string newTypeId;
  std::string clipboardText;
  bool fromClipboard = false;
  bool done = false;           // the first Do succeeded
  bool reinitialised = false;  // a re-init: the member commands do the work
  // Each side as it was taken off the board: the old module by Do, the new one by Undo.
  std::string oldText, newText, leftText;
  std::vector<ZimbleLink> oldLinks, newLinks, leftLinks;
  std::vector<KeptExport> oldExports, leftExports;  // the exports of another kind's module
  std::vector<ReplaceZimbleCommand*> childCommands;
  std::vector<ReplaceZimbleCommand*>* childList = nullptr;
};

}  // namespace korvane
