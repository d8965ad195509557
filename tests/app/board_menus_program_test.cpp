// The board's menu commands and names, in the real program on a board the test writes (Gain_0,
// Gain_1 and Gain_4, as a board made over time holds them). Modules made again by the module
// menu's "ReInit" (right-click on a body, I), copies made by Copy+Paste (a click on a body,
// Ctrl+D) and a module renamed from the board (a click on a body, F2 or the menu's "Rename", a
// name typed into the "Rename" dialog) never take a name another module of the board has (a
// rename to a name in use is refused with a message); the board saved with Ctrl+S is read back.
// One Return ends "Group Properties" as OK, also while its name is being typed; after File > New
// the Edit menu no longer offers the old board's Undo; the session's end while the quit's save
// question is up joins that question; the status bar's hover field names no module deleted
// under the pointer, nor one of the board shown before. On a machine without a session bus the
// program (its sanitizer build too) ends well. A Constant keeps its name when a value is typed.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/real_program.h"

namespace realprogram::board_menus_test {

using startup_test::Process;
using startup_test::readFile;

constexpr const char* kGainChannels =
    "numSampleIn=\"2\" numSampleOut=\"2\" numMidiIn=\"0\" numMidiOut=\"0\" numDiscIn=\"0\" "
    "numDiscOut=\"0\"";
// The three bodies' places (x from the board's centre, y upwards).
constexpr int kPlaces[3][2] = {{-250, 100}, {0, 100}, {250, 100}};

std::string gainsBoard() {
  std::vector<BoardModule> modules;
  const char* names[3] = {"Gain_0", "Gain_1", "Gain_4"};
  for (int i = 0; i < 3; ++i)
    modules.push_back({"com.korvane.Gain", names[i], kPlaces[i][0], kPlaces[i][1], kGainChannels});
  return boardFileText("Names", modules);
}

// The modules' names of a written board, in the file's order.
std::vector<std::string> savedNames(const std::string& text) {
  std::vector<std::string> names;
  const std::regex zimble("<Zimble [^>]*displayName=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), zimble);
       it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1]);
  return names;
}

std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

class BoardMenus : public BoardProgram {
 protected:
  virtual std::string boardText() const { return gainsBoard(); }
  void SetUp() override {
    BoardProgram::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    board = boards + "/names.zimble";
    std::ofstream(board) << boardText();
    ASSERT_NO_FATAL_FAILURE(startOn(board, "names.zimble", zimble));
  }
  void TearDown() override {
    if (zimble) endAnsweringNo(*zimble);
  }
  std::pair<int, int> bodyPoint(int i) const {
    return moduleBodyPoint(main, rows, kPlaces[i][0], kPlaces[i][1]);
  }
  // A click on the i-th body: it alone is selected.
  void select(int i) {
    const auto [x, y] = bodyPoint(i);
    testenv::xClick(x, y);
  }
  // The i-th body's menu (a right-click on it) and the item of the access key.
  ::testing::AssertionResult menuItemOf(int i, const std::string& key) {
    const auto [x, y] = bodyPoint(i);
    return menuItemAt(x, y, key);
  }
  // Ctrl+S once the board is marked changed, and the names of the file written.
  std::vector<std::string> saved() {
    EXPECT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "no change marked";
    keysTo(mainId, "ctrl+s");
    EXPECT_TRUE(waitFor([&] { return !boardMarked(mainId); }, 30000)) << "Ctrl+S saved nothing";
    return savedNames(readFile(board));
  }

  std::string board;
  std::unique_ptr<Process> zimble;
};

::testing::AssertionResult allApart(const std::vector<std::string>& names, size_t expected) {
  const std::set<std::string> apart(names.begin(), names.end());
  if (names.size() != expected)
    return ::testing::AssertionFailure() << names.size() << " modules: " << listed(names);
  if (apart.size() != names.size())
    return ::testing::AssertionFailure() << "a name twice: " << listed(names);
  return ::testing::AssertionSuccess() << listed(names);
}

TEST_F(BoardMenus, ModulesMadeAgainByReInitTakeNoNameInUse) {
  // Gain_0 and Gain_1 made again: the kind's next numbers are 3 and then 4, and 4 is taken.
  ASSERT_TRUE(menuItemOf(0, "i"));
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "ReInit changed nothing";
  ASSERT_TRUE(menuItemOf(1, "i"));
  const std::vector<std::string> names = saved();
  EXPECT_TRUE(allApart(names, 3));
  EXPECT_EQ(std::count(names.begin(), names.end(), "Gain_4"), 1) << listed(names);
}

TEST_F(BoardMenus, CopiesTakeNoNameInUse) {
  select(2);
  keysTo(mainId, "ctrl+d");
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "Ctrl+D pasted nothing";
  // The copy is selected now: a copy of the copy.
  keysTo(mainId, "ctrl+d");
  const std::vector<std::string> names = saved();
  EXPECT_TRUE(allApart(names, 5));
}

TEST_F(BoardMenus, TheBoardRenamesAModuleWithF2AndTheMenusRename) {
  // F2 on a selected module; a name no other module has is taken as typed.
  select(1);
  keysTo(mainId, "F2");
  ASSERT_TRUE(renameTo("Bus"));
  std::vector<std::string> names = saved();
  EXPECT_EQ(names, (std::vector<std::string>{"Gain_0", "Bus", "Gain_4"}));
  // The menu's "Rename" on another, given the name of the third: a message says the name is in
  // use, and the module keeps its own.
  ASSERT_TRUE(menuItemOf(0, "r"));
  ASSERT_TRUE(renameTo("Gain_4"));
  const std::string box = messageBox(30000);
  ASSERT_FALSE(box.empty()) << "no message about the name in use: " << visibleWindows();
  ASSERT_TRUE(dismissMessageBox(box));
  EXPECT_FALSE(boardMarked(mainId)) << "the refused rename changed the board";
  // A free name is taken as typed.
  ASSERT_TRUE(menuItemOf(0, "r"));
  ASSERT_TRUE(renameTo("Lead"));
  names = saved();
  EXPECT_EQ(names, (std::vector<std::string>{"Lead", "Bus", "Gain_4"}));
}

TEST_F(BoardMenus, ReturnEndsGroupPropertiesAsOK) {
  // Return at once, and one Return after a name typed into the Name field (it takes the name
  // and confirms).
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "after a name typed" : "at once");
    select(typed ? 1 : 0);
    keysTo(mainId, "ctrl+g");
    const std::string dialog = windowNamed("^Group Properties$", 15000);
    ASSERT_FALSE(dialog.empty()) << "Ctrl+G opened nothing: " << visibleWindows();
    ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(dialog, home.path() + "/g.png"); },
                        20000));
    ASSERT_TRUE(testenv::xFocus(dialog));
    if (typed) {
      // The Name field: the editor right of the label "Name", 70 to 190 by 158 to 178 of the
      // dialog's 510 by 360.
      const Geometry g = geometryOf(dialog);
      testenv::xClick(g.x + g.width * 130 / 510, g.y + g.height * 168 / 360);
      testenv::xKeys("ctrl+a");
      testenv::xType("Voices");
    }
    testenv::xKeys("Return");
    EXPECT_TRUE(waitFor([] { return windowNamed("^Group Properties$", 0).empty(); }, 15000))
        << "Return left Group Properties open";
    if (!windowNamed("^Group Properties$", 0).empty()) testenv::xKeys("Escape");
  }
  (void)saved();
  const std::string written = readFile(board);
  EXPECT_EQ(realprogram::count(written, "<ZimbleGroup "), 3u) << written;
  EXPECT_NE(written.find("displayName=\"Voices\""), std::string::npos) << written;
}

TEST_F(BoardMenus, AfterNewTheEditMenuOffersNoUndoOfTheOldBoard) {
  const auto editMenu = [&](const std::string& png) { return editMenuShot(png); };
  const std::string fresh = home.path() + "/edit-fresh.png", edited = home.path() + "/edit-edited.png",
                    renewed = home.path() + "/edit-new.png";
  ASSERT_TRUE(editMenu(fresh));
  select(2);
  keysTo(mainId, "ctrl+d");
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "Ctrl+D pasted nothing";
  ASSERT_TRUE(editMenu(edited));
  // The edit shows in the menu (its Undo names it): the shots tell the labels apart.
  ASSERT_GT(differingPixels(fresh, edited), 0) << fresh << " " << edited;
  keysTo(mainId, "ctrl+n");
  const std::string box = messageBox(30000);
  ASSERT_FALSE(box.empty()) << "New asked nothing: " << visibleWindows();
  keysTo(box, "alt+n");
  ASSERT_FALSE(windowNamed("\\[ Untitled \\]$", 30000).empty()) << visibleWindows();
  ASSERT_TRUE(editMenu(renewed));
  EXPECT_EQ(differingPixels(fresh, renewed), 0) << fresh << " " << renewed;
}

TEST_F(BoardMenus, TheSessionsEndWhileTheQuitAsksJoinsTheQuestion) {
  select(2);
  keysTo(mainId, "ctrl+d");
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "Ctrl+D pasted nothing";
  keysTo(mainId, "ctrl+q");
  const std::string box = messageBox(30000);
  ASSERT_FALSE(box.empty()) << "Ctrl+Q asked nothing: " << visibleWindows();
  ::kill(zimble->pid(), SIGTERM);
  // The signal is taken (the log says so) or a second question shows.
  ASSERT_TRUE(waitFor(
      [&] {
        return log().find("closing while the save question is up: the answer decides") != std::string::npos ||
               messageBoxes().size() > 1;
      },
      30000))
      << log();
  EXPECT_EQ(messageBoxes().size(), 1u) << "a second question";
  // Each question answered No; the program ends well.
  int status = -1;
  waitFor(
      [&] {
        if ((status = zimble->wait(50)) != -1) return true;
        const std::vector<std::string> boxes = messageBoxes();
        if (!boxes.empty()) keysTo(boxes.back(), "alt+n");
        return false;
      },
      30000);
  EXPECT_EQ(status, 0) << outputEnd();
  zimble.reset();
}

TEST_F(BoardMenus, TheHoverFieldNamesNoModuleThatIsGone) {
  // The hover field's start (the status bar's first field, at the window's bottom left: the
  // first letters of a name), from screenshots of the main window. The field narrows as the
  // fields right of it take more room.
  const std::string stem = home.path() + "/status";
  const auto field = [&](WindowPixels& shot) { return windowPixels(mainId, stem, false, shot); };
  const auto differs = [](const WindowPixels& a, const WindowPixels& b) {
    return differingIn(a, b, 4, a.height - 20, 40, a.height - 6);
  };
  const auto pointTo = [](std::pair<int, int> at) {
    shellRun("xdotool mousemove " + std::to_string(at.first) + " " + std::to_string(at.second));
  };
  const std::pair<int, int> away = moduleBodyPoint(main, rows, 0, -20);
  WindowPixels empty, shot;
  pointTo(away);
  ASSERT_TRUE(testenv::xSettledScreenshot(home.path() + "/settled.png", 30000));
  ASSERT_TRUE(field(empty));
  // Hovering names the module; leaving it empties the field.
  pointTo(bodyPoint(2));
  ASSERT_TRUE(waitFor([&] { return field(shot) && differs(empty, shot) > 10; }, 20000))
      << "the hover named nothing: " << stem << ".png";
  pointTo(away);
  ASSERT_TRUE(waitFor([&] { return field(shot) && differs(empty, shot) == 0; }, 20000))
      << "leaving kept the name: " << stem << ".png";
  // The hovered module deleted with the Delete key, the pointer still where it stood.
  select(2);
  ASSERT_TRUE(waitFor([&] { return field(shot) && differs(empty, shot) > 10; }, 20000));
  keysTo(mainId, "Delete");
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "Delete deleted nothing";
  EXPECT_TRUE(waitFor([&] { return field(shot) && differs(empty, shot) == 0; }, 10000))
      << "the deleted module is still named: " << stem << ".png";
  // A hovered module of the board left by File > New (the new board, the default one, may hold
  // a module under the pointer: the field may name that one).
  pointTo(bodyPoint(0));
  WindowPixels named;
  ASSERT_TRUE(waitFor([&] { return field(named) && differs(empty, named) > 10; }, 20000));
  keysTo(mainId, "ctrl+n");
  const std::string box = messageBox(30000);
  ASSERT_FALSE(box.empty()) << "New asked nothing: " << visibleWindows();
  keysTo(box, "alt+n");
  ASSERT_FALSE(windowNamed("\\[ Untitled \\]$", 30000).empty()) << visibleWindows();
  EXPECT_TRUE(waitFor([&] { return field(shot) && differs(named, shot) > 10; }, 10000))
      << "the old board's module is still named: " << stem << ".png";
}

// A Constant named "Pitch" in the middle place, its value typed in its editor.
class ConstantNames : public BoardMenus {
 protected:
  std::string boardText() const override {
    return boardFileText(
        "Names", {{"com.korvane.Constant", "Pitch", kPlaces[1][0], kPlaces[1][1],
                   "numSampleIn=\"0\" numSampleOut=\"1\" numMidiIn=\"0\" numMidiOut=\"0\" "
                   "numDiscIn=\"0\" numDiscOut=\"0\"",
                   {{0, "0.0"}, {1, "0.0"}}}});
  }
};

TEST_F(ConstantNames, ATypedValueLeavesTheConstantsName) {
  const std::string editor = openEditorAt(kPlaces[1][0], kPlaces[1][1], "Pitch");
  ASSERT_FALSE(editor.empty()) << "no editor for the constant: " << visibleWindows();
  ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(editor, home.path() + "/e.png"); },
                      20000));
  // A whole number and a fraction, each typed into the value's field (a click on the value's
  // text opens it with the text selected) and ended with Return, then saved.
  for (const auto& [typed, value] : {std::pair{"220", 220.0}, std::pair{"0.5", 0.5}}) {
    SCOPED_TRACE(typed);
    ASSERT_TRUE(testenv::xFocus(editor));
    const Geometry e = geometryOf(editor);
    testenv::xClick(e.x + 95, e.y + 116);
    testenv::xKeys("ctrl+a");
    testenv::xType(typed);
    testenv::xKeys("Return");
    const std::vector<std::string> names = saved();
    const std::string written = readFile(board);
    EXPECT_EQ(names, std::vector<std::string>{"Pitch"}) << written;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(written, match, std::regex("<Parameter id=\"1\"[^>]*>([^<]*)<")))
        << written;
    EXPECT_EQ(std::atof(match[1].str().c_str()), value) << written;
    EXPECT_EQ(output("xdotool getwindowname " + editor + " 2>/dev/null"), "Pitch");
  }
}

class NoSessionBus : public RealProgram {};

TEST_F(NoSessionBus, TheProgramEndsWell) {
  home.unsetEnv("DBUS_SESSION_BUS_ADDRESS");
  Process zimble({program}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
  ::kill(zimble.pid(), SIGTERM);
  EXPECT_EQ(zimble.wait(60000), 0) << outputEnd();
}

}  // namespace realprogram::board_menus_test
