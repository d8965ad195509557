// The main window's document commands against a real instance, its document and real board
// files in a temporary folder, with the questions, messages and the file chooser answered by
// fakes: new, open, import, save, save as, save copy, the default layout, recent files,
// auto-save, the save-changes question (also when the save fails), the offline check, and the
// dispatch queue's requests reaching them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/cmdproc.h>
#include <wx/menu.h>

#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/command_manager.h"
#include "app/dispatch_queue.h"
#include "app/document_dialogs.h"
#include "app/main_window.h"
#include "app/params_file.h"
#include "board/board_services.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/device_manager.h"
#include "engine/timers.h"
#include "engine/zimble_document.h"
#include "engine/zimble_instance.h"
#include "files/board_io_binding.h"
#include "main_test_env.h"
#include "model/gui_timer.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/files/board_files_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/plugin_factory.h"
#include "widgets/file_selector.h"

namespace korvane {
namespace {

using filetest::Knob;
using filetest::KnobFactory;
using Answer = DocumentDialogs::Answer;

// Stands in for the modal boxes: each call records its text and returns the preset answer at once,
// so a command runs to its end inside the test. The recorded lists let a test prove that a
// question was or was not asked.
class FakeDialogs : public DocumentDialogs {
 public:
  Answer askSaveChanges(wxWindow*, const std::string& text) override {
    questions.push_back(text);
    return answer;
  }
  bool askYesNo(wxWindow*, const std::string& text) override {
    questions.push_back(text);
    return yes;
  }
  void showError(wxWindow*, const std::string& text) override { errors.push_back(text); }
  void showInformation(wxWindow*, const std::string& text) override { infos.push_back(text); }
  bool askText(wxWindow*, const std::string& caption, const std::string& prompt,
               std::string& text) override {
    // Recorded before the next line overwrites text, which carries the proposed value in and the
    // typed one out.
    prompts.push_back(caption + "|" + prompt + "|" + text);
    text = typed;
    return typedOk;
  }
  bool openDocument(const std::string& path) override {
    opened.push_back(path);
    return true;
  }
  std::string userFolder() override { return user; }
  // Folder 0 is the one that takes the autosaved copy of an untitled board. Other indexes have no
  // folder.
  std::string applicationFolder(int index) override { return index == 0 ? folder0 : ""; }

  // Cancel by default, so a question a test did not expect stops the command and shows up as a
  // failure.
  Answer answer = Answer::Cancel;
  bool yes = false;
  std::vector<std::string> questions, errors, infos, prompts, opened;
  std::string typed;
  bool typedOk = true;
  std::string user, folder0;
};

// The chooser: each show takes the next answer; an empty answer cancels.
class FakeFileDialogs : public FileDialogDriver {
 public:
  FileDialogAnswer showFileDialog(const FileDialogSpec& spec) override {
    specs.push_back(spec);
    FileDialogAnswer answer;
    // With no answer left the untouched default goes back, as front() on an empty deque is
    // undefined. The spec is stored before this, so the show can still be checked.
    if (answers.empty()) return answer;
    const std::string path = answers.front();
    answers.pop_front();
    answer.confirmed = !path.empty();
    if (answer.confirmed) answer.paths.push_back(path);
    return answer;
  }
  bool showFolderDialog(const std::string&, wxWindow*, const std::string&, std::string&) override {
    return false;
  }
  // Agrees to replace, so a save onto an existing file is not held up by a second question.
  bool confirmReplace(const std::string&, wxWindow*) override { return true; }

  std::deque<std::string> answers;
  std::vector<FileDialogSpec> specs;
};

// True for folders as well as files. A failure of stat, such as a missing parent folder, counts as
// not there.
bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Runs a real window and instance against a temporary folder. The dialogs, chooser and folders are
// installed as globals before the instance and window are made, and TearDown takes them out again
// in an order that lets the window go first.
class DocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x = apptest::session();
    // Without a display server the test ends here with x still null. TearDown runs even so and
    // relies on that null to leave early.
    if (!x) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    Timer::setSettleMilliseconds(0);
    HostGUITimer::instance()->start();
    testenv::usePluginFactory<KnobFactory>();
    installBoardFileSerializer();
    setBoardFileUI(&boardUI);
    setDocumentDialogs(&dialogs);
    setFileDialogDriver(&files);

    std::filesystem::create_directories(tmp / "user/layouts");
    std::filesystem::create_directories(tmp / "user/groups");
    std::filesystem::create_directories(tmp / "base/layouts");
    std::filesystem::create_directories(tmp / "data");
    dialogs.user = tmp / "user";
    dialogs.folder0 = tmp / "data";
    // The base folder is where the default layout (layouts/default.zimble) and the help page
    // (html/index.html) are looked for.
    writeRegistryString(settingsRoot, Application_baseDir_x64, tmp / "base");
    // No remembered board folder, so the first chooser starts in the user's layouts folder. A save
    // then stores the folder it used.
    writeRegistryString(settingsRoot, Application_zimbleDir, "");
    writeRegistryInt(settingsRoot, Application_neverAskAboutChanges, 0);
    writeRegistryInt(settingsRoot, Application_autoSaveTime, 300);
    // Settings outlive one test, so an empty list is stored over the entries an earlier test may
    // have left.
    RecentFiles(RecentFiles::kDefaultCapacity, wxID_FILE1).save();

    instance = std::make_unique<ZimbleInstance>();
    instance->init(44100, 256);
    // No default layout in the base folder: an empty board titled "Untitled".
    instance->getDocument()->openDefault();
    // A plain pointer: a wx frame destroys itself after Close, so the fixture must not delete it.
    window = new ZimbleMainWindow(nullptr, wxID_ANY, "Korvane Zimble", wxPoint(285, 0),
                                  wxDefaultSize, wxDEFAULT_FRAME_STYLE, instance.get());
    window->buildGUI();
    window->Show();
    x->pump(30);
    // The root's name shows in results: the file name proposed for an untitled board is
    // "Main.zimble", and the offline list starts its paths with "Main.".
    root()->setName("Main");
  }

  void TearDown() override {
    if (!x) return;
    if (window) {
      // With the flag at 0 closing asks nothing, and Close(true) does not let a handler refuse it.
      instance->modifiedFlag.store(0);
      window->Close(true);
      // wx deletes a closed frame later, from the event loop. Events are pumped until it is gone,
      // for at most two seconds, because the window uses the instance destroyed below.
      x->pumpUntil([] { return ZimbleMainWindow::current() == nullptr; }, 2000);
    }
    DeviceManager* dm = DeviceManager::instance();
    // Playing and offline mode are ended while the instance still exists, as the device manager
    // needs it for both calls.
    if (dm->isPlaying(instance.get(), true)) dm->playStopRequest(instance.get(), false);
    if (instance->isOffline()) dm->setOffline(instance.get(), false);
    // The instance takes its modules with it, so it goes before the factory that made them.
    instance.reset();
    // The globals point at members of this fixture, so they are cleared before the members are
    // destroyed.
    setFileDialogDriver(nullptr);
    setDocumentDialogs(nullptr);
    setBoardFileUI(nullptr);
    KeptOSCServers::instance().clear();
    PresetCache::instance().clear();
    Factory::destroy();
    Factory::setEnvironment({});
    writeRegistryString(settingsRoot, Application_baseDir_x64, "");
    writeRegistryString(settingsRoot, Application_zimbleDir, "");
    RecentFiles(RecentFiles::kDefaultCapacity, wxID_FILE1).save();
    // The shared managers go last, after the window and instance that used them, and the next test
    // starts with new ones.
    CommandManager::destroy();
    HostGUITimer::destroy();
    DeviceManager::destroy();
  }

  ZimbleDocument& doc() { return *instance->getDocument(); }
  ZimbleGroup* root() { return doc().getMainGroup(); }
  std::string path() { return doc().getFilePath(); }
  std::string title() { return std::string(window->GetTitle().utf8_str()); }
  wxCommandProcessor& history() { return *undoHistoryOf(instance.get()); }

  // Makes a knob, initialises it with the parent's DSP settings and only then adds it. The
  // returned reference stays valid while the board or the instance keeps the module. Adding it
  // also marks the board as changed.
  Knob& knob(ZimbleGroup& parent, const std::string& name) {
    auto* k = static_cast<Knob*>(Factory::instance()->newInstance(instance.get(), filetest::kKnobType, ""));
    EXPECT_NE(k, nullptr);
    k->setName(name);
    EXPECT_TRUE(k->init(instance.get(), parent.getDSPInfo()));
    parent.addZimble(k);
    return *k;
  }
  // The names of the shown board's modules, sorted.
  std::vector<std::string> names() {
    // Looks at direct children only and keeps the knobs, so groups and their contents are left
    // out. The sort makes the result independent of the uid order of the map.
    std::vector<std::string> out;
    for (const auto& [uid, m] : root()->getChildren()) {
      if (dynamic_cast<Knob*>(m)) out.push_back(m->getName());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> recent() { return window->getRecentFiles().files(); }
  // Takes the module off the board (the instance keeps it).
  void drop(Zimble& module) {
    // A module handed back no longer belongs to the group, so the instance takes it over. Null
    // means there is nothing to hold.
    Zimble* m = module.getGroup()->removeZimble(module.getUID(), true, true, false);
    if (m) instance->holdDetachedModule(m);
  }
  // A board file of the shown board with one more knob of that name; the board shown stays.
  std::string boardFile(const std::string& file, const std::string& knobName) {
    // The file also holds whatever else is on the board at this moment. Saving as a copy leaves
    // the path and recent list alone, but adding and dropping the knob can leave the board marked
    // changed, so tests reset the flag before a command that asks.
    Knob& k = knob(*root(), knobName);
    const std::string p = tmp / file;
    EXPECT_TRUE(window->saveFile(p, true));
    drop(k);
    return p;
  }
  // Calls the handler directly, with no menu involved, so its effects are there on return. The id
  // matters for the recent file entries, which are chosen by it.
  void command(void (ZimbleMainWindow::*handler)(wxCommandEvent&), int id = wxID_ANY) {
    wxCommandEvent event(wxEVT_MENU, id);
    (window->*handler)(event);
  }

  toolkit_test::XvfbSession* x = nullptr;
  testenv::TempDir tmp;
  filetest::RecordingUI boardUI;
  FakeDialogs dialogs;
  FakeFileDialogs files;
  std::unique_ptr<ZimbleInstance> instance;
  ZimbleMainWindow* window = nullptr;
};

TEST_F(DocumentsTest, SaveAsThenOpenBringsTheBoardBackAndRecordsIt) {
  knob(*root(), "K1");
  instance->modifiedFlag.store(1);
  // Chosen without an extension: the save appends ".zimble", as the expected path below shows.
  files.answers = {tmp / "user/layouts/first"};
  command(&ZimbleMainWindow::OnSaveAs);
  const std::string saved = tmp / "user/layouts/first.zimble";
  ASSERT_EQ(files.specs.size(), 1u);
  EXPECT_EQ(files.specs[0].mode, FileSelectorRequest::kSave);
  EXPECT_EQ(files.specs[0].title, "Select a file");
  EXPECT_EQ(files.specs[0].folder, tmp / "user/layouts");
  // An untitled board has no file name to propose, so the name of the shown group is used.
  EXPECT_EQ(files.specs[0].fileName, "Main.zimble");
  EXPECT_TRUE(exists(saved));
  EXPECT_EQ(path(), saved);
  EXPECT_EQ(instance->modifiedFlag.load(), 0);
  EXPECT_EQ(recent(), std::vector<std::string>{saved});
  EXPECT_NE(title().find("[ " + saved + " ]"), std::string::npos) << title();
  std::string folder;
  readRegistryString(settingsRoot, Application_zimbleDir, folder);
  EXPECT_EQ(folder, tmp / "user/layouts");

  // Changed, then replaced by the saved file; the question answered No discards the change.
  knob(*root(), "K2");
  instance->modifiedFlag.store(1);
  dialogs.answer = Answer::No;
  files.answers = {saved};
  command(&ZimbleMainWindow::OnOpen);
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0], "Save changes to " + saved);
  EXPECT_EQ(files.specs.back().mode, FileSelectorRequest::kOpen);
  EXPECT_EQ(files.specs.back().fileName, "");
  // K2 was never written, so its absence proves that the board was replaced and not merged.
  EXPECT_EQ(names(), std::vector<std::string>{"K1"});
  EXPECT_EQ(path(), saved);
  EXPECT_EQ(recent(), std::vector<std::string>{saved});
  EXPECT_EQ(window->getBoardWindow()->getGroup(), root());
  EXPECT_TRUE(dialogs.errors.empty());

  // A second Save As proposes the file's own name; Save writes the same path.
  files.answers = {""};
  // The empty answer cancels the chooser. The step is there for the proposed name and folder, and
  // the path stays as it was.
  command(&ZimbleMainWindow::OnSaveAs);
  EXPECT_EQ(files.specs.back().fileName, "first.zimble");
  EXPECT_EQ(files.specs.back().folder, tmp / "user/layouts");
  knob(*root(), "K3");
  instance->modifiedFlag.store(1);
  command(&ZimbleMainWindow::OnSave);
  EXPECT_EQ(instance->modifiedFlag.load(), 0);
  // Empties the board first, so K1 and K3 below can only come from the file. The save has cleared
  // the flag, so no question gets in the way.
  command(&ZimbleMainWindow::OnNew);
  files.answers = {saved};
  command(&ZimbleMainWindow::OnOpen);
  EXPECT_EQ(names(), (std::vector<std::string>{"K1", "K3"}));
}

TEST_F(DocumentsTest, SaveCopyWritesTheCopyAndTheDocumentStaysWhereItWas) {
  knob(*root(), "K1");
  const std::string original = tmp / "song.zimble";
  ASSERT_TRUE(window->saveFile(original, false));
  knob(*root(), "K2");
  instance->modifiedFlag.store(1);
  // The flag was stored directly, past the window, so the title is refreshed first. The comparison
  // below then shows what the copy alone changes.
  window->updateTitle();
  const std::string before = title();

  files.answers = {tmp / "copy"};
  command(&ZimbleMainWindow::OnSaveCopy);
  EXPECT_EQ(files.specs.back().fileName, "song.zimble");
  EXPECT_TRUE(exists(tmp / "copy.zimble"));
  EXPECT_EQ(path(), original);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  // The copy is not added to the recent files, as the document has not moved there.
  EXPECT_EQ(recent(), std::vector<std::string>{original});
  EXPECT_EQ(title(), before);

  // The copy holds the edited board, the original the saved one.
  instance->modifiedFlag.store(0);
  window->openFile(tmp / "copy.zimble");
  EXPECT_EQ(names(), (std::vector<std::string>{"K1", "K2"}));
  window->openFile(original);
  EXPECT_EQ(names(), std::vector<std::string>{"K1"});
}

TEST_F(DocumentsTest, TheSaveChangesQuestion) {
  // Each row is a starting state, the answers given and the outcome: what askSaveChanges returns
  // (true lets the caller go on), how many questions were asked and the changed flag afterwards.
  struct Case {
    const char* what;
    int neverAsk;
    int modified;
    bool titled;
    Answer answer;
    const char* chosen;  // Save As of an untitled board; "" cancels
    bool writable;       // the document's folder exists
    bool expected;
    int questions;
    int modifiedAfter;
  };
  // No discards the changes, so the flag drops to 0 and the caller goes on. With "never ask" it
  // goes on too, but the flag stays 1. A failed save counts like a cancel: false, flag still 1.
  const Case cases[] = {
      {"never ask", 1, 1, true, Answer::Cancel, "", true, true, 0, 1},
      {"unchanged", 0, 0, true, Answer::Cancel, "", true, true, 0, 0},
      {"cancel", 0, 1, true, Answer::Cancel, "", true, false, 1, 1},
      {"no", 0, 1, true, Answer::No, "", true, true, 1, 0},
      {"yes saves", 0, 1, true, Answer::Yes, "", true, true, 1, 0},
      {"yes, save fails", 0, 1, true, Answer::Yes, "", false, false, 1, 1},
      {"yes untitled, chooser cancelled", 0, 1, false, Answer::Yes, "", true, false, 1, 1},
      {"yes untitled, saved", 0, 1, false, Answer::Yes, "named", true, true, 1, 0},
      {"yes untitled, save fails", 0, 1, false, Answer::Yes, "gone/named", true, false, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.questions.clear();
    dialogs.errors.clear();
    writeRegistryInt(settingsRoot, Application_neverAskAboutChanges, c.neverAsk);
    // The folder "gone" is never created, so a save there fails without touching file permissions.
    doc().setFilePath(c.titled ? (c.writable ? tmp / "q.zimble" : tmp / "gone/q.zimble")
                               : std::string("Untitled"));
    instance->modifiedFlag.store(c.modified);
    dialogs.answer = c.answer;
    // An empty choice becomes the empty answer that cancels. Rows that never show the chooser
    // leave it unused, and the next row overwrites it.
    files.answers = {std::string(c.chosen).empty() ? std::string() : tmp / c.chosen};
    EXPECT_EQ(window->askSaveChanges(), c.expected);
    EXPECT_EQ(int(dialogs.questions.size()), c.questions);
    EXPECT_EQ(instance->modifiedFlag.load(), c.modifiedAfter);
    const bool failed = !c.writable || std::string(c.chosen) == "gone/named";
    // Only an attempted save can fail, so the answer must be Yes. A cancelled chooser is not an
    // error and shows no message.
    EXPECT_EQ(dialogs.errors.size(), failed && c.answer == Answer::Yes ? 1u : 0u);
    if (failed && !dialogs.errors.empty()) {
      // A titled board reports its own path. An untitled one reports the chosen name with the
      // extension already added: "gone/named" gives "gone/named.zimble".
      const std::string target =
          c.titled ? tmp / "gone/q.zimble" : tmp / (std::string(c.chosen) + ".zimble");
      EXPECT_EQ(dialogs.errors[0], "Saving of layout failed: " + target +
                                       " was not written, its folder does not exist. The board "
                                       "stays as it was.");
    }
  }
  writeRegistryInt(settingsRoot, Application_neverAskAboutChanges, 0);
}

TEST_F(DocumentsTest, AFailingSaveKeepsTheBoardForNewOpenRecentAndClose) {
  const std::string other = boardFile("other.zimble", "Other");
  // openFile itself asks nothing, although the board is marked changed here. The question belongs
  // to the commands, which is why four steps give exactly four questions below. This call also
  // makes the file recent entry 1.
  window->openFile(other);
  ASSERT_EQ(names(), std::vector<std::string>{"Other"});
  knob(*root(), "Unsaved");
  dialogs.answer = Answer::Yes;
  // Gives Open a real file to load, so the board would be replaced if the failed save did not stop
  // the command.
  files.answers = {other};
  // The document's folder is gone: every save fails (and a failed save leaves no path, so it
  // is put back before each step).
  const std::function<void()> steps[] = {
      [&] { command(&ZimbleMainWindow::OnNew); },
      [&] { command(&ZimbleMainWindow::OnOpen); },
      [&] { command(&ZimbleMainWindow::OnRecentFile, wxID_FILE1); },
      [&] {
        // Close(false) lets the window refuse, and it returns false when it does. Pumping
        // afterwards gives a wrongly scheduled deletion the time to happen before the window is
        // checked.
        EXPECT_FALSE(window->Close(false));
        x->pump(20);
        EXPECT_EQ(ZimbleMainWindow::current(), window);
      },
  };
  for (const auto& step : steps) {
    doc().setFilePath(tmp / "gone/board.zimble");
    instance->modifiedFlag.store(1);
    step();
  }
  EXPECT_EQ(dialogs.questions.size(), 4u);
  EXPECT_EQ(dialogs.errors.size(), 4u);
  // None of the four commands replaced the board, and the knob that could not be saved is still on
  // it.
  EXPECT_EQ(names(), (std::vector<std::string>{"Other", "Unsaved"}));
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
}

TEST_F(DocumentsTest, NewOpensTheDefaultLayoutAsUntitled) {
  const std::string defaultLayout = tmp / "base/layouts/default.zimble";
  Knob& d = knob(*root(), "Default");
  // Saved as a copy into the place where New looks, so the shown document stays untitled.
  ASSERT_TRUE(window->saveFile(defaultLayout, true));
  drop(d);
  window->openFile(boardFile("b.zimble", "B"));
  // The import leaves one undo step. New must drop it, since it refers to modules of the board
  // that is being replaced.
  window->importLayout(boardFile("c.zimble", "C"));
  ASSERT_EQ(history().GetCommands().GetCount(), 1u);
  // Without this New would ask, get the default Cancel and leave the board as it is.
  instance->modifiedFlag.store(0);

  command(&ZimbleMainWindow::OnNew);
  EXPECT_EQ(names(), std::vector<std::string>{"Default"});
  EXPECT_EQ(path(), "Untitled");
  EXPECT_EQ(history().GetCommands().GetCount(), 0u);
  EXPECT_NE(title().find("[ Untitled ]"), std::string::npos) << title();
  EXPECT_EQ(window->getBoardWindow()->getGroup(), root());

  // Without a default layout: an empty board and the error line.
  std::filesystem::remove(defaultLayout);
  testenv::CapturedLog log;
  command(&ZimbleMainWindow::OnNew);
  EXPECT_TRUE(names().empty());
  // A missing default layout is logged, not shown as a message, and New still ends with an empty
  // board.
  EXPECT_NE(log.text().find("onNew default:" + defaultLayout + " not found!"), std::string::npos);

  // Untitled: Save asks for the name, proposing the shown group's name.
  files.answers = {""};
  command(&ZimbleMainWindow::OnSave);
  // Must stop the test on failure, as back() on an empty vector is undefined.
  ASSERT_FALSE(files.specs.empty());
  EXPECT_EQ(files.specs.back().mode, FileSelectorRequest::kSave);
  EXPECT_FALSE(files.specs.back().fileName.empty());
}

TEST_F(DocumentsTest, RecentFilesOpenMoveToTheFrontAndClear) {
  // The submenu of the menu bar, or one of the test's while the menu bar has none.
  wxMenu ownMenu;
  RecentFiles& list = window->getRecentFiles();
  const bool borrowed = list.menu() == nullptr;
  if (borrowed) list.setMenu(&ownMenu);
  const std::string a = boardFile("a.zimble", "A");
  const std::string b = boardFile("b.zimble", "B");
  window->openFile(a);
  window->openFile(b);
  window->openFile(a);
  // Opening a, b and a again gives a, then b a, then a b: a file already in the list moves to the
  // front and is not entered twice.
  EXPECT_EQ(recent(), (std::vector<std::string>{a, b}));
  ASSERT_NE(window->getRecentFiles().menu(), nullptr);
  EXPECT_NE(window->getRecentFiles().menu()->FindItem(wxID_FILE2), nullptr);

  // wxID_FILE2 picks the second entry, which is b at this point.
  command(&ZimbleMainWindow::OnRecentFile, wxID_FILE2);
  EXPECT_EQ(path(), b);
  EXPECT_EQ(names(), std::vector<std::string>{"B"});
  EXPECT_EQ(recent(), (std::vector<std::string>{b, a}));
  std::string stored;
  // The stored keys count from 1, so "file1" is the front of the list. Opening a recent file
  // writes the new order to the settings at once.
  ASSERT_TRUE(readRegistryString(settingsRoot, "file1", stored));
  EXPECT_EQ(stored, b);

  // A stale entry: the message, and the board stays.
  std::filesystem::remove(a);
  // After the last open the order is b, a, so the second entry now names the file just removed.
  command(&ZimbleMainWindow::OnRecentFile, wxID_FILE2);
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"The specified file cannot be found"});
  EXPECT_EQ(path(), b);
  // An id past the end of the list gives a message as well and does not read beyond the entries.
  command(&ZimbleMainWindow::OnRecentFile, wxID_FILE9);
  EXPECT_EQ(dialogs.errors.size(), 2u);

  // Clearing takes the entries out of the list, the menu and the stored settings alike.
  command(&ZimbleMainWindow::OnClearFileHistory);
  EXPECT_TRUE(recent().empty());
  EXPECT_EQ(window->getRecentFiles().menu()->FindItem(wxID_FILE1), nullptr);
  EXPECT_FALSE(readRegistryString(settingsRoot, "file1", stored));
  window->openFile(b);
  EXPECT_EQ(recent(), std::vector<std::string>{b});
  // ownMenu is a local, so the list must let go of it before this test returns.
  if (borrowed) list.setMenu(nullptr);
}

TEST_F(DocumentsTest, AutoSaveFileNames) {
  // The suffix goes in front of a final ".zimble", and just one is taken off: "x.zimble.zimble"
  // becomes "x.zimble(Autosaved).zimble". The match minds case, so after "x.ZIMBLE" the suffix is
  // simply appended. An untitled board with no folder 0 gives an empty name, as it has nowhere to
  // go.
  const struct {
    std::string path, folder0, expected;
  } cases[] = {
      {"Untitled", "/data", "/data/(Autosaved).zimble"},
      {"", "/data", "/data/(Autosaved).zimble"},
      {"Untitled", "", ""},
      {"/b/song.zimble", "/data", "/b/song(Autosaved).zimble"},
      {"/b/x.zimble.zimble", "", "/b/x.zimble(Autosaved).zimble"},
      {"/b/x.ZIMBLE", "/data", "/b/x.ZIMBLE(Autosaved)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZimbleMainWindow::autoSaveFileNameFor(c.path, c.folder0), c.expected) << c.path;
  }
}

TEST_F(DocumentsTest, AutoSaveWritesItsFileOnTheIdleTicksAndLeavesTheDocumentAlone) {
  knob(*root(), "K1");
  const std::string song = tmp / "song.zimble";
  ASSERT_TRUE(window->saveFile(song, false));
  knob(*root(), "K2");
  instance->modifiedFlag.store(1);
  // The setting is in seconds while the ticks below are in milliseconds: 59000 is one second
  // short, and 1000 more makes the full 60.
  writeRegistryInt(settingsRoot, Application_autoSaveTime, 60);
  window->setAutoSave(true);
  EXPECT_NE(title().find(" (auto-save mode)"), std::string::npos);
  const std::string titleBefore = title();
  const std::string autosaved = tmp / "song(Autosaved).zimble";

  window->onGuiIdle(59000);
  EXPECT_FALSE(exists(autosaved));
  window->onGuiIdle(1000);
  EXPECT_TRUE(exists(autosaved));
  // The write behaves like a copy: path, changed flag, recent files and title stay, so the user is
  // still asked to save the real document.
  EXPECT_EQ(path(), song);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  EXPECT_EQ(recent(), std::vector<std::string>{song});
  EXPECT_EQ(title(), titleBefore);

  // Switching the mode off and on restarts the count.
  std::filesystem::remove(autosaved);
  // 50 seconds before and 50 after the switch make 100, past the limit of 60. No file appears
  // because the count began again at zero.
  window->onGuiIdle(50000);
  window->setAutoSave(false);
  window->setAutoSave(true);
  window->onGuiIdle(50000);
  EXPECT_FALSE(exists(autosaved));

  // An untitled board autosaves into folder 0.
  window->setAutoSave(false);
  doc().setFilePath("Untitled");
  // Called directly, so neither the mode nor the elapsed time plays a part here.
  window->writeAutoSave();
  EXPECT_TRUE(exists(tmp / "data/(Autosaved).zimble"));
  EXPECT_EQ(path(), "Untitled");
  // Opening the file proves that it is a complete board and not just a file that exists.
  window->openFile(tmp / "data/(Autosaved).zimble");
  EXPECT_EQ(names(), (std::vector<std::string>{"K1", "K2"}));
}

// A tick writes only a board with changes that differ from the last write, so ".previous" is
// the copy before the last change.
TEST_F(DocumentsTest, AutoSaveWritesOnlyChangesAndKeepsTheCopyBeforeTheLastAsPrevious) {
  knob(*root(), "K1");
  const std::string song = tmp / "song.zimble";
  ASSERT_TRUE(window->saveFile(song, false));
  const std::string autosaved = tmp / "song(Autosaved).zimble";
  const std::string previous = autosaved + ".previous";
  // One second, so each tick of 1000 below is a due one and only the state of the board decides
  // whether it writes.
  writeRegistryInt(settingsRoot, Application_autoSaveTime, 1);
  window->setAutoSave(true);
  const auto tick = [&] { window->onGuiIdle(1000); };
  const auto read = [](const std::string& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  tick();  // as saved: nothing to keep
  EXPECT_FALSE(exists(autosaved));
  knob(*root(), "K2");
  // Adding the knob has set the flag by itself. The tick below depends on it, so this is checked
  // first.
  ASSERT_EQ(instance->modifiedFlag.load(), 1);
  tick();
  ASSERT_TRUE(exists(autosaved));
  EXPECT_FALSE(exists(previous));
  const std::string first = read(autosaved);
  EXPECT_NE(first.find("K2"), std::string::npos);
  // The flag is still 1, since autosaving does not clear it. A write decided by the flag alone
  // would happen again here and push an identical copy into ".previous".
  tick();  // no change since the write
  tick();
  EXPECT_FALSE(exists(previous));
  knob(*root(), "K3");
  tick();
  ASSERT_TRUE(exists(previous));
  // The earlier file, with K1 and K2, has moved to ".previous", and the new one holds K3 as well.
  EXPECT_EQ(read(previous), first);
  EXPECT_NE(read(autosaved).find("K3"), std::string::npos);
  // A further idle tick must not replace the older copy, or the state before K3 would be lost.
  tick();
  EXPECT_EQ(read(previous), first);
}

// At start the newer autosaved copy is offered: Yes opens it under the board's name, changed;
// No keeps the board and the copy, and the copy is not offered again.
TEST_F(DocumentsTest, ANewerAutosavedCopyIsOfferedAndOpenedUnderTheBoardsName) {
  knob(*root(), "K1");
  const std::string song = tmp / "song.zimble";
  ASSERT_TRUE(window->saveFile(song, false));
  knob(*root(), "K2");
  // Writes K1 and K2 to the copy while song.zimble holds K1 alone, so the names tell which file
  // was opened.
  window->writeAutoSave();
  const std::string autosaved = tmp / "song(Autosaved).zimble";
  ASSERT_TRUE(exists(autosaved));
  // Older than the board: the file system's clock may not have moved since the save.
  const struct timespec past[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, song.c_str(), past, 0), 0);

  // No comes first because it leaves both files in place for the Yes round.
  for (const bool yes : {false, true}) {
    // Goes back to the saved board with the changed flag at 0, so each round starts from the same
    // state.
    ASSERT_TRUE(window->openFile(song));
    ASSERT_EQ(names(), std::vector<std::string>{"K1"});
    dialogs.questions.clear();
    dialogs.yes = yes;
    window->offerAutoSavedCopy();
    ASSERT_EQ(dialogs.questions.size(), 1u) << yes;
    EXPECT_NE(dialogs.questions[0].find(autosaved), std::string::npos);
    if (!yes) {
      EXPECT_EQ(names(), std::vector<std::string>{"K1"});
      EXPECT_EQ(instance->modifiedFlag.load(), 0);
      EXPECT_TRUE(exists(autosaved));
      dialogs.questions.clear();
      window->offerAutoSavedCopy();
      EXPECT_TRUE(dialogs.questions.empty()) << "the copy declined is offered again";
      // Gives the copy a new time, so that after the decline it counts as a new one and is offered
      // again in the Yes round.
      const struct timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
      ASSERT_EQ(::utimensat(AT_FDCWD, autosaved.c_str(), now, 0), 0);
    }
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"K1", "K2"}));
  EXPECT_EQ(path(), song);
  // The board now carries the name of song.zimble but not its contents, so it must count as
  // changed until it is saved.
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  // Not offered when the board is the newer.
  ASSERT_TRUE(window->saveFile(song, false));
  dialogs.questions.clear();
  window->offerAutoSavedCopy();
  EXPECT_TRUE(dialogs.questions.empty());
}

// What a save that never ended left beside a board goes at the next save or open in that
// folder; other files, and a save file another instance may be writing, stay.
TEST_F(DocumentsTest, SaveAndOpenRemoveTheLeftoversOfUnfinishedSaves) {
  knob(*root(), "K1");
  const std::string song = tmp / "song.zimble";
  // Each row is a file laid beside the board: its name and text, whether its time is set far back,
  // and whether a save or open should remove it. Both name and age must fit, so fresh "zimsave"
  // files stay whether they are empty or not.
  struct Leftover {
    const char* name;
    const char* text;
    bool old;
    bool removed;
  };
  const Leftover leftovers[] = {
      {"zimsaveAb3dEf.zimble", "", true, true},         // empty: the program went before writing
      {"zimsaveSt9uVw.zimble", "", false, false},       // just made by another instance, unwritten
      {"zimsaveGh5jKl.zimble", "<Board", true, true},   // written, then left for minutes
      {"zimsaveMn7pQr.zimble", "<Board", false, false}, // being written now, by another instance
      {"zimsave.zimble", "", true, false},              // not a name of the program's
      {"zimsaveAb3dEf.zimble.txt", "", true, false},
      {"song2.zimble", "", true, false},
  };
  // Runs before the save and again before the open, since the first cleaning removes files the
  // second must find.
  const auto place = [&] {
    for (const Leftover& l : leftovers) {
      // The stream is a temporary that closes at the end of this statement. The time is set after
      // that, as a later write would renew it.
      std::ofstream(tmp / l.name) << l.text;
      if (l.old) {
        const struct timespec past[2] = {{1000, 0}, {1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (tmp / l.name).c_str(), past, 0), 0);
      }
    }
  };
  const auto check = [&](const char* after) {
    for (const Leftover& l : leftovers)
      EXPECT_EQ(exists(tmp / l.name), !l.removed) << l.name << " after " << after;
  };
  place();
  ASSERT_TRUE(window->saveFile(song, false));
  check("a save");
  place();
  ASSERT_TRUE(window->openFile(song));
  check("an open");
  // The cleaning left the board file itself alone, and the open still read it.
  EXPECT_EQ(names(), std::vector<std::string>{"K1"});
}

TEST_F(DocumentsTest, ImportMergesTheFileIntoTheShownGroupAsOneUndoableStep) {
  const std::string other = boardFile("other.zimble", "There");
  knob(*root(), "Here");
  files.answers = {other};
  command(&ZimbleMainWindow::OnImport);
  // An import adds to the board and discards nothing, so it does not ask about saving.
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_EQ(names(), (std::vector<std::string>{"Here", "There"}));
  // The whole import is a single history entry, so one undo takes "There" away and leaves "Here",
  // and one redo brings it back.
  ASSERT_EQ(history().GetCommands().GetCount(), 1u);
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Insert Layout");
  history().Undo();
  EXPECT_EQ(names(), std::vector<std::string>{"Here"});
  history().Redo();
  EXPECT_EQ(names(), (std::vector<std::string>{"Here", "There"}));
  // A missing file does nothing.
  window->importLayout(tmp / "missing.zimble");
  EXPECT_EQ(history().GetCommands().GetCount(), 1u);
}

TEST_F(DocumentsTest, SetAsDefaultWritesTheDefaultLayoutOnly) {
  knob(*root(), "K1");
  doc().setFilePath("Untitled");
  instance->modifiedFlag.store(1);
  command(&ZimbleMainWindow::OnSetAsDefault);
  EXPECT_TRUE(exists(tmp / "base/layouts/default.zimble"));
  EXPECT_EQ(path(), "Untitled");
  // Storing the default layout does not save the document, so the board still counts as changed
  // and stays untitled.
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  EXPECT_TRUE(recent().empty());
  // Takes the folder away, so the second attempt fails. It ends in the same message as a failed
  // save, with the path of the default layout.
  std::filesystem::remove_all(tmp / "base/layouts");
  command(&ZimbleMainWindow::OnSetAsDefault);
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{
                                "Saving of layout failed: " + tmp / "base/layouts/default.zimble" +
                                " was not written, its folder does not exist. The board stays as "
                                "it was."});
}

// A module that needs real time (modules can render offline by default).
class RealTimeKnob : public Knob {
 public:
  // Clears the offline bit that the base class has set and leaves the other flags as they are.
  RealTimeKnob() { setFlags(getFlags() & ~kFlagOffline); }
};

TEST_F(DocumentsTest, OfflineIsRefusedWhileModulesCannotRenderOffline) {
  auto* synth = new ZimbleGroup(root());
  synth->setName("Synth");
  synth->init(instance.get(), instance->getDSPInfo());
  root()->addZimble(synth);
  auto* reverb = new RealTimeKnob;
  reverb->setName("Reverb");
  ASSERT_TRUE(reverb->init(instance.get(), instance->getDSPInfo()));
  synth->addZimble(reverb);
  knob(*synth, "Fine");
  knob(*root(), "Fine too");

  std::string list;
  ZimbleMainWindow::collectOfflineIncapable(root(), list);
  // The walk goes depth first and writes one dotted path per line, a group before its contents.
  // Synth is listed because it holds Reverb. The knob "Fine" beside it is not, and neither is the
  // root where the walk starts.
  EXPECT_EQ(list, "Main.Synth\nMain.Synth.Reverb\n");

  wxCommandEvent checked(wxEVT_MENU, 1025);
  // The integer of a menu event is its check mark, so this stands for the item being switched on.
  checked.SetInt(1);
  window->OnOfflineProcessing(checked);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0],
            "These zimbles can't run in offline mode. Please remove them from the graph.\n\n"
            "Main.Synth\nMain.Synth.Reverb\n");
  EXPECT_FALSE(instance->isOffline());

  drop(*reverb);
  list.clear();
  ZimbleMainWindow::collectOfflineIncapable(root(), list);
  // With Reverb gone Synth drops out of the list too: a group counts as unable only because of
  // what it holds.
  EXPECT_EQ(list, "");
  window->setOffline(true);
  EXPECT_TRUE(instance->isOffline());
  // The mode is kept in two places, the instance and its record in the device manager, and they
  // must agree.
  EXPECT_TRUE(DeviceManager::instance()->getRecord(instance.get())->offline);
  window->setOffline(false);
  EXPECT_FALSE(instance->isOffline());
  // Still the one message from the refusal above, so switching on and off afterwards showed none.
  EXPECT_EQ(dialogs.errors.size(), 1u);
}

TEST_F(DocumentsTest, FindHelpAndReWireStatus) {
  Knob& a = knob(*root(), "Bass synth");
  knob(*root(), "Drums");
  // Shows the group again with both knobs on it, as the result is read from the bodies in the
  // scene.
  window->getBoardWindow()->setGroup(root(), true);
  // Part of a name is enough: "synth" finds "Bass synth" and leaves "Drums" unselected.
  dialogs.typed = "synth";
  command(&ZimbleMainWindow::OnFindZimble);
  EXPECT_EQ(dialogs.prompts, std::vector<std::string>{"Highlight zimble by name|Name :|"});
  int selected = 0;
  for (GLObject* child : window->getBoardWindow()->getScene()->getChildren()) {
    // The scene may hold other objects than module bodies, so those are passed over.
    auto* body = dynamic_cast<Body*>(child);
    if (body && body->isSelected()) {
      ++selected;
      EXPECT_EQ(body->getModule(), &a);
    }
  }
  EXPECT_EQ(selected, 1);

  command(&ZimbleMainWindow::OnHelpContent);
  EXPECT_EQ(dialogs.opened, std::vector<std::string>{tmp / "base/html/index.html"});
  // Space, '#' and '%' become %20, %23 and %25. Left as it is, '#' would begin a fragment and '%'
  // an escape. The slashes stay, as they separate the folders.
  EXPECT_EQ(fileUrlOf("/a b/#x%.html"), "file:///a%20b/%23x%25.html");
  // The real dialogs, not the fake: a missing file makes them return false.
  DocumentDialogs plain;
  EXPECT_FALSE(plain.openDocument(tmp / "base/html/index.html"));  // not there

  { std::ofstream(paramsFilePath()) << "rewire\n"; }
  command(&ZimbleMainWindow::OnClearReWireModeStatus);
  EXPECT_FALSE(exists(paramsFilePath()));
  // The file is already gone, so this second call cannot delete it and gives the other message.
  command(&ZimbleMainWindow::OnClearReWireModeStatus);
  EXPECT_EQ(dialogs.infos,
            (std::vector<std::string>{
                "You need to restart Zimble to have standalone mode available again",
                "Cannot clear the status. Please try to delete the zimble.params file manually"}));
}

TEST_F(DocumentsTest, TheDispatchQueueReachesTheDocumentCommands) {
  const std::string a = boardFile("a.zimble", "A");
  const std::string b = boardFile("b.zimble", "B");
  MainDispatchQueue* queue = MainDispatchQueue::instance();
  // The window has installed its own target in the shared queue, so the records posted below reach
  // its commands.
  ASSERT_EQ(queue->target(), window->getDispatchTarget());
  instance->modifiedFlag.store(0);
  queue->post(DispatchEvent::make(DispatchEvent::kOpenBoard, a));
  queue->post(DispatchEvent::make(DispatchEvent::kImportBoard, b));
  queue->post(DispatchEvent::make(DispatchEvent::kSaveCopy, tmp / "copy.zimble"));
  queue->post(DispatchEvent::make(DispatchEvent::kSaveAs, tmp / "as.zimble"));
  queue->onGuiIdle(0);
  // The open leaves A alone on the board and the import then adds B, so both names prove the order
  // as well.
  EXPECT_EQ(names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(exists(tmp / "copy.zimble"));
  EXPECT_EQ(path(), tmp / "as.zimble");
  // Only the open and the save under a new name count as recent, newest first. The imported file
  // and the saved copy are left out.
  EXPECT_EQ(recent(), (std::vector<std::string>{tmp / "as.zimble", a}));
  MainDispatchQueue::destroy();
}

}  // namespace
}  // namespace korvane
