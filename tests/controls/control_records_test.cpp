// Construction records copy deeply and keep the defaults their controls expect.

#include "controls/control_records.h"

#include <gtest/gtest.h>

namespace VSTGUI {
namespace {

TEST(ControlRecords, DefaultsAndDeepCopies) {
  KnobDesc knob;
  EXPECT_DOUBLE_EQ(knob.displayScale, 0.0);
  EXPECT_DOUBLE_EQ(knob.wheelStep, 0.1);
  EXPECT_EQ(knob.ringOrder, -1);
  knob.items.push_back({"one", 1.0});
  // Maps the value 1.0 to position 0 in items, matching the entry just added.
  knob.itemIndex[1.0] = 0;
  {
    // The copy is changed, emptied and destroyed before the original is looked at again. If the
    // two shared storage, the checks after this block would find the item renamed or gone.
    KnobDesc copy = knob;
    copy.items[0].text = "changed";
    destroyTextItemVector(copy.items);
    EXPECT_TRUE(copy.items.empty());
  }
  ASSERT_EQ(knob.items.size(), 1u);
  EXPECT_EQ(knob.items[0].text, "one");

  TextEditorDesc editor;
  EXPECT_EQ(editor.font, kFontSmall);
  EXPECT_EQ(editor.maxLength, 2048u);
  EXPECT_EQ(editor.fontColorInactive, colorWhite);
  TextDisplayDesc display;
  EXPECT_EQ(display.editFormat, "%.2f");
  OnOffButtonDesc button;
  EXPECT_FLOAT_EQ(button.roundRatio, 0.5f);
  EXPECT_TRUE(button.wheelToggles);
  LEDDesc led;
  EXPECT_DOUBLE_EQ(led.shortFlashTime, 50.0);
}

}  // namespace
}  // namespace VSTGUI
