/*
 * Renames modules and group ports through undoable commands that hold UIDs and both names. The
 * first Do of a module rename works out the final names and stores them; later runs of Do and Undo
 * only replay them through apply. renameModules is the way in for the board: it refuses a name
 * taken by an outsider and otherwise submits one command for the whole selection, and an editor's
 * rename goes through it too.
 */
#include "board/commands/rename_commands.h"

#include <algorithm>

#include "board/board_services.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"

namespace korvane {

// ---- modules and groups ---------------------------------------------------------------------

RenameModulesCommand::RenameModulesCommand(const std::vector<Zimble*>& modules,
                                           const std::string& name, ZimbleInstance* instance)
    : CommandBase("Rename", instance), name(name) {
  // The new name stays empty until the first Do works it out.
  for (Zimble* module : modules) {
    if (module == nullptr) continue;
    entries.push_back(Entry{module->getUID(), module->getName(), std::string()});
  }
}

// Entries whose module is gone are skipped; the result is false only when none was found.
bool RenameModulesCommand::apply(bool forward) {
  bool any = false;
  for (const Entry& entry : entries) {
    Zimble* module = Zimble::findByUID(entry.uid);
    if (module == nullptr) continue;
    module->setName(forward ? entry.newName : entry.oldName);
    any = true;
  }
  if (any) repaint();
  return any;
}

bool RenameModulesCommand::Do() {
  CommandBase::Do();
  if (!settled) {
    // Each takes a name none of its neighbours has (the first the typed one when it is free).
    bool changes = false;
    // Each name is set before the next is worked out, so the modules also avoid one another: with
    // two of the same group renamed to "Osc", the first can get "Osc" and the second then finds it
    // taken.
    for (Entry& entry : entries) {
      Zimble* module = Zimble::findByUID(entry.uid);
      if (module == nullptr) continue;
      ZimbleGroup* parent = module->getGroup();
      entry.newName = parent != nullptr ? parent->freeMemberName(name, module) : name;
      module->setName(entry.newName);
      changes = changes || entry.newName != entry.oldName;
    }
    // Settled even when nothing changed, so a further Do replays these names instead of searching
    // again.
    settled = true;
    if (!changes) return false;
    repaint();
    return true;
  }
  return apply(true);
}

bool RenameModulesCommand::Undo() {
  CommandBase::Undo();
  return apply(false) && undone();
}

// ---- group ports ----------------------------------------------------------------------------

RenamePortCommand::RenamePortCommand(ZimbleGroup* group, int side, uint32_t port,
                                     const std::string& name, ZimbleInstance* instance)
    : CommandBase("Rename port", instance),
      groupUID(group != nullptr ? group->getUID() : std::string()),
      side(side),
      port(port),
      newName(name) {
  // Without such a port the old name stays empty, and apply refuses the port as well unless the
  // group has gained it by then.
  if (group != nullptr && port < group->getPorts(side).size()) {
    oldName = group->getPorts(side)[port].name;
  }
}

// Checks the port against the group's present list, since its ports may have changed after the
// command was made.
bool RenamePortCommand::apply(const std::string& to) {
  ZimbleGroup* group = findGroup(groupUID);
  if (group == nullptr || port >= group->getPorts(side).size()) return false;
  group->setPortName(side, port, to);
  repaint();
  return true;
}

bool RenamePortCommand::Do() {
  CommandBase::Do();
  // A name the port has already is no step of the history.
  return newName != oldName && apply(newName);
}

bool RenamePortCommand::Undo() {
  CommandBase::Undo();
  return apply(oldName) && undone();
}

// ---- the board's rename ---------------------------------------------------------------------

Zimble* memberNamed(Zimble* module, const std::string& name) {
  // A module without a group has no neighbours, so no name counts as taken.
  ZimbleGroup* parent = module != nullptr ? module->getGroup() : nullptr;
  if (parent == nullptr) return nullptr;
  for (const auto& [uid, member] : parent->getChildren()) {
    // The module itself is passed over, so typing its present name again is no clash.
    if (member != nullptr && member != module && member->getName() == name) return member;
  }
  return nullptr;
}

bool renameModules(ZimbleInstance* instance, const std::vector<Zimble*>& modules,
                   const std::string& name) {
  if (modules.empty()) return false;
  // Looks only in the first module's group. A holder that is itself in the selection is no
  // obstacle, since the command's Do then finds free names. Without a shell the rename is refused
  // without a message.
  if (Zimble* other = memberNamed(modules.front(), name)) {
    // The typed name is taken by a module that is not renamed with it: say so, rather than
    // give the module a name the user did not type.
    const bool renamedToo =
        std::find(modules.begin(), modules.end(), other) != modules.end();
    if (!renamedToo) {
      if (BoardShell* shell = boardShellOf(instance)) {
        shell->showMessage("The name \"" + name +
                           "\" is in use by another module of this group: choose another name.");
      }
      return false;
    }
  }
  return submitCommand(instance, new RenameModulesCommand(modules, name, instance));
}

// ---- an editor's rename ---------------------------------------------------------------------

bool BoardEditor::renameModule(Zimble* module, const std::string& name) {
  // The result says only that there was a module: it is true even when the name was refused or
  // nothing changed.
  if (module == nullptr) return false;
  renameModules(instance_, {module}, name);
  return true;
}

}  // namespace korvane
