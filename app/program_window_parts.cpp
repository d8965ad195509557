#include "app/program_window_parts.h"

#include "app/zimble_app.h"
#include "board/board_menus.h"
#include "board/recorder_badge.h"
#include "dialogs/catalog_gui.h"
#include "dialogs/media_pool_gui.h"
#include "dialogs/osc_windows.h"
#include "dialogs/parameter_pool_gui.h"
#include "dialogs/pref_dialog.h"
#include "dialogs/zimbles_palette.h"
#include "engine/zimble_instance.h"
#include "runtime/log.h"

namespace korvane {

wxFrame* ProgramWindowParts::createToolWindow(ToolWindowKind kind, wxWindow* parent,
                                             const wxSize& size) {
  switch (kind) {
    case ToolWindowKind::ParameterPool: {
      auto* window = new ParameterPoolGUI(parent, wxDefaultPosition, size);
      // "Locate in Parameters" and its keys now have their window.
      BoardMenuFeatures features = boardMenuFeatures();
      features.parameterWindow = true;
      setBoardMenuFeatures(features);
      return window;
    }
    case ToolWindowKind::MediaPool:
      return new MediaPoolGUI(parent, wxDefaultPosition, size);
    case ToolWindowKind::GroupManager:
      return new CatalogGUI(parent, wxDefaultPosition, size);
    case ToolWindowKind::OSCMonitor:
      return new OSCMonitorGUI(parent, wxDefaultPosition, size);
    case ToolWindowKind::OSCClient:
      return new OSCClientGUI(parent, wxDefaultPosition, size);
    case ToolWindowKind::OSCServer:
      return new OSCGUI(parent, wxDefaultPosition, size);
    default:
      return nullptr;
  }
}

void ProgramWindowParts::locateInToolWindow(ToolWindowKind kind, wxFrame* window,
                                            const std::string& uid, bool asTarget) {
  if (kind == ToolWindowKind::ParameterPool) {
    if (auto* links = dynamic_cast<ParameterPoolGUI*>(window)) links->locate(uid, asTarget);
  } else if (kind == ToolWindowKind::OSCServer) {
    if (auto* server = dynamic_cast<OSCGUI*>(window)) server->selectModule(uid);
  }
}

wxWindow* ProgramWindowParts::createPalette(wxWindow* board) {
  return createZimblesPalette(board);
}

void ProgramWindowParts::paletteFitHeight(wxWindow* palette, int boardHeight) {
  fitZimblesPalette(palette, boardHeight);
}

void ProgramWindowParts::showPreferences(wxWindow* parent, ZimbleInstance* instance) {
  if (instance == nullptr) return;
  PrefDialog dialog(parent, "Preferences", instance->getDSPInfo(), instance);
  dialog.ShowModal();
}

void installPreferencesHost() {
  PreferencesHost host;
  host.isReWireDeviceMode = [] { return ZimbleApp::isReWireDeviceMode(); };
  host.setRestartAudioOnResume = [](bool on) { ZimbleMainWindow::setRestartAudioOnResume(on); };
  host.setHostedPluginWindowManualResize = [](bool on) {
    if (ZimbleApp* app = theZimbleApp()) app->setAllowPluginWindowResize(on);
  };
  PrefDialog::setHost(std::move(host));
}

void installProgramWindowParts() {
  static ProgramWindowParts parts;
  ZimbleMainWindow::setParts(&parts);
  setOSCWindowMessage([](wxWindow* owner, const std::string& text) {
    if (ZimbleApp* app = theZimbleApp()) {
      app->showMessageFor(owner, text, false, 0, false);
    } else {
      logError(text);
    }
  });
  installPreferencesHost();
  installDataRecorderBadges();
}

}  // namespace korvane
