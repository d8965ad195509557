// Option menus: entries, current index with separators, the popup model
// and how the chosen command comes back.

#include "toolkit/option_menu.h"

#include <gtest/gtest.h>

#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Two numberings are in play. The flag of setCurrent and getCurrentIndex tells whether separators
// count, and an index is only meaningful together with the flag it was made with.
TEST(ToolkitOptionMenu, CurrentIndexCanSkipSeparators) {
  COptionMenu menu(CRect(0, 0, 50, 20));
  menu.addSeparator();
  menu.addEntry("A");
  menu.addSeparator();
  menu.addEntry("B");
  EXPECT_TRUE(menu.setCurrent(1, false));  // the second entry that is no separator
  // The list is separator, A, separator, B, so B is 3 when separators count and 1 when they do
  // not.
  EXPECT_EQ(menu.getCurrentIndex(true), 3);
  EXPECT_EQ(menu.getCurrentIndex(false), 1);
  EXPECT_STREQ(menu.getCurrent()->getTitle(), "B");
  EXPECT_FALSE(menu.setCurrent(0, true));  // a separator cannot be current
  EXPECT_TRUE(menu.setCurrent(1, true));
  // Index 1 counting separators is A, which is entry 0 once the separator ahead of it is left out.
  EXPECT_EQ(menu.getCurrentIndex(false), 0);

  COptionMenu none(CRect(0, 0, 50, 20));
  none.addSeparator();
  none.addEntry("X");
  // Nothing has been chosen yet, and the separator ahead of X must not shift the -1 that says so.
  EXPECT_EQ(none.getCurrentIndex(false), -1);
}

TEST(ToolkitOptionMenu, EntryIndicesClampToTheEnds) {
  COptionMenu menu(CRect(0, 0, 50, 20));
  // An empty menu has no end to clamp to, so lookups give null and changes report false.
  EXPECT_EQ(menu.getEntry(0), nullptr);
  EXPECT_FALSE(menu.removeEntry(0));
  EXPECT_FALSE(menu.checkEntry(0, true));
  menu.addEntry("first");
  menu.addEntry("middle");
  menu.addEntry("last");
  // With three entries, 8 is clamped to index 2 and -3 to index 0, so a bad index still finds an
  // entry.
  EXPECT_STREQ(menu.getEntry(8)->getTitle(), "last");
  EXPECT_STREQ(menu.getEntry(-3)->getTitle(), "first");
  EXPECT_EQ(menu.getIndexOfTitle("middle"), 1);
  EXPECT_EQ(menu.getIndexOfTitle(""), -1);
  menu.addEntry("inserted", 0);
  EXPECT_STREQ(menu.getEntry(0)->getTitle(), "inserted");
  // Removal clamps too: the list is inserted, first, middle, last, so 99 takes away "last" and
  // leaves three, with "middle" at the end.
  EXPECT_TRUE(menu.removeEntry(99));
  EXPECT_EQ(menu.getNbEntries(), 3);
  EXPECT_STREQ(menu.getEntry(99)->getTitle(), "middle");
}

TEST(ToolkitOptionMenu, ChecksFollowTheirFlags) {
  COptionMenu menu(CRect(0, 0, 50, 20));
  menu.addEntry("a");
  CMenuItem* fixed = menu.addEntry("b", -1, CMenuItem::kNoCheck);
  menu.addEntry("c");
  // An entry with kNoCheck ignores the request instead of storing it.
  fixed->setChecked(true);
  EXPECT_FALSE(fixed->isChecked());
  menu.checkEntryAlone(2);
  EXPECT_TRUE(menu.isCheckedEntry(2));
  EXPECT_FALSE(menu.isCheckedEntry(0));
  // Entry 2 is still checked here, so uncheckAll has two entries to clear, not just the latest
  // one.
  menu.checkEntry(0, true);
  menu.uncheckAll();
  EXPECT_FALSE(menu.isCheckedEntry(0));
  EXPECT_FALSE(menu.isCheckedEntry(2));
}

TEST(ToolkitOptionMenu, ColumnBreaksComeEveryItemsPerColumnBelow160) {
  // Builds a fresh menu of the given length with ten items per column and returns the indices of
  // the items that carry a column break.
  auto breaksOf = [](int entries) {
    COptionMenu menu(CRect(0, 0, 50, 20));
    menu.setItemsPerColumn(10);
    for (int i = 0; i < entries; ++i) menu.addEntry(std::to_string(i).c_str());
    PopupMenuModel model;
    int32_t counter = 0;
    menu.buildPopupMenu(model, counter);
    std::vector<int> breaks;
    for (size_t i = 0; i < model.items.size(); ++i)
      if (model.items[i].columnBreak) breaks.push_back(int(i));
    return breaks;
  };
  // Item 0 takes no break because it opens the first column anyway; the last column holds the five
  // items left over.
  EXPECT_EQ(breaksOf(25), (std::vector<int>{10, 20}));
  // At 160 entries the breaks stop altogether. The plain rhythm would have given 10, 20 and so on
  // up to 150.
  EXPECT_TRUE(breaksOf(160).empty());
}

TEST(ToolkitOptionMenu, ColumnBreaksStartNewColumnsAtTheTop) {
  COptionMenu menu(CRect(0, 0, 50, 20));
  menu.setItemsPerColumn(4);
  for (int i = 0; i < 10; ++i) {
    // The separator goes in just ahead of the entry titled "4", so it takes item index 4 and the
    // later entries move up by one, making eleven items.
    if (i == 4) menu.addSeparator();
    menu.addEntry(std::to_string(i).c_str());
  }
  PopupMenuModel model;
  int32_t counter = 0;
  menu.buildPopupMenu(model, counter);
  const std::vector<PopupMenuCell> cells = popupMenuColumns(model);
  ASSERT_EQ(cells.size(), 11u);
  // Items 4 and 8 fall on the rhythm; 4 is a separator and takes no break.
  const int expected[11][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5},
                               {0, 6}, {0, 7}, {1, 0}, {1, 1}, {1, 2}};
  // Each expected pair is column, then row. Items 0 to 7 run down column 0, and the break on item
  // 8 restarts the rows at 0 in column 1.
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].column, expected[i][0]) << i;
    EXPECT_EQ(cells[i].row, expected[i][1]) << i;
  }
  // A negative count turns column breaks off, so even the last item stays in column 0.
  menu.setItemsPerColumn(-1);
  // The counter is passed by reference and the first build left it raised, so it goes back to 0
  // before the model is built again.
  menu.buildPopupMenu(model, counter = 0);
  EXPECT_EQ(popupMenuColumns(model).back().column, 0);
}

TEST(ToolkitOptionMenu, CheckedSubmenuEntriesShowACheckGlyph) {
  PopupMenuItem plain, checkedPlain, sub, checkedSub;
  plain.title = checkedPlain.title = sub.title = checkedSub.title = "Bank";
  checkedPlain.checked = true;
  sub.submenu = std::make_unique<PopupMenuModel>();
  // An item counts as a submenu entry through this pointer alone; the model behind it may be
  // empty. The glyph needs both the pointer and the checked flag.
  checkedSub.submenu = std::make_unique<PopupMenuModel>();
  checkedSub.checked = true;
  EXPECT_EQ(popupMenuTitle(plain), "Bank");
  EXPECT_EQ(popupMenuTitle(checkedPlain), "Bank");  // the window system checks these itself
  EXPECT_EQ(popupMenuTitle(sub), "Bank");
  EXPECT_EQ(popupMenuTitle(checkedSub), "\u2713 Bank");
}

TEST(ToolkitOptionMenu, ThePopupModelNumbersEntriesAndSubmenusInBuildOrder) {
  COptionMenu menu(CRect(0, 0, 50, 20), nullptr, 0, nullptr, nullptr, kCheckStyle);
  auto* sub = new COptionMenu(CRect(0, 0, 50, 20));
  sub->addEntry("s0");
  sub->addEntry("s1");
  menu.addEntry("zero");
  menu.addSubmenu(sub, "sub");
  menu.addSeparator();
  menu.addEntry("grey", -1, CMenuItem::kDisabled);
  menu.addEntry("title", -1, CMenuItem::kTitle);
  // Drops the creator's reference. The submenu is still used below, so the menu has to hold one of
  // its own.
  sub->forget();

  PopupMenuModel model;
  int32_t counter = 0;
  menu.buildPopupMenu(model, counter);
  EXPECT_EQ(counter, 7);  // five entries, then the submenu's two
  ASSERT_EQ(model.items.size(), 5u);
  // The outer menu numbers all its entries first, the separator included, as 0 to 4. Only then
  // does the submenu continue with 5 and 6.
  EXPECT_EQ(model.items[0].command, 0);
  ASSERT_NE(model.items[1].submenu, nullptr);
  EXPECT_EQ(model.items[1].submenu->items[0].command, 5);
  EXPECT_EQ(model.items[1].submenu->items[1].command, 6);
  EXPECT_FALSE(model.items[1].checked);  // the submenu has no current entry
  EXPECT_TRUE(model.items[2].separator);
  EXPECT_TRUE(model.items[3].grayed);
  EXPECT_TRUE(model.items[4].disabled);

  int32_t index = -1;
  // findCommand is the way back from a command to the menu that owns it and the index inside that
  // menu. It relies on the numbers of the preceding build: 6 is the submenu's entry 6 - 5 = 1, and
  // 7 is one past the last command.
  EXPECT_EQ(menu.findCommand(3, index), &menu);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(menu.findCommand(6, index), sub);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(menu.findCommand(7, index), nullptr);

  sub->setCurrent(0);
  // The same model is filled again. Item 1 can only show the new state if a build replaces the old
  // items rather than adding to them.
  menu.buildPopupMenu(model, counter = 0);
  EXPECT_TRUE(model.items[1].checked);
}

TEST(ToolkitOptionMenu, CheckCurrentLeavesExactlyTheCurrentEntryChecked) {
  COptionMenu menu(CRect(0, 0, 50, 20));
  for (const char* t : {"a", "b", "c"}) menu.addEntry(t);
  // Entries 0 and 2 are checked by hand first, so the test also shows that old checks are removed,
  // not only that the current one is set.
  menu.checkEntry(0, true);
  menu.checkEntry(2, true);
  menu.setCheckCurrent(true);
  menu.setCurrent(1);
  PopupMenuModel model;
  int32_t counter = 0;
  menu.buildPopupMenu(model, counter);
  EXPECT_FALSE(model.items[0].checked);
  EXPECT_TRUE(model.items[1].checked);
  EXPECT_FALSE(model.items[2].checked);
  // The menu's own entries agree with the model, so the change is not limited to the popup's copy.
  EXPECT_TRUE(menu.isCheckedEntry(1));
  EXPECT_FALSE(menu.isCheckedEntry(0));
}

// A menu inside a frame whose popup answers scripted commands.
struct MenuFixture {
  MenuFixture() : f(CRect(0, 0, 200, 100), 2.0) {
    // The group sits at (20, 10) and the menu at (10, 10) inside it, so the menu covers 30 to 130
    // by 20 to 40 in frame coordinates.
    group = new CViewContainer(CRect(20, 10, 180, 90));
    menu = new COptionMenu(CRect(10, 10, 110, 30), &listener, 3);
    menu->addEntry("one");
    menu->addEntry("two");
    sub = new COptionMenu(CRect(0, 0, 10, 10));
    sub->addEntry("inner a");
    sub->addEntry("inner b");
    menu->addSubmenu(sub, "more");
    sub->forget();
    menu->setCurrent(0);
    group->addView(menu);
    f.frame->addView(group);
    f.window->screenOrigin = CPoint(1000, 500);
    // Takes the place of a real popup: it notes where and with which button it was opened, then
    // returns the answer as the chosen command. It reads the answer when called, so a test can
    // change it between clicks. It captures this, so a fixture must stay where it was built.
    f.window->popupHandler = [this](const PopupMenuModel&, int32_t x, int32_t y, bool right) {
      popupX = x;
      popupY = y;
      rightButton = right;
      return answer;
    };
  }
  // Goes through the frame, so the point is translated down through the group to the menu. The
  // point has to lie inside the menu.
  CMouseEventResult click(int32_t buttons = kLButton) {
    CPoint p(40, 25);  // frame coordinates
    return f.frame->onMouseDown(p, buttons);
  }
  OffscreenFrame f;
  RecordingListener listener;
  CViewContainer* group;
  COptionMenu* menu;
  COptionMenu* sub;
  // -1 stands for a popup closed without a choice, which is what a test gets unless it sets an
  // answer.
  int32_t answer = -1;
  int32_t popupX = 0, popupY = 0;
  bool rightButton = false;
};

TEST(ToolkitOptionMenu, ChoosingAnEntryMakesItCurrentAndTellsTheListener) {
  MenuFixture t;
  t.answer = 1;
  // The popup has already run to its end inside the press, so the frame is told not to expect
  // moves or a release.
  EXPECT_EQ(t.click(), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(t.menu->getCurrentIndex(), 1);
  EXPECT_EQ(t.menu->getValue(), 1);
  EXPECT_EQ(t.listener.changes, 1);
  EXPECT_EQ(t.listener.lastControl, t.menu);
  EXPECT_EQ(t.menu->getLastResult(), 1);
  EXPECT_EQ(t.listener.begins, 1);
  EXPECT_EQ(t.listener.ends, 1);
  // The popup opens at the click, in screen pixels: origin + 2 x (group + point).
  EXPECT_EQ(t.popupX, 1000 + 2 * (20 + 20));
  EXPECT_EQ(t.popupY, 500 + 2 * (10 + 15));
  EXPECT_FALSE(t.rightButton);
}

TEST(ToolkitOptionMenu, ASubmenuEntryReportsTheSubmenu) {
  MenuFixture t;
  t.answer = 4;  // three entries, then the submenu's: 3 and 4
  // With local reporting getLastResult gives the index inside the submenu, 1, although the popup
  // answered with command 4.
  t.menu->setReportLocalIndex(true);
  t.click();
  EXPECT_EQ(t.listener.lastControl, t.sub);
  EXPECT_EQ(t.sub->getCurrentIndex(), 1);
  // The outer menu keeps the entry the fixture made current; a choice in the submenu changes only
  // the submenu.
  EXPECT_EQ(t.menu->getCurrentIndex(), 0);
  EXPECT_EQ(t.menu->getLastResult(), 1);
  int32_t index = -1;
  EXPECT_EQ(t.menu->getLastItemMenu(index), t.sub);
  EXPECT_EQ(index, 1);
}

TEST(ToolkitOptionMenu, DismissingTellsNobody) {
  MenuFixture t;
  t.answer = -1;
  t.click();
  EXPECT_EQ(t.menu->getLastResult(), -1);
  EXPECT_EQ(t.listener.changes, 0);
  EXPECT_EQ(t.menu->getCurrentIndex(), 0);
  t.answer = 99;  // a command no menu owns is ignored
  t.click();
  EXPECT_EQ(t.listener.changes, 0);
}

TEST(ToolkitOptionMenu, RightClicksTrackTheRightButtonAndOtherButtonsAreIgnored) {
  MenuFixture t;
  // The answer is still -1, so this opens a popup without choosing anything.
  t.click(kRButton);
  EXPECT_TRUE(t.rightButton);
  EXPECT_EQ(t.f.window->popupCount, 1);
  EXPECT_EQ(t.click(kMButton), kMouseEventNotHandled);
  // The count is unchanged, so the middle button did not open a popup at all.
  EXPECT_EQ(t.f.window->popupCount, 1);
  t.menu->setActive(false);
  EXPECT_EQ(t.click(), kMouseEventNotHandled);
}

TEST(ToolkitOptionMenu, SetValueRejectsIndicesOutOfRange) {
  RecordingListener listener;
  COptionMenu menu(CRect(0, 0, 50, 20));
  menu.setValueListener(&listener);
  menu.addEntry("a");
  menu.addEntry("b");
  // With two entries, 5 is refused rather than clamped as getEntry would do, and the current index
  // stays at -1.
  menu.setValue(5);
  EXPECT_EQ(menu.getCurrentIndex(), -1);
  menu.setValue(-1);
  EXPECT_EQ(listener.changes, 0);
  menu.setValue(1);
  EXPECT_EQ(menu.getCurrentIndex(), 1);
  // One change in total: the two refused values did not reach the listener.
  EXPECT_EQ(listener.changes, 1);
}

TEST(ToolkitOptionMenu, DrawsTheCurrentTitleOrTheDisplayText) {
  MenuFixture t;
  t.menu->setFontColor(colorWhite);
  t.menu->setBackColor(colorBlack);
  t.f.paintAll();
  // Counts bright pixels within the menu: 30 to 130 by 20 to 40 in frame units is 60 to 260 by 40
  // to 80 at scale 2. With white text on black, the count measures the text drawn.
  auto lightPixels = [&] {
    int n = 0;
    for (int x = 60; x < 260; ++x)
      for (int y = 40; y < 80; ++y)
        if (greenOf(t.f.pixel(x, y)) > 200) ++n;
    return n;
  };
  const int withTitle = lightPixels();
  EXPECT_GT(withTitle, 20);
  t.menu->setDisplayText("a much longer display text");
  t.f.paintAll();
  EXPECT_GT(lightPixels(), withTitle);
  t.menu->setSuppressDraw(true);
  t.menu->clearDisplayText();
  // The frame and the group turn black so that nothing behind the menu, which no longer draws, can
  // add bright pixels.
  t.f.frame->setBackgroundColor(colorBlack);
  t.group->setBackgroundColor(colorBlack);
  t.f.paintAll();
  EXPECT_EQ(lightPixels(), 0);
}

}  // namespace
