/*
 * Answers what the board, its document, the media files and the plug-in scan ask of the
 * application, by forwarding each request to the main window, the application object or the media
 * pool. No state is held here: the window and the application object are looked up anew on each
 * call, and either may be null. Requests that find no window or application do nothing, give
 * false, null or an empty string, or fall back to the log. The two adapters let callers drive
 * toolkit dialogs through plain progress interfaces; dropping the returned pointer closes the
 * dialog.
 */
#include "app/app_shell.h"

#include <wx/progdlg.h>

#include "app/main_window.h"
#include "app/messages.h"
#include "app/override_file.h"
#include "app/zimble_app.h"
#include "media/media_pool.h"
#include "runtime/log.h"

namespace korvane {

namespace {

class ProgressAdapter : public MediaProgress {
 public:
  ProgressAdapter(const std::string& title, const std::string& message, int maximum)
      : dialog_(new ProgressListenerDialog(title, message, maximum, nullptr, wxPD_AUTO_HIDE)) {}
  // Ended through Destroy(), not delete: the toolkit may still hold events for a top-level window
  // and deletes it once they are handled.
  ~ProgressAdapter() override { dialog_->Destroy(); }
  bool update(unsigned value) override { return dialog_->update(value); }

 private:
  ProgressListenerDialog* dialog_;
};

// The scan's dialog: application-modal and auto-hiding, 600 by 90 pixels times the UI scale.
class ScanProgressAdapter : public PluginScanProgress {
 public:
  ScanProgressAdapter(const std::string& title, const std::string& message, int maximum,
                      double scale)
      : dialog_(new wxwxProgressDialog(title, message, maximum, wxTheApp->GetTopWindow(),
                                       wxPD_APP_MODAL | wxPD_AUTO_HIDE)) {
    // The product is cut to whole pixels: a scale of 1.25 gives 750 by 112, not 112.5.
    dialog_->SetSize(int(600 * scale), int(90 * scale));
    dialog_->Show(true);
  }
  ~ScanProgressAdapter() override {
    // Hidden first, because Destroy() may leave the actual deletion to a later idle moment and the
    // box would stay on screen until then.
    dialog_->Show(false);
    dialog_->Destroy();
  }
  // The dialog's return value is dropped, as this interface has no way to pass a cancel on to the
  // scan.
  void update(int value, const std::string& message) override { dialog_->Update(value, message); }
  // Paints and sizes while a probe runs; input stays queued (the dialog is modal anyway).
  void keepAlive() override { drawPendingWindows(); }

 private:
  wxwxProgressDialog* dialog_;
};

}  // namespace

bool AppShell::getIniOverrideInt(const std::string& key, int& out) {
  // The app:: qualifier is needed: the bare name would find this method itself and recurse without
  // end.
  return app::getIniOverrideInt(key, out);
}

bool AppShell::hasMainWindow() { return ZimbleMainWindow::current() != nullptr; }

// The pointer is that of the ZimbleMainWindow object, so cast it back to exactly that type, not
// straight to one of its bases. Null without a window.
void* AppShell::mainWindowHandle() { return ZimbleMainWindow::current(); }

void AppShell::playToggle() {
  if (ZimbleMainWindow* window = ZimbleMainWindow::current()) {
    // The handler is called directly, not through event dispatch, so this empty event only fills
    // its parameter.
    wxCommandEvent event(wxEVT_NULL, 0);
    window->OnPlayToggleKey(event);
  }
}

void AppShell::closeMainWindow() {
  // The true forces the close: the window's close handler cannot veto it.
  if (ZimbleMainWindow* window = ZimbleMainWindow::current()) window->Close(true);
}

void AppShell::showErrorMessage(const std::string& text) {
  ZimbleApp* app = theZimbleApp();
  if (app == nullptr) {
    logError(text);
    return;
  }
  // The box waits for the event loop: the code that reported the error (a device's play under
  // the play lock, which the OSC threads and the device watcher wait on) goes on first, and a
  // box before the main window would hold the start.
  app->showAfterStartUp(text, 0);
}

void AppShell::showCrashMessage(const std::string& caption, const std::string& message) {
  // Logged before anything else, so the text is kept even without an application object or when
  // the box fails to appear. Unlike showErrorMessage, the box does not wait for the event loop.
  logError(message);
  if (theZimbleApp() == nullptr) return;
  zimble::MessageDialog box(nullptr, caption, message, zimble::MessageDialog::kError,
                            zimble::MessageDialog::kOk);
  box.show();
}

bool AppShell::getIniOverrideText(const std::string& key, std::string& out) {
  return app::getIniOverrideText(key, out);
}

std::string AppShell::applicationFolder(int index) {
  std::string folder;
  // A negative index is stopped before the cast, which would turn -1 into 4294967295. The result
  // is then empty, as it is without an application.
  if (ZimbleApp* app = theZimbleApp(); app != nullptr && index >= 0)
    app->getFolder(unsigned(index), folder);
  return folder;
}

bool AppShell::isReWireDevice() { return ZimbleApp::isReWireDeviceMode(); }

void AppShell::unloadMediaPool() {
  if (MediaPool::exists()) MediaPool::instance()->unloadAll();
}

void AppShell::loadMedia(const std::string& path) {
  const int result = MediaPool::instance()->load(path);
  // A file already in the pool counts as success. A failure is only logged; the caller is not
  // told.
  if (result != MediaPool::kLoaded && result != MediaPool::kAlreadyLoaded)
    logErrorf("Media pool: could not load %s (%d)", path.c_str(), result);
}

void AppShell::refreshTitle() {
  if (ZimbleMainWindow* window = ZimbleMainWindow::current()) window->updateTitle();
}

bool AppShell::getMainWindowRect(WindowRect& out) {
  ZimbleMainWindow* window = ZimbleMainWindow::current();
  // On false, out is left as the caller passed it.
  if (window == nullptr) return false;
  out.x = float(window->x());
  out.y = float(window->y());
  out.width = float(window->width());
  out.height = float(window->height());
  return true;
}

bool AppShell::showProgressDialogs() {
  ZimbleApp* app = theZimbleApp();
  return app != nullptr && app->showProgressDialogs();
}

// False on any other thread, since the toolkit's windows may be used from the main thread only.
bool AppShell::waitsForLoads() { return theZimbleApp() != nullptr && wxIsMainThread(); }

bool AppShell::waitForLoad(const std::string& title, const std::string& message,
                           const std::function<double()>& progress,
                           const std::function<bool()>& done) {
  return waitWithProgress(title, message, progress, done, showProgressDialogs());
}

std::unique_ptr<MediaProgress> AppShell::createProgressDialog(const std::string& title,
                                                              const std::string& message,
                                                              int maximum) {
  // Callers must expect null here and go on without a dialog.
  if (theZimbleApp() == nullptr) return nullptr;
  return std::make_unique<ProgressAdapter>(title, message, maximum);
}

std::unique_ptr<PluginScanProgress> AppShell::createScanProgress(const std::string& title,
                                                                const std::string& message,
                                                                int maximum) {
  ZimbleApp* app = theZimbleApp();
  if (app == nullptr) return nullptr;
  return std::make_unique<ScanProgressAdapter>(title, message, maximum, app->getUIScale());
}

// Without an application only kind 0, the error kind, reaches the log; other kinds are dropped.
// During the start the text is queued and autoClose is lost, so it has an effect only on boxes
// shown after the start.
void AppShell::showMessage(const std::string& text, int kind, bool autoClose) {
  ZimbleApp* app = theZimbleApp();
  if (app == nullptr) {
    if (kind == 0) logError(text);
    return;
  }
  // What the start-up's plug-in scans found waits for the user once the start is over, as the
  // command line's messages do: the box never holds the start.
  if (!app->startUpOver()) {
    app->showAfterStartUp(text, kind);
    return;
  }
  app->showMessage(text, kind, 0, false, autoClose);
}

void AppShell::setStatusMessage(const std::string& text) {
  if (ZimbleMainWindow* window = ZimbleMainWindow::current()) window->setStatusMessage(text);
}

}  // namespace korvane
