#pragma once
// Undoable edits of groups: making a group of the selection ("Group
// Selection"), switching the group the board shows ("Change active group")
// and editing a group's properties and port counts ("Edit group
// properties"). All name groups and modules by UID and look them up again at
// every Do and Undo. The two dialog-backed commands ask the "Group
// Properties" dialog (board/board_dialogs.h) on their first Do only; its
// answers serve every redo, and a cancelled first dialog fails that Do, so
// the command leaves no history entry.

#include <cstdint>
#include <string>
#include <vector>

#include "board/board_dialogs.h"
#include "board/commands/command_base.h"
#include "model/records.h"

namespace korvane {

class GLObject;
class ZimbleGroup;
class ZimbleInstance;

// "Group Selection": the selected modules move into a new group that takes
// their place in the parent, the links between them inside it. A link across
// the selection's border goes on through the group's ports: a source outside
// feeds one group input (shared by every member it fed), which the input
// connector passes to the members; a member's output that fed modules outside
// reaches them through one group output, fed inside from the output
// connector's input. The group gets at least as many ports of each kind as
// its border needs (the dialog proposes those counts). Undo takes the group
// away and loads the selection back into the parent, its border links
// included. An empty selection makes an empty group. Redo gives the group the
// same UID.
class GroupSelectionCommand : public CommandBase {
 public:
  // placement: where the group's body goes (the board position of the mouse).
  GroupSelectionCommand(ZimbleGroup* parent, const std::vector<GLObject*>& selection,
                        ZimbleInstance* instance, const WindowRect& placement);
  bool Do() override;
  bool Undo() override;

  const std::string& getNewGroupUID() const { return newGroupUID; }
  const std::vector<std::string>& getModuleUIDs() const { return moduleUIDs; }
  const std::vector<ZimbleLink>& getLinks() const { return links; }
  const std::string& getSelectionText() const { return selectionText; }

 private:
  uint16_t versionMajor = 1;
  uint16_t versionMinor = 0;
  std::string parentUID;
  std::string newGroupUID;
  std::vector<ZimbleLink> links;
  std::vector<std::string> moduleUIDs;
  WindowRect placement;
  bool dialogDone = false;
  ChannelCounts counts;
  std::string author;
  std::string name;
  std::string selectionText;
  // The selection document with only the links between selected modules: the
  // new group's inside.
  std::string memberText;
  std::string displayPath;
};

// "Change active group": the board shows another group. A syncable group
// (module flag 2) inside a parent is offered in the board's sync-source list
// while it is shown; the top-level group never is. Undo shows the group left.
class ChangeGroupCommand : public CommandBase {
 public:
  // Either group may be null (its UID stays empty; showing it fails).
  ChangeGroupCommand(ZimbleGroup* from, ZimbleGroup* to, ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

  const std::string& getFromUID() const { return fromUID; }
  const std::string& getToUID() const { return toUID; }

 private:
  bool show(const std::string& uid);

  std::string fromUID;
  std::string toUID;
};

// "Edit group properties": author, version, name, palette path and the port
// counts of a group. A port keeps its identity across a count change by kind
// and index within kind: the links to and from the group (outside, in the
// parent) and to its own connectors (inside) follow their port to its new
// position, and are dropped with the ports that go; port names follow the
// same way. For a top-level group only the texts and the version change.
class EditGroupCommand : public CommandBase {
 public:
  EditGroupCommand(ZimbleGroup* group, ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

  const std::string& getGroupUID() const { return groupUID; }
  const std::vector<ZimbleLink>& getOuterLinks() const { return outerLinks; }
  const std::vector<ZimbleLink>& getInnerLinks() const { return innerLinks; }
  const std::vector<ZimbleLink>& getRemadeOuterLinks() const { return remadeOuterLinks; }
  const std::vector<ZimbleLink>& getRemadeInnerLinks() const { return remadeInnerLinks; }

  // For each old port position of one side, the position of the new port of
  // the same kind and index within kind, or -1 when there is none.
  static std::vector<int32_t> mapPorts(const std::vector<PortDescriptor>& oldPorts,
                                       const std::vector<PortDescriptor>& newPorts);

 private:
  // Appends the recorded outer links of one side (0: links into the group,
  // 1: links out of it), moved to the group's new ports, to the re-made
  // outer links; a link whose port went is dropped.
  void remapOuterLinks(int side, ZimbleGroup* group);
  // The same for the recorded inner links (those at the group's connectors).
  void remapInnerLinks(ZimbleGroup* group);
  // Port names by kind and index within kind from the given port lists.
  static void carryPortNames(ZimbleGroup* group, const std::vector<PortDescriptor>& from, int side);
  // Shows the board's current group again, rebuilding its bodies and cables.
  void reshowBoard();

  uint16_t oldMajor = 1, oldMinor = 0;
  uint16_t newMajor = 1, newMinor = 0;
  std::string oldAuthor, newAuthor;
  std::string oldName, newName;
  std::string oldDisplayPath;
  std::string newDisplayPath;
  std::string groupUID;
  std::vector<ZimbleLink> outerLinks;
  std::vector<ZimbleLink> innerLinks;
  std::vector<ZimbleLink> remadeOuterLinks;
  std::vector<ZimbleLink> remadeInnerLinks;
  std::vector<PortDescriptor> oldInputs, oldOutputs;
  ChannelCounts oldCounts, newCounts;
  bool dialogDone = false;
  bool topLevel = false;
};

// ---- group files ----------------------------------------------------------------------------

// The file name proposed for a group: its name with every slash and backslash as '_', and ".zgrp".
std::string groupFileNameFor(const std::string& groupName);
// The palette path with the part after its last backslash-t separator replaced by
// name; a path without one unchanged.
std::string displayPathRenamed(const std::string& path, const std::string& name);
// Saves the group as a group file, acting at once (no undo): the main window's
// group-file chooser names the file ("Invalid file name" for an empty one);
// with files in the media pool the user is asked whether the group keeps its
// references to them. The group takes the file's name as its name and in its
// kind ("com.korvane.groups." + name) and palette path, is written with the
// board writer as a group (not a whole board) and joins the group catalogue.
// True when the file was written.
bool saveGroupAs(ZimbleInstance* instance, ZimbleGroup* group);

}  // namespace korvane
