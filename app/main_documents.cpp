#include <wx/intl.h>
#include <wx/menu.h>

#include "app/dispatch_queue.h"
#include "app/main_window.h"
#include "board/patchbay.h"
#include "engine/device_manager.h"
#include "engine/zimble_document.h"
#include "engine/zimble_instance.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

namespace {

constexpr int kOfflineMenuId = 1025;

// The main window as the dispatch queue reaches it.
class MainWindowDispatchTarget : public DispatchTarget {
 public:
  explicit MainWindowDispatchTarget(ZimbleMainWindow* window) : window_(window) {}
  bool hasMainWindow() override { return window_->getInstance() != nullptr; }
  bool hasBoardWindow() override { return hasMainWindow() && window_->getBoardWindow(); }
  void openFile(const std::string& path) override {
    ZimbleInstance* instance = window_->getInstance();
    ZimbleDocument* doc = instance ? instance->getDocument() : nullptr;
    if (!doc) return;
    // The document is opened with processing stopped, and processing resumes after.
    DeviceManager* dm = DeviceManager::instance();
    const bool wasPlaying = dm->isPlaying(instance, true);
    if (wasPlaying) window_->togglePlay(false, false);
    doc->open(path, path.c_str());
    if (Patchbay* board = window_->getBoardWindow()) {
      board->setGroup(doc->getMainGroup(), true);
    }
    window_->updateTitle();
    window_->getRecentFiles().add(path);
    window_->getRecentFiles().save();
    if (wasPlaying) window_->togglePlay(false, false);
  }
  void togglePlay() override { window_->togglePlay(false, false); }
  void importLayout(const std::string& path) override {
    // Merging a board into the shown group comes with the document commands.
    logInfo("import of " + path + " is not available yet");
  }
  std::string documentPath() override {
    ZimbleInstance* instance = window_->getInstance();
    ZimbleDocument* doc = instance ? instance->getDocument() : nullptr;
    if (!doc) return {};
    if (doc->getFilePath().empty()) {
      return std::string(wxGetTranslation(wxString::FromAscii("Untitled")).utf8_str());
    }
    return doc->getFilePath();
  }
  void saveFile(const std::string& path, bool asCopy) override {
    ZimbleInstance* instance = window_->getInstance();
    ZimbleDocument* doc = instance ? instance->getDocument() : nullptr;
    if (!doc) return;
    const WindowRect rect = window_->getGeometry();
    if (doc->save(path, &rect, !asCopy, !asCopy, false, false) && !asCopy) {
      window_->getRecentFiles().add(path);
      window_->getRecentFiles().save();
    }
    window_->updateTitle();
  }
  void setOffline(bool on) override { window_->setOffline(on); }
  void hideAllWindows() override {
    if (Patchbay* board = window_->getBoardWindow()) board->hideAllWindows();
  }

 private:
  ZimbleMainWindow* window_;
};

}  // namespace

std::unique_ptr<DispatchTarget> ZimbleMainWindow::makeDispatchTarget() {
  return std::make_unique<MainWindowDispatchTarget>(this);
}

// ---- document commands ------------------------------------------------------------------------

bool ZimbleMainWindow::askSaveChanges() { return true; }

void ZimbleMainWindow::setOffline(bool offline) {
  if (!instance) return;
  ZimbleDocument* doc = instance->getDocument();
  if (doc && doc->getEnvironment() && doc->getEnvironment()->isReWireDevice()) return;
  // The check for modules that cannot render offline comes with the document commands.
  DeviceManager* dm = DeviceManager::instance();
  InstanceRecord* record = dm->getRecord(instance);
  if (instance->isOffline() != offline || (record && record->offline != offline)) {
    instance->setOffline(offline);
    dm->setOffline(instance, offline);
  }
  if (wxMenuBar* bar = GetMenuBar()) {
    if (wxMenuItem* item = bar->FindItem(kOfflineMenuId)) item->Check(offline);
  }
}

void ZimbleMainWindow::setAutoSave(bool on) {
  autoSaveOn = on;
  int seconds = Application_autoSaveTimeDefault;
  readRegistryInt(settingsRoot, Application_autoSaveTime, seconds);
  autoSaveIntervalMs = double(seconds) * 1000.0;
  autoSaveElapsedMs = 0;
  updateTitle();
}

bool ZimbleMainWindow::chooseBoardFile(int, bool, std::string&, const std::string&) {
  return false;
}
void ZimbleMainWindow::openFile(const std::string& path) { dispatchTarget->openFile(path); }
void ZimbleMainWindow::saveFile(const std::string& path, bool asCopy) {
  dispatchTarget->saveFile(path, asCopy);
}
void ZimbleMainWindow::importLayout(const std::string& path) { dispatchTarget->importLayout(path); }
void ZimbleMainWindow::OnNew(wxCommandEvent&) {}
void ZimbleMainWindow::OnOpen(wxCommandEvent&) {}
void ZimbleMainWindow::OnImport(wxCommandEvent&) {}
void ZimbleMainWindow::OnSave(wxCommandEvent&) {}
void ZimbleMainWindow::OnSaveAs(wxCommandEvent&) {}
void ZimbleMainWindow::OnSaveCopy(wxCommandEvent&) {}
void ZimbleMainWindow::OnSetAsDefault(wxCommandEvent&) {}
void ZimbleMainWindow::OnRecentFile(wxCommandEvent&) {}
void ZimbleMainWindow::OnClearFileHistory(wxCommandEvent&) {}
void ZimbleMainWindow::OnAutoSave(wxCommandEvent&) {}
void ZimbleMainWindow::OnOfflineProcessing(wxCommandEvent&) {}
void ZimbleMainWindow::OnClearReWireModeStatus(wxCommandEvent&) {}
void ZimbleMainWindow::OnHelpContent(wxCommandEvent&) {}
void ZimbleMainWindow::OnFindZimble(wxCommandEvent&) {}

}  // namespace korvane
