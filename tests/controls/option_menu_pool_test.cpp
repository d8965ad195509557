// The slot-pool menu in a frame: entries made from ranges and single
// items, the body popup and the second menu's pick, arrow-key stepping,
// renaming through the pen button (prefixed and plain), and a pool menu
// without a listener.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/cz01_option_menu_pool.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/offscreen_window.h"
#include "toolkit/option_menu2.h"
#include "toolkit/text_edit.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;

TEST(ControlsOptionMenuPool, RangesAndSingleItemsMakeNumberedEntries) {
  struct Case {
    OptionMenuPoolItem item;
    std::vector<std::string> labels;
    std::vector<int32_t> ids;
  };
  // Builds a range item: ids run from first to last, both included, and numberBase is added to the
  // number shown but not to the id.
  auto range = [](int32_t first, int32_t last, int32_t base, const char* format) {
    OptionMenuPoolItem i;
    i.kind = 0;
    i.first = first;
    i.last = last;
    i.numberBase = base;
    i.numberFormat = format;
    i.name = "Slot";
    return i;
  };
  OptionMenuPoolItem single;
  single.kind = 1;
  single.first = 42;
  single.label = "Master";
  // With base 64 and "%c", id 1 shows as 65, the letter A. With base 1, ids 0 and 1 show as 1 and
  // 2. A range whose last is below its first gives no entries, and a single item takes its label
  // as it is.
  const Case cases[] = {
      {range(1, 3, 0, "%02d"), {"01 Slot", "02 Slot", "03 Slot"}, {1, 2, 3}},
      {range(1, 3, 64, "%c"), {"A Slot", "B Slot", "C Slot"}, {1, 2, 3}},
      {range(0, 1, 1, "%d"), {"1 Slot", "2 Slot"}, {0, 1}},
      // A record's format never reaches printf: "%s" is just "a decimal".
      {range(5, 5, 0, "%s%n"), {"5 Slot"}, {5}},
      {range(3, 2, 0, "%d"), {}, {}},
      {single, {"Master"}, {42}},
  };
  for (const Case& c : cases) {
    const std::vector<OptionMenuPoolEntry> entries = makePoolEntries({c.item});
    std::vector<std::string> labels;
    std::vector<int32_t> ids;
    for (const OptionMenuPoolEntry& e : entries) {
      labels.push_back(e.label);
      ids.push_back(e.id);
    }
    EXPECT_EQ(labels, c.labels) << c.item.numberFormat;
    EXPECT_EQ(ids, c.ids) << c.item.numberFormat;
  }
  const std::vector<OptionMenuPoolEntry> one = makePoolEntries({single});
  // A single item's label also becomes its name; its default name is empty, and its number format
  // stays "%d".
  EXPECT_EQ(one[0].name, "Master");
  EXPECT_EQ(one[0].defaultName, "");
  EXPECT_EQ(one[0].numberFormat, "%d");
}

struct PoolLog : CControlListener {
  // Copies what the tests need during the call, since the sender can be a temporary control. The
  // type name tells a pick in the second menu from a change of the pool itself.
  void valueChanged(CControl* c) override {
    calls += "v";
    tags.push_back(c->getTag());
    values.push_back(c->getValue());
    kinds.push_back(c->isTypeOf("TempCControl") ? "temp" : "pool");
  }
  void controlBeginEdit(CControl*) override { calls += "b"; }
  void controlEndEdit(CControl*) override { calls += "e"; }
  std::string calls;
  std::vector<int64_t> tags;
  std::vector<double> values;
  std::vector<std::string> kinds;
};

// Pool 5..7 ("%02d" Slot, prefixed) then the single entry 100 "Master", in
// a 160 x 20 control at (10, 10) with a pen button at 120..140 and a
// titled right button at 140..160.
struct PoolFixture {
  explicit PoolFixture(bool withListener = true) : f(CRect(0, 0, 200, 60)) {
    OptionMenuPoolDesc desc;
    desc.rect = CRect(10, 10, 170, 30);
    desc.textRect = CRect(0, 0, 120, 20);
    OptionMenuPoolItem range;
    range.first = 5;
    range.last = 7;
    range.numberFormat = "%02d";
    range.name = "Slot";
    range.prefixed = true;
    range.hasUserName = true;
    OptionMenuPoolItem single;
    single.kind = 1;
    single.first = 100;
    single.label = "Master";
    desc.items = {range, single};
    desc.minId = 5;
    desc.maxId = 100;
    desc.defaultId = 5;
    desc.leftButtonRect = CRect(120, 0, 140, 20);
    desc.leftButtonKind = 1;
    desc.rightButtonRect = CRect(140, 0, 160, 20);
    desc.rightButtonKind = 2;
    desc.rightMenuTag = 77;
    pool = new CZ01OptionMenuPool(desc, withListener ? &log : nullptr, 9);
    f.frame->addView(pool);
  }
  void click(double x, double y) {
    f.frame->handleMouseDown(CPoint(x, y), kLButton);
    f.frame->handleMouseUp(CPoint(x, y), kLButton);
  }
  int32_t key(int32_t virt) {
    // Keys go to the focused view, so the pool gets the focus first. In these tests the result is
    // 1 for a key it takes and -1 for one it does not.
    f.frame->setFocusView(pool);
    return f.frame->handleKey(true, virt, 0, false);
  }
  std::string label() const { return pool->currentEntry() ? pool->currentEntry()->label : ""; }
  void choose(int32_t command) {
    // The command is captured by value because the handler runs later, at the next click.
    f.window->popupHandler = [command](const PopupMenuModel&, int32_t, int32_t, bool) {
      return command;
    };
  }

  OffscreenFrame f;
  PoolLog log;
  CZ01OptionMenuPool* pool;
};

TEST(ControlsOptionMenuPool, TheBodyPopupPicksAnEntryAndTheSecondMenuReportsAPick) {
  PoolFixture t;
  EXPECT_EQ(t.pool->getValue(), 5);
  EXPECT_EQ(t.label(), "05 Slot");
  std::vector<std::string> shown;
  t.f.window->popupHandler = [&](const PopupMenuModel& model, int32_t, int32_t, bool) {
    for (const PopupMenuItem& item : model.items) shown.push_back(item.title);
    return 3;
  };
  t.click(50, 20);
  EXPECT_EQ(shown, (std::vector<std::string>{"05 Slot", "06 Slot", "07 Slot", "Master"}));
  EXPECT_EQ(t.pool->getValue(), 100);
  // A pick is a whole gesture: begin, one change, end.
  EXPECT_EQ(t.log.calls, "bve");
  EXPECT_EQ(t.f.frame->getFocusView(), nullptr);
  ASSERT_NE(t.pool->getBodyPopup(), nullptr);
  // The popup object is still there after the pick but no longer in the view tree.
  EXPECT_FALSE(t.pool->getBodyPopup()->isAttachedToTree());

  t.choose(1);
  t.click(155, 20);  // the right button
  EXPECT_EQ(t.pool->getValue(), 100);  // unchanged
  ASSERT_EQ(t.log.kinds.size(), 2u);
  EXPECT_EQ(t.log.kinds[1], "temp");
  EXPECT_EQ(t.log.tags[1], 77);
  EXPECT_EQ(t.log.values[1], 6);

  t.choose(-1);  // dismissed: nothing
  t.click(50, 20);
  EXPECT_EQ(t.log.kinds.size(), 2u);
}

TEST(ControlsOptionMenuPool, ArrowKeysStepThroughTheListAndStopAtTheEnds) {
  PoolFixture t;
  struct Step {
    int32_t key;
    double value;
  };
  // Starting at 5, Up and Left have nowhere to go, and neither has the second Down at 100. Those
  // three keys are still taken, but the log gets just the four values that changed.
  const Step steps[] = {{VKEY_UP, 5},    {VKEY_LEFT, 5}, {VKEY_DOWN, 6},  {VKEY_RIGHT, 7},
                        {VKEY_DOWN, 100}, {VKEY_DOWN, 100}, {VKEY_UP, 7}};
  for (const Step& s : steps) {
    EXPECT_EQ(t.key(s.key), 1);
    EXPECT_EQ(t.pool->getValue(), s.value) << s.key;
  }
  EXPECT_EQ(t.log.values, (std::vector<double>{6, 7, 100, 7}));
  EXPECT_EQ(t.key(VKEY_RETURN), -1);
}

TEST(ControlsOptionMenuPool, RenamingKeepsAPrefixedEntrysNumber) {
  PoolFixture t;
  t.key(VKEY_DOWN);
  t.key(VKEY_DOWN);  // id 7
  t.click(130, 20);  // the pen button
  CTextEdit* entry = t.pool->getRenameEntry();
  ASSERT_NE(entry, nullptr);
  // The field holds the name without its number, so 07 Slot is edited as Slot.
  EXPECT_STREQ(entry->getText(), "Slot");
  // The field runs from the control's left edge to the pen button's right edge, 10 + 140 = 150,
  // and leaves the right button free.
  EXPECT_EQ(entry->getViewSize(), CRect(10, 10, 150, 30));
  ASSERT_NE(t.f.window->openTextEdit(), nullptr);
  KeyCode down;
  down.virt = VKEY_DOWN;
  EXPECT_EQ(t.pool->onKeyDown(down), -1);  // no stepping while renaming
  t.f.window->openTextEdit()->type("Bass");
  t.f.window->openTextEdit()->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.label(), "7 Bass");  // the naming path writes plain decimals
  EXPECT_EQ(t.pool->currentEntry()->name, "Bass");
  EXPECT_FALSE(entry->isAttachedToTree());

  // The single entry is not prefixed: its label becomes the name.
  t.key(VKEY_DOWN);
  t.click(130, 20);
  t.f.window->openTextEdit()->type("Main");
  t.f.window->openTextEdit()->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.label(), "Main");

  // An empty name keeps the entry.
  t.click(130, 20);
  t.f.window->openTextEdit()->type("");
  t.f.window->openTextEdit()->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.label(), "Main");
}

TEST(ControlsOptionMenuPool, WithoutAListenerPicksAndKeysStillWork) {
  PoolFixture t(false);
  t.choose(2);
  t.click(50, 20);
  EXPECT_EQ(t.pool->getValue(), 7);
  t.choose(0);
  t.click(155, 20);  // a second-menu pick has no one to go to
  EXPECT_EQ(t.pool->getValue(), 7);
  EXPECT_EQ(t.key(VKEY_UP), 1);
  // Up steps from 7 to 6, so the pick in the second menu left the position in the list alone too.
  EXPECT_EQ(t.pool->getValue(), 6);
  EXPECT_TRUE(t.pool->isTypeOf("CZ01OptionMenuPool"));
  EXPECT_TRUE(t.pool->isTypeOf("CControl"));
}

}  // namespace
}  // namespace VSTGUI
