#pragma once
// Undoable renames: modules and groups ("Rename"), from the board's Rename (menu
// or F2) and from a module's editor, and a port of a group ("Rename port"), from
// a double-click on the group's own connector. Named by UID; the new names are
// settled by the first Do and serve every redo.

#include <cstdint>
#include <string>
#include <vector>

#include "board/commands/command_base.h"

namespace korvane {

class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// The first module takes the typed name, every other one a free name of its
// own stem in its group (names stay unique in a group). A first Do that would
// change no name fails, leaving no history entry.
class RenameModulesCommand : public CommandBase {
 public:
  RenameModulesCommand(const std::vector<Zimble*>& modules, const std::string& name,
                       ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

 private:
  struct Entry {
    std::string uid;
    std::string oldName;
    std::string newName;
  };
  bool apply(bool forward);

  std::string name;
  std::vector<Entry> entries;
  bool settled = false;
};

// The name of port `port` of side `side` (kSideInput, kSideOutput) of a group.
class RenamePortCommand : public CommandBase {
 public:
  RenamePortCommand(ZimbleGroup* group, int side, uint32_t port, const std::string& name,
                    ZimbleInstance* instance);
  bool Do() override;
  bool Undo() override;

 private:
  bool apply(const std::string& to);

  std::string groupUID;
  int side;
  uint32_t port;
  std::string oldName;
  std::string newName;
};

// The other member of the module's group that already has `name`, or null.
Zimble* memberNamed(Zimble* module, const std::string& name);
// The board's rename of modules: refused with a message when another member of
// the first module's group has the name; otherwise submitted as one undoable
// step. True when the names changed.
bool renameModules(ZimbleInstance* instance, const std::vector<Zimble*>& modules,
                   const std::string& name);

}  // namespace korvane
