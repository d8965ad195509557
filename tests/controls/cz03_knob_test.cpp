// The second-generation knob: its rings, image rotation, label and hover texts, the step map's
// drag rates, command knobs that report on release, Return for typed entry and the cover of an
// inactive knob.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "controls/cz03_knob.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/bitmap.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;

// Keeps the reported values in order and counts the begin and end calls, so a test can tell one
// gesture with many values from several gestures.
struct CZ03GestureListener : CControlListener {
  void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
  void controlBeginEdit(CControl*) override { ++begins; }
  void controlEndEdit(CControl*) override { ++ends; }
  std::vector<double> values;
  int begins = 0, ends = 0;
};

const CColor kCZ03ValueTrack(255, 0, 0, 255);
const CColor kCZ03SecondTrack(0, 160, 0, 255);

// The knob is a circle of radius 10 around (50, 50) in a view of 100 x 100. The free space around
// it is where the rings are drawn.
KnobDesc cz03Desc() {
  KnobDesc d;
  d.viewRect = CRect(0, 0, 100, 100);
  d.knobRect = CRect(40, 40, 60, 60);
  d.labelRect = CRect(0, 80, 100, 100);
  return d;
}

// The knob is passed to the frame, which looks after it from then on. It fills only the upper left
// quarter of the frame.
struct CZ03OnFrame {
  explicit CZ03OnFrame(const KnobDesc& d) : f(CRect(0, 0, 200, 200)) {
    f.frame->setBackgroundColor(colorWhite);
    knob = new CZ03Knob(d, &listener, 3);
    f.frame->addView(knob);
  }
  void drag(const std::vector<CPoint>& points, int32_t buttons) {
    f.frame->handleMouseDown(points.front(), buttons);
    for (const CPoint& p : points) f.frame->handleMouseMoved(p, buttons);
    f.frame->handleMouseUp(points.back(), buttons);
  }
  uint32_t pixel(int x, int y) const { return f.pixel(x, y); }
  OffscreenFrame f;
  CZ03GestureListener listener;
  CZ03Knob* knob = nullptr;
};

TEST(CZ03KnobDraw, RingOrderAndModePlaceTheRings) {
  KnobDesc d = cz03Desc();
  d.valueRingWidth = 2;
  d.valueRingGap = 1;
  d.secondRingWidth = 2;
  d.secondRingGap = 1;
  d.valueRingTrackColor = kCZ03ValueTrack;
  d.secondRingTrackColor = kCZ03SecondTrack;
  struct Case {
    const char* name;
    int32_t order, mode;
    CColor at13, at16;  // the travel's top at radius 13 and 16 around the knob's centre
  };
  // Straight above the centre, radius 13 is y = 37 and radius 16 is y = 34. With widths of 2 and
  // gaps of 1 the inner ring ends at 10 + 1 + 2 = 13 and the outer one at 16. A ring that stands
  // alone takes the inner place, whichever of the two it is.
  const Case cases[] = {
      {"value ring inside, second outside", 0, 1, kCZ03ValueTrack, kCZ03SecondTrack},
      {"second ring inside, value outside", 1, 1, kCZ03SecondTrack, kCZ03ValueTrack},
      {"value ring alone", 0, 0, kCZ03ValueTrack, colorWhite},
      {"second ring alone", -1, 0, kCZ03SecondTrack, colorWhite},
      {"no ring", -1, -1, colorWhite, colorWhite},
  };
  for (const Case& c : cases) {
    d.ringOrder = c.order;
    d.secondRingMode = c.mode;
    CZ03OnFrame t(d);
    t.f.frame->setMouseEnabled(false);
    t.f.paintAll();
    EXPECT_EQ(t.pixel(50, 37), toolkit_test::argb(c.at13)) << c.name;
    EXPECT_EQ(t.pixel(50, 34), toolkit_test::argb(c.at16)) << c.name;
    EXPECT_EQ(t.pixel(50, 63), 0xFFFFFFFFu) << c.name << ": the travel leaves the bottom open";
  }
}

TEST(CZ03KnobDraw, KnobImagesTurnWithTheValueFromTheirAngleOffset) {
  KnobDesc d = cz03Desc();
  // The test holds its own reference to the bitmap, so it outlives both knobs and can still be
  // read after each one. The forget() at the end gives that reference back.
  d.knobImage = new CBitmap("");
  d.knobImageAngle = 0.0;
  for (double v : {0.0, 1.0}) {
    d.defaultValue = v;
    CZ03OnFrame t(d);
    t.f.paintAll();
    // Painting leaves the angle on the bitmap, so it must come before this check. -200 degrees is
    // the same direction as 160, which puts the two ends of the travel 320 degrees apart: -160 +
    // 320 = 160.
    EXPECT_DOUBLE_EQ(d.knobImage->rotation, v == 0.0 ? -160.0 : -200.0) << v;
  }
  d.knobImage->forget();
}

TEST(CZ03KnobDraw, AnInactiveKnobIsCoveredAndTheLabelShowsTheValueOnHover) {
  KnobDesc d = cz03Desc();
  d.coverWhenInactive = true;
  d.coverColor = CColor(10, 20, 30, 255);
  CZ03OnFrame t(d);
  t.knob->setActive(false);
  t.f.paintAll();
  // The corner is far from the knob circle and above the label, so finding the colour there shows
  // that the cover fills the view and not just the knob.
  EXPECT_EQ(t.pixel(5, 5), toolkit_test::argb(d.coverColor));

  KnobDesc l = cz03Desc();
  l.label = "Gain";
  l.valueOnHover = true;
  l.defaultValue = 0.25;
  l.secondaryTextStyle = 2;
  CZ03Knob knob(l, nullptr, 0);
  ControlValueText text;
  knob.formatValueText(0.25, text, true);
  EXPECT_STREQ(text, "0.25");
  knob.setSecondaryValue(0.5);
  CombinedValueText combined;
  knob.formatCombinedText(combined);
  // With no combined format given, the two values are joined by a bar.
  EXPECT_STREQ(combined, "0.25|0.5");
  // The format receives both values, each already multiplied by the display scale: 0.25 * 100
  // gives 25 and 0.5 * 100 gives 50.
  l.combinedFormat = "%g / %g";
  l.textKind = kTextKindFormat;
  l.displayScale = 100;
  CZ03Knob scaled(l, nullptr, 0);
  scaled.setSecondaryValue(0.5);
  scaled.formatCombinedText(combined);
  EXPECT_STREQ(combined, "25 / 50");
  EXPECT_TRUE(scaled.isTypeOf("CZ03Knob"));
  EXPECT_TRUE(scaled.isTypeOf("CControl"));
  EXPECT_TRUE(scaled.isTypeOf("CView"));
}

TEST(CZ03KnobDrag, TheStepMapSwitchesTheRateWithoutAJump) {
  KnobDesc d = cz03Desc();
  d.minValue = 0;
  d.maxValue = 300;
  d.defaultValue = 95;
  d.integerSteps = true;
  // Each pair is a start value and the number of units per pixel from there on: 1 from 0 and 10
  // from 100.
  d.stepMap = {{0.0, 1.0}, {100.0, 10.0}};
  CZ03OnFrame t(d);
  t.f.frame->handleMouseDown(CPoint(50, 50), kLButton);
  // The step map drives the drag only between press and release, so the flag is checked at both
  // ends.
  EXPECT_TRUE(t.knob->isStepMapDrag());
  t.f.frame->handleMouseMoved(CPoint(50, 47), kLButton);
  EXPECT_DOUBLE_EQ(t.knob->getValue(), 98.0);  // one step per px below 100
  // Two more pixels at rate 1 land exactly on 100. The rate applies only to the part of the drag
  // made at that level: applying 10 to all 7 px of the whole drag would give 95 + 70 = 165 instead
  // of 120.
  t.f.frame->handleMouseMoved(CPoint(50, 45), kLButton);
  EXPECT_DOUBLE_EQ(t.knob->getValue(), 100.0);  // no jump at 100
  t.f.frame->handleMouseMoved(CPoint(50, 43), kLButton);
  EXPECT_DOUBLE_EQ(t.knob->getValue(), 120.0);  // ten per px from there
  t.f.frame->handleMouseUp(CPoint(50, 43), kLButton);
  EXPECT_FALSE(t.knob->isStepMapDrag());
}

TEST(CZ03KnobDrag, ACommandKnobTellsItsListenerOnceOnRelease) {
  struct Case {
    const char* command;
    size_t callsWhileDragging;
  };
  // An empty command reports on each of the three moves. A set command keeps silent while dragging
  // and sends only the final value.
  for (const Case& c : {Case{"", 3}, Case{"setGain", 0}}) {
    CZ03OnFrame t(cz03Desc());
    t.knob->setCommand(c.command);
    t.f.frame->handleMouseDown(CPoint(50, 50), kLButton);
    for (int y : {40, 30, 20}) t.f.frame->handleMouseMoved(CPoint(50, y), kLButton);
    EXPECT_EQ(t.listener.values.size(), c.callsWhileDragging) << c.command;
    t.f.frame->handleMouseUp(CPoint(50, 20), kLButton);
    // The release adds no report for the plain knob, which stays at 3, while the command knob
    // sends its only one here.
    EXPECT_EQ(t.listener.values.size(), c.callsWhileDragging ? 3u : 1u) << c.command;
    // The drag covers 30 px upwards, from 50 to 20, and 0.005 per pixel makes 0.15. Both kinds of
    // knob end on the same value inside one begin and end pair.
    EXPECT_NEAR(t.listener.values.back(), 0.15, 1e-6) << c.command;
    EXPECT_EQ(t.listener.begins, 1);
    EXPECT_EQ(t.listener.ends, 1);
  }
}

TEST(CZ03KnobKeys, ReturnOpensTheFieldOnlyWithTextEntryAndArrowsStepOnce) {
  KnobDesc d = cz03Desc();
  d.textEntry = false;
  CZ03OnFrame without(d);
  KeyCode ret;
  ret.virt = VKEY_RETURN;
  // Without text entry the key is reported as not handled, so others can still use it.
  EXPECT_EQ(without.knob->onKeyDown(ret), -1);

  d.textEntry = true;
  d.valueInKnob = true;
  d.defaultValue = 0.5;
  CZ03OnFrame with(d);
  // Focus is cleared first, because otherwise the later check could pass without the field having
  // given it back.
  with.f.window->hasKeyboardFocus = false;
  EXPECT_EQ(with.knob->onKeyDown(ret), 1);
  ASSERT_NE(with.knob->openNumberField(), nullptr);
  OffscreenTextEdit* native = with.f.window->openTextEdit();
  ASSERT_NE(native, nullptr);
  native->type("0.3");
  native->pressKey(VKEY_RETURN);
  EXPECT_NEAR(with.knob->getValue(), 0.3, 1e-6);
  // Typing and confirming reports one value only, not one for each character.
  EXPECT_EQ(with.listener.values.size(), 1u);
  EXPECT_TRUE(with.f.window->hasKeyboardFocus);  // the keys are back with the frame

  KeyCode up;
  up.virt = VKEY_UP;
  EXPECT_EQ(with.knob->onKeyDown(up), 1);
  EXPECT_NEAR(with.knob->getValue(), 0.4, 1e-6);
  // The typed entry and the arrow key are separate gestures, each with its own begin and end,
  // which gives two of both.
  EXPECT_EQ(with.listener.begins, 2);
  EXPECT_EQ(with.listener.ends, 2);
}

}  // namespace
}  // namespace VSTGUI
