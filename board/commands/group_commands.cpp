/*
 * Implements three undoable group edits, plus saving a group to a file at once without undo. The
 * commands hold UIDs, link records and selection text rather than module pointers, so Do and Undo
 * start by looking the groups up again and fail when one is gone. Grouping first works out which
 * links cross the selection's border, then moves the modules as text into a new group and wires
 * those links through its ports. Editing takes the recorded links off, changes the port counts and
 * puts the links back at the new port positions. Both keep the dialog's answers after the first
 * successful Do, so that a redo repeats the same edit without asking.
 */
#include "board/commands/group_commands.h"

#include <wx/utils.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "board/board_services.h"
#include "board/commands/cut_paste_commands.h"
#include "board/commands/link_commands.h"
#include "board/gl_object.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/xml_serializer.h"
#include "media/media_pool.h"
#include "model/parameter_pool.h"
#include "model/sync.h"

namespace korvane {

namespace {

using UIDSet = std::unordered_set<std::string>;

// The parent's links of the modules that still exist, each once, in module order.
std::vector<ZimbleLink> linksOfModules(ZimbleGroup* parent, const std::vector<std::string>& uids) {
  std::vector<ZimbleLink> out;
  // A link between two selected modules turns up in the lists of both, so links go through this
  // filter on their way into the result.
  LinksOnce once(out);
  for (const std::string& uid : uids) {
    // A recorded UID may no longer name a module of the parent; it then adds no links.
    if (parent->findZimble(uid) == nullptr) continue;
    std::vector<ZimbleLink> own;
    parent->getLinksOf(uid, own);
    for (const ZimbleLink& link : own) once.add(link);
  }
  return out;
}

// The UTF-8 buffer from wxWidgets is a temporary, so its text is copied into the returned string.
std::string loginName() { return std::string(wxGetUserId().utf8_str()); }

// A link of the parent across the selection's border and the new group's port
// that carries it: an input for a link into the selection, an output for a
// link out of it.
struct BorderLink {
  // The link as it ran in the parent before grouping; wireBorder splits it into an outer and an
  // inner link.
  ZimbleLink link;
  int side = kSideInput;
  PortKind kind = PortKind::Sample;
  // Counts within the kind, not over all ports of the side; portNumberOf turns it into a port
  // number once the group has its final counts.
  int32_t kindIndex = 0;
};

// The parent's border links of the selected modules and the ports they need.
// One group port per producer's output: a source outside that feeds several
// members comes in once, a member's output that feeds several modules outside
// goes out once, so every input sums what it summed before.
struct BorderPlan {
  // Holds an entry for each planned border link, also where several share a port, while needed
  // counts the ports themselves.
  std::vector<BorderLink> links;
  ChannelCounts needed;
};

// Must run while the modules are still in the parent, because it reads their ports there. Example
// with ports of one kind: outside module A feeds members M and N from one output, and M feeds X
// and Y outside from one output. The plan then has four links but needs only one input and one
// output.
BorderPlan planBorder(ZimbleGroup* parent, const std::vector<ZimbleLink>& links,
                      const std::vector<std::string>& memberUIDs) {
  BorderPlan plan;
  const UIDSet members(memberUIDs.begin(), memberUIDs.end());
  std::vector<BorderLink> ports;  // one per producer's output already given a port
  for (const ZimbleLink& link : links) {
    const bool fromMember = members.count(link.producerId) != 0;
    const bool toMember = members.count(link.listenerId) != 0;
    // Both ends selected, or neither: the link does not cross the border and needs no port.
    if (fromMember == toMember) continue;
    BorderLink border;
    border.link = link;
    border.side = toMember ? kSideInput : kSideOutput;
    // The kind of the member's end: the outside end may be the parent's own connector.
    Zimble* member = parent->findZimble(toMember ? link.listenerId : link.producerId);
    if (member == nullptr) continue;
    const std::vector<PortDescriptor>& memberPorts =
        member->getPorts(toMember ? kSideInput : kSideOutput);
    const uint32_t channel = toMember ? link.listenerChannel : link.producerChannel;
    // A channel past the member's port list has no kind to give the group port, so the link is
    // left out of the plan.
    if (channel >= memberPorts.size()) continue;
    border.kind = memberPorts[channel].kind;
    // The key is the producer's output together with the side, so listeners of one output find the
    // port made for the first of them.
    auto same = std::find_if(ports.begin(), ports.end(), [&](const BorderLink& p) {
      return p.side == border.side && p.link.producerId == link.producerId &&
             p.link.producerChannel == link.producerChannel;
    });
    if (same != ports.end()) {
      border.kindIndex = same->kindIndex;
    } else {
      // The count so far is the next free index: the first port of a kind on this side gets 0 and
      // raises the count to 1, the second gets 1.
      border.kindIndex = plan.needed.get(border.kind, border.side);
      plan.needed.set(border.kind, border.side, border.kindIndex + 1);
      ports.push_back(border);
    }
    plan.links.push_back(border);
  }
  return plan;
}

// Per kind and side the larger of the two counts.
ChannelCounts atLeast(const ChannelCounts& chosen, const ChannelCounts& needed) {
  // With 1 chosen and 3 needed the result is 3; with 4 chosen and 2 needed it stays 4. Border
  // links therefore keep their ports even if the dialog's answer is smaller.
  ChannelCounts out = chosen;
  for (int kind = 0; kind < kPortKindCount; ++kind) {
    for (int side = ChannelCounts::kInputs; side <= ChannelCounts::kOutputs; ++side) {
      const auto k = PortKind(kind);
      out.set(k, side, std::max(chosen.get(k, side), needed.get(k, side)));
    }
  }
  return out;
}

// Links address a port by its number over the whole side, while the plan knows only kind and index
// within kind. Returns -1 when the module has no such port.
int32_t portNumberOf(Zimble& module, int side, PortKind kind, int32_t kindIndex) {
  for (const PortDescriptor& port : module.getPorts(side)) {
    if (port.kind == kind && port.kindIndex == kindIndex) return port.portNumber;
  }
  return -1;
}

// Makes each border link again through the group's port: the outer part in
// the parent (with its cable), the inner part inside the group.
void wireBorder(ZimbleInstance* instance, ZimbleGroup* parent, ZimbleGroup* made,
                const BorderPlan& plan) {
  const std::string& uid = made->getUID();
  for (const BorderLink& border : plan.links) {
    const int32_t port = portNumberOf(*made, border.side, border.kind, border.kindIndex);
    if (port < 0) continue;
    const ZimbleLink& link = border.link;
    ZimbleLink outer, inner;
    // Inside the group its own UID stands for its connectors, so the same UID and port number
    // serve as listener in the outer link and as producer in the inner one.
    if (border.side == kSideInput) {
      outer = ZimbleLink(link.producerId, link.producerChannel, uid, uint32_t(port));
      inner = ZimbleLink(uid, uint32_t(port), link.listenerId, link.listenerChannel);
    } else {
      // The mirror case: the member feeds the group's port inside, and the group feeds the outside
      // listener in the parent.
      inner = ZimbleLink(link.producerId, link.producerChannel, uid, uint32_t(port));
      outer = ZimbleLink(uid, uint32_t(port), link.listenerId, link.listenerChannel);
    }
    // Border links that share an input port give the same outer link. The check makes that link
    // and its cable once; otherwise the source would be connected again for each member it feeds.
    if (!parent->hasLink(outer) && parent->linkZimbles(outer, true)) {
      addCableFor(instance, parent, outer);
    }
    // Here the repeats come from a shared output port: one member output feeding two outside
    // modules gives the same inner link twice.
    if (!made->hasLink(inner)) made->linkZimbles(inner, true);
  }
}

}  // namespace

// ---- Group Selection -------------------------------------------------------------------------

GroupSelectionCommand::GroupSelectionCommand(ZimbleGroup* parent,
                                             const std::vector<GLObject*>& selection,
                                             ZimbleInstance* instance, const WindowRect& placement)
    : CommandBase("Group Selection", instance),
      parentUID(parent ? parent->getUID() : std::string()),
      placement(placement) {
  // The captured text is what Undo loads back into the parent, border links included.
  SelectionCapture capture = captureSelection(parent, selection, true);
  moduleUIDs = std::move(capture.moduleUIDs);
  links = std::move(capture.links);
  selectionText = std::move(capture.text);
  if (parent == nullptr) return;
  std::vector<Zimble*> members;
  for (const std::string& uid : moduleUIDs) {
    if (Zimble* member = parent->findZimble(uid)) members.push_back(member);
  }
  const UIDSet selected(moduleUIDs.begin(), moduleUIDs.end());
  std::vector<ZimbleLink> inside;
  for (const ZimbleLink& link : links) {
    // Border links stay out of the group's own document, since wireBorder makes them anew through
    // the ports.
    if (selected.count(link.producerId) != 0 && selected.count(link.listenerId) != 0) {
      inside.push_back(link);
    }
  }
  memberText = selectionDocument(members, inside);
}

// Steps before the parent is changed can still be given up; from addZimble on, the group is part
// of the parent. The modules are not moved as objects: they are taken off the parent and read
// again from memberText inside the group.
bool GroupSelectionCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* parent = findGroup(parentUID);
  if (parent == nullptr) return false;

  // Read anew at each Do, so the plan fits the links the parent has now rather than those seen by
  // the constructor.
  links = linksOfModules(parent, moduleUIDs);
  const BorderPlan border = planBorder(parent, links, moduleUIDs);

  // Not yet a member of the parent, so a cancelled dialog only has to delete it.
  auto* made = new ZimbleGroup(parent);
  made->init(instance, parent->getDSPInfo());
  made->setViewRect(0, placement);
  made->setAuthor(loginName());

  if (!dialogDone) {
    // Recorded before the dialog, so that the setUID below gives the group its own UID on the
    // first Do and the recorded one on a redo.
    newGroupUID = made->getUID();
    // The dialog proposes the ports the border needs.
    if (!border.links.empty()) border.needed.applyTo(*made);
    BoardDialogs* dialogs = boardDialogs();
    GroupPropertiesChoice choice;
    if (dialogs != nullptr) choice = dialogs->askGroupProperties(boardDialogParent(instance), made);
    // The parent is still untouched here and dialogDone stays false, so another Do would ask
    // again.
    if (choice.result != kDialogConfirmed) {
      delete made;
      return false;
    }
    counts = choice.counts;
    author = choice.author;
    name = choice.name;
    displayPath = choice.displayPath;
    versionMajor = choice.versionMajor;
    versionMinor = choice.versionMinor;
    dialogDone = true;
  }

  made->setAuthor(author);
  made->setDisplayPath(displayPath);
  // The answer is raised to the border's needs again, because the dialog lets the counts differ
  // from those proposed.
  atLeast(counts, border.needed).applyTo(*made);
  made->setName(parent->freeMemberName(name.empty() ? std::string("Group") : name, made));
  made->setVersion(versionMajor, versionMinor);
  // A redo makes a new object; giving it the recorded UID lets other commands that name the group
  // find it again.
  made->setUID(newGroupUID);
  newGroupUID = made->getUID();

  parent->addZimble(made);
  ParameterPool* pool = ParameterPool::instance();
  pool->addZimble(made, false, false);

  // Must come before the modules are taken off, while the links are still in place; Undo puts them
  // back with restoreLinkPlaces.
  noteLinkPlaces(parent, links);
  takeOffBoard(instance, parent, links, moduleUIDs, ReleaseOrder::AfterRemoval);

  std::vector<Zimble*> editors;
  // With no text to load the group simply stays empty.
  if (!memberText.empty()) {
    XMLSerializer reader;
    reader.setWholeBoard(false);
    reader.loadSelection(memberText, made, instance, &editors, false, nullptr, false);
  }
  // The first call ran while the group was empty; this one comes after the members were loaded.
  pool->addZimble(made, false, false);
  placeModuleBodies(instance, parent, made);
  // Has to follow the loading, as the inner links name members that must exist in the group by
  // then.
  wireBorder(instance, parent, made, border);
  instance->openModuleUIs(editors);
  repaint();
  return true;
}

// Works only while the group still sits directly in the recorded parent; otherwise it returns
// before changing anything.
bool GroupSelectionCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* made = findGroup(newGroupUID);
  ZimbleGroup* parent = findGroup(parentUID);
  if (made == nullptr || parent == nullptr || made->getGroup() != parent) return false;

  std::vector<ZimbleLink> groupLinks;
  // The group's links are read while it is still in the parent, so that their cables can be
  // removed before the module itself goes.
  parent->getLinksOf(newGroupUID, groupLinks);
  for (const ZimbleLink& link : groupLinks) removeCableFor(instance, link);
  takeModuleOffBoard(instance, parent, newGroupUID, ReleaseOrder::AfterRemoval);

  std::vector<Zimble*> editors;
  LoadedSelection loaded;
  if (!selectionText.empty()) {
    XMLSerializer reader;
    reader.setWholeBoard(false);
    loadSelectionNoting(reader, selectionText, parent, instance, &editors, loaded);
  }
  // The modules come back under their UIDs; the redo takes them in the order of the
  // selection, which gives each border link the same port of the group.
  const std::vector<std::string> selected = moduleUIDs;
  // Both lists are handed to the call below and are emptied so that nothing from the last Do
  // remains in them.
  links.clear();
  moduleUIDs.clear();
  bringLoadedModulesOntoBoard(instance, parent, loaded, editors, moduleUIDs, links);
  // The order left by the load is dropped; the list is rebuilt from the saved selection order,
  // without modules that did not come back.
  moduleUIDs.clear();
  for (const std::string& uid : selected) {
    if (parent->findZimble(uid) != nullptr) moduleUIDs.push_back(uid);
  }
  // Comes last because the links must exist again before their places can be restored.
  restoreLinkPlaces();
  repaint();
  return undone();
}

// ---- Change active group ---------------------------------------------------------------------

ChangeGroupCommand::ChangeGroupCommand(ZimbleGroup* from, ZimbleGroup* to, ZimbleInstance* instance)
    : CommandBase("Change active group", instance),
      fromUID(from ? from->getUID() : std::string()),
      toUID(to ? to->getUID() : std::string()) {}

// Shared by Do and Undo, which differ only in the UID passed. An empty or unknown UID, or a board
// without a window, fails before the sync-source list or the window is touched.
bool ChangeGroupCommand::show(const std::string& uid) {
  BoardEditor* editor = boardEditorOf(instance);
  BoardWindow* window = editor ? editor->getWindow() : nullptr;
  ZimbleGroup* target = uid.empty() ? nullptr : findGroup(uid);
  if (window == nullptr || target == nullptr) return false;

  SyncSourceManager* offered = instance->getSyncSourceManager();
  ZimbleGroup* shown = window->getGroup();
  // Leaving comes before entering: if the shown group and the target are the same, it is removed
  // and then offered again, and so ends up in the list.
  if (offered != nullptr && shown != nullptr && shown->hasFlags(kFlagSyncFollower) &&
      shown->getGroup() != nullptr) {
    offered->removeOfferedSource(shown);
  }
  if (offered != nullptr && target->hasFlags(kFlagSyncFollower) && target->getGroup() != nullptr) {
    offered->addOfferedSource(target);
  }
  window->setGroup(target, false);
  // Runs after setGroup, when the window already has the new group.
  editor->getShell()->updateParentButton();
  repaint();
  return true;
}

bool ChangeGroupCommand::Do() {
  CommandBase::Do();
  return show(toUID);
}

bool ChangeGroupCommand::Undo() {
  CommandBase::Undo();
  // undone() is reached only when the group could be shown.
  return show(fromUID) && undone();
}

// ---- Edit group properties -------------------------------------------------------------------

EditGroupCommand::EditGroupCommand(ZimbleGroup* group, ZimbleInstance* instance)
    : CommandBase("Edit group properties", instance) {
  if (group == nullptr) return;
  groupUID = group->getUID();
  // Old and new start out equal, so an Undo without a confirmed Do finds no name or path to set
  // back.
  oldAuthor = newAuthor = group->getAuthor();
  oldName = newName = group->getName();
  oldDisplayPath = newDisplayPath = group->getDisplayPath();
  group->getVersion(oldMajor, oldMinor);
  topLevel = group->getGroup() == nullptr;
  // A top-level group has no parent to hold outer links, and its ports are not edited, so nothing
  // more is recorded.
  if (topLevel) return;
  oldCounts = newCounts = ChannelCounts::ofPorts(*group);
  oldInputs = group->getPorts(kSideInput);
  oldOutputs = group->getPorts(kSideOutput);
  // The same UID is asked for in two places: in the parent it gives the cables around the group,
  // in the group itself the links at its connectors.
  group->getGroup()->getLinksOf(groupUID, outerLinks);
  group->getLinksOf(groupUID, innerLinks);
}

// Example: old ports of kinds A, A, B and new ports A, B at positions 0 and 1 give {0, -1, 1}. The
// second A has gone, and B moved from 2 to 1.
std::vector<int32_t> EditGroupCommand::mapPorts(const std::vector<PortDescriptor>& oldPorts,
                                                const std::vector<PortDescriptor>& newPorts) {
  std::vector<int32_t> map;
  map.reserve(oldPorts.size());
  for (const PortDescriptor& old : oldPorts) {
    int32_t to = -1;
    for (const PortDescriptor& now : newPorts) {
      if (now.kind == old.kind && now.kindIndex == old.kindIndex) {
        to = now.portNumber;
        break;
      }
    }
    map.push_back(to);
  }
  return map;
}

namespace {

// Moves a channel to the new position of its port; false when the port went.
bool follow(const std::vector<int32_t>& map, uint32_t& channel) {
  // A channel beyond the recorded ports counts as a port that went. With the map {0, -1, 1},
  // channel 2 becomes 1 and channel 1 gives false, leaving the caller's channel as it was.
  const int32_t to = channel < map.size() ? map[channel] : -1;
  if (to < 0) return false;
  channel = uint32_t(to);
  return true;
}

}  // namespace

void EditGroupCommand::remapOuterLinks(int side, ZimbleGroup* group) {
  const std::vector<int32_t> inputs = mapPorts(oldInputs, group->getPorts(kSideInput));
  const std::vector<int32_t> outputs = mapPorts(oldOutputs, group->getPorts(kSideOutput));
  // Works on a copy, since the channels are rewritten while outerLinks must keep the old positions
  // for Undo.
  for (ZimbleLink link : outerLinks) {
    const bool fromGroup = link.producerId == groupUID;
    // The producer alone decides the pass. A link from the group to itself belongs to the output
    // pass only, so the two calls in Do do not append it twice.
    if (fromGroup != (side == kSideOutput)) continue;
    // Only an end at the group moves; an end at another module keeps its channel. A link survives
    // only if its ends at the group all still have their port.
    bool kept = !fromGroup || follow(outputs, link.producerChannel);
    // A link into the group; also the group feeding itself through the parent.
    if (link.listenerId == groupUID) kept = follow(inputs, link.listenerChannel) && kept;
    if (kept) remadeOuterLinks.push_back(link);
  }
}

void EditGroupCommand::remapInnerLinks(ZimbleGroup* group) {
  const std::vector<int32_t> inputs = mapPorts(oldInputs, group->getPorts(kSideInput));
  const std::vector<int32_t> outputs = mapPorts(oldOutputs, group->getPorts(kSideOutput));
  // The sides are crossed compared with the outer links: seen from inside, the group's inputs
  // produce and its outputs listen. A link straight from input to output connector has to pass
  // both tests.
  for (ZimbleLink link : innerLinks) {
    // From the input connector (the group's inputs) and to the output connector.
    bool kept = link.producerId != groupUID || follow(inputs, link.producerChannel);
    if (link.listenerId == groupUID) kept = follow(outputs, link.listenerChannel) && kept;
    if (kept) remadeInnerLinks.push_back(link);
  }
}

void EditGroupCommand::carryPortNames(ZimbleGroup* group, const std::vector<PortDescriptor>& from,
                                      int side) {
  // A copy: setting a name may touch the list being read.
  const std::vector<PortDescriptor> now = group->getPorts(side);
  // A port without an old counterpart, such as one just added, is not renamed.
  for (const PortDescriptor& port : now) {
    for (const PortDescriptor& old : from) {
      if (old.kind == port.kind && old.kindIndex == port.kindIndex) {
        group->setPortName(side, uint32_t(port.portNumber), old.name);
        break;
      }
    }
  }
}

void EditGroupCommand::reshowBoard() {
  BoardEditor* editor = boardEditorOf(instance);
  BoardWindow* window = editor ? editor->getWindow() : nullptr;
  if (window != nullptr && window->getGroup() != nullptr) {
    window->setGroup(window->getGroup(), false);
  }
}

// The link lists come from the constructor and are not read again here. The order matters: links
// come off while the old port numbers hold, then the counts change, and only then can the links be
// mapped and made again.
bool EditGroupCommand::Do() {
  CommandBase::Do();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;

  if (!dialogDone) {
    BoardDialogs* dialogs = boardDialogs();
    GroupPropertiesChoice choice;
    if (dialogs != nullptr) {
      choice = dialogs->askGroupProperties(boardDialogParent(instance), group);
    }
    // Nothing has been changed yet, so a cancelled dialog leaves the group as it was.
    if (choice.result != kDialogConfirmed) return false;
    newCounts = choice.counts;
    newAuthor = choice.author;
    newName = choice.name;
    newDisplayPath = choice.displayPath;
    newMajor = choice.versionMajor;
    newMinor = choice.versionMinor;
  }

  ZimbleGroup* parent = group->getGroup();
  if (!topLevel && parent != nullptr) {
    // Kept disabled until the ports and both sets of links fit together again.
    group->setEnabled(false);
    // Both sets of places are noted before the first link is removed.
    noteLinkPlaces(group, innerLinks);
    noteLinkPlaces(parent, outerLinks);
    for (const ZimbleLink& link : innerLinks) group->unlinkZimbles(link, true);
    for (const ZimbleLink& link : outerLinks) parent->unlinkZimbles(link, true);
    newCounts.applyTo(*group);
    carryPortNames(group, oldInputs, kSideInput);
    carryPortNames(group, oldOutputs, kSideOutput);
    // The remap calls append, so without clearing, a redo would add to the links of an earlier Do.
    remadeOuterLinks.clear();
    remadeInnerLinks.clear();
    remapOuterLinks(kSideInput, group);
    remapOuterLinks(kSideOutput, group);
    for (const ZimbleLink& link : remadeOuterLinks) parent->linkZimbles(link, true);
    remapInnerLinks(group);
    for (const ZimbleLink& link : remadeInnerLinks) group->linkZimbles(link, true);
    group->setEnabled(true);
    reshowBoard();
  }

  group->setAuthor(newAuthor);
  group->setVersion(newMajor, newMinor);
  if (newName != oldName) {
    // The name actually given replaces the requested one, and Undo compares against it to decide
    // whether the name has to go back.
    if (ZimbleGroup* parent = group->getGroup()) newName = parent->freeMemberName(newName, group);
    group->setName(newName);
  }
  if (newDisplayPath != oldDisplayPath) group->setDisplayPath(newDisplayPath);
  repaint();
  // Set only now that the edit is complete; from here on a redo uses the stored answers.
  dialogDone = true;
  return true;
}

bool EditGroupCommand::Undo() {
  CommandBase::Undo();
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr) return false;

  group->setAuthor(oldAuthor);
  group->setVersion(oldMajor, oldMinor);
  if (newName != oldName) group->setName(oldName);
  if (newDisplayPath != oldDisplayPath) group->setDisplayPath(oldDisplayPath);

  ZimbleGroup* parent = group->getGroup();
  if (!topLevel && parent != nullptr) {
    group->setEnabled(false);
    // The links now in place are the remade ones, at new port positions, so these are removed and
    // not the recorded originals.
    for (const ZimbleLink& link : remadeInnerLinks) group->unlinkZimbles(link, true);
    for (const ZimbleLink& link : remadeOuterLinks) parent->unlinkZimbles(link, true);
    oldCounts.applyTo(*group);
    carryPortNames(group, oldInputs, kSideInput);
    carryPortNames(group, oldOutputs, kSideOutput);
    // The original links can be used unchanged because the old counts, and with them the old port
    // positions, are back. This includes links that Do dropped along with their ports.
    for (const ZimbleLink& link : innerLinks) group->linkZimbles(link, true);
    for (const ZimbleLink& link : outerLinks) parent->linkZimbles(link, true);
    restoreLinkPlaces();
    // No remade link exists any more; the next Do works them out again.
    remadeInnerLinks.clear();
    remadeOuterLinks.clear();
    group->setEnabled(true);
    reshowBoard();
  }
  repaint();
  return undone();
}

// ---- group files ----------------------------------------------------------------------------

std::string groupFileNameFor(const std::string& groupName) {
  // Separators in the name would otherwise be read as folders: "Drums/Bus" becomes
  // "Drums_Bus.zgrp".
  std::string name = groupName;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  return name + ".zgrp";
}

std::string displayPathRenamed(const std::string& path, const std::string& name) {
  // The separator is the two characters backslash and t, not a tab character.
  const size_t separator = path.rfind("\\t");
  if (separator == std::string::npos) return path;
  // Adding 2 keeps the separator itself, so only the last part is replaced; the parts before it
  // stay.
  return path.substr(0, separator + 2) + name;
}

bool saveGroupAs(ZimbleInstance* instance, ZimbleGroup* group) {
  if (group == nullptr) return false;
  BoardShell* shell = boardShellOf(instance);
  std::string path;
  // A chooser that returns false ends the save before the group is changed.
  if (!shell->chooseBoardFile(2, true, path, groupFileNameFor(group->getName()))) return false;
  if (path.empty()) {
    shell->showMessage("Invalid file name");
    return false;
  }
  std::vector<std::string> media;
  MediaPool::instance()->getAllFileNames(media);
  // The question is put only when the pool has files; with an empty pool keepMedia is simply
  // false.
  const bool keepMedia =
      !media.empty() &&
      shell->askYesNo("Confirm", "Keep references to Mediapool entries in the group?");

  group->saveAttributes();
  // The stem drops folder and extension: "sets/Warm.zgrp" gives "Warm" and the kind
  // "com.korvane.groups.Warm".
  const std::string name = std::filesystem::path(path).stem().string();
  group->setTypeId("com.korvane.groups." + name);
  // Inside a parent the name goes through freeMemberName and may therefore differ from the file's
  // name, which the kind and palette path use as it is.
  group->setName(group->getGroup() != nullptr ? group->getGroup()->freeMemberName(name, group)
                                              : name);
  // A group without a palette path does not get one by being saved.
  if (!group->getDisplayPath().empty()) {
    group->setDisplayPath(displayPathRenamed(group->getDisplayPath(), name));
  }
  XMLSerializer writer;
  writer.setWholeBoard(false);
  if (!writer.save(group, path, nullptr, keepMedia)) return false;
  // Reached only after a successful write, so the catalogue gets no entry for a failed save.
  // Without a catalogue the save still counts as done.
  if (GroupFileCatalogue* catalogue = groupFileCatalogue()) catalogue->addGroupFile(path);
  return true;
}

}  // namespace korvane
