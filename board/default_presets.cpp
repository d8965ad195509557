/*
 * Fills a new module with the default presets stored for its type. The user folder's file is
 * preferred and the base directory's is the fallback; when neither exists the module is left as it
 * was. After a matching file has been read, the internal data is loaded and preset 0 is selected.
 */
#include <mutex>
#include <string>

#include "board/commands/add_commands.h"
#include "files/preset_serializer.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "runtime/user_paths.h"

namespace korvane {

namespace {

// The string is created on first use, so it can be set at any point of start-up; while it is empty
// the program's user folder applies.
std::string& userFolderSetting() {
  static std::string folder;
  return folder;
}

std::string userFolder() {
  if (!userFolderSetting().empty()) return userFolderSetting();
  return programUserFolder();
}

// Folder "/u" and type "Abc" give "/u/presets/default/Abc.zprs".
std::string presetPathIn(const std::string& folder, const std::string& typeId) {
  return folder + "/presets/default/" + typeId + ".zprs";
}

}  // namespace

void setPresetsUserFolder(const std::string& folder) { userFolderSetting() = folder; }

void loadDefaultPresets(Zimble* module) {
  std::string base;
  readRegistryString(settingsRoot, Application_baseDir_x64, base, 1);
  loadDefaultPresetsFrom(module, userFolder(), base);
}

void loadDefaultPresetsFrom(Zimble* module, const std::string& userFolder,
                            const std::string& baseDirectory) {
  if (module == nullptr || !module->hasFlags(kFlagPresets)) return;
  std::string path;
  if (!userFolder.empty()) path = presetPathIn(userFolder, module->getTypeId());
  // A user folder that lacks this type's file falls through to the base directory too.
  if (path.empty() || !fileExists(path)) {
    path = baseDirectory.empty() ? std::string() : presetPathIn(baseDirectory, module->getTypeId());
  }
  if (path.empty() || !fileExists(path)) return;

  // The presets the module was made with stay unless the file reads as presets of its kind:
  // the reader replaces them only then (and refuses another kind with its message).
  PresetSerializer reader;
  const bool belongs = reader.presetsBelongsToZimble(module, path);
  reader.loadPresetsFromFile(module, path);
  if (!belongs) return;
  module->loadInternalData();
  if (!module->getPresets().empty()) {
    if (Parameter* number = module->getParameter(kParamPresetNumber)) {
      module->setParameterInt(number, 0);
      module->fireParameterUpdate(number, true);
    }
  }
}

}  // namespace korvane
