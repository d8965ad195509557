// Names on the board, in the real program on a board the test writes (Gain_0, Gain_1 and Gain_4,
// as a board made over time holds them): modules made again by the module menu's "ReInit"
// (right-click on a body, I), copies made by Copy+Paste (a click on a body, Ctrl+D) and a module
// renamed from the board (a click on a body, F2 or the menu's "Rename", a name typed into the
// "Rename" dialog) never take a name another module of the board has. The board saved with
// Ctrl+S is read back.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/real_program.h"

namespace realprogram::board_names_test {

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

class BoardNames : public BoardProgram {
 protected:
  void SetUp() override {
    BoardProgram::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    board = boards + "/names.zimble";
    std::ofstream(board) << gainsBoard();
    ASSERT_NO_FATAL_FAILURE(startOn(board, "names.zimble", zimble));
  }
  void TearDown() override {
    if (zimble) {
      ::kill(zimble->pid(), SIGTERM);
      // A question about unsaved changes is answered No.
      int status = -1;
      std::string box;
      waitFor([&] { return (status = zimble->wait(50)) != -1 || !(box = messageBox(0)).empty(); },
              30000);
      if (!box.empty()) {
        keysTo(box, "alt+n");
        status = zimble->wait(30000);
      }
      EXPECT_EQ(status, 0) << outputEnd();
    }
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
    testenv::xClick(x, y, 3);
    if (!waitFor(menuShown, 10000))
      return ::testing::AssertionFailure() << "no menu on the body; windows: " << visibleWindows();
    testenv::xKeys(key);
    if (!waitFor([] { return !menuShown(); }, 10000))
      return ::testing::AssertionFailure() << "the menu stayed";
    return ::testing::AssertionSuccess();
  }
  // The "Rename" dialog on the screen, given a name and Return.
  ::testing::AssertionResult renameTo(const std::string& name) {
    const std::string dialog = windowNamed("^Rename$", 15000);
    if (dialog.empty())
      return ::testing::AssertionFailure() << "no Rename dialog; windows: " << visibleWindows();
    if (!testenv::xFocus(dialog)) return ::testing::AssertionFailure() << "it took no focus";
    testenv::xKeys("ctrl+a");
    testenv::xType(name);
    testenv::xKeys("Return");
    if (!waitFor([] { return windowNamed("^Rename$", 0).empty(); }, 15000))
      return ::testing::AssertionFailure() << "the Rename dialog stayed";
    return ::testing::AssertionSuccess();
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

TEST_F(BoardNames, ModulesMadeAgainByReInitTakeNoNameInUse) {
  // Gain_0 and Gain_1 made again: the kind's next numbers are 3 and then 4, and 4 is taken.
  ASSERT_TRUE(menuItemOf(0, "i"));
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "ReInit changed nothing";
  ASSERT_TRUE(menuItemOf(1, "i"));
  const std::vector<std::string> names = saved();
  EXPECT_TRUE(allApart(names, 3));
  EXPECT_EQ(std::count(names.begin(), names.end(), "Gain_4"), 1) << listed(names);
}

TEST_F(BoardNames, CopiesTakeNoNameInUse) {
  select(2);
  keysTo(mainId, "ctrl+d");
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "Ctrl+D pasted nothing";
  // The copy is selected now: a copy of the copy.
  keysTo(mainId, "ctrl+d");
  const std::vector<std::string> names = saved();
  EXPECT_TRUE(allApart(names, 5));
}

TEST_F(BoardNames, TheBoardRenamesAModuleWithF2AndTheMenusRename) {
  // F2 on a selected module; a name no other module has is taken as typed.
  select(1);
  keysTo(mainId, "F2");
  ASSERT_TRUE(renameTo("Bus"));
  std::vector<std::string> names = saved();
  EXPECT_EQ(names, (std::vector<std::string>{"Gain_0", "Bus", "Gain_4"}));
  // The menu's "Rename" on another, given the name of the third: it takes one apart from it.
  ASSERT_TRUE(menuItemOf(0, "r"));
  ASSERT_TRUE(renameTo("Gain_4"));
  names = saved();
  EXPECT_TRUE(allApart(names, 3));
  EXPECT_EQ(names[1], "Bus");
  EXPECT_EQ(names[2], "Gain_4");
  EXPECT_NE(names[0].find("Gain_"), std::string::npos) << listed(names);
}

}  // namespace realprogram::board_names_test
