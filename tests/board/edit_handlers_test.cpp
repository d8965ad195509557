// The board window's edit handlers in a real board window on the tests'
// private X server: rename, cut, copy, paste and Copy+Paste with the paste
// count, select all, alignment, colours with "customColors", and the system
// clipboard read and written by xclip.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/frame.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "board/clipboard_text.h"
#include "board/commands/colour_commands.h"
#include "board/commands/cut_paste_commands.h"
#include "board/patchbay.h"
#include "board_test_support.h"
#include "edit_test_support.h"
#include "patchbay_window_fixture.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

class RenamingShell : public RecordingShell {
 public:
  bool askRename(const std::string& current, int, int, std::string& out) override {
    asked.push_back(current);
    if (answer.empty()) return false;
    out = answer;
    return true;
  }
  std::vector<std::string> asked;
  std::string answer;
};

// Answers the colour dialog; records what it was shown.
class FakeChooser : public ColourChooser {
 public:
  bool choose(wxWindow*, const wxColour& start, std::vector<wxColour>& custom,
              wxColour& chosen) override {
    shownStart = start;
    shownCustom = custom;
    if (!confirm) return false;
    chosen = answer;
    custom.assign(kCustomColourCount, wxColour(1, 2, 3));
    custom[0] = answer;
    return true;
  }
  bool confirm = true;
  wxColour answer{0, 255, 0};
  wxColour shownStart;
  std::vector<wxColour> shownCustom;
};

class EditHandlersTest : public PatchbayWindowTest<BoardCommandTest> {
 protected:
  void SetUp() override {
    PatchbayWindowTest::SetUp();
    if (IsSkipped()) return;
    editor->setShell(&renamer);
    open();
    a = &placed("A", -100, 0);
    b = &placed("B", 100, -50);
    c = &placed("C", 0, 200);
    ab = ZimbleLink(a->getUID(), 0, b->getUID(), 0);
    ASSERT_TRUE(root->linkZimbles(ab, true));
    new Cable(board->getScene(), ConnectionInfo(ab));
    setColourChooser(&chooser);
    // A toolkit assertion (a late clipboard notification from the X server) is logged as the
    // program does, never shown as a dialog that would wait for a click.
    previousAssertHandler = wxSetAssertHandler(
        [](const wxString& file, int line, const wxString&, const wxString& cond, const wxString&) {
          std::fprintf(stderr, "toolkit assertion %s:%d %s\n", file.utf8_string().c_str(), line,
                       cond.utf8_string().c_str());
        });
    assertHandlerSet = true;
  }
  void TearDown() override {
    if (assertHandlerSet) wxSetAssertHandler(previousAssertHandler);
    setColourChooser(nullptr);
    if (owner > 0) {
      kill(owner, SIGTERM);
      waitpid(owner, nullptr, 0);
    }
    if (frame != nullptr) history().ClearCommands();
    PatchbayWindowTest::TearDown();
  }

  Scene& boardScene() { return *board->getScene(); }
  Knob& placed(const std::string& name, float x, float y) {
    Knob& k = knob(*root, name);
    k.setViewRect(0, WindowRect{x, y, 0.0f, 0.0f});
    createBodies(board->getScene(), &k, 100.0, 20.0, BoardPoint{x, y});
    return k;
  }
  void select(std::initializer_list<Zimble*> modules) {
    boardScene().unselectAll();
    for (Zimble* m : modules) bodyOf(boardScene(), *m)->setSelected(true);
  }
  std::string lastName() { return history().GetCurrentCommand()->GetName().utf8_string(); }

  // What xclip reads from the clipboard, pumping our events while it asks.
  std::string readWithXclip() {
    std::atomic<bool> done{false};
    std::string text;
    std::thread reader([&] {
      if (FILE* pipe = popen("xclip -o -selection clipboard 2>/dev/null", "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
      }
      done = true;
    });
    session->pumpUntil([&] { return done.load(); }, 5000);
    reader.join();
    return text;
  }
  // xclip owns the clipboard with the file's text until the test ends.
  void offerWithXclip(const std::string& file) {
    // Our own ownership goes first, so no answer of ours races with xclip's takeover.
    clearClipboard();
    owner = fork();
    if (owner == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-i", file.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    session->pump(300);
    session->pumpUntil([] { return clipboardHasText(); }, 3000);
  }

  RenamingShell renamer;
  FakeChooser chooser;
  Knob* a = nullptr;
  Knob* b = nullptr;
  Knob* c = nullptr;
  ZimbleLink ab;
  pid_t owner = -1;
  wxAssertHandler_t previousAssertHandler = nullptr;
  bool assertHandlerSet = false;
};

TEST_F(EditHandlersTest, RenameGivesEverySelectedModuleTheNewNameEachApart) {
  select({a, b, c});
  renamer.answer = "Same";
  board->onContextCommand(60900);
  ASSERT_EQ(renamer.asked.size(), 1u);
  EXPECT_EQ(renamer.asked[0], "A") << "the first selected module in the Scene's order";
  // The first takes the name; the others, which may not share it, take it with a number.
  EXPECT_EQ(a->getName(), "Same");
  EXPECT_EQ(b->getName(), "Same_1");
  EXPECT_EQ(c->getName(), "Same_2");
  ASSERT_EQ(entries(), 1u) << "a rename is one step of the history";
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Rename");
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(a->getName(), "A");
  EXPECT_EQ(b->getName(), "B");
  EXPECT_EQ(c->getName(), "C");
  ASSERT_TRUE(history().Redo());
  EXPECT_EQ(a->getName(), "Same");
  EXPECT_EQ(b->getName(), "Same_1");
  EXPECT_EQ(c->getName(), "Same_2");

  // A name another member has is refused with a message, not swapped for another name.
  select({c});
  renamer.answer = "Same_1";
  board->onContextCommand(60900);
  EXPECT_EQ(c->getName(), "Same_2");
  EXPECT_EQ(entries(), 1u) << "a refused rename is no step";
  ASSERT_EQ(renamer.messages.size(), 1u);
  EXPECT_NE(renamer.messages[0].find("\"Same_1\" is in use"), std::string::npos)
      << renamer.messages[0];
  select({a, b, c});

  renamer.answer.clear();
  board->onContextCommand(60900);
  EXPECT_EQ(a->getName(), "Same") << "cancelled";
  boardScene().unselectAll();
  board->onContextCommand(60900);
  EXPECT_EQ(renamer.asked.size(), 3u) << "nothing selected: no dialog";
}

TEST_F(EditHandlersTest, CutCopyAndPasteKeepThePasteCount) {
  select({a, b});
  board->onContextCommand(60904);
  EXPECT_EQ(lastName(), "Copy Selection");
  EXPECT_EQ(board->getPasteCount(), 1);
  const WindowRect mouse = board->getMouseBoardPosition();
  board->onContextCommand(60905);
  EXPECT_EQ(lastName(), "Paste Selection");
  EXPECT_EQ(board->getPasteCount(), 2);
  // Pasted at the mouse whatever the count: the reference module A lands on it.
  // The copy of A is named apart from it.
  bool found = false;
  for (const auto& [uid, m] : root->getChildren()) {
    if (m != a && m->getName() == "A_1") {
      found = true;
      EXPECT_FLOAT_EQ(m->getViewRect(0).x, mouse.x);
      EXPECT_FLOAT_EQ(m->getViewRect(0).y, mouse.y);
    }
  }
  EXPECT_TRUE(found);
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(board->getPasteCount(), 2) << "an undone paste keeps its step";
  EXPECT_EQ(root->getChildren().size(), 3u);
  // The main window's paste, at a board position of its own.
  board->pasteAt(WindowRect{-500, 400, 0, 0});
  EXPECT_EQ(board->getPasteCount(), 3);
  size_t atPoint = 0;
  for (const auto& [uid, m] : root->getChildren())
    atPoint += m->getViewRect(0).x == -500 && m->getViewRect(0).y == 400;
  EXPECT_EQ(atPoint, 1u);
  ASSERT_TRUE(history().Undo());

  select({c});
  board->onContextCommand(60903);
  EXPECT_EQ(lastName(), "Cut Selection");
  EXPECT_EQ(board->getPasteCount(), 0);
  EXPECT_EQ(root->getChildren().size(), 2u);
  board->onContextCommand(60901);
  EXPECT_EQ(lastName(), "Cut Selection") << "nothing selected: nothing deleted";
  select({a});
  board->onContextCommand(60901);
  EXPECT_EQ(lastName(), "Delete Selection");
  EXPECT_EQ(root->getChildren().size(), 1u);
}

TEST_F(EditHandlersTest, CopyPasteRecordsOnlyThePasteOneStepFromTheOriginals) {
  select({a, b});
  boardScene().findCable(ab)->setSelected(true);
  board->setPasteCount(7);
  board->onContextCommand(60902);
  ASSERT_EQ(entries(), 1u);
  EXPECT_EQ(lastName(), "Paste Selection");
  EXPECT_EQ(board->getPasteCount(), 1);
  const BoardState state = stateOf(*root, boardScene());
  EXPECT_EQ(state.modules.size(), 5u);
  EXPECT_EQ(state.links.size(), 2u);
  std::vector<std::pair<float, float>> copies;
  for (const auto& [uid, m] : root->getChildren()) {
    if (m != a && m != b && m != c) copies.emplace_back(m->getViewRect(0).x, m->getViewRect(0).y);
  }
  std::sort(copies.begin(), copies.end());
  EXPECT_EQ(copies, (std::vector<std::pair<float, float>>{{-90, 10}, {110, -40}}));
}

TEST_F(EditHandlersTest, SelectAllAlignAndTheEntriesWithoutAWindowYet) {
  board->selectAll();
  EXPECT_EQ(boardScene().countSelectedBodies(), 3);
  EXPECT_TRUE(boardScene().findCable(ab)->isSelected());
  EXPECT_TRUE(renamer.items[kEditCutId]);
  board->onAlign(60922);
  EXPECT_EQ(lastName(), "Align Selection");
  for (Knob* k : {a, b, c}) EXPECT_FLOAT_EQ(k->getViewRect(0).y, 200.0f);
  // Port monitors and locating a module: no such window yet, nothing happens.
  const BoardState before = stateOf(*root, boardScene());
  board->onContextCommand(60906);
  board->onLocate(60982);
  board->onLocate(60983);
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(stateOf(*root, boardScene()), before);
}

TEST_F(EditHandlersTest, ChangeColourReadsAndWritesTheCustomColours) {
  ASSERT_TRUE(writeRegistryString(settingsRoot, customColors, "255;0;0;1;2;3"));
  b->setCustomBodyColour(0.5f, 0.25f, 1.0f, 1.0f);
  select({a, b});
  board->onColour(60939);
  EXPECT_EQ(chooser.shownStart, wxColour(127, 63, 255)) << "the first selected custom colour";
  ASSERT_EQ(chooser.shownCustom.size(), 2u);
  EXPECT_EQ(chooser.shownCustom[0], wxColour(255, 0, 0));
  EXPECT_EQ(lastName(), "Change zimbles colour");
  EXPECT_FLOAT_EQ(a->getCustomBodyColour()[1], 1.0f);
  std::string stored;
  ASSERT_TRUE(readRegistryString(settingsRoot, customColors, stored));
  std::string expected = "0;255;0";
  for (int i = 0; i < 15; ++i) expected += ";1;2;3";
  EXPECT_EQ(stored, expected) << "the dialog's 16 custom colours";
  EXPECT_EQ(countOf(stored, ";"), 47u);

  // Cancelled: no command, the setting stays.
  chooser.confirm = false;
  select({c});
  board->onColour(60939);
  EXPECT_EQ(chooser.shownStart, wxColour(128, 128, 128)) << "mid grey without a custom colour";
  EXPECT_EQ(entries(), 1u);
  std::string after;
  readRegistryString(settingsRoot, customColors, after);
  EXPECT_EQ(after, stored);

  select({a, b});
  board->onColour(60940);
  EXPECT_EQ(lastName(), "Reset zimbles colour");
  EXPECT_FALSE(a->hasCustomBodyColour());
  boardScene().unselectAll();
  board->onColour(60940);
  EXPECT_EQ(entries(), 2u) << "nothing selected: nothing happens";
}

// The system clipboard with another program at the other end.
TEST_F(EditHandlersTest, CutIsReadByXclipAndXclipsDocumentIsPasted) {
  if (!haveTool("xclip")) SKIP_OR_FAIL_WITHOUT_PEER("xclip");
  select({c});
  board->onContextCommand(60903);
  auto* cut = dynamic_cast<CutSelectionCommand*>(history().GetCurrentCommand());
  ASSERT_NE(cut, nullptr);
  const std::string read = readWithXclip();
  EXPECT_EQ(read, cut->getSelectionText());
  EXPECT_NE(read.find("<ZimbleSelection"), std::string::npos);

  // A document of its own: A and B with their cable, given to xclip.
  CutSelectionCommand copy(
      root, {bodyOf(boardScene(), *a), bodyOf(boardScene(), *b), boardScene().findCable(ab)},
      instance.get(), kCutModeCopy, "Copy Selection");
  testenv::TempDir dir;
  const std::string file = dir / "selection.zimblesel";
  std::ofstream(file, std::ios::binary) << copy.getSelectionText();
  offerWithXclip(file);
  board->onContextCommand(60905);
  EXPECT_EQ(lastName(), "Paste Selection");
  EXPECT_EQ(root->getChildren().size(), 4u);
  EXPECT_EQ(root->getLinks().size(), 2u);
  EXPECT_EQ(stateOf(*root, boardScene()).cables.size(), 2u);
}

}  // namespace
}  // namespace korvane::boardtest
