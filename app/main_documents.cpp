#include <wx/cmdproc.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/command_manager.h"
#include "app/dispatch_queue.h"
#include "app/document_dialogs.h"
#include "app/main_window.h"
#include "app/params_file.h"
#include "app/zimble_app.h"
#include "board/board_services.h"
#include "board/commands/add_commands.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "dialogs/entry_dialogs.h"
#include "engine/board_io.h"
#include "engine/device_manager.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/xml_serializer.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "widgets/file_selector.h"

namespace korvane {

namespace {

constexpr char kBoardExtension[] = ".zimble";
// The message of a save that failed: the file and why, in the system's words.
std::string saveFailedText(const std::string& path, const ZimbleDocument& doc) {
  return "Saving of layout failed: " + path + " was not written, " + doc.lastSaveError() +
         ". The board stays as it was.";
}

std::string translatedUtf8(const char* text) {
  return std::string(wxGetTranslation(wxString::FromUTF8(text)).utf8_str());
}

bool isFolder(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool isReWireDevice(ZimbleInstance* instance) {
  if (ZimbleApp::isReWireDeviceMode()) return true;
  ZimbleDocument* doc = instance ? instance->getDocument() : nullptr;
  return doc && doc->getEnvironment() && doc->getEnvironment()->isReWireDevice();
}

ZimbleDocument* documentOf(ZimbleInstance* instance) {
  return instance ? instance->getDocument() : nullptr;
}

// A never-saved board carries "Untitled"; a board whose save under a new name failed has no
// path at all. Both are saved through the name chooser.
bool isUntitled(const std::string& path) { return path.empty() || path == untitledName(); }

// The name proposed for a board never saved: the shown group's name, or "Untitled".
std::string proposedNewName(Patchbay* board) {
  std::string name;
  if (board && board->getGroup()) name = board->getGroup()->getName();
  if (name.empty()) name = untitledName();
  return name + kBoardExtension;
}

bool playing(ZimbleInstance* instance) {
  return instance && DeviceManager::instance()->isPlaying(instance, true);
}

void checkMenuItem(wxFrame* frame, int id, bool on) {
  if (wxMenuBar* bar = frame->GetMenuBar()) {
    if (wxMenuItem* item = bar->FindItem(id); item && item->IsCheckable()) item->Check(on);
  }
}

// The dotted path of a module: the non-empty names from the outermost group down.
std::string dottedPath(Zimble* module) {
  std::vector<std::string> names;
  for (Zimble* m = module; m != nullptr; m = m->getGroup()) names.push_back(m->getName());
  std::string path;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (it->empty()) continue;
    if (!path.empty()) path += ".";
    path += *it;
  }
  return path;
}

// How a save under a chosen name ended.
enum class ChosenSave { Cancelled, Failed, Saved };

// Save As and Save Copy: asks the name (proposed from the document's path or the shown
// group), appends ".zimble" when the chosen name holds none, and saves.
ChosenSave saveUnderChosenName(ZimbleMainWindow& window, bool asCopy) {
  ZimbleDocument* doc = documentOf(window.getInstance());
  const std::string current = doc ? doc->getFilePath() : std::string();
  const std::string proposed =
      isUntitled(current) ? proposedNewName(window.getBoardWindow()) : fileNameOf(current);
  std::string path;
  if (!window.chooseBoardFile(0, true, path, proposed)) return ChosenSave::Cancelled;
  if (path.find(kBoardExtension) == std::string::npos) path += kBoardExtension;
  return window.saveFile(path, asCopy) ? ChosenSave::Saved : ChosenSave::Failed;
}

// The main window as the dispatch queue reaches it.
class MainWindowDispatchTarget : public DispatchTarget {
 public:
  explicit MainWindowDispatchTarget(ZimbleMainWindow* window) : window_(window) {}
  bool hasMainWindow() override { return window_->getInstance() != nullptr; }
  bool hasBoardWindow() override { return hasMainWindow() && window_->getBoardWindow(); }
  void openFile(const std::string& path) override { window_->openFile(path); }
  void togglePlay() override { window_->togglePlay(false, false); }
  bool isPlaying() override { return playing(window_->getInstance()); }
  void importLayout(const std::string& path) override { window_->importLayout(path); }
  std::string documentPath() override {
    ZimbleDocument* doc = documentOf(window_->getInstance());
    if (!doc) return {};
    if (doc->getFilePath().empty()) return untitledName();
    return doc->getFilePath();
  }
  void saveFile(const std::string& path, bool asCopy) override {
    // What came before the save through the board's event queue (a module command from OSC, a
    // strip name) waits for the instance's next idle tick, which may come after this one: it
    // is applied first, so the file holds it.
    if (ZimbleInstance* instance = window_->getInstance()) instance->OnIdle(0.0);
    window_->saveFile(path, asCopy);
  }
  void setOffline(bool on) override { window_->setOffline(on); }
  void hideAllWindows() override {
    if (Patchbay* board = window_->getBoardWindow()) board->hideAllWindows();
  }

 private:
  ZimbleMainWindow* window_;
};

DocumentDialogs defaultDialogs;
DocumentDialogs* installedDialogs = nullptr;

// Replaces the board by what open() leaves in the document: the history of the old board's
// edits goes first, the board window lets go of the old groups before they are deleted and
// shows the new root after. True when open() succeeded.
template <class Open>
bool replaceBoard(ZimbleMainWindow& window, ZimbleDocument& doc, Open open) {
  ZimbleInstance* instance = window.getInstance();
  if (wxCommandProcessor* history = undoHistoryOf(instance)) history->ClearCommands();
  Patchbay* board = window.getBoardWindow();
  if (board) board->setGroup(nullptr, true);
  const bool ok = open();
  if (board) board->setGroup(doc.getMainGroup(), true);
  window.updateTitle();
  return ok;
}

}  // namespace

// ---- dialogs ----------------------------------------------------------------------------------

DocumentDialogs::Answer DocumentDialogs::askSaveChanges(wxWindow* owner, const std::string& text) {
  // Without the application object (the board driven as a library) nobody can answer: the
  // changes are discarded as with "No", and the log says so.
  if (theZimbleApp() == nullptr) {
    logInfo(text + ": not asked without the application, changes discarded");
    return Answer::No;
  }
  wxMessageDialog dialog(owner, wxString::FromUTF8(text), wxString::FromAscii("Zimble"),
                         wxYES_NO | wxCANCEL | wxICON_QUESTION);
  switch (dialog.ShowModal()) {
    case wxID_CANCEL:
      return Answer::Cancel;
    case wxID_NO:
      return Answer::No;
    default:
      return Answer::Yes;
  }
}

bool DocumentDialogs::askYesNo(wxWindow* owner, const std::string& text) {
  if (theZimbleApp() == nullptr) {
    logInfo(text + ": not asked without the application");
    return false;
  }
  wxMessageDialog dialog(owner, wxString::FromUTF8(text), wxString::FromAscii("Zimble"),
                         wxYES_NO | wxICON_QUESTION);
  return dialog.ShowModal() == wxID_YES;
}

void DocumentDialogs::showError(wxWindow* owner, const std::string& text) {
  if (ZimbleApp* app = theZimbleApp()) {
    app->showMessageFor(owner, text, false, 0, false);
  } else {
    logError(text);
  }
}

void DocumentDialogs::showInformation(wxWindow* owner, const std::string& text) {
  if (ZimbleApp* app = theZimbleApp()) {
    app->showMessageFor(owner, text, true, 0, false);
  } else {
    logInfo(text);
  }
}

bool DocumentDialogs::askText(wxWindow* owner, const std::string& caption,
                              const std::string& prompt, std::string& text) {
  SelectedTextEntryDialog dialog(owner, prompt, caption, text);
  if (dialog.ShowModal() != wxID_OK) return false;
  text = dialog.getValue();
  return true;
}

std::string notABoardText(const std::string& path, const std::string& reason,
                          const std::string& instead) {
  return "Cannot open " + path + ": " + reason + ".\n" + instead;
}

std::string damagedBoardText(const std::string& path) {
  return path +
         " is damaged: what could be read of it is open as \"Untitled\".\n"
         "Save it under a new name to keep it; the damaged file stays as it is.";
}

std::string unmadeModulesText(const std::string& path, const std::vector<std::string>& modules) {
  if (modules.empty()) return "";
  std::string text = "Some modules of " + path +
                     " could not be made; each is kept as the board holds it:";
  for (const std::string& line : modules) text += "\n" + line;
  return text;
}

std::string fileUrlOf(const std::string& path) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      url += char(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

namespace {

// The desktop's opener (xdg-open) of one help page, run on its own: when it ends without
// having shown the page (no program for it), the user is told where the page is.
class HelpOpener : public wxProcess {
 public:
  explicit HelpOpener(std::string path) : path_(std::move(path)) {}
  void OnTerminate(int pid, int status) override {
    (void)pid;
    if (status != 0) {
      logError("Help - the opener of " + path_ + " ended with " + std::to_string(status));
      documentDialogs().showError(nullptr, helpNotShownText(path_));
    }
    delete this;
  }
  static std::string helpNotShownText(const std::string& path) {
    return "The help could not be shown: no program here opens " + path +
           ".\nOpen that file in a web browser.";
  }

 private:
  std::string path_;
};

}  // namespace

bool DocumentDialogs::openDocument(const std::string& path) {
  // Only an existing regular file goes to the opener, as a file: URL for the browser: a
  // program file is then shown, not run.
  if (path.empty() || path.front() != '/' || !isRegularFile(path)) {
    logError("Help - no document at " + path);
    showError(nullptr, "There is no help to show: " + path + " is missing.");
    return false;
  }
  const wxString url = wxString::FromUTF8(fileUrlOf(path));
  const wxString opener = "xdg-open";
  const wchar_t* argv[] = {opener.wc_str(), url.wc_str(), nullptr};
  auto* process = new HelpOpener(path);
  if (wxExecute(argv, wxEXEC_ASYNC, process) <= 0) {
    // Not started: wx calls no OnTerminate then.
    delete process;
    logError("Help - cannot start xdg-open for " + path);
    showError(nullptr, HelpOpener::helpNotShownText(path));
    return false;
  }
  return true;
}

std::string DocumentDialogs::userFolder() {
  std::string folder;
  if (ZimbleApp* app = theZimbleApp()) app->getUserFolder(folder);
  return folder;
}

std::string DocumentDialogs::applicationFolder(int index) {
  std::string folder;
  if (ZimbleApp* app = theZimbleApp(); app && index >= 0) app->getFolder(unsigned(index), folder);
  return folder;
}

void setDocumentDialogs(DocumentDialogs* dialogs) { installedDialogs = dialogs; }

DocumentDialogs& documentDialogs() {
  return installedDialogs != nullptr ? *installedDialogs : defaultDialogs;
}

std::unique_ptr<DispatchTarget> ZimbleMainWindow::makeDispatchTarget() {
  return std::make_unique<MainWindowDispatchTarget>(this);
}

// ---- document commands ------------------------------------------------------------------------

bool ZimbleMainWindow::askSaveChanges(bool* discarded) {
  if (discarded != nullptr) *discarded = false;
  takeTypedText();
  if (registryIntOr(settingsRoot, Application_neverAskAboutChanges, Application_neverAskAboutChangesDefault) == 1) {
    logInfo("neverAskAboutChanges is ON");
    return true;
  }
  ZimbleDocument* doc = documentOf(instance);
  if (!doc || instance->modifiedFlag.load() != 1) return true;
  const std::string path = doc->getFilePath().empty() ? untitledName() : doc->getFilePath();
  switch (documentDialogs().askSaveChanges(this, translatedUtf8("Save changes to ") + path)) {
    case DocumentDialogs::Answer::Cancel:
      return false;
    case DocumentDialogs::Answer::No:
      instance->modifiedFlag.store(0);
      if (discarded != nullptr) *discarded = true;
      return true;
    case DocumentDialogs::Answer::Yes:
      break;
  }
  // A save that is cancelled or fails keeps the board: the changes would be lost otherwise.
  if (isUntitled(doc->getFilePath())) {
    if (!boardWindow) return false;
    return saveUnderChosenName(*this, false) == ChosenSave::Saved;
  }
  return saveFile(doc->getFilePath(), false);
}

bool ZimbleMainWindow::chooseBoardFile(int kind, bool saveMode, std::string& out,
                                       const std::string& defaultName) {
  DocumentDialogs& dialogs = documentDialogs();
  std::string folder;
  std::string extension;
  if (kind == 2) {
    extension = "zgrp";
    folder = dialogs.userFolder() + "/groups";
    if (!isFolder(folder)) {
      const std::string folder0 = dialogs.applicationFolder(0);
      if (!folder0.empty()) folder = folder0 + "/groups";
    }
  } else {
    extension = "zimble";
    readRegistryString(settingsRoot, Application_zimbleDir, folder);
    if (!isFolder(folder)) folder = dialogs.userFolder() + "/layouts";
  }
  if (!isFolder(folder)) folder.clear();
  std::string chosen;
  selectFile(chosen, "Select a file", extension, folder, defaultName, !saveMode, this);
  if (chosen.empty()) {
    out.clear();
    return false;
  }
  out = chosen;
  if (kind == 0) writeRegistryString(settingsRoot, Application_zimbleDir, folderOf(chosen));
  return true;
}

bool ZimbleMainWindow::openFile(const std::string& path) {
  ZimbleDocument* doc = documentOf(instance);
  if (!doc) return false;
  if (!isRegularFile(path)) {
    documentDialogs().showError(this, "The specified file cannot be found");
    return false;
  }
  // A file that is no board leaves the board as it is. The file as read is built by the open.
  std::string reason;
  std::unique_ptr<ReadBoardFile> read = doc->readBoard(path, reason);
  if (read == nullptr) {
    documentDialogs().showError(this, notABoardText(path, reason, "The board stays as it was."));
    return false;
  }
  const bool wasPlaying = playing(instance);
  if (wasPlaying) {
    logInfo("openFile Processing is on, so stopping audio");
    togglePlay(false, false);
  }
  const bool ok =
      replaceBoard(*this, *doc, [&] { return doc->openRead(path, nullptr, std::move(read)); });
  if (ok) {
    recentFiles.add(path);
    recentFiles.save();
  }
  setOffline(instance->isOffline());
  if (wasPlaying && registryIntOr(settingsRoot, Application_autoProcess, Application_autoProcessDefault) != 0) {
    logInfo("openFile Processing at startup is on, so starting audio");
    togglePlay(false, false);
  }
  if (!ok && doc->lastOpenDamaged()) documentDialogs().showError(this, damagedBoardText(path));
  if (const std::string unmade = unmadeModulesText(path, doc->lastOpenUnmade()); !unmade.empty())
    documentDialogs().showError(this, unmade);
  return true;
}

void ZimbleMainWindow::OnOpen(wxCommandEvent&) {
  bool discarded = false;
  if (!askSaveChanges(&discarded)) return;
  std::string path;
  const bool opened = chooseBoardFile(0, false, path, "New Document") && openFile(path);
  // The board stays (nothing chosen, or no board): the changes let go are still there.
  if (!opened && discarded) instance->modifiedFlag.store(1);
}

void ZimbleMainWindow::OnRecentFile(wxCommandEvent& event) {
  bool discarded = false;
  if (!askSaveChanges(&discarded)) return;
  const int index = recentFiles.indexOfId(event.GetId());
  const bool opened = openFile(index < 0 ? std::string() : recentFiles.entry(size_t(index)));
  if (!opened && discarded) instance->modifiedFlag.store(1);
}

void ZimbleMainWindow::OnNew(wxCommandEvent&) {
  if (!askSaveChanges()) return;
  ZimbleDocument* doc = documentOf(instance);
  if (!doc) return;
  const bool wasPlaying = playing(instance);
  if (wasPlaying) {
    logInfo("onNew Processing is on, so stopping audio");
    togglePlay(false, false);
  }
  setOffline(false);
  std::string path;
  doc->getDefaultLayoutPath(path, true);
  const std::string name = untitledName();
  if (!replaceBoard(*this, *doc, [&] { return doc->open(path, name.c_str()); })) {
    logError("onNew default:" + path + " not found!");
  }
  if (wasPlaying && registryIntOr(settingsRoot, Application_autoProcess, Application_autoProcessDefault) != 0) {
    logInfo("onNew Processing at startup is on, so starting audio");
    togglePlay(false, false);
  }
}

void ZimbleMainWindow::OnImport(wxCommandEvent&) {
  std::string path;
  if (chooseBoardFile(0, false, path, "New Document")) importLayout(path);
}

void ZimbleMainWindow::importLayout(const std::string& path) {
  if (!instance || !isRegularFile(path)) return;
  ZimbleDocument* doc = documentOf(instance);
  ZimbleGroup* loaded = nullptr;
  {
    XMLSerializer reader;
    reader.setWholeBoard(false);
    ZimbleGroupPtr holder = reader.load(path, instance, doc ? &doc->pendingModuleUIs() : nullptr);
    loaded = holder.get();
    holder.reset(nullptr, true);  // the command takes it
  }
  if (!loaded) return;
  loaded->restoreAttributes();
  if (doc) doc->openPendingModuleUIs(this);
  submitCommand(instance, new MergeGroupCommand(loaded, instance));
}

void ZimbleMainWindow::OnSave(wxCommandEvent&) {
  takeTypedText();
  ZimbleDocument* doc = documentOf(instance);
  if (!doc) return;
  std::string path = doc->getFilePath();
  if (isUntitled(path)) {
    if (!chooseBoardFile(0, true, path, proposedNewName(boardWindow))) return;
    if (path.find(kBoardExtension) == std::string::npos) path += kBoardExtension;
  }
  saveFile(path, false);
}

void ZimbleMainWindow::OnSaveAs(wxCommandEvent& event) {
  takeTypedText();
  // A skipped event tells the save-changes question that nothing was saved.
  if (!boardWindow || !documentOf(instance)) {
    event.Skip();
    return;
  }
  if (saveUnderChosenName(*this, false) == ChosenSave::Cancelled) event.Skip();
}

void ZimbleMainWindow::OnSaveCopy(wxCommandEvent& event) {
  takeTypedText();
  if (!boardWindow || !documentOf(instance)) {
    event.Skip();
    return;
  }
  if (saveUnderChosenName(*this, true) == ChosenSave::Cancelled) event.Skip();
}

bool ZimbleMainWindow::saveFile(const std::string& path, bool asCopy) {
  ZimbleDocument* doc = documentOf(instance);
  if (!doc) return false;
  const int modified = instance->modifiedFlag.load();
  const WindowRect rect = getGeometry();
  const bool ok = doc->save(path, &rect, !asCopy, !asCopy, false, false);
  if (!ok) {
    documentDialogs().showError(this, saveFailedText(path, *doc));
    return false;
  }
  if (asCopy) {
    instance->modifiedFlag.store(modified);
  } else {
    recentFiles.add(path);
    recentFiles.save();
    if (!path.empty()) updateTitle();
  }
  return true;
}

void ZimbleMainWindow::OnSetAsDefault(wxCommandEvent&) {
  ZimbleDocument* doc = documentOf(instance);
  if (!boardWindow || !doc) return;
  std::string path;
  doc->getDefaultLayoutPath(path, false);
  const int modified = instance->modifiedFlag.load();
  const WindowRect rect = getGeometry();
  if (!doc->save(path, &rect, false, false, false, false)) {
    documentDialogs().showError(this, saveFailedText(path, *doc));
  }
  instance->modifiedFlag.store(modified);
}

void ZimbleMainWindow::OnClearFileHistory(wxCommandEvent&) {
  recentFiles.clear();
  recentFiles.save();
}

// ---- auto-save --------------------------------------------------------------------------------

void ZimbleMainWindow::setAutoSave(bool on) {
  autoSaveOn = on;
  const int seconds = registryIntOr(settingsRoot, Application_autoSaveTime, Application_autoSaveTimeDefault);
  autoSaveIntervalMs = double(seconds) * 1000.0;
  autoSaveElapsedMs = 0;
  updateTitle();
}

void ZimbleMainWindow::OnAutoSave(wxCommandEvent& event) { setAutoSave(event.IsChecked()); }

std::string ZimbleMainWindow::autoSaveFileNameFor(const std::string& documentPath,
                                                  const std::string& folder0) {
  if (isUntitled(documentPath)) {
    // Never beside the working folder: without folder 0 there is no autosave file.
    return folder0.empty() ? std::string() : folder0 + "/(Autosaved).zimble";
  }
  const size_t at = documentPath.rfind(kBoardExtension);
  if (at != std::string::npos) return documentPath.substr(0, at) + "(Autosaved).zimble";
  return documentPath + "(Autosaved)";
}

void ZimbleMainWindow::writeAutoSave() {
  ZimbleDocument* doc = documentOf(instance);
  if (!doc || !doc->getMainGroup() || autoSaveHeld) return;
  // A board as saved needs no copy, and a write would put the last copy out of ".previous".
  if (instance->modifiedFlag.load() != 1) return;
  const std::string name =
      autoSaveFileNameFor(doc->getFilePath(), documentDialogs().applicationFolder(0));
  if (name.empty()) {
    logError("auto-save: no folder for the autosave file of an untitled board");
    return;
  }
  // The board as the save writes it: the same text as at the last write is nothing new.
  size_t hash = 0;
  if (BoardSerializer* serializer = getBoardSerializer()) {
    ZimbleGroup* root = doc->getMainGroup();
    root->saveAttributes();
    root->setViewRect(0, getGeometry());
    std::string text, error;
    if (serializer->saveBoardToText(root, text, instance, true, error)) {
      hash = std::hash<std::string>{}(text);
      if (name == lastAutoSaveName && hash == lastAutoSaveHash && isRegularFile(name)) return;
    }
  }
  if (saveFile(name, true)) {
    lastAutoSaveName = name;
    lastAutoSaveHash = hash;
  }
}

void ZimbleMainWindow::offerAutoSavedCopy() {
  ZimbleDocument* doc = documentOf(instance);
  if (!doc || !doc->getMainGroup()) return;
  const std::string path = doc->getFilePath();
  const std::string copy = autoSaveFileNameFor(path, documentDialogs().applicationFolder(0));
  if (copy.empty() || !isRegularFile(copy)) return;
  // An untitled board came from the default board.
  std::string board = path;
  if (isUntitled(path)) doc->getDefaultLayoutPath(board, true);
  struct stat copyInfo {}, boardInfo {};
  if (::stat(copy.c_str(), &copyInfo) != 0) return;
  const bool boardThere = !board.empty() && ::stat(board.c_str(), &boardInfo) == 0;
  const auto newer = [](const struct stat& a, const struct stat& b) {
    return a.st_mtim.tv_sec != b.st_mtim.tv_sec ? a.st_mtim.tv_sec > b.st_mtim.tv_sec
                                                : a.st_mtim.tv_nsec > b.st_mtim.tv_nsec;
  };
  if (boardThere && !newer(copyInfo, boardInfo)) return;
  std::string reason;
  if (!doc->holdsBoard(copy, reason)) {
    logError("auto-save: the autosaved copy " + copy + " cannot be opened: " + reason);
    return;
  }
  const std::string shown = isUntitled(path) ? untitledName() : path;
  logInfo("auto-save: found an autosaved copy newer than its board: " + copy);
  autoSaveHeld = true;
  const bool open = documentDialogs().askYesNo(
      this, "An auto-saved copy of " + shown + " is newer than the board:\n" + copy +
                "\n\nOpen the auto-saved copy?");
  autoSaveHeld = false;
  if (!open) {
    // Kept, but not offered again: no longer newer than the board, or, without a board file to
    // be older than, kept as the copy before the next write.
    std::string kept = copy;
    if (boardThere) {
      const struct timespec times[2] = {boardInfo.st_mtim, boardInfo.st_mtim};
      ::utimensat(AT_FDCWD, copy.c_str(), times, 0);
    } else if (::rename(copy.c_str(), (copy + ".previous").c_str()) == 0) {
      kept = copy + ".previous";
    }
    logInfo("auto-save: the autosaved copy is kept, not opened: " + kept);
    return;
  }
  const bool wasPlaying = playing(instance);
  if (wasPlaying) togglePlay(false, false);
  const bool ok = replaceBoard(*this, *doc, [&] { return doc->open(copy, shown.c_str()); });
  if (ok || doc->lastOpenDamaged()) {
    // The board differs from its file: closing asks, and a Save writes the board's own file.
    instance->markEdited();
    logInfo("auto-save: opened the autosaved copy " + copy + " as " + shown);
  }
  setOffline(instance->isOffline());
  if (wasPlaying && registryIntOr(settingsRoot, Application_autoProcess, Application_autoProcessDefault) != 0)
    togglePlay(false, false);
  updateTitle();
}

// ---- offline processing -----------------------------------------------------------------------

void ZimbleMainWindow::collectOfflineIncapable(ZimbleGroup* group, std::string& text) {
  if (!group) return;
  // The children map is ordered by UID.
  for (const auto& [uid, module] : group->getChildren()) {
    (void)uid;
    if (!module || module->hasFlags(kFlagOffline)) continue;
    text += dottedPath(module) + "\n";
    if (auto* inner = dynamic_cast<ZimbleGroup*>(module)) collectOfflineIncapable(inner, text);
  }
}

void ZimbleMainWindow::setOffline(bool offline) {
  if (!instance) return;
  if (isReWireDevice(instance)) return;
  if (offline) {
    ZimbleDocument* doc = documentOf(instance);
    ZimbleGroup* root = doc && doc->getMainGroup() ? doc->getMainGroup() : instance->getMainGroup();
    std::string list;
    collectOfflineIncapable(root, list);
    if (!list.empty()) {
      documentDialogs().showError(
          this,
          "These zimbles can't run in offline mode. Please remove them from the graph.\n\n" + list);
      checkMenuItem(this, kCmdOffline, false);
      return;
    }
  }
  DeviceManager* dm = DeviceManager::instance();
  InstanceRecord* record = dm->getRecord(instance);
  // Switching to the mode already in place would restart the driver for nothing.
  if (instance->isOffline() != offline || (record && record->offline != offline)) {
    instance->setOffline(offline);
    dm->setOffline(instance, offline);
  }
  checkMenuItem(this, kCmdOffline, offline);
}

void ZimbleMainWindow::OnOfflineProcessing(wxCommandEvent& event) { setOffline(event.IsChecked()); }

// ---- ReWire mode, help, find ------------------------------------------------------------------

void ZimbleMainWindow::OnClearReWireModeStatus(wxCommandEvent&) {
  if (removeParamsFile()) {
    if (wxMenuBar* bar = GetMenuBar(); bar && bar->FindItem(kCmdClearReWireMode)) {
      bar->Enable(kCmdClearReWireMode, false);
    }
    documentDialogs().showInformation(
        this, "You need to restart Zimble to have standalone mode available again");
  } else {
    documentDialogs().showInformation(
        this, "Cannot clear the status. Please try to delete the zimble.params file manually");
  }
}

void ZimbleMainWindow::OnHelpContent(wxCommandEvent&) {
  std::string baseDir;
  readRegistryString(settingsRoot, Application_baseDir_x64, baseDir);
  documentDialogs().openDocument(baseDir + "/html/index.html");
}

void ZimbleMainWindow::OnFindZimble(wxCommandEvent&) {
  std::string text;
  if (!documentDialogs().askText(this, "Highlight zimble by name", "Name :", text)) return;
  if (!boardWindow || !boardWindow->getScene()) return;
  boardWindow->getScene()->selectMatching(text);
  boardWindow->refresh();
}

}  // namespace korvane
