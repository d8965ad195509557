// The board window's popup menus in a frame on the tests' private X server: the menu events
// of its ranges stay on the board (stale ids too) while the main window keeps its own, add
// entries in the toolkit's reserved band, and one real popup driven with xdotool.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/stockitem.h>
#include <wx/timer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "board/board_menus.h"
#include "board/patchbay.h"
#include "board_menus_support.h"
#include "board_test_support.h"
#include "patchbay_window_fixture.h"
#include "support/board_test_instance.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

using boardmenutest::FakeTree;

class BoardMenusWindowTest : public PatchbayWindowTest<BoardCommandTest> {
 protected:
  void SetUp() override {
    PatchbayWindowTest::SetUp();
    if (IsSkipped()) return;
    tree.add(0, "Knob", kKnobType);
    const uint64_t more = tree.add(0, "More");
    tree.add(more, "Knob & Co\tX", kKnobType);
  }
  void beforeShow() override {
    // The main window's side: every menu event that leaves the board ends here.
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { reachedFrame.push_back(e.GetId()); });
    board->setMenuDataSource(&tree);
  }
  // Sends a menu event to the board as the toolkit does, from the menu given (or none).
  void send(int id, wxMenu* from) {
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(from);
    board->ProcessWindowEvent(e);
  }

  FakeTree tree;
  std::vector<int> reachedFrame;
};

TEST_F(BoardMenusWindowTest, BoardRangesKeepTheirEventsAndTheMainWindowKeepsItsOwn) {
  open();
  wxMenu* menu = board->preparePopupMenu();
  ASSERT_NE(menu, nullptr);
  // The add entries with their kinds' labels, exactly as written.
  wxMenuItem* first = menu->FindItem(board->toolkitIdOf(1000));
  wxMenuItem* nested = menu->FindItem(board->toolkitIdOf(1001));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(nested, nullptr);
  EXPECT_EQ(first->GetItemLabelText(), "Knob");
  EXPECT_EQ(nested->GetItemLabelText(), "Knob & Co X");
  EXPECT_EQ(nested->GetAccel(), nullptr);

  // 1001 from the board's menu adds its kind and never reaches the main window (Quit there).
  send(board->toolkitIdOf(1001), menu);
  EXPECT_EQ(entries(), 1u);
  EXPECT_EQ(root->getChildren().size(), 1u);
  // Ids of the shown menu that stand for nothing, and stale board ids from other senders:
  // nothing happens and nothing leaves the board.
  for (int id : {1001, 4000, 30000, 32000}) send(id, menu);
  for (int id : {30500, 31499, 31550, 31650, 31750, 60907, 60935, 60964, 60981}) {
    send(id, nullptr);
  }
  EXPECT_EQ(entries(), 1u);
  EXPECT_TRUE(reachedFrame.empty());
  // The same ids without a board menu behind them: the main window's own commands.
  send(1001, nullptr);
  wxMenu other;
  other.Append(1002, "New");
  send(1002, &other);
  send(60984, nullptr);
  EXPECT_EQ(reachedFrame, (std::vector<int>{1001, 1002, 60984}));
  EXPECT_EQ(entries(), 1u);

  // A catalogue change rebuilds the menus under a menu still shown: its entries find no
  // kind any more and are still the board's.
  FakeTree empty;
  board->setMenuDataSource(&empty);
  reachedFrame.clear();
  send(board->toolkitIdOf(1000), menu);
  EXPECT_EQ(entries(), 1u);
  EXPECT_TRUE(reachedFrame.empty());
}

TEST_F(BoardMenusWindowTest, SelectionMenuEntriesReachTheirHandlers) {
  Knob& a = knob(*root, "A");
  Knob& b = knob(*root, "B");
  a.setViewRect(0, WindowRect{-200.0f, 0.0f, 0.0f, 0.0f});
  b.setViewRect(0, WindowRect{200.0f, 100.0f, 0.0f, 0.0f});
  open();
  board->refresh();
  session->pumpUntil([&] { return board->getScene()->getChildren().size() >= 2; });
  // Select all (the board's Ctrl+A) arrives without a menu behind it.
  send(menuid::kSelectAll, nullptr);
  ASSERT_EQ(board->getScene()->countSelectedBodies(), 2);
  bool selection = false;
  wxMenu* menu = board->preparePopupMenu(&selection);
  ASSERT_TRUE(selection);
  // "Mute" of "&Processing Mode" for every selected module.
  send(board->toolkitIdOf(kModeProcessingId + 1), menu);
  EXPECT_EQ(a.getMode(), kModeMute);
  EXPECT_EQ(b.getMode(), kModeMute);
  // "&Top" of "&Alignment": one undoable entry.
  send(board->toolkitIdOf(menuid::kAlignTop), menu);
  EXPECT_EQ(entries(), 1u);
  EXPECT_FLOAT_EQ(a.getViewRect(0).y, b.getViewRect(0).y);
  // A kind of "R&eplace" for each of the two: one entry per module.
  send(board->toolkitIdOf(menuid::kReplaceFirst), menu);
  EXPECT_EQ(entries(), 3u);
  EXPECT_TRUE(reachedFrame.empty());
}

TEST_F(BoardMenusWindowTest, AddEntryInTheReservedBandShowsOnlyItsKindsLabel) {
  FakeTree big;
  big.addLeaves(4100, 1000, kKnobType);
  open();
  board->setMenuDataSource(&big);
  wxMenu* menu = board->preparePopupMenu();
  ASSERT_EQ(board->menuNodeMap().count(wxID_COPY), 1u);
  const std::string expected = "K" + std::to_string(wxID_COPY - 1000);
  const int shownId = board->toolkitIdOf(wxID_COPY);
  wxMenuItem* item = menu->FindItem(shownId);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(wxIsStockID(item->GetId()));
  EXPECT_EQ(item->GetItemLabel(), expected);
  EXPECT_EQ(item->GetAccel(), nullptr);
  for (int id = kToolkitReservedFirst; id <= kToolkitReservedLast; ++id) {
    ASSERT_EQ(menu->FindItem(id), nullptr) << id;
  }
  send(item->GetId(), menu);
  EXPECT_EQ(entries(), 1u);
  EXPECT_TRUE(reachedFrame.empty());
}

// A shell line that waits (up to 20 s) until the test has seen the menu open (it makes the
// marker file then) and the popup is mapped, then sends the keys; the test itself is held in the
// popup's nested loop meanwhile. GTK maps its popup as a top-level window named after the
// program. (xdotool's own --sync looks only every half second.)
std::string keysOnceThePopupShows(const std::string& marker, const std::string& keys) {
  return "(n=0; until [ -e '" + marker +
         "' ] && xdotool search --onlyvisible --maxdepth 1 --name '^toolkit_tests$' "
         ">/dev/null 2>&1 || [ $n -ge 400 ]; do sleep 0.05; n=$((n + 1)); done; " +
         keys + ") &";
}

TEST_F(BoardMenusWindowTest, RealPopupChoosesAnEntryAndEscapeCloses) {
  if (!haveTool("xdotool")) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  open();
  const wxPoint origin = board->GetScreenPosition();
  const std::string at = std::to_string(origin.x + 600) + " " + std::to_string(origin.y + 450);

  // While the menu is up (GTK's nested loop), the board says so and a catalogue change waits.
  bool sawOpen = false, rebuiltWhileOpen = false;
  testenv::TempDir markers;
  const std::string seenOpen = markers / "seen-open";
  wxTimer probe;
  probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (!board->isContextMenuOpen()) return;
    if (!sawOpen) std::ofstream{seenOpen};
    sawOpen = true;
    MenuModel* before = board->getBoardMenu();
    board->dataSourceChanged(&tree);
    board->onGuiIdle(0.0);
    rebuiltWhileOpen = rebuiltWhileOpen || board->getBoardMenu() != before;
  });
  probe.Start(50);

  ASSERT_EQ(std::system(("xdotool mousemove " + at).c_str()), 0);
  session->pump(100);
  ASSERT_EQ(
      std::system(keysOnceThePopupShows(seenOpen, "xdotool key Down; sleep 0.3; xdotool key Return")
                      .c_str()),
      0);
  ASSERT_EQ(std::system("xdotool click 3"), 0);
  ASSERT_TRUE(session->pumpUntil([&] { return entries() == 1; }, 10000));
  EXPECT_TRUE(sawOpen);
  EXPECT_FALSE(rebuiltWhileOpen);
  EXPECT_FALSE(board->isContextMenuOpen());
  // The knob landed under the pointer: right of and below the board's centre.
  ASSERT_EQ(root->getChildren().size(), 1u);
  const WindowRect place = root->getChildren().begin()->second->getViewRect(0);
  EXPECT_NEAR(place.x, 200.0f, 2.0f);
  EXPECT_NEAR(place.y, -150.0f, 2.0f);

  // The rebuild comes with the next idle tick after the menu closed.
  MenuModel* before = board->getBoardMenu();
  board->onGuiIdle(0.0);
  EXPECT_NE(board->getBoardMenu(), before);
  EXPECT_EQ(board->getSelectionMenu()->position(menuid::kReplace), 5);

  // A second popup closed with Escape changes nothing.
  sawOpen = false;
  std::filesystem::remove(seenOpen);
  ASSERT_EQ(std::system(keysOnceThePopupShows(seenOpen, "xdotool key Escape").c_str()), 0);
  ASSERT_EQ(std::system("xdotool click 3"), 0);
  session->pumpUntil([&] { return sawOpen; }, 5000);
  EXPECT_TRUE(sawOpen);
  ASSERT_TRUE(session->pumpUntil([&] { return !board->isContextMenuOpen(); }, 5000));
  session->pump(300);
  EXPECT_EQ(entries(), 1u);
  EXPECT_TRUE(reachedFrame.empty());
  probe.Stop();
}

}  // namespace
}  // namespace korvane::boardtest
