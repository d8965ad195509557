// The hierarchical menu: entry titles, the popup model (command blocks per
// menu, checks, column breaks kept in the model), and the wrapper: choices
// from the popup, stepping through the tree with the step buttons and the
// arrow keys, paths and path texts, selecting by path text.

#include "toolkit/option_menu1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit/kick_button.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// An ampersand in a menu title marks the next letter as a shortcut, and a doubled one shows as
// itself. The ampersand at the end of "Rock&" is dropped instead of doubled, while the leading one
// of "&Lead" is kept as a pair.
TEST(ToolkitOptionMenu1, TitlesDoubleEveryAmpersandAndDropATrailingOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"Plain", "Plain"}, {"Drum & Bass", "Drum && Bass"}, {"A&B&C", "A&&B&&C"},
      {"Rock&", "Rock"},  {"&Lead", "&&Lead"},
  };
  for (const auto& [given, stored] : cases) {
    CMenuItem1 item(given);
    EXPECT_STREQ(item.getTitle(), stored) << given;
  }
}

// root: a(0) b(1) [sub1: c(2) [sub11: d(3)]] e(4) [sub2: f(5)]
struct Menu1Tree {
  // Tags run from 0 to 5 over the whole tree, so a tag names one entry wherever it lies. The
  // number given to addEntry is a position in its own menu, which is why "c" and "d" go in at 0
  // and get their tree-wide tag from setTag.
  Menu1Tree() {
    root = new COptionMenu1();
    auto* sub1 = new COptionMenu1();
    auto* sub11 = new COptionMenu1();
    auto* sub2 = new COptionMenu1();
    root->addEntry("a", 0);
    root->addEntry("b", 1);
    root->addSubmenu(sub1, "Sub1");
    sub1->addEntry("c", 0)->setTag(2);
    sub1->addSubmenu(sub11, "Sub11");
    sub11->addEntry("d", 0)->setTag(3);
    // The separator takes a position of its own, so the root has six entries: a, b, Sub1, the
    // separator, e and Sub2 at 0 to 5.
    root->addSeparator();
    root->addEntry("e")->setTag(4);
    root->addSubmenu(sub2, "Sub2");
    sub2->addEntry("f")->setTag(5);
    // The parents' entries hold their own references to the submenus, so the ones from creation
    // are given up here. Forgetting the root at the end then releases the whole tree.
    sub1->forget();
    sub11->forget();
    sub2->forget();
  }
  ~Menu1Tree() { root->forget(); }
  COptionMenu1* root;
};

// Each menu takes one command number for each of its entries, separators and submenu entries
// included, before its submenus take theirs. The root gets 0..5, Sub1 6..7, Sub11 8 and Sub2 9,
// and the counter ends at 10.
TEST(ToolkitOptionMenu1, PopupCommandsRunInBlocksPerMenuDepthFirst) {
  Menu1Tree t;
  PopupMenuModel model;
  int32_t counter = 0;
  t.root->buildNativeMenu(model, counter);
  ASSERT_EQ(model.items.size(), 6u);
  EXPECT_EQ(counter, 6 + 2 + 1 + 1);
  EXPECT_EQ(model.items[0].command, 0);
  EXPECT_EQ(model.items[4].command, 4);
  EXPECT_TRUE(model.items[3].separator);
  ASSERT_TRUE(model.items[2].submenu);
  EXPECT_EQ(model.items[2].submenu->items[0].command, 6);   // Sub1 takes 6..7
  EXPECT_EQ(model.items[2].submenu->items[1].submenu->items[0].command, 8);  // Sub11
  EXPECT_EQ(model.items[5].submenu->items[0].command, 9);   // Sub2
  int32_t index = -1;
  // The way back from a command to its menu and to the index there. 8 is the single number of
  // Sub11, so the answer is that menu with index 0, the entry "d". 10 is one past the last number
  // given out and finds no menu.
  COptionMenu1* menu = t.root->findCommand(8, index);
  ASSERT_NE(menu, nullptr);
  EXPECT_STREQ(menu->getEntry(index)->getTitle(), "d");
  EXPECT_EQ(t.root->findCommand(10, index), nullptr);
}

TEST(ToolkitOptionMenu1, ColumnBreaksAndChecksAreKeptInThePopupModel) {
  struct Case {
    int entries;
    int perColumn;
    std::vector<int> breaks;
  };
  // A break sits at each multiple of the column length that is still an entry: 12 entries by 4
  // break at 4 and 8, not at 12. Lengths of 0 and -1 give no breaks. The list of 160 entries gets
  // none either, although its length is 10, while the one of 159 still breaks at 80.
  const Case cases[] = {
      {25, 10, {10, 20}}, {12, 4, {4, 8}}, {25, -1, {}}, {25, 0, {}}, {160, 10, {}}, {159, 80, {80}},
  };
  for (const Case& c : cases) {
    COptionMenu1 menu;
    menu.setNbItemsPerColumn(c.perColumn);
    for (int i = 0; i < c.entries; ++i) menu.addEntry(std::to_string(i).c_str());
    PopupMenuModel model;
    int32_t counter = 0;
    menu.buildNativeMenu(model, counter);
    std::vector<int> breaks;
    for (size_t i = 0; i < model.items.size(); ++i)
      if (model.items[i].columnBreak) breaks.push_back(int(i));
    EXPECT_EQ(breaks, c.breaks) << c.entries << " per " << c.perColumn;
  }

  // Ticks: with style bit 1 every ticked entry, with 0x400 only the ticked
  // current one; disabled entries grey, title entries disabled.
  for (int32_t style : {0, int32_t(kMenu1CheckStyle), int32_t(kMenu1ShowCurrentChecked)}) {
    COptionMenu1 menu(CRect(), nullptr, 0, nullptr, nullptr, style);
    menu.addEntry("ticked")->setChecked(true);
    menu.addEntry("current ticked")->setChecked(true);
    menu.addEntry("grey", -1, CMenuItem1::kDisabled);
    menu.addEntry("title", -1, CMenuItem1::kTitle);
    menu.setCurrentIndex(1);
    PopupMenuModel model;
    int32_t counter = 0;
    menu.buildNativeMenu(model, counter);
    EXPECT_EQ(model.items[0].checked, style == kMenu1CheckStyle) << style;
    EXPECT_EQ(model.items[1].checked, style != 0) << style;
    EXPECT_TRUE(model.items[2].grayed);
    EXPECT_TRUE(model.items[3].disabled);
  }
}

// A position of -1 appends and 0 inserts at the front, so the order is first, x, y, separator.
// This puts "y" at index 2 although it was the second to be added.
TEST(ToolkitOptionMenu1, EntriesInsertAtTheirTagAndAnswerTextAndTag) {
  COptionMenu1 menu;
  menu.addEntry("x", -1);
  menu.addEntry("y", -1);
  menu.addEntry("first", 0);
  menu.addSeparator();
  std::string title;
  // Starts at 7 so that the 0 expected below shows that getEntryText really wrote the tag.
  int32_t tag = 7;
  ASSERT_TRUE(menu.getEntryText(0, title, tag));
  EXPECT_EQ(title, "first");
  EXPECT_EQ(tag, 0);
  // The separator answers "-" as its text, while its title is empty. Past the end getEntryText
  // returns false, whereas getEntry clamps the index.
  ASSERT_TRUE(menu.getEntryText(3, title, tag));
  EXPECT_EQ(title, "-");
  EXPECT_FALSE(menu.getEntryText(4, title, tag));
  EXPECT_STREQ(menu.getEntry(99)->getTitle(), "");  // clamped to the last (the separator)
  EXPECT_EQ(menu.getIndexOfTitle("y"), 2);
  EXPECT_EQ(menu.getIndexOfTitle("z"), -1);
  menu.checkEntryAlone(1);
  EXPECT_TRUE(menu.isCheckedEntry(1));
  EXPECT_FALSE(menu.isCheckedEntry(0));
  EXPECT_TRUE(menu.isTypeOf("COptionMenu1"));
  EXPECT_FALSE(menu.isTypeOf("COptionMenu"));
}

struct Menu1Log : CControlListener {
  // Records the path at the moment of the call, so the list shows each choice the wrapper reported
  // and in which order. Controls that are not wrappers are passed over.
  void valueChanged(CControl* c) override {
    if (auto* w = dynamic_cast<COptionMenu1Wrapper*>(c)) paths.push_back(w->getPathText());
  }
  std::vector<std::string> paths;
};

// A wrapper over the tree in a frame, with step buttons from 10 x 20
// bitmaps (two 10 x 10 faces) in layout 0 at its right end.
struct WrapperFixture {
  // The bitmaps have no file behind them; width and height are set by hand. A height of 20 makes
  // two faces of 10, the size the button rectangles in the layout cases are built on.
  explicit WrapperFixture(int32_t layout = 0, bool keys = true) : f(CRect(0, 0, 200, 60)) {
    previous = new CBitmap("");
    next = new CBitmap("");
    previous->width = next->width = 10;
    previous->height = next->height = 20;
    wrapper = new COptionMenu1Wrapper(CRect(10, 10, 110, 30), &log, 3, tree.root, keys, previous,
                                      next, nullptr, layout, 0, 4, 0, 0);
    f.frame->addView(wrapper);
  }
  // The wrapper goes first, while the tree, the log and the bitmaps it was given still exist. Then
  // the fixture gives up its own references to the bitmaps.
  ~WrapperFixture() {
    f.frame->removeView(wrapper, true);
    previous->forget();
    next->forget();
  }
  // The click goes through the frame, not straight to the wrapper, so the coordinates decide
  // whether the text or a step button gets it.
  void click(double x, double y) {
    f.frame->handleMouseDown(CPoint(x, y), kLButton);
    f.frame->handleMouseUp(CPoint(x, y), kLButton);
  }
  // The wrapper gets the focus first because the frame passes keys to its focus view. The result
  // is 1 for a key that was used and -1 for one that was not.
  int32_t key(int32_t virt) {
    f.frame->setFocusView(wrapper);
    return f.frame->handleKey(true, virt, 0, false);
  }
  Menu1Tree tree;
  OffscreenFrame f;
  Menu1Log log;
  CBitmap* previous;
  CBitmap* next;
  COptionMenu1Wrapper* wrapper;
};

// Containers are given in frame coordinates, buttons in those of their container, and the text
// rectangle in those of the wrapper, which is 100 wide and 20 high.
TEST(ToolkitOptionMenu1, StepButtonsSitByLayoutAndNarrowTheText) {
  struct Case {
    int32_t layout;
    CRect first, second, prevButton, nextButton;
    CRect text;
  };
  // Layout 0 stacks the buttons in one container 10 wide, which leaves 100 - 10 = 90 for the text.
  // Layout 1 puts them side by side, 20 wide, leaving 80, and centres them: (20 - 10) / 2 = 5 at
  // the top. Layout 2 gives each button a container of its own with the text between them, so it
  // is the one case with a second container.
  const Case cases[] = {
      {0, CRect(100, 10, 110, 30), CRect(), CRect(0, 0, 10, 10), CRect(0, 10, 10, 20),
       CRect(0, 0, 90, 20)},
      {1, CRect(90, 10, 110, 30), CRect(), CRect(0, 5, 10, 15), CRect(10, 5, 20, 15),
       CRect(0, 0, 80, 20)},
      {2, CRect(14, 10, 24, 30), CRect(100, 10, 110, 30), CRect(0, 5, 10, 15),
       CRect(0, 5, 10, 15), CRect(11, 0, 89, 20)},
  };
  for (const Case& c : cases) {
    WrapperFixture t(c.layout);
    EXPECT_EQ(t.wrapper->getFirstContainer()->getViewSize(), c.first) << c.layout;
    if (c.layout == 2)
      EXPECT_EQ(t.wrapper->getSecondContainer()->getViewSize(), c.second);
    else
      EXPECT_EQ(t.wrapper->getSecondContainer(), nullptr);
    EXPECT_EQ(t.wrapper->getPreviousButton()->getViewSize(), c.prevButton) << c.layout;
    EXPECT_EQ(t.wrapper->getNextButton()->getViewSize(), c.nextButton) << c.layout;
    EXPECT_EQ(t.wrapper->getTextRect(), c.text) << c.layout;
    EXPECT_TRUE(t.wrapper->getPreviousButton()->getStayPressedOutside());
  }
}

// The entries of a menu come before those of its submenus: "e" is visited before "c", although
// Sub1 lies above it in the root. Separators and submenu entries are stepped over.
TEST(ToolkitOptionMenu1, StepsVisitEveryTaggedEntryOfTheTreeInOrder) {
  WrapperFixture t;
  // Nothing current: the root's first entry's text is known, nothing shown.
  EXPECT_EQ(t.wrapper->getEntryTitle(), "a");
  EXPECT_EQ(t.wrapper->getShownText(), "");
  // Next button (bottom of the step container) six times: a b e c d f, then nothing.
  for (int i = 0; i < 7; ++i) t.click(105, 25);
  EXPECT_EQ(t.log.paths,
            (std::vector<std::string>{"a", "b", "e", "Sub1/c", "Sub1/Sub11/d", "Sub2/f"}));
  // The leading numbers of a path count submenus, not entries: Sub2 is entry 5 of the root but its
  // second submenu, so "f" is {1, 0}. The last number is the entry's index in its own menu.
  EXPECT_EQ(t.wrapper->getPath(), (std::vector<int32_t>{1, 0}));
  // getPresetValue answers the tag of the chosen entry, here the 5 of "f".
  EXPECT_EQ(t.wrapper->getPresetValue(), 5);
  EXPECT_EQ(t.wrapper->getValue(), 0);
  // Previous (top) once, then the arrow keys.
  t.click(105, 15);
  EXPECT_EQ(t.log.paths.back(), "Sub1/Sub11/d");
  EXPECT_EQ(t.wrapper->getPath(), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(t.key(VKEY_UP), 1);
  EXPECT_EQ(t.log.paths.back(), "Sub1/c");
  EXPECT_EQ(t.key(VKEY_RIGHT), 1);
  EXPECT_EQ(t.log.paths.back(), "Sub1/Sub11/d");
  EXPECT_EQ(t.key(VKEY_SPACE), -1);
  EXPECT_EQ(t.wrapper->getShownText(), "d");
}

TEST(ToolkitOptionMenu1, KeysOffLeaveTheArrowKeysAlone) {
  WrapperFixture t(0, false);
  EXPECT_EQ(t.key(VKEY_DOWN), -1);
  EXPECT_TRUE(t.log.paths.empty());
}

TEST(ToolkitOptionMenu1, APopupChoiceGoesToTheWrapper) {
  WrapperFixture t;
  int32_t popups = 0;
  // The handler stands in for the user: it gets the popup model and returns the chosen command, or
  // -1 for a dismissed popup. 8 is the number of "d" in the block of Sub11.
  t.f.window->popupHandler = [&](const PopupMenuModel& model, int32_t, int32_t, bool) {
    ++popups;
    EXPECT_EQ(model.items.size(), 6u);
    return 8;  // Sub1/Sub11/d
  };
  t.click(50, 20);
  EXPECT_EQ(popups, 1);
  EXPECT_EQ(t.log.paths, (std::vector<std::string>{"Sub1/Sub11/d"}));
  EXPECT_EQ(t.wrapper->getPresetValue(), 3);
  // The global pointer must be null again once the popup has closed, so that it does not outlive
  // the choice.
  EXPECT_EQ(currentMenuWrapper, nullptr);
  // Dismissed: nothing changes.
  t.f.window->popupHandler = [](const PopupMenuModel&, int32_t, int32_t, bool) { return -1; };
  t.click(50, 20);
  EXPECT_EQ(t.log.paths.size(), 1u);
  // A right click takes the focus and opens nothing.
  EXPECT_EQ(t.f.frame->handleMouseDown(CPoint(50, 20), kRButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(t.f.frame->getFocusView(), t.wrapper);
}

TEST(ToolkitOptionMenu1, SelectingByPathTextFollowsSubmenusByName) {
  WrapperFixture t;
  EXPECT_TRUE(t.wrapper->selectEntryByPathText("Sub2/f"));
  EXPECT_EQ(t.wrapper->getPresetValue(), 5);
  EXPECT_TRUE(t.wrapper->selectEntryByPathText("b"));
  EXPECT_EQ(t.wrapper->getPath(), (std::vector<int32_t>{1}));
  // A path that fails changes nothing, whether the submenu is unknown or, as in the next line, the
  // entry inside a known one. "b" is still chosen afterwards.
  EXPECT_FALSE(t.wrapper->selectEntryByPathText("Sub3/f"));
  EXPECT_FALSE(t.wrapper->selectEntryByPathText("Sub1/zz"));
  EXPECT_EQ(t.wrapper->getPathText(), "b");
  // The display text covers the entry's title without touching the choice. Clearing it brings "b"
  // back.
  t.wrapper->setDisplayText("custom");
  EXPECT_EQ(t.wrapper->getShownText(), "custom");
  t.wrapper->clearDisplayText();
  EXPECT_EQ(t.wrapper->getShownText(), "b");
  EXPECT_TRUE(t.wrapper->isTypeOf("COptionMenu1Wrapper"));
  EXPECT_TRUE(t.wrapper->isTypeOf("CParamDisplay"));
}

}  // namespace
