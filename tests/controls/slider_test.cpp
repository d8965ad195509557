// Both sliders on the offscreen frame: where the handle and the value bar are drawn, the drag
// mapping (also with a handle as long as the track), list sliders, wheel and key steps, the default
// click, typed entry with its texts and the edit gesture each edit sends.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "controls/cz01_slider.h"
#include "controls/cz03_slider.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {
namespace {

using toolkit_test::argb;
using toolkit_test::OffscreenFrame;
using toolkit_test::RecordingListener;

// Track, bar and handle each use a different single colour channel, so one pixel read tells which
// part was drawn there.
constexpr CColor sliderTrackColour{200, 0, 0, 255};
constexpr CColor sliderFillColour{0, 200, 0, 255};
constexpr CColor sliderHandleColour{0, 0, 200, 255};

// A 100 x 20 slider at (10, 10) (20 x 100 when vertical) with a 10-unit handle.
SliderDesc sliderDesc(bool vertical) {
  SliderDesc d;
  d.isVertical = vertical;
  d.viewRect = vertical ? CRect(10, 10, 30, 110) : CRect(10, 10, 110, 30);
  d.trackRect = vertical ? CRect(0, 0, 20, 100) : CRect(0, 0, 100, 20);
  d.handleRect = vertical ? CRect(0, 0, 20, 10) : CRect(0, 0, 10, 20);
  // Hover colours equal the normal ones, so the pointer's position cannot change the pixels a test
  // expects.
  d.trackColor = d.trackColorHover = sliderTrackColour;
  d.fillColor = d.fillColorHover = sliderFillColour;
  d.handleColor = d.handleColorHover = sliderHandleColour;
  d.handleShape = 1;
  // The horizontal label covers the whole track, and the typed entry is later expected centred on
  // it. The vertical label starts at 100, just below the track.
  d.labelRect = vertical ? CRect(0, 100, 20, 120) : CRect(0, 0, 100, 20);
  return d;
}

// Same view and handle sizes as sliderDesc, but without a track or label rectangle. Matching
// geometry lets one table of expected handle positions serve both sliders.
CZ01SliderDesc firstSliderDesc(bool vertical) {
  CZ01SliderDesc d;
  d.isVertical = vertical;
  d.viewRect = vertical ? CRect(10, 10, 30, 110) : CRect(10, 10, 110, 30);
  d.handleRect = vertical ? CRect(0, 0, 20, 10) : CRect(0, 0, 10, 20);
  d.trackColor = d.trackColorHover = sliderTrackColour;
  d.fillColor = d.fillColorHover = sliderFillColour;
  d.handleColor = d.handleColorHover = sliderHandleColour;
  return d;
}

// One slider of either generation placed in an offscreen frame.
struct PlacedSlider {
  // The two sliders are reached through their common CControl base. Since handleRect() is called
  // on the concrete type, a lambda keeps the typed pointer for it.
  PlacedSlider(bool firstGeneration, bool vertical, CControlListener* listener = nullptr)
      : f(CRect(0, 0, 200, 140)) {
    if (firstGeneration) {
      auto* s = new CZ01Slider(firstSliderDesc(vertical), listener, 7);
      handle = [s] { return s->handleRect(); };
      control = s;
    } else {
      auto* s = new CZ03Slider(sliderDesc(vertical), listener, 7);
      handle = [s] { return s->handleRect(); };
      control = s;
    }
    // From here on the fixture never calls forget() on the slider. Tests that build one without
    // adding it to a frame must call forget() themselves.
    f.frame->addView(control);
  }
  OffscreenFrame f;
  CControl* control = nullptr;
  std::function<CRect()> handle;
};

// A CZ03Slider with a recording listener in an offscreen frame.
struct SliderInFrame {
  explicit SliderInFrame(const SliderDesc& d) : f(CRect(0, 0, 200, 140)) {
    slider = new CZ03Slider(d, &listener, 3);
    f.frame->addView(slider);
    f.paintAll();
  }
  // Opens the entry with a double-click on the handle, as a window would.
  OffscreenTextEdit* open() {
    const CRect h = slider->handleRect();
    // Two units inside the handle's corner; at the value 0.5 that is (57, 12). Button and
    // double-click flag travel in one event, and no release follows. The result can be null, so
    // callers check it before use.
    f.frame->handleMouseDown(CPoint(h.left + 2, h.top + 2), kLButton | kDoubleClick);
    return f.window->openTextEdit();
  }
  OffscreenFrame f;
  RecordingListener listener;
  CZ03Slider* slider = nullptr;
};

TEST(Slider, HandleAndValueBarFollowTheValueInBothOrientationsAndGenerations) {
  struct Case {
    bool firstGeneration;
    bool vertical;
    double value;
    double handleStart;  // left (horizontal) or top (vertical)
  };
  // 90 units of travel: the handle starts at 10 + 90 t, or ends at 110 - 90 t when vertical.
  const Case cases[] = {
      {false, false, 0.0, 10}, {false, false, 0.5, 55}, {false, false, 1.0, 100},
      {false, true, 0.0, 100}, {false, true, 0.5, 55},  {false, true, 1.0, 10},
      {true, false, 0.0, 10},  {true, false, 0.5, 55},  {true, false, 1.0, 100},
      {true, true, 0.0, 100},  {true, true, 0.5, 55},   {true, true, 1.0, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.firstGeneration ? "CZ01" : "CZ03")
                                    << (c.vertical ? " vertical " : " horizontal ") << c.value);
    PlacedSlider s(c.firstGeneration, c.vertical);
    s.control->setValue(c.value);
    const CRect h = s.handle();
    if (c.vertical) {
      // The top edge is the lower end less the handle's 10 units: at 0.5 it is 110 - 45 - 10 = 55.
      // A larger value therefore moves a vertical handle up.
      EXPECT_DOUBLE_EQ(h.top, c.handleStart);
      EXPECT_DOUBLE_EQ(h.left, 10);
    } else {
      EXPECT_DOUBLE_EQ(h.left, c.handleStart);
      EXPECT_DOUBLE_EQ(h.top, 10);
    }
    s.f.paintAll();
    const int cx = int(h.left + h.getWidth() / 2), cy = int(h.top + h.getHeight() / 2);
    EXPECT_EQ(s.f.pixel(cx, cy), argb(sliderHandleColour));
    // The bar runs from the track's start to the handle; the track shows beyond it.
    if (c.vertical) {
      // At the ends of the range there is nothing to sample on one side. At 0 the handle fills 100
      // to 110, so a pixel 3 units below it would lie outside the slider; at 1 the same holds
      // above it.
      if (c.value > 0) {
        EXPECT_EQ(s.f.pixel(cx, int(h.bottom) + 3), argb(sliderFillColour));
      }
      if (c.value < 1) {
        EXPECT_EQ(s.f.pixel(cx, int(h.top) - 3), argb(sliderTrackColour));
      }
    } else {
      if (c.value > 0) {
        EXPECT_EQ(s.f.pixel(int(h.left) - 3, cy), argb(sliderFillColour));
      }
      if (c.value < 1) {
        EXPECT_EQ(s.f.pixel(int(h.right) + 3, cy), argb(sliderTrackColour));
      }
    }
  }
}

TEST(Slider, AHorizontalBarEndsAtTheHandlesRightEdge) {
  for (double v : {0.0, 0.3, 1.0}) {
    auto* s = new CZ03Slider(sliderDesc(false), nullptr, 1);
    s->setValue(v);
    // The bar reaches under the handle to its far edge instead of stopping where the handle
    // begins. At 0.3 both edges lie at about 10 + 27 + 10 = 47.
    EXPECT_DOUBLE_EQ(s->valueBarRect().right, s->handleRect().right) << v;
    if (v == 1.0) {
      EXPECT_DOUBLE_EQ(s->handleRect().right, s->trackArea().right);
    }
    s->forget();
  }
}

// The slider has to remember where on the handle it was grabbed. The press at x 58 is 3 units into
// a handle that starts at 55; without that offset the first move would shift the value. The 45
// units that follow are half of the 90 units of travel, so 0.5 becomes 1.0. Vertically the pointer
// goes up, from 62 to 17, for the same gain.
TEST(Slider, GrabbingAndDraggingFollowsThePointerWithoutAJump) {
  struct Case {
    bool firstGeneration;
    bool vertical;
    CPoint press;  // on the handle (value 0.5), away from its centre
    CPoint move;   // 45 units towards the maximum
  };
  const Case cases[] = {
      {false, false, CPoint(58, 20), CPoint(103, 20)},
      {false, true, CPoint(20, 62), CPoint(20, 17)},
      {true, false, CPoint(58, 20), CPoint(103, 20)},
      {true, true, CPoint(20, 62), CPoint(20, 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firstGeneration << c.vertical);
    RecordingListener l;
    PlacedSlider s(c.firstGeneration, c.vertical, &l);
    CPoint p = c.press;
    EXPECT_EQ(s.control->onMouseDown(p, kLButton), kMouseEventHandled);
    EXPECT_DOUBLE_EQ(s.control->getValue(), 0.5);
    // The point is refilled before each call, so nothing a handler might do to it can leak into
    // the next step.
    p = c.press;
    s.control->onMouseMoved(p, kLButton);  // zero distance
    EXPECT_DOUBLE_EQ(s.control->getValue(), 0.5);
    EXPECT_EQ(l.changes, 0);
    p = c.move;
    s.control->onMouseMoved(p, kLButton);
    EXPECT_NEAR(s.control->getValue(), 1.0, 1e-6);
    p = c.move;
    s.control->onMouseUp(p, kLButton);
    EXPECT_EQ(l.begins, 1);
    EXPECT_EQ(l.ends, 1);
    // Press, two moves and release make one gesture, and only the move that altered the value
    // counts as a change.
    EXPECT_EQ(l.changes, 1);
  }
}

TEST(Slider, GrabMarginReachesAboveAndBelowAVerticalHandleOnly) {
  SliderDesc d = sliderDesc(true);
  // The margin widens the grab range from 55 to 65 into 53 to 67, with both limits included; 52
  // and 68 are the first whole units outside.
  d.grabMargin = 2;
  auto* s = new CZ03Slider(d, nullptr, 1);  // handle from 55 to 65 at 0.5
  for (double y : {53.0, 67.0}) {
    CPoint p(20, y);
    EXPECT_EQ(s->onMouseDown(p, kLButton), kMouseEventHandled) << y;
    s->onMouseUp(p, kLButton);
  }
  for (double y : {52.0, 68.0}) {
    CPoint p(20, y);
    EXPECT_EQ(s->onMouseDown(p, kLButton), kMouseEventNotHandled) << y;  // no track jumps
  }
  // Grabbing within the margin must not move the value either, so it is still the starting 0.5.
  EXPECT_DOUBLE_EQ(s->getValue(), 0.5);
  s->forget();
}

// Travel is the track's length less the handle's, here 100 - 100 = 0. Turning a pointer distance
// into a value would divide by that zero, so a drag is expected to give the minimum instead.
TEST(Slider, AHandleAsLongAsTheTrackDragsToTheMinimumWithoutDividing) {
  for (bool first : {false, true}) {
    for (bool vertical : {false, true}) {
      SCOPED_TRACE(testing::Message() << first << vertical);
      const CRect fullHandle = vertical ? CRect(0, 0, 20, 100) : CRect(0, 0, 100, 20);
      CControl* c;
      if (first) {
        CZ01SliderDesc d = firstSliderDesc(vertical);
        d.handleRect = fullHandle;
        c = new CZ01Slider(d, nullptr, 1);
      } else {
        SliderDesc d = sliderDesc(vertical);
        d.handleRect = fullHandle;
        c = new CZ03Slider(d, nullptr, 1);
      }
      // Starting away from 0 shows that the drag really sets the minimum and does not just leave
      // the value alone.
      c->setValue(0.7);
      CPoint p(20, 20);
      EXPECT_EQ(c->onMouseDown(p, kLButton), kMouseEventHandled);
      p = CPoint(60, 60);
      c->onMouseMoved(p, kLButton);
      // Checked apart from the value, so that a NaN or infinity from a division by zero is
      // reported as such.
      EXPECT_TRUE(std::isfinite(c->getValue()));
      EXPECT_DOUBLE_EQ(c->getValue(), 0.0);
      c->onMouseUp(p, kLButton);
      c->forget();
    }
  }
}

TEST(Slider, TrackPressesJumpOnlyWhenAskedAndInsideTheTrack) {
  SliderDesc d = sliderDesc(false);
  RecordingListener l;
  auto* s = new CZ03Slider(d, &l, 1);
  // At 0.5 the handle covers 55 to 65, so x 90 is bare track.
  CPoint p(90, 20);
  EXPECT_EQ(s->onMouseDown(p, kLButton), kMouseEventNotHandled);
  s->forget();
  // The record is changed after the first slider was built from it, so a second slider is needed
  // to test the option.
  d.trackClickJumps = true;
  s = new CZ03Slider(d, &l, 1);
  p = CPoint(300, 20);
  // A press beyond the track is still answered as handled, but it changes nothing and does not
  // jump to the maximum.
  EXPECT_EQ(s->onMouseDown(p, kLButton), kMouseEventHandled);
  EXPECT_EQ(l.changes, 0);
  p = CPoint(85, 20);  // 75 of the track's 100
  EXPECT_EQ(s->onMouseDown(p, kLButton), kMouseEventHandled);
  // A jump is measured over the full 100 units of track, not the 90 units of handle travel: (85 -
  // 10) / 100 = 0.75.
  EXPECT_DOUBLE_EQ(s->getValue(), double(0.75f));
  s->onMouseUp(p, kLButton);
  EXPECT_EQ(l.changes, 1);
  // The same listener served both sliders, so a count of one also proves that the refused press
  // and the one outside the track opened no gesture.
  EXPECT_EQ(l.begins, 1);
  EXPECT_EQ(l.ends, 1);
  s->forget();
}

TEST(Slider, AListSliderWithOneEntrySitsAtItsStartAndShowsItsLabel) {
  SliderDesc d = sliderDesc(false);
  d.isList = true;
  d.entries = {{"3", 3.0}};
  // Maps a value to its index in entries. The two must agree: here the value 3.0 belongs to entry
  // 0.
  d.entryIndexByValue = {{3.0, 0}};
  d.defaultValue = 3.0;
  // The range is there to mislead: by value, 3 out of 0 to 10 would put the bar's end at 10 + 27 +
  // 10 = 47. The expected 20 shows that a list slider is placed by entry index.
  d.minValue = 0;
  d.maxValue = 10;
  SliderInFrame t(d);
  CZ03Slider* s = t.slider;
  const CRect bar = s->valueBarRect();
  EXPECT_DOUBLE_EQ(bar.right, 20.0);  // fraction 0: the bar ends at the handle's width
  t.f.paintAll();                     // draws without dividing by zero
  char text[36];
  s->getValueText(text, sizeof text, false);
  EXPECT_STREQ(text, "3");
  // Typed entry answers with the only entry's value.
  s->openTextEntry();
  OffscreenTextEdit* native = t.f.window->openTextEdit();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->setup.text, "3.0");
  // The 7 lies within 0 to 10 but matches no entry, so the result is the sole entry's 3.0. That
  // was already the value, hence no change is reported.
  native->type("7");
  native->pressKey(VKEY_RETURN);
  EXPECT_DOUBLE_EQ(s->getValue(), 3.0);
  EXPECT_EQ(t.listener.changes, 0);
  CZ01SliderDesc first = firstSliderDesc(true);
  first.isList = true;
  first.entries = {{"one", 0.0}};
  first.entryIndexByValue = {{0.0, 0}};
  auto* old = new CZ01Slider(first, nullptr, 2);
  // The vertical counterpart at fraction 0: the bar is as long as the handle, from 110 up to 100.
  EXPECT_DOUBLE_EQ(old->valueBarRect().top, 100.0);
  old->forget();
}

TEST(Slider, WheelAndKeyStepsAreOneGestureEach) {
  struct Case {
    bool integer;
    bool wheel;       // else keys
    int32_t virtKey;  // keys only
    bool shift;
    double start;
    double expected;
  };
  // The steps are single-precision numbers. 0.1f widened to double is about 0.1000000015, so
  // writing 0.1 here would fail the exact comparison below.
  const double tenth = double(0.1f), hundredth = double(0.01f);
  const Case cases[] = {
      {false, true, 0, false, 0.5, 0.5 + tenth},
      {false, true, 0, true, 0.5, 0.5 + hundredth},
      {false, false, VKEY_UP, false, 0.5, 0.5 + tenth},
      {false, false, VKEY_RIGHT, false, 0.5, 0.5 + tenth},
      {false, false, VKEY_DOWN, false, 0.5, 0.5 - tenth},
      {false, false, VKEY_LEFT, true, 0.5, 0.5 - hundredth},
      {true, true, 0, false, 4, 6},  // integerStep 2
      {true, true, 0, true, 4, 5},
      {true, false, VKEY_DOWN, false, 4, 2},
      {true, false, VKEY_UP, true, 4, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.integer << c.wheel << c.virtKey << c.shift);
    SliderDesc d = sliderDesc(false);
    if (c.integer) {
      d.isInteger = true;
      d.maxValue = 10;
      // In integer mode a plain step is integerStep, 4 to 6, while Shift always steps by 1, 4 to
      // 5. Without integer mode Shift makes the step a tenth as large.
      d.integerStep = 2;
    }
    SliderInFrame t(d);
    t.slider->setValue(c.start);
    // The wheel goes to the view under the pointer, keys to the one the pointer is over.
    t.f.frame->handleMouseMoved(CPoint(15, 20), 0);
    if (c.wheel)
      EXPECT_TRUE(t.f.frame->handleWheel(CPoint(15, 20), 1.0f, c.shift ? kShift : 0));
    else
      EXPECT_EQ(t.f.frame->handleKey(true, c.virtKey, 0, c.shift), 1);
    // The comparison is exact to a few units in the last place, so it also catches a step computed
    // in another precision.
    EXPECT_DOUBLE_EQ(t.slider->getValue(), c.expected);
    EXPECT_EQ(t.listener.begins, 1);
    EXPECT_EQ(t.listener.changes, 1);
    EXPECT_EQ(t.listener.ends, 1);
  }
}

TEST(Slider, StepsAtTheRangeEndsAndDisabledInputSendNothing) {
  RecordingListener l;
  SliderDesc d = sliderDesc(false);
  auto* s = new CZ03Slider(d, &l, 1);
  s->setValue(1.0);
  // At the maximum the step is consumed although nothing can change, and so is the key below.
  // Input the slider does not use, such as the other wheel axis or the space key, is answered as
  // not handled.
  EXPECT_TRUE(s->onWheel(CPoint(), 1, 1.0f, 0));
  KeyCode up;
  up.virt = VKEY_UP;
  EXPECT_EQ(s->onKeyDown(up), 1);
  EXPECT_FALSE(s->onWheel(CPoint(), 0, 1.0f, 0));  // horizontal axis
  KeyCode other;
  other.virt = VKEY_SPACE;
  EXPECT_EQ(s->onKeyDown(other), -1);
  // Counts cannot be negative, so a zero sum means all three are zero. It also shows that the
  // setValue() above did not notify the listener.
  EXPECT_EQ(l.changes + l.begins + l.ends, 0);
  s->forget();
  d.wheelEnabled = false;
  d.keysEnabled = false;
  // This slider starts at 0.5 with room to step both ways, so the refusals come from the two
  // switches and not from a range end.
  s = new CZ03Slider(d, &l, 1);
  EXPECT_FALSE(s->onWheel(CPoint(), 1, 1.0f, 0));
  EXPECT_EQ(s->onKeyDown(up), -1);
  s->setActive(false);
  // x 55 is the handle's left edge, a spot that an active slider would accept for dragging.
  CPoint p(55, 20);
  EXPECT_EQ(s->onMouseDown(p, kLButton), kMouseEventNotHandled);
  s->forget();
  EXPECT_EQ(l.changes, 0);
}

TEST(Slider, DefaultClickIsOneGestureAndAnOutOfRangeDefaultChangesNothing) {
  for (bool inRange : {true, false}) {
    SliderDesc d = sliderDesc(false);
    d.defaultValue = 0.25;
    SliderInFrame t(d);
    CZ03Slider* s = t.slider;
    RecordingListener& l = t.listener;
    s->setValue(0.9);
    // Raising the minimum to 0.5 leaves the default of 0.25 below the range. The click must then
    // be dropped whole, without even an empty begin and end pair.
    if (!inRange) s->setMin(0.5);
    t.f.paintAll();  // the owner's value is on screen
    // At 0.9 the handle covers 91 to 101, so this Control-click lands on the track: restoring the
    // default does not need the handle.
    t.f.frame->handleMouseDown(CPoint(20, 20), kLButton | kControl);
    t.f.frame->handleMouseUp(CPoint(20, 20), kLButton | kControl);
    EXPECT_DOUBLE_EQ(s->getValue(), inRange ? double(0.25f) : 0.9);
    EXPECT_EQ(l.begins, inRange ? 1 : 0);
    EXPECT_EQ(l.changes, inRange ? 1 : 0);
    EXPECT_EQ(l.ends, inRange ? 1 : 0);
    CPoint q(55, 20);
    EXPECT_EQ(s->onMouseDown(q, kRButton), kMouseEventHandled);  // right: consumed, no change
    EXPECT_EQ(l.changes, inRange ? 1 : 0);
  }
}

TEST(Slider, IntegerValuesSnapToTheNearerWholeNumberAndHalvesGoDown) {
  SliderDesc d = sliderDesc(false);
  d.isInteger = true;
  d.maxValue = 10;
  auto* s = new CZ03Slider(d, nullptr, 1);
  // 2.5 goes down to 2, where std::round would give 3. The other two pairs show that only an exact
  // half is special: 2.51 goes up and 7.49 goes down.
  for (auto [in, out] : {std::pair{2.5, 2.0}, {2.51, 3.0}, {7.49, 7.0}}) {
    // Stores the fraction without telling a listener, so the explicit snap that follows is the
    // step under test.
    s->setValueSilently(in);
    s->snapToInteger();
    EXPECT_DOUBLE_EQ(s->getValue(), out) << in;
  }
  s->forget();
}

TEST(Slider, ValueTextsJoinTheSecondValueByStyle) {
  struct Case {
    int32_t style;
    bool shown;
    const char* text;
  };
  for (const Case& c : {Case{0, false, "0.50"}, Case{0, true, "0.50 (0.8)"},
                        Case{1, true, "0.50 0.8"}, Case{2, true, "0.50|0.8"}, Case{7, true, ""}}) {
    SliderDesc d = sliderDesc(false);
    d.secondaryTextStyle = c.style;
    auto* s = new CZ03Slider(d, nullptr, 1);
    // 0.75 is printed with one decimal as 0.8, while the main value keeps two. Style 7 is not one
    // of the joining styles, and the whole text is then empty, main value included.
    s->setSecondaryValue(0.75);
    s->setSecondaryValueShown(c.shown);
    char text[36];
    s->getValueText(text, sizeof text, c.shown);
    EXPECT_STREQ(text, c.text) << c.style;
    s->forget();
  }
}

TEST(Slider, TypedEntryCommitsOnReturnAndKeepsTheValueOnEscapeOrBadText) {
  struct Case {
    int32_t textKind;
    const char* typed;
    int32_t key;
    double expected;
    int gestures;
  };
  const Case cases[] = {
      {0, "0.25", VKEY_RETURN, 0.25, 1},
      {0, "0.25", VKEY_ESCAPE, 0.5, 0},
      {0, "abc", VKEY_RETURN, 0.5, 0},
      {0, "", VKEY_RETURN, 0.5, 0},
      {0, "7", VKEY_RETURN, 1.0, 1},  // clamped by the entry
      {3, "-6", VKEY_RETURN, double(float(std::pow(10.0, -6.0 / 20.0))), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.textKind << " '" << c.typed << "' " << c.key);
    SliderDesc d = sliderDesc(false);
    // Kind 3 shows the value in decibels: 20 * log10(0.5) is -6.02. Typing -6 goes back through
    // 10^(-6 / 20), about 0.501, which is stored in single precision.
    d.textKind = c.textKind;
    SliderInFrame t(d);
    OffscreenTextEdit* native = t.open();
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->setup.text, c.textKind == 3 ? "-6.02" : "0.50");
    EXPECT_TRUE(t.slider->isTextEntryOpen());
    native->type(c.typed);
    native->pressKey(c.key);
    EXPECT_EQ(t.f.window->openTextEdit(), nullptr);
    EXPECT_FALSE(t.slider->isTextEntryOpen());
    EXPECT_DOUBLE_EQ(t.slider->getValue(), c.expected);
    // One expected number serves all three counts: a commit sends a full begin, change and end,
    // while Escape, empty text or unreadable text sends none of them.
    EXPECT_EQ(t.listener.begins, c.gestures);
    EXPECT_EQ(t.listener.changes, c.gestures);
    EXPECT_EQ(t.listener.ends, c.gestures);
  }
}

TEST(Slider, ReturnOpensTheEntryCenteredOnTheLabelAndOnlyForTheNewSlider) {
  SliderDesc d = sliderDesc(false);
  d.entryFont = kFontSmall;  // 11
  SliderInFrame t(d);
  KeyCode ret;
  ret.virt = VKEY_RETURN;
  EXPECT_EQ(t.slider->onKeyDown(ret), 1);
  OffscreenTextEdit* native = t.f.window->openTextEdit();
  ASSERT_NE(native, nullptr);
  // The label rectangle (10, 10, 110, 30): x from 11, 13 high, centred on y 20.
  EXPECT_EQ(native->setup.x, 11);
  // Half of the 13-unit height above the centre is 20 - 6.5 = 13.5, expected as the whole number
  // 13.
  EXPECT_EQ(native->setup.y, 13);
  // Closes this entry first, so that the one found open further down can only belong to the second
  // slider.
  native->pressKey(VKEY_ESCAPE);

  auto* first = new CZ01Slider(firstSliderDesc(false), nullptr, 1);
  t.f.frame->addView(first);
  // The older slider leaves Return unhandled, although a double-click on its handle opens an
  // entry. Both calls go straight to the view because it overlaps the first slider in the frame.
  EXPECT_EQ(first->onKeyDown(ret), -1);
  CPoint p = CPoint(first->handleRect().left + 1, 15);
  EXPECT_EQ(first->onMouseDown(p, kLButton | kDoubleClick),
            kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  ASSERT_NE(t.f.window->openTextEdit(), nullptr);
  EXPECT_EQ(t.f.window->openTextEdit()->setup.text, "0.50");
  t.f.window->openTextEdit()->pressKey(VKEY_ESCAPE);
}

TEST(Slider, AnswersItsTypeNames) {
  auto* s = new CZ03Slider(sliderDesc(false), nullptr, 1);
  auto* old = new CZ01Slider(firstSliderDesc(false), nullptr, 1);
  for (const char* name : {"CZ03Slider", "CControl", "CView"}) EXPECT_TRUE(s->isTypeOf(name));
  for (const char* name : {"CZ01Slider", "CControl", "CView"}) EXPECT_TRUE(old->isTypeOf(name));
  // Neither slider answers to the other's name, so a type query can tell the two generations
  // apart.
  EXPECT_FALSE(s->isTypeOf("CZ01Slider"));
  EXPECT_FALSE(old->isTypeOf("CZ03Slider"));
  s->forget();
  old->forget();
}

TEST(Slider, ZoomScalesTheTrackHandleAndMargins) {
  SliderDesc d = sliderDesc(true);
  auto* s = new CZ03Slider(d, nullptr, 1);
  s->setZoom(2.0);
  EXPECT_DOUBLE_EQ(s->trackArea().getHeight(), 200);
  EXPECT_DOUBLE_EQ(s->handleRect().getHeight(), 20);
  // The position scales along with the sizes. The lower end is 110 * 2 = 220, the travel 90 * 2 =
  // 180 and the handle 20, so at 0.5 the top is 220 - (90 + 20) = 110.
  EXPECT_DOUBLE_EQ(s->handleRect().top, 220 - (180 * 0.5 + 20));
  s->forget();
}

}  // namespace
}  // namespace VSTGUI
