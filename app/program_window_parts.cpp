#include "app/program_window_parts.h"

#include "app/zimble_app.h"
#include "board/recorder_badge.h"
#include "dialogs/catalog_gui.h"
#include "dialogs/pref_dialog.h"
#include "dialogs/zimbles_palette.h"
#include "engine/zimble_instance.h"

namespace korvane {

wxFrame* ProgramWindowParts::createToolWindow(ToolWindowKind kind, wxWindow* parent,
                                             const wxSize& size) {
  if (kind == ToolWindowKind::GroupManager) return new CatalogGUI(parent, wxDefaultPosition, size);
  return nullptr;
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
  installPreferencesHost();
  installDataRecorderBadges();
}

}  // namespace korvane
