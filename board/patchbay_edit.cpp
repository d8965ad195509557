// The board window's edit handlers: rename, delete, cut, copy, paste and
// Copy+Paste, select all, alignment, body colours. The undoable ones build a
// command and submit it to the instance's undo history; rename and select all
// act at once.

#include <wx/utils.h>

#include <algorithm>
#include <memory>

#include "board/board_menus.h"
#include "board/body.h"
#include "board/commands/align_command.h"
#include "board/commands/colour_commands.h"
#include "board/commands/cut_paste_commands.h"
#include "board/commands/rename_commands.h"
#include "board/module_settings.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/device_manager.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"
#include "model/zimble_commands.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"

namespace korvane {

namespace {

std::vector<GLObject*> selectionOf(Scene* scene, int filter) {
  std::vector<GLObject*> selection;
  if (scene != nullptr) scene->collectSelected(selection, filter);
  return selection;
}

// Sets a flag for the lifetime of a modal dialog.
class ModalScope {
 public:
  explicit ModalScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~ModalScope() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

void Patchbay::onContextCommand(int id) {
  switch (id) {
    case menuid::kRename: {
      const std::vector<Zimble*> modules = selectedModules(scene);
      BoardShell* shell = boardShellOf(instance);
      if (modules.empty() || shell == nullptr) return;
      const wxPoint at = wxGetMousePosition();
      std::string name;
      bool confirmed = false;
      {
        ModalScope modal(modalOpen);
        confirmed = shell->askRename(modules.front()->getName(), at.x, at.y, name);
      }
      if (!confirmed) return;
      renameModules(instance, modules, name);
      updateEditCommands();
      refresh();
      return;
    }
    case menuid::kDelete:
    case menuid::kCut:
    case menuid::kCopy: {
      const std::vector<GLObject*> selection = selectionOf(scene, kSelectAll);
      if (selection.empty()) return;
      const int32_t mode = id == menuid::kDelete ? kCutModeDelete
                           : id == menuid::kCut  ? kCutModeCut
                                                 : kCutModeCopy;
      const char* name = id == menuid::kDelete ? "Delete Selection"
                         : id == menuid::kCut  ? "Cut Selection"
                                               : "Copy Selection";
      submitCommand(instance, new CutSelectionCommand(group, selection, instance, mode, name));
      if (id == menuid::kCut) pasteCount = 0;
      if (id == menuid::kCopy) pasteCount = 1;
      updateEditCommands();
      return;
    }
    case menuid::kCopyPaste: {
      const std::vector<GLObject*> selection = selectionOf(scene, kSelectAll);
      if (selection.empty()) return;
      // The copy is not kept for undo; only the paste is.
      auto copy = std::make_unique<CutSelectionCommand>(group, selection, instance, kCutModeCopy,
                                                        "Copy Selection");
      copy->Do();
      pasteCount = 1;
      // The copied text itself, so the paste does not depend on the round trip through the
      // system clipboard.
      submitCommand(instance, new PasteSelectionCommand(group, instance, copy->getSelectionText()));
      updateEditCommands();
      return;
    }
    case menuid::kPaste:
      // At the spot clicked for the menu, each time.
      pasteAt(getMouseBoardPosition(), false);
      return;
    case menuid::kMonitor:
      openPortMonitors();
      return;
    default:
      return;
  }
}

void Patchbay::openPortMonitors() {
  const std::vector<Zimble*> modules = selectedModules(scene);
  if (modules.empty() || !DeviceManager::instance()->isPlaying(instance, true)) return;
  MonitorGUIFactory factory = monitorGUIFactory();
  if (factory == nullptr) return;
  // The first window is centred; each further one opens 25 pixels further right and down.
  int32_t x = -1;
  int32_t y = -1;
  bool portless = false;
  for (Zimble* module : modules) {
    const auto count = [module](int side, PortKind kind) {
      return static_cast<int32_t>(module->portCount(side, kind));
    };
    const int32_t audioIn = count(kSideInput, PortKind::Sample);
    const int32_t audioOut = count(kSideOutput, PortKind::Sample);
    const int32_t midiIn = count(kSideInput, PortKind::MIDI);
    const int32_t midiOut = count(kSideOutput, PortKind::MIDI);
    if (audioIn == 0 && audioOut == 0 && midiIn == 0 && midiOut == 0) {
      portless = true;
      continue;
    }
    if (MonitorGUI* open = module->getMonitorGUI()) {
      if (MonitorGUIAction raise = monitorGUIActions().raise) raise(open);
      continue;
    }
    factory(module, audioIn, audioOut, midiIn, midiOut, x, y);
    x += 25;
    y += 25;
  }
  if (portless) {
    if (BoardShell* shell = boardShellOf(instance)) {
      shell->showMessage("Monitor\nAt least one module doesn't have audio or MIDI connectors");
    }
  }
}

void Patchbay::pasteAt(const WindowRect& position, bool cascade) {
  WindowRect at = position;
  if (cascade && pastedBefore && position.x == lastPasteAsked.x &&
      position.y == lastPasteAsked.y) {
    at.x = lastPasteLanded.x + kPasteStep;
    at.y = lastPasteLanded.y + kPasteStep;
  }
  pastedBefore = true;
  lastPasteAsked = position;
  lastPasteLanded = at;
  auto* paste = new PasteSelectionCommand(group, instance);
  paste->setPastePosition(at);
  submitCommand(instance, paste);
  // Also after a refused or later undone paste: the next one lands one step further.
  ++pasteCount;
  updateEditCommands();
}

void Patchbay::selectAll() {
  if (scene == nullptr) return;
  for (GLObject* child : scene->getChildren()) child->setSelected(true);
  refresh();
  updateEditCommands();
}

void Patchbay::onAlign(int id) {
  submitCommand(instance,
                new AlignCommand(selectionOf(scene, kSelectAll), instance, alignModeForId(id)));
}

void Patchbay::onColour(int id) {
  const std::vector<GLObject*> selection = selectionOf(scene, kSelectBodies);
  const std::vector<Zimble*> modules = selectedModules(scene);
  if (modules.empty()) return;
  if (id == menuid::kResetColour) {
    submitCommand(instance, new ResetColourCommand(selection, instance));
    return;
  }
  if (id != menuid::kChangeColour) return;
  wxColour start(128, 128, 128);
  for (Zimble* module : modules) {
    if (!module->hasCustomBodyColour()) continue;
    const float* c = module->getCustomBodyColour();
    start = wxColour(static_cast<unsigned char>(c[0] * 255), static_cast<unsigned char>(c[1] * 255),
                     static_cast<unsigned char>(c[2] * 255));
    break;
  }
  std::string stored;
  readRegistryString(settingsRoot, customColors, stored);
  std::vector<wxColour> custom = parseCustomColours(stored);
  wxColour chosen;
  bool confirmed = false;
  {
    ModalScope modal(modalOpen);
    confirmed = colourChooser().choose(GetParent(), start, custom, chosen);
  }
  if (!confirmed) return;
  submitCommand(instance, new ChangeColourCommand(selection, instance, chosen));
  writeRegistryString(settingsRoot, customColors, formatCustomColours(custom));
}

// "Locate in Parameters": the one selected module's node in the parameter links window, as
// link source or link target.
void Patchbay::onLocate(int id) {
  const std::vector<Zimble*> modules = selectedModules(scene);
  BoardShell* shell = boardShellOf(instance);
  if (modules.size() != 1 || shell == nullptr) return;
  shell->locateParameters(modules.front()->getUID(), id == menuid::kLocateTarget);
}

}  // namespace korvane
