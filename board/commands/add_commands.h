#pragma once
// Undoable commands that bring modules onto the board: "Add zimble" (one new
// module or a loaded group) and "Insert Layout" (the contents of a loaded
// board moved into the shown group).

#include <string>
#include <vector>

#include "board/commands/command_base.h"
#include "model/records.h"

namespace korvane {

class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// "Add zimble". The first Do initialises the module, loads its default
// presets and starts it when the instance plays; Undo keeps the module's
// selection text and deletes it; Redo re-creates it from that text under the
// same UID. After its first Do the command names the module by UID only
// (other commands delete it and bring it back as another object). Until its
// first Do succeeds the command owns the module: a module whose init fails is
// deleted with the command.
class AddZimbleCommand : public CommandBase {
 public:
  AddZimbleCommand(ZimbleGroup* group, Zimble* module, ZimbleInstance* instance);
  ~AddZimbleCommand() override;
  bool Do() override;
  bool Undo() override;

  const std::string& getModuleUID() const { return moduleUID; }

 private:
  // Places the module's Body on the Scene at its view rectangle 0.
  void placeBody(Zimble* target);

  std::string groupUID;
  std::string moduleUID;
  Zimble* module;  // until the first Do has put it on the board
  bool initialised = false;
  bool everDone = false;  // a Do has succeeded once: the group owns the module from then on
  std::string savedSelection;
};

// "Insert Layout". Owns the loaded board (deleted with the command, with what
// it holds then); Do moves its modules and links into the target group and
// selects them, Undo moves them back.
class MergeGroupCommand : public CommandBase {
 public:
  MergeGroupCommand(ZimbleGroup* source, ZimbleInstance* instance);
  ~MergeGroupCommand() override;
  bool Do() override;
  bool Undo() override;

 private:
  std::string targetUID;
  ZimbleGroup* source;
  std::vector<std::string> moduleUIDs;
  std::vector<ZimbleLink> links;
};

// The default presets of the module's kind: "presets/default/<kind>.zprs" in
// the user folder, else under the base directory. Replaces the module's
// presets only when the file is read as presets of its kind; otherwise the
// module keeps those it was created with.
void loadDefaultPresets(Zimble* module);
// The same with the two folders given (the user folder, then the base directory).
void loadDefaultPresetsFrom(Zimble* module, const std::string& userFolder,
                            const std::string& baseDirectory);
// Where the user folder is (the application shell sets it at start-up); the
// default is "Korvane/Zimble" in the documents folder. The base directory is
// the setting "Application.baseDir_x64".
void setPresetsUserFolder(const std::string& folder);

}  // namespace korvane
