// The board window's replace entries (a kind from the "R&eplace" submenu,
// "Re&Init" and "Replace with Paste") and the instance's replace request for a
// module (a MIDI device that appeared for the placeholder standing in for it).

// wx/weakref.h uses std::is_base_of without including its header.
#include <type_traits>

#include <wx/weakref.h>

#include <map>
#include <string>
#include <vector>

#include "board/clipboard_text.h"
#include "board/commands/replace_command.h"
#include "board/module_settings.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "model/zimble.h"
#include "registry/browser/browser_data_source.h"
#include "runtime/log.h"

namespace korvane {

namespace {

constexpr int kRenewId = 60931;

// The kind that replaces the module for the menu id, logging the info line;
// false (with the error line) when the id or its node has none.
bool replacementKind(int id, Zimble* module, const std::map<int32_t, uint64_t>& nodes,
                     BrowserDataSource* tree, std::string& typeId) {
  if (id == kRenewId) {
    typeId = ReplaceZimbleCommand::ownKindOf(module);
    logInfo("onReplace " + module->getName() + " with self - renew - ");
    return true;
  }
  auto it = nodes.find(id);
  if (it == nodes.end()) {
    logError("onReplace cannot find uid for menuid !?!?: " + std::to_string(id));
    return false;
  }
  if (tree == nullptr || !tree->getItemData(it->second, typeId) || typeId.empty()) {
    logError("onReplace cannot find type for nodeid !?!?: " + std::to_string(it->second));
    return false;
  }
  logInfo("onReplace " + module->getName() + " with " + typeId);
  return true;
}

}  // namespace

void Patchbay::onReplace(int id) {
  if (scene == nullptr) return;
  const std::vector<Zimble*> modules = selectedModules(scene);
  if (modules.size() != 1) scene->unselectAll();
  for (Zimble* module : modules) {
    std::string typeId;
    // At the first kind that cannot be found the remaining modules stay as they are.
    if (!replacementKind(id, module, menuNodes, menuDataSource(), typeId)) return;
    if (modules.size() == 1) scene->unselectAll();
    submitCommand(instance, new ReplaceZimbleCommand(group, module, typeId, instance));
  }
  updateEditCommands();
}

void Patchbay::onReplaceWithPaste() {
  if (scene == nullptr) return;
  const std::vector<Zimble*> modules = selectedModules(scene);
  if (modules.size() != 1) return;
  // The clipboard's answer runs the event loop, in which the window may close.
  const wxWeakRef<Patchbay> self(this);
  if (!clipboardHasText() || !self) return;
  scene->unselectAll();
  submitCommand(instance, new ReplaceZimbleCommand(group, modules.front(), instance));
  updateEditCommands();
}

void BoardEditor::replaceModule(ZimbleGroup* group, Zimble* module, const std::string& typeId) {
  if (module == nullptr) return;
  if (group == nullptr) group = module->getGroup();
  if (group == nullptr) return;
  submitCommand(instance_, new ReplaceZimbleCommand(group, module, typeId, instance_));
}

}  // namespace korvane
