// The option menu with value translation: nearest lookups and their caches,
// outside values, key and wheel stepping, the reset click and focus, headless
// on the offscreen frame; and the popup, keys and wheel in a real window.

#include "toolkit/option_menu2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "real_window_fixture.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

using Calls = std::vector<std::string>;

// 1.5 is equally far from 1 and 2 and goes to index 1, while 1.6 goes to 2. Values outside the
// table take its nearest end: 7 gives 2 and -3 gives 0. 1.5 is asked a second time after other
// values, so a cached answer must not leak into a later lookup.
TEST(ToolkitOptionTranslator, ValueLookupsAnswerTheNearestIndexTiesGoingLower) {
  COptionTranslator t;
  t.addValueMapping(0.0, 0);
  t.addValueMapping(1.0, 1);
  t.addValueMapping(2.0, 2);
  const struct {
    double x;
    double index;
  } cases[] = {{1.5, 1}, {1.6, 2}, {1.4, 1}, {0.5, 0}, {7.0, 2}, {-3.0, 0},
               {1.0, 1}, {2.0, 2}, {0.0, 0}, {1.5, 1}, {0.51, 1}};
  for (const auto& c : cases) EXPECT_EQ(t.valueToIndex(c.x), c.index) << c.x;
}

TEST(ToolkitOptionTranslator, RepeatedKeysKeepTheFirstPairInEachTable) {
  COptionMenu2 menu(CRect(0, 0, 80, 20));
  for (const char* title : {"a", "b"}) menu.addEntry(title);
  // One value is recorded for two indexes. From value to index the first pair wins, so 10 gives 0;
  // from index to value both pairs count, so 0 and 1 both give 10.
  menu.addValueMapping(10.0, 0);
  menu.addValueMapping(10.0, 1);
  EXPECT_EQ(menu.valueToIndex(10.0), 0);
  EXPECT_EQ(menu.indexToValue(0), 10.0);
  EXPECT_EQ(menu.indexToValue(1), 10.0);
  // The shown entry and the control's value are two separate states, so a test that starts from a
  // given entry sets both.
  menu.setCurrent(1);
  menu.setChosenIndex(1);
  EXPECT_EQ(menu.getValue(), 10.0);

  // The same rule for ids: index 0 keeps 7, its first id, and id 7 keeps index 0, its first index.
  // Index 1 still answers 7 from its own pair.
  menu.addMapping(0, 7);
  menu.addMapping(0, 8);
  menu.addMapping(1, 7);
  EXPECT_EQ(menu.idForIndex(0), 7);
  EXPECT_EQ(menu.indexForId(7), 0);
  EXPECT_EQ(menu.indexForId(8), 0);
  EXPECT_EQ(menu.idForIndex(1), 7);
}

// Each lookup is made before and after a change to the tables, so an answer left in a cache would
// come back wrong: 3.0 gives itself with no table, 0 once the pair (0.0, 0) is there, and 5 when
// 3.0 has a pair of its own.
TEST(ToolkitOptionTranslator, CachedLookupsNeverOutliveATableChange) {
  COptionTranslator t;
  // Empty table: the value itself, also when asked again (the cache holds
  // the answer of every path).
  EXPECT_EQ(t.valueToIndex(3.0), 3.0);
  EXPECT_EQ(t.valueToIndex(3.0), 3.0);
  EXPECT_EQ(t.valueToIndex(-99999999.0), -99999999.0);
  t.addValueMapping(0.0, 0);
  EXPECT_EQ(t.valueToIndex(3.0), 0);
  t.addValueMapping(3.0, 5);
  EXPECT_EQ(t.valueToIndex(3.0), 5);
  // An id pair added also forgets the value cache, and the other way round.
  EXPECT_EQ(t.idForIndex(2), -1);
  t.addMapping(2, 40);
  EXPECT_EQ(t.idForIndex(2), 40);
  EXPECT_EQ(t.idForIndex(2), 40);
  // Empties both tables and their caches. After it, index 2 answers 11, the id of the nearest
  // recorded index 0, and neither the old 40 nor the -1 asked in between.
  t.clear();
  EXPECT_EQ(t.valueToIndex(3.0), 3.0);
  EXPECT_EQ(t.idForIndex(2), -1);
  t.addMapping(0, 11);
  EXPECT_EQ(t.idForIndex(2), 11);
}

TEST(ToolkitOptionTranslator, IdLookupsAnswerTheNearestIndexesId) {
  COptionTranslator t;
  t.addMapping(0, 100);
  t.addMapping(2, 102);
  t.addMapping(6, 106);
  // Ties go to the lower index here too: 4 lies two away from both 2 and 6 and answers 102, while
  // 5 answers 106. The largest and smallest int32 are included because the distance from the
  // smallest to 6 does not fit in an int32, so a narrow subtraction would pick the wrong end.
  const struct {
    int32_t index;
    int32_t id;
  } cases[] = {{0, 100}, {1, 100}, {2, 102}, {3, 102}, {4, 102}, {5, 106},
               {9, 106}, {-4, 100}, {2147483647, 106}, {-2147483647 - 1, 100}};
  for (const auto& c : cases) EXPECT_EQ(t.idForIndex(c.index), c.id) << c.index;
  EXPECT_EQ(t.indexForId(106), 6);
  // An unknown id answers index 0, the same as a real hit on the first entry. Likewise
  // indexToValue gives 0.0 with no value recorded, and hasValueForIndex is the call that tells the
  // two apart.
  EXPECT_EQ(t.indexForId(999), 0);
  EXPECT_FALSE(t.hasValueForIndex(0));
  EXPECT_EQ(t.indexToValue(0), 0.0);
}

// A menu on the offscreen frame with a recording listener on both sides.
struct OptionMenu2Fixture {
  // One log records both listeners: "begin", "change" and "end" come from the control side,
  // "value" from the value side. Their order in the list is therefore the order across both.
  explicit OptionMenu2Fixture(const std::vector<std::pair<const char*, int32_t>>& entries = {
                                  {"zero", 0}, {"one", 0}, {"two", 0}}) {
    menu = new COptionMenu2(CRect(10, 10, 110, 30), &log, 3);
    for (const auto& [title, flags] : entries) menu->addEntry(title, -1, flags);
    menu->setValueListener(&log.valueSide);
    f.frame->addView(menu);
  }
  // The key goes straight to the menu, so these tests need no focus. 1 means handled and -1 not
  // handled.
  int32_t key(int32_t virt) {
    KeyCode k;
    k.virt = virt;
    return menu->onKeyDown(k);
  }
  OffscreenFrame f{CRect(0, 0, 200, 100)};
  GestureLog log;
  COptionMenu2* menu;
};

// A value set from outside reaches the value listener alone, with no gesture around it.
TEST(ToolkitOptionMenu2, OutsideValuesGoThroughTheTranslator) {
  OptionMenu2Fixture t;
  // Nothing recorded: values are entry indexes.
  t.menu->setValue(1.0);
  EXPECT_EQ(t.menu->getCurrentIndex(), 1);
  EXPECT_EQ(t.menu->getValue(), 1.0);
  EXPECT_EQ(t.log.calls, Calls({"value"}));
  t.menu->setValue(1.0);
  EXPECT_EQ(t.log.calls.size(), 1u);

  t.menu->addValueMapping(0.25, 0);
  t.menu->addValueMapping(0.5, 1);
  t.menu->addValueMapping(1.0, 2);
  // The current entry is still 1. Its value reads 0.5 as soon as the pairs are there, with no new
  // setValue.
  EXPECT_EQ(t.menu->getValue(), 0.5);
  // 0.9 is nearest to 1.0, so entry 2 is shown and the value reads back as 1.0, not as the 0.9
  // that was given.
  t.menu->setValue(0.9);
  EXPECT_EQ(t.menu->getCurrentIndex(), 2);
  EXPECT_EQ(t.menu->getValue(), 1.0);
  EXPECT_EQ(t.log.calls, Calls({"value", "value"}));
  // The shown value again: no call.
  t.menu->setValue(1.0);
  EXPECT_EQ(t.log.calls.size(), 2u);
  EXPECT_TRUE(t.menu->isTypeOf("COptionMenu2"));
  EXPECT_TRUE(t.menu->isTypeOf("COptionMenu"));
  EXPECT_TRUE(t.menu->isTypeOf("CParamDisplay"));
  EXPECT_TRUE(t.menu->isTypeOf("CControl"));
  EXPECT_TRUE(t.menu->isTypeOf("CView"));
  EXPECT_FALSE(t.menu->isTypeOf("CTextEdit"));
}

// Two ways of stepping: by entries, which passes over separators, titles and disabled ones, and by
// recorded values, which looks just at whether the neighbouring index has a value.
TEST(ToolkitOptionMenu2, ArrowKeysStepOverEntriesThatCannotBeChosen) {
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, int32_t>> entries;
    bool stepThroughValues;
    std::vector<int32_t> recordedIndexes;
    int32_t start;
    int32_t virt;
    int32_t expected;
  };
  const int32_t sep = CMenuItem::kSeparator, off = CMenuItem::kDisabled, title = CMenuItem::kTitle;
  // In the "gap stops" row 0, 1 and 3 are recorded. From 1 the next index is 2, which has no
  // value, so the step ends there and does not jump to 3. A disabled entry with a value is taken
  // all the same.
  const std::vector<Case> cases = {
      {"right skips separator and disabled", {{"A", 0}, {"", sep}, {"B", off}, {"C", 0}}, false,
       {}, 0, VKEY_RIGHT, 3},
      {"down is right", {{"A", 0}, {"B", 0}}, false, {}, 0, VKEY_DOWN, 1},
      {"left skips a title", {{"A", 0}, {"T", title}, {"C", 0}}, false, {}, 2, VKEY_LEFT, 0},
      {"up at the first stays", {{"A", 0}, {"B", 0}}, false, {}, 0, VKEY_UP, 0},
      {"right at the last stays", {{"A", 0}, {"B", 0}}, false, {}, 1, VKEY_RIGHT, 1},
      {"nothing selectable above", {{"A", 0}, {"B", off}}, false, {}, 0, VKEY_RIGHT, 0},
      {"values: next recorded", {{"A", 0}, {"B", 0}, {"C", 0}}, true, {0, 1, 2}, 0, VKEY_RIGHT,
       1},
      {"values: gap stops", {{"A", 0}, {"B", 0}, {"C", 0}, {"D", 0}}, true, {0, 1, 3}, 1,
       VKEY_RIGHT, 1},
      {"values: disabled entry taken", {{"A", 0}, {"B", off}}, true, {0, 1}, 0, VKEY_DOWN, 1},
      {"values: previous", {{"A", 0}, {"B", 0}}, true, {0, 1}, 1, VKEY_LEFT, 0},
  };
  for (const Case& c : cases) {
    OptionMenu2Fixture t(c.entries);
    t.menu->setStepThroughValues(c.stepThroughValues);
    for (int32_t i : c.recordedIndexes) t.menu->addValueMapping(i * 10.0, i);
    t.menu->setCurrent(c.start);
    t.menu->setChosenIndex(c.start);
    // An arrow key counts as handled even when there is nowhere to go. The log, not this result,
    // tells whether a step was made.
    EXPECT_EQ(t.key(c.virt), 1) << c.name;
    EXPECT_EQ(t.menu->getCurrentIndex(true), c.expected) << c.name;
    // The qualified call reads the control's own value, which is the entry index. The menu's
    // getValue would translate it, so index 1 would read as 10.0 in the rows with recorded values.
    EXPECT_EQ(int32_t(t.menu->CControl::getValue()), c.expected) << c.name;
    const Calls expected =
        c.expected == c.start ? Calls() : Calls({"begin", "change", "end"});
    EXPECT_EQ(t.log.calls, expected) << c.name;
  }
}

TEST(ToolkitOptionMenu2, KeysOffOrOtherKeysAreNotHandledAndReturnPopsUp) {
  OptionMenu2Fixture t;
  EXPECT_EQ(t.key(VKEY_SPACE), -1);
  // The handler picks entry 2 as soon as the popup opens, so Return ends with that entry current.
  t.f.window->popupHandler = [](const PopupMenuModel&, int32_t, int32_t, bool) { return 2; };
  EXPECT_EQ(t.key(VKEY_RETURN), 1);
  EXPECT_EQ(t.f.window->popupCount, 1);
  EXPECT_EQ(t.menu->getCurrentIndex(), 2);
  // With keys off Return is refused along with the arrows, and the popup count stays at 1.
  t.menu->setKeysEnabled(false);
  EXPECT_EQ(t.key(VKEY_RIGHT), -1);
  EXPECT_EQ(t.key(VKEY_RETURN), -1);
  EXPECT_EQ(t.f.window->popupCount, 1);
}

TEST(ToolkitOptionMenu2, EveryKeyAndWheelStepIsOneEditGesture) {
  OptionMenu2Fixture t;
  t.menu->setCurrent(0);
  t.menu->setChosenIndex(0);
  t.key(VKEY_DOWN);
  // A negative distance steps down the list and a positive one up. The key has gone from 0 to 1,
  // the wheel then goes to 2 and back to 1, each as a gesture of its own.
  EXPECT_TRUE(t.menu->onWheel(CPoint(20, 20), 1, -1.0f, 0));
  EXPECT_EQ(t.menu->getCurrentIndex(), 2);
  EXPECT_TRUE(t.menu->onWheel(CPoint(20, 20), 1, 1.0f, 0));
  EXPECT_EQ(t.menu->getCurrentIndex(), 1);
  EXPECT_EQ(t.log.calls, Calls({"begin", "change", "end", "begin", "change", "end", "begin",
                                "change", "end"}));
  // Stepping under the pointer neither pops up nor takes the focus.
  EXPECT_EQ(t.f.window->popupCount, 0);
  EXPECT_EQ(t.f.frame->getFocusView(), nullptr);
  // Past the ends the wheel is handled and changes nothing.
  t.log.calls.clear();
  // The first turn goes from 1 to 0 and logs three calls. The second is already at the top and
  // adds none, so the count stays at 3.
  t.menu->onWheel(CPoint(20, 20), 1, 1.0f, 0);
  t.menu->onWheel(CPoint(20, 20), 1, 1.0f, 0);
  EXPECT_EQ(t.menu->getCurrentIndex(), 0);
  EXPECT_EQ(t.log.calls.size(), 3u);
}

TEST(ToolkitOptionMenu2, ControlClickAppliesTheDefaultInOneGesture) {
  OptionMenu2Fixture t;
  t.menu->addValueMapping(-1.0, 0);
  t.menu->addValueMapping(0.0, 1);
  t.menu->addValueMapping(1.0, 2);
  // The default need not be a recorded value: 0.1 is nearest to 0.0, which selects entry 1, and
  // the value then reads 0.0.
  t.menu->setDefaultValue(0.1);
  t.menu->setCurrent(2);
  t.menu->setChosenIndex(2);
  t.f.frame->invalid();
  t.f.window->paintPending();
  CPoint p(20, 20);
  EXPECT_EQ(t.menu->onMouseDown(p, kLButton | kControl),
            kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(t.menu->getCurrentIndex(), 1);
  EXPECT_EQ(t.menu->getValue(), 0.0);
  // The value side is told inside the gesture, after "begin" and before "change".
  EXPECT_EQ(t.log.calls, Calls({"begin", "value", "change", "end"}));
  EXPECT_EQ(t.f.window->popupCount, 0);
  // With Shift too the popup opens instead; the right button opens nothing.
  EXPECT_EQ(t.menu->onMouseDown(p, kLButton | kControl | kShift),
            kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(t.f.window->popupCount, 1);
  // Press, release and move of the right button are all reported as handled, but the popup count
  // does not rise. An inactive menu, below, handles not even a left press.
  EXPECT_EQ(t.menu->onMouseDown(p, kRButton), kMouseEventHandled);
  EXPECT_EQ(t.menu->onMouseUp(p, kRButton), kMouseEventHandled);
  EXPECT_EQ(t.menu->onMouseMoved(p, kRButton), kMouseEventHandled);
  EXPECT_EQ(t.f.window->popupCount, 1);
  t.menu->setActive(false);
  EXPECT_EQ(t.menu->onMouseDown(p, kLButton), kMouseEventNotHandled);
}

// The same call has two meanings: with wantsFocus set takeFocus highlights the menu, and without
// it takeFocus opens the popup.
TEST(ToolkitOptionMenu2, AMenuThatWantsFocusHighlightsInsteadOfPoppingUp) {
  OptionMenu2Fixture t;
  t.menu->setWantsFocus(true);
  t.menu->takeFocus();
  EXPECT_TRUE(t.menu->isHighlighted());
  EXPECT_EQ(t.f.window->popupCount, 0);
  t.menu->looseFocus();
  EXPECT_FALSE(t.menu->isHighlighted());
  t.menu->setWantsFocus(false);
  t.menu->takeFocus();
  EXPECT_EQ(t.f.window->popupCount, 1);
}

// A click is no focus move: a menu that wants focus opens on it all the same, takes the choice
// and then holds the frame's focus.
TEST(ToolkitOptionMenu2, AClickOpensAMenuThatWantsFocus) {
  OptionMenu2Fixture t;
  t.menu->setWantsFocus(true);
  t.menu->setCurrent(0);
  t.menu->setChosenIndex(0);
  t.f.window->popupHandler = [](const PopupMenuModel&, int32_t, int32_t, bool) { return 2; };
  CPoint p(20, 20);
  EXPECT_EQ(t.menu->onMouseDown(p, kLButton), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(t.f.window->popupCount, 1);
  EXPECT_EQ(t.menu->getCurrentIndex(), 2);
  EXPECT_EQ(t.f.frame->getFocusView(), t.menu);
}

// The entry whose configuration name matches becomes the shown one, while the control's value
// stays at 0 and no listener is called. A name that no entry has leaves the shown entry as it is.
TEST(ToolkitOptionMenu2, AViewsConfigurationShowsItsEntryAlone) {
  OptionMenu2Fixture t;
  t.menu->getEntry(2)->setConfigurationName("mixer");
  t.menu->setCurrent(0);
  t.menu->setChosenIndex(0);
  t.menu->viewsConfigurationSet(nullptr, 0, "mixer");
  EXPECT_EQ(t.menu->getCurrentIndex(), 2);
  EXPECT_EQ(t.menu->CControl::getValue(), 0.0);
  t.menu->viewsConfigurationSet(nullptr, 0, "unknown");
  EXPECT_EQ(t.menu->getCurrentIndex(), 2);
  EXPECT_TRUE(t.log.calls.empty());
}

// The menu in a real window, driven with xdotool.
class OptionMenu2WindowTest : public RealWindowTest {
 protected:
  // Sets the shown entry and the control's value to the first entry before the menu is added, so
  // the log is empty when the window opens.
  void place() {
    menu = new COptionMenu2(CRect(40, 40, 200, 64), &log, 1);
    for (const char* title : {"first", "second", "third"}) menu->addEntry(title);
    menu->setCurrent(0);
    menu->setChosenIndex(0);
    frame->addView(menu);
    show();
  }
  GestureLog log;
  COptionMenu2* menu = nullptr;
};

TEST_F(OptionMenu2WindowTest, AClickPopsUpAndDownWithReturnPicksTheNextEntry) {
  place();
  ASSERT_TRUE(pointAt(80, 50));
  // The first Down enters the popup at its top entry, the second moves on.
  ASSERT_TRUE(xdotool("key Down; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return",
                      true, 1.0));
  send("click 1");
  // Waits for "end", the last call of the gesture, so that the choice is complete when the checks
  // below run. The limit is longer than in the other waits because the lined-up keys take their
  // time.
  ASSERT_TRUE(session->pumpUntil([&] { return !log.calls.empty() && log.calls.back() == "end"; },
                                 8000));
  EXPECT_EQ(menu->getCurrentIndex(), 1);
  EXPECT_EQ(menu->getValue(), 1.0);
  EXPECT_EQ(log.calls, Calls({"begin", "change", "end"}));
}

TEST_F(OptionMenu2WindowTest, TheWheelAndTheArrowKeysStepOneGestureEach) {
  place();
  ASSERT_TRUE(pointAt(80, 50));
  // X11 reports the wheel as mouse buttons: 5 towards the user, 4 away from them.
  send("click 5");  // wheel towards the user: down the list
  ASSERT_TRUE(session->pumpUntil([&] { return menu->getCurrentIndex() == 1; }));
  send("click 5");
  ASSERT_TRUE(session->pumpUntil([&] { return menu->getCurrentIndex() == 2; }));
  send("click 4");
  ASSERT_TRUE(session->pumpUntil([&] { return menu->getCurrentIndex() == 1; }));
  // No click comes first, as that would open the popup. The keys reach the menu with the pointer
  // resting on it.
  send("key Down");
  ASSERT_TRUE(session->pumpUntil([&] { return menu->getCurrentIndex() == 2; }));
  send("key Right");  // at the last entry: nothing
  send("key Up");
  ASSERT_TRUE(session->pumpUntil([&] { return menu->getCurrentIndex() == 1; }));
  Calls expected;
  // Five steps moved the entry: the wheel down twice and up once, then Down and Up. The Right at
  // the last entry must add nothing, and a sixth gesture here would show that it did.
  for (int step = 0; step < 5; ++step) expected.insert(expected.end(), {"begin", "change", "end"});
  EXPECT_EQ(log.calls, expected);
}

}  // namespace
