// The first-generation knob: drag, wheel and key steps with their fine factors, list mode, the
// edit gestures a listener sees, the arcs and texts it draws on the offscreen frame, typed entry
// through its number field, and its colour attributes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "controls/cz01_knob.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;

// Counts the gestures and keeps every value the listener was told.
struct KnobGestureListener : CControlListener {
  // Reads the control during the call, so the list keeps the value as it stood at that moment and
  // its size is the number of notifications.
  void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
  void controlBeginEdit(CControl*) override { ++begins; }
  void controlEndEdit(CControl*) override { ++ends; }
  std::vector<double> values;
  int begins = 0, ends = 0;
};

// Pure blue. White is also full in the blue channel, so a probe has to look at red as well to tell
// this fill from the background.
const CColor kKnobTestFill(0, 0, 255, 255);

// The 100 by 100 view at the origin puts the centre at (50, 50), the point the press, hover and
// wheel calls use. The default value is also the value a new knob starts with.
CZ01KnobDesc plainKnobDesc(double minimum = 0.0, double maximum = 1.0, double start = 0.0) {
  CZ01KnobDesc d;
  d.viewRect = CRect(0, 0, 100, 100);
  d.minValue = minimum;
  d.maxValue = maximum;
  d.defaultValue = start;
  return d;
}

// At 0.64 steps per pixel, 200 px make 128 steps, just past the 127 of the range, so an integer
// knob needs about the same travel as a continuous one.
CZ01KnobDesc integerKnobDesc() {
  CZ01KnobDesc d = plainKnobDesc(0.0, 127.0, 0.0);
  d.integerSteps = true;
  d.stepsPerPixel = 0.64;
  return d;
}

// Spreads the items evenly over 0..10: three items lie at 0, 5 and 10. A count of 0 leaves the
// list empty while list mode stays on.
CZ01KnobDesc listKnobDesc(int count) {
  CZ01KnobDesc d = plainKnobDesc(0.0, 10.0, 0.0);
  d.useItems = true;
  for (int i = 0; i < count; ++i) {
    // The divisor is held at 1 or more, so a single item gets 10 * 0 / 1 = 0 instead of 0 / 0.
    d.items.push_back({"item " + std::to_string(i), 10.0 * i / std::max(count - 1, 1)});
    // The key is read back from the stored item, so it is bit for bit the same double and an exact
    // lookup by item value succeeds.
    d.itemIndex[d.items.back().value] = i;
  }
  return d;
}

// A knob on an offscreen frame, driven through the frame's entry points.
struct KnobOnFrame {
  // The frame is larger than the knob. Drags still run past its edges, to y = -200 for instance,
  // so they rely on the frame sending the moves to the view that took the press.
  explicit KnobOnFrame(const CZ01KnobDesc& d) : f(CRect(0, 0, 300, 300)) {
    f.frame->setBackgroundColor(colorWhite);
    knob = new CZ01Knob(d, &listener, 7);
    // From here the frame holds the knob; the pointer kept in the fixture is for looking at it,
    // and nothing here releases it.
    f.frame->addView(knob);
  }
  void press(double x, double y, int32_t buttons) { f.frame->handleMouseDown(CPoint(x, y), buttons); }
  void moveTo(double x, double y, int32_t buttons) { f.frame->handleMouseMoved(CPoint(x, y), buttons); }
  void release(double x, double y, int32_t buttons) { f.frame->handleMouseUp(CPoint(x, y), buttons); }
  // A whole drag from the knob's centre by (dx, dy).
  void dragBy(double dx, double dy, int32_t buttons) {
    // One move carries the whole distance, so the expected value follows from the total offset and
    // not from a number of small steps. Negative dy is upwards and raises the value.
    press(50, 50, buttons);
    moveTo(50 + dx, 50 + dy, buttons);
    release(50 + dx, 50 + dy, buttons);
  }
  // A move without buttons makes the knob the view under the pointer, which is where the frame
  // sends keys when no view has the focus.
  void hover() { f.frame->handleMouseMoved(CPoint(50, 50), 0); }
  OffscreenFrame f;
  KnobGestureListener listener;
  CZ01Knob* knob = nullptr;
};

// Both axes feed one distance, dx - dy, which is scaled by the range over 200 px, or over 2000 px
// with shift, then added to the start value and clamped.
TEST(CZ01KnobDrag, SpansFineFactorsAndIntegerStepsMapTheDistance) {
  struct Case {
    const char* name;
    CZ01KnobDesc desc;
    double dx, dy;
    int32_t buttons;
    double expected;
  };
  // Worked numbers: with shift 100 / 2000 = 0.05; on -1..1, 100 px give -1 + 2 * 0.5 = 0; on the
  // integer knob 3 px give 1.92, which rounds to 2, and 200 px give 128, which clamps to 127.
  const Case cases[] = {
      {"200 px up spans the whole range", plainKnobDesc(), 0, -200, kLButton, 1.0},
      {"100 px right is half of it", plainKnobDesc(), 100, 0, kLButton, 0.5},
      {"up and right add up", plainKnobDesc(), 50, -50, kLButton, 0.5},
      {"down clamps at the minimum", plainKnobDesc(0, 1, 0.5), 0, 300, kLButton, 0.0},
      {"beyond the span clamps at the maximum", plainKnobDesc(), 0, -250, kLButton, 1.0},
      {"shift: 2000 px span", plainKnobDesc(), 0, -100, kLButton | kShift, 0.05},
      {"range -1..1 over the same 200 px", plainKnobDesc(-1, 1, -1), 100, 0, kLButton, 0.0},
      {"integer 0.64 steps per px spans 200 px", integerKnobDesc(), 0, -200, kLButton, 127.0},
      {"integer 100 px gives 64 steps", integerKnobDesc(), 0, -100, kLButton, 64.0},
      {"integer with shift: one step per px", integerKnobDesc(), 0, -10, kLButton | kShift, 10.0},
      {"integer drags give whole steps", integerKnobDesc(), 0, -3, kLButton, 2.0},
  };
  for (const Case& c : cases) {
    // A fresh knob and listener for each case, so the counters start at zero and the start value
    // is the descriptor's default.
    KnobOnFrame t(c.desc);
    t.dragBy(c.dx, c.dy, c.buttons);
    EXPECT_NEAR(t.knob->getValue(), c.expected, 1e-6) << c.name;
    // The gesture is opened by the press and closed by the release, so the count is one whether or
    // not the value ran into a limit.
    EXPECT_EQ(t.listener.begins, 1) << c.name;
    EXPECT_EQ(t.listener.ends, 1) << c.name;
  }
}

TEST(CZ01KnobDrag, ShiftPressedOrReleasedMidDragDoesNotJump) {
  // Each change of the buttons re-bases the drag where it happens; the pixels after it move at
  // the new rate.
  KnobOnFrame t(plainKnobDesc());
  t.press(50, 50, kLButton);
  t.moveTo(50, -50, kLButton);
  EXPECT_NEAR(t.knob->getValue(), 0.5, 1e-6);
  // The pixel on which shift first appears still counts at the old rate: 1 / 200 = 0.005 on top of
  // 0.5. Recomputing the whole 101 px at the fine rate would drop the value to about 0.05.
  t.moveTo(50, -51, kLButton | kShift);
  EXPECT_NEAR(t.knob->getValue(), 0.505, 1e-6);  // no jump where shift came
  t.moveTo(50, -151, kLButton | kShift);
  EXPECT_NEAR(t.knob->getValue(), 0.555, 1e-6);  // a tenth of the rate: 100 px give 0.05
  // The same rule the other way round: the pixel that brings the release counts at the fine rate,
  // 1 / 2000 = 0.0005.
  t.moveTo(50, -152, kLButton);
  EXPECT_NEAR(t.knob->getValue(), 0.5555, 1e-6);  // released: no jump either
  t.moveTo(50, -162, kLButton);
  EXPECT_NEAR(t.knob->getValue(), 0.6055, 1e-6);  // and the full rate again
  t.release(50, -162, kLButton);

  // The integer knob goes from 0.64 to 1 step per px and back to 0.64, not further.
  KnobOnFrame i(integerKnobDesc());
  i.press(50, 50, kLButton);
  i.moveTo(50, -50, kLButton);  // 100 px: 64
  i.moveTo(50, -51, kLButton | kShift);
  // 101 px at 0.64 make 64.64, while the knob holds a whole step; the tolerance of 0.5 allows for
  // that rounding.
  const double atShift = i.knob->getValue();
  EXPECT_NEAR(atShift, 64.64, 0.5);
  i.moveTo(50, -61, kLButton | kShift);
  EXPECT_DOUBLE_EQ(i.knob->getValue(), roundHalfDown(64.64 + 10));
  i.moveTo(50, -62, kLButton);
  i.moveTo(50, -87, kLButton);  // 25 px at 0.64: 16 steps
  // The pixel that releases shift adds 1 at the fine rate, then 25 px add 16: the sum is 91.64, so
  // the knob shows 92.
  EXPECT_DOUBLE_EQ(i.knob->getValue(), roundHalfDown(64.64 + 10 + 1 + 16));
  i.moveTo(50, -88, kLButton | kShift);
  i.moveTo(50, -98, kLButton | kShift);  // shift again: still one step per px
  // The sum is 102.28, so the knob shows 102. This proves that the drag carries its fraction
  // across the re-basing: starting again from the rounded values would go 65, 76, 92, 93 and end
  // at 103.
  EXPECT_DOUBLE_EQ(i.knob->getValue(), roundHalfDown(64.64 + 10 + 1 + 16 + 0.64 + 10));
  i.release(50, -98, kLButton | kShift);
}

// A step is a tenth of the range, or a hundredth with shift; an integer knob moves by one whole
// step. Each step has to be a complete gesture with exactly one value in it.
TEST(CZ01KnobSteps, WheelAndKeysStepOnceWithOneGestureEach) {
  struct Case {
    const char* name;
    CZ01KnobDesc desc;
    bool key;         // an arrow key, else the wheel
    int32_t virt;     // the key
    float distance;   // the wheel
    bool shift;
    double expected;  // from 0.5 (continuous) or 64 (integer)
  };
  // Starts in mid-range so that a step in either direction has room and is not hidden by clamping.
  CZ01KnobDesc integerAt64 = integerKnobDesc();
  integerAt64.defaultValue = 64.0;
  const CZ01KnobDesc middle = plainKnobDesc(0, 1, 0.5);
  const Case cases[] = {
      {"wheel up", middle, false, 0, 1.0f, false, 0.6},
      {"wheel down", middle, false, 0, -1.0f, false, 0.4},
      {"wheel with shift", middle, false, 0, 1.0f, true, 0.51},
      {"up key", middle, true, VKEY_UP, 0, false, 0.6},
      {"right key", middle, true, VKEY_RIGHT, 0, false, 0.6},
      {"down key", middle, true, VKEY_DOWN, 0, false, 0.4},
      {"left key with shift", middle, true, VKEY_LEFT, 0, true, 0.49},
      {"integer wheel", integerAt64, false, 0, 1.0f, false, 65.0},
      {"integer key", integerAt64, true, VKEY_DOWN, 0, false, 63.0},
  };
  for (const Case& c : cases) {
    KnobOnFrame t(c.desc);
    // Needed for the key cases, since the key call carries no position and the frame has to know
    // which view the pointer is over.
    t.hover();
    if (c.key) {
      // 1 means the key was taken, against the -1 that a knob returns for a key it does not use.
      // Shift goes in as a flag of its own here, but as a button bit for the wheel.
      EXPECT_EQ(t.f.frame->handleKey(true, c.virt, 0, c.shift), 1) << c.name;
    } else {
      EXPECT_TRUE(t.f.frame->handleWheel(CPoint(50, 50), c.distance, c.shift ? kShift : 0))
          << c.name;
    }
    EXPECT_NEAR(t.knob->getValue(), c.expected, 1e-6) << c.name;
    EXPECT_EQ(t.listener.begins, 1) << c.name;
    EXPECT_EQ(t.listener.values.size(), 1u) << c.name;
    EXPECT_EQ(t.listener.ends, 1) << c.name;
  }
}

TEST(CZ01KnobSteps, UnusedKeysAnInactiveKnobAndTheEndOfTheRangeTellNobody) {
  // Starting at the maximum means a wheel step up has nowhere to go, and a step that changes
  // nothing must not open a gesture.
  KnobOnFrame t(plainKnobDesc(0, 1, 1.0));
  t.hover();
  t.f.frame->handleWheel(CPoint(50, 50), 1.0f, 0);  // already at the maximum
  KeyCode other;
  other.virt = VKEY_SPACE;
  EXPECT_EQ(t.knob->onKeyDown(other), -1);
  t.knob->setActive(false);
  KeyCode up;
  up.virt = VKEY_UP;
  EXPECT_EQ(t.knob->onKeyDown(up), -1);
  // The wheel turns downwards here, a step that would change the value from 1.0 if the knob were
  // active, so the refusal comes from the inactive state and not from the end of the range.
  EXPECT_FALSE(t.knob->onWheel(CPoint(50, 50), 1, -1.0f, 0));
  EXPECT_DOUBLE_EQ(t.knob->getValue(), 1.0);
  // Checked once at the end, so it covers the wheel at the limit, the unused key and both inputs
  // to the inactive knob.
  EXPECT_EQ(t.listener.begins, 0);
  EXPECT_TRUE(t.listener.values.empty());
}

TEST(CZ01KnobClicks, ControlClickSetsTheDefaultAndARightClickChangesNothing) {
  KnobOnFrame t(plainKnobDesc(0, 1, 0.25));
  // Setting the value from code tells the listener nothing; the later checks for no gesture and
  // for a single recorded value depend on that.
  t.knob->setValue(0.75);
  t.press(50, 50, kRButton);
  EXPECT_DOUBLE_EQ(t.knob->getValue(), 0.75);
  EXPECT_EQ(t.listener.begins, 0);
  t.press(50, 50, kLButton | kControl);
  t.release(50, 50, kLButton | kControl);
  EXPECT_DOUBLE_EQ(t.knob->getValue(), 0.25);
  EXPECT_EQ(t.listener.begins, 1);
  // One value for press and release together: the press sets the default and the release must not
  // report it again.
  EXPECT_EQ(t.listener.values, std::vector<double>{0.25});
  EXPECT_EQ(t.listener.ends, 1);
}

// List knobs place a value by its index over the number of items less one. That divisor is 0 for
// one item and negative for none, so both lists are driven and painted here.
TEST(CZ01KnobList, ListKnobsStepThroughItemsAndOneItemDividesByNothing) {
  KnobOnFrame three(listKnobDesc(3));  // items at 0, 5 and 10
  three.dragBy(0, -200, kLButton);
  EXPECT_DOUBLE_EQ(three.knob->getValue(), 10.0);
  three.hover();
  // The wheel moves by one item, from 10 to its neighbour 5, not by a tenth of the range.
  three.f.frame->handleWheel(CPoint(50, 50), -1.0f, 0);
  EXPECT_DOUBLE_EQ(three.knob->getValue(), 5.0);
  ControlValueText text;
  three.knob->formatValueText(5.0, text);
  EXPECT_STREQ(text, "item 1");
  // The full travel is 320 degrees and the start angle is 160 less the travelled part: index 1 of
  // 2 is half, 160 - 160 = 0.
  EXPECT_EQ(three.knob->valueArc(5.0).start, 0.0f);  // index 1 of 0..2: the top

  KnobOnFrame one(listKnobDesc(1));
  // Start and end coincide at 160, the minimum position, so the arc is empty.
  EXPECT_EQ(one.knob->valueArc(0.0).start, 160.0f);  // position 0, nothing drawn
  one.dragBy(0, -200, kLButton);
  one.hover();
  one.f.frame->handleWheel(CPoint(50, 50), 1.0f, 0);
  EXPECT_DOUBLE_EQ(one.knob->getValue(), 0.0);
  one.f.paintAll();

  KnobOnFrame none(listKnobDesc(0));
  none.dragBy(0, -200, kLButton);
  none.f.paintAll();
  // An empty list offers no value to move to, so the drag must report none, and painting has to
  // cope with having no item to show.
  EXPECT_TRUE(none.listener.values.empty());
}

// Calls the formatter directly with a value that differs from the knob's own, which stays at 0, so
// a case shows which of the two its text is made from.
TEST(CZ01KnobText, ValueTextsFollowTheModeAndTheKind) {
  struct UpperCase : CZ01Text_TransformExtern {
    void valueToText(CControl* c, ControlValueText& text) override {
      // Formats the control's own value, not the one handed to the formatter. That is why the kind
      // 9 case expects T0.000 although it passes 0.5.
      std::snprintf(text, sizeof text, "T%.3f", c->getValue());
    }
    // The two conversions are inverses: 0.5 becomes the number 50, and 50 becomes 0.5 again.
    double numberToValue(CControl*, double n) override { return n / 100.0; }
    double valueToNumber(CControl*, double v) override { return v * 100.0; }
  } transform;
  struct Case {
    const char* name;
    int32_t kind;
    bool integer;
    double offset, scale;
    const char* format;
    double value;
    const char* text;
  };
  // Worked numbers: 0.5 * 10 + 1 = 6 against (0.5 + 1) * 10 = 15; 1.234 * 1000 = 1234 is written
  // in thousands as 1.2K; 20 log10 0.5 = -6.02 is padded to three places. 0.25 is an exact tie in
  // binary, and printf rounds it to the even digit, 0.2.
  const Case cases[] = {
      {"plain", 0, false, 0, 1, "", 0.25, "0.2"},
      {"plain integer truncates", 0, true, 0, 1, "", 3.9, "3"},
      {"kind 1 scales then offsets", 1, false, 1, 10, "%g", 0.5, "6"},
      {"kind 8 offsets then scales", 8, false, 1, 10, "%g", 0.5, "15"},
      {"kind 7 in kHz", 7, false, 0, 1000, "", 1.234, "1.2K"},
      {"kind 3 in dB", 3, false, 0, 1, "", 0.5, " -6 dB"},
      {"kind 9 through the transform", 9, false, 0, 1, "", 0.5, "T0.000"},
      {"unknown kind", 42, false, 0, 1, "%g", 0.5, ""},
  };
  for (const Case& c : cases) {
    CZ01KnobDesc d = plainKnobDesc(0, 10, 0);
    d.textKind = c.kind;
    d.integerSteps = c.integer;
    d.offset = c.offset;
    d.scale = c.scale;
    d.format = c.format;
    // Set for all the cases, so the other kinds also show that a transform being present does not
    // change their text.
    d.textTransform = &transform;
    // Formatting needs neither a frame nor a listener, so a plain local knob is enough.
    CZ01Knob knob(d, nullptr, 0);
    ControlValueText text;
    knob.formatValueText(c.value, text);
    EXPECT_STREQ(text, c.text) << c.name;
  }
}

// ---- Drawing ----

// A knob drawing only its value arc, 3 px wide, on white.
struct ArcProbe {
  explicit ArcProbe(bool unipolar, double v) {
    // The probed value goes in as the default, so the knob is painted with it without any input.
    CZ01KnobDesc d = plainKnobDesc(0, 1, v);
    d.unipolar = unipolar;
    d.lineWidth = 3;
    // The track lies on the same circle as the value arc, and the text would add colour of its
    // own; with both off, a blue pixel can only come from the arc.
    d.drawTrack = false;
    d.drawValueText = false;
    d.fillColor = kKnobTestFill;
    t = std::make_unique<KnobOnFrame>(d);
    t->f.frame->setMouseEnabled(false);
    t->f.paintAll();
  }
  // Whether the arc's colour covers the travel circle at this angle (degrees counter-clockwise
  // from 12 o'clock): the arc rectangle is inset by 2 px, so its radius is 48 around (50, 50).
  bool filledAt(double degrees) const {
    // The signs follow from y growing downwards and angles growing to the left: 0 degrees is (50,
    // 2), 90 is (2, 50) on the left and 270 is (98, 50) on the right.
    const double a = degrees * M_PI / 180.0;
    const int x = int(std::lround(50 - 48 * std::sin(a)));
    const int y = int(std::lround(50 - 48 * std::cos(a)));
    const uint32_t p = t->f.pixel(x, y);
    // The white background passes the blue test too, so low red is what decides. The wide
    // thresholds leave room for anti-aliased edges.
    return toolkit_test::blueOf(p) > 200 && toolkit_test::redOf(p) < 100;
  }
  std::unique_ptr<KnobOnFrame> t;
};

// The unipolar arc ends at 160 degrees, the minimum, and its start moves through the top towards
// 200 as the value grows. The 40 degrees between 160 and 200 at the bottom stay empty at any
// value.
TEST(CZ01KnobDraw, UnipolarArcsRunFromTheMinimumToTheValue) {
  const ArcProbe atMinimum(true, 0.0);
  for (double angle : {0.0, 90.0, 155.0, 160.0, 165.0, 200.0, 270.0})
    EXPECT_FALSE(atMinimum.filledAt(angle)) << "minimum, " << angle;

  const ArcProbe atMiddle(true, 0.5);  // 0 .. 160: ends at 12 o'clock
  // Samples keep 5 degrees away from the ends, about 4 px at radius 48, so rounding to a pixel and
  // soft edges cannot change the answer.
  for (double angle : {5.0, 45.0, 90.0, 155.0}) EXPECT_TRUE(atMiddle.filledAt(angle)) << angle;
  for (double angle : {355.0, 300.0, 200.0, 165.0}) EXPECT_FALSE(atMiddle.filledAt(angle)) << angle;

  const ArcProbe atMaximum(true, 1.0);  // 200 .. 160 through the top: ends at 200
  for (double angle : {205.0, 270.0, 0.0, 90.0, 155.0})
    EXPECT_TRUE(atMaximum.filledAt(angle)) << angle;
  for (double angle : {180.0, 195.0, 165.0}) EXPECT_FALSE(atMaximum.filledAt(angle)) << angle;
}

// The bipolar arc has one end at the top and reaches 160 degrees to either side. At the exact
// centre that would leave nothing to see, so a stub of 5 degrees each way is drawn instead.
TEST(CZ01KnobDraw, BipolarArcsRunFromTheTopAndTheCentreDrawsTenDegrees) {
  const ArcProbe atCentre(false, 0.5);  // 355 .. 5
  for (double angle : {357.0, 0.0, 3.0}) EXPECT_TRUE(atCentre.filledAt(angle)) << angle;
  for (double angle : {350.0, 10.0, 90.0, 270.0}) EXPECT_FALSE(atCentre.filledAt(angle)) << angle;

  const ArcProbe above(false, 1.0);  // 200 .. 0, clockwise of the top
  for (double angle : {205.0, 270.0, 355.0}) EXPECT_TRUE(above.filledAt(angle)) << angle;
  for (double angle : {5.0, 90.0, 195.0}) EXPECT_FALSE(above.filledAt(angle)) << angle;

  // 0.25 is half way from the centre down to the minimum, so the arc covers half of the 160
  // degrees on the left side: 80.
  const ArcProbe below(false, 0.25);  // 0 .. 80
  for (double angle : {5.0, 75.0}) EXPECT_TRUE(below.filledAt(angle)) << angle;
  for (double angle : {355.0, 85.0, 160.0}) EXPECT_FALSE(below.filledAt(angle)) << angle;

  EXPECT_EQ(bipolarKnobArc(0.5, 0, 1).start, 355.0f);
  EXPECT_EQ(bipolarKnobArc(0.5, 0, 1).end, 5.0f);
  // With equal limits, dividing by the range would be 0 / 0; the function has to answer with the
  // centre stub instead.
  EXPECT_EQ(bipolarKnobArc(3.0, 3.0, 3.0).start, 355.0f);  // empty range: the centre
}

// The main value sits at the minimum and the second at the maximum, so the arcs differ as much as
// they can and a green left side can only be the second one.
TEST(CZ01KnobDraw, TheSecondValueArcIsDrawnInTheModulationColourWhenShown) {
  const CColor green(0, 200, 0, 255);
  for (bool shown : {false, true}) {
    CZ01KnobDesc d = plainKnobDesc(0, 1, 0.0);
    d.lineWidth = 3;
    d.drawTrack = false;
    d.drawValueText = false;
    d.modColor = green;
    KnobOnFrame t(d);
    t.f.frame->setMouseEnabled(false);
    // Set in both rounds, so the flag alone decides whether the arc appears.
    t.knob->setSecondaryValue(1.0);
    t.knob->setSecondaryValueShown(shown);
    t.f.paintAll();
    const uint32_t left = t.f.pixel(2, 50);  // 90 degrees, on the travel circle
    // Comparing with the flag checks both directions: green when shown, not green when hidden. Low
    // red is needed because white is also full in green.
    EXPECT_EQ(toolkit_test::greenOf(left) > 150 && toolkit_test::redOf(left) < 100, shown);
  }
}

// Rectangles keep their fractions, 10 * 1.25 = 12.5, while the line width goes up to whole pixels:
// 2 * 1.25 = 2.5 becomes 3.
TEST(CZ01KnobZoom, ZoomScalesTheRectanglesAndRoundsTheLineWidthUp) {
  CZ01KnobDesc d = plainKnobDesc();
  d.viewRect = CRect(10, 10, 50, 50);
  d.lineWidth = 2;
  CZ01Knob knob(d, nullptr, 0);
  knob.setZoom(1.25);
  EXPECT_EQ(knob.getKnobRect(), CRect(12.5, 12.5, 62.5, 62.5));
  EXPECT_DOUBLE_EQ(knob.getZoomedLineWidth(), 3.0);
  // 2 * 0.1 = 0.2 rounds up to 1, so a thin line does not vanish at small zooms.
  knob.setZoom(0.1);
  EXPECT_DOUBLE_EQ(knob.getZoomedLineWidth(), 1.0);
}

TEST(CZ01KnobDraw, TheValueTextIsDrawnAndAnUnknownKindDrawsNothing) {
  for (int32_t kind : {0, 42}) {
    CZ01KnobDesc d = plainKnobDesc(0, 1, 0.5);
    d.drawTrack = false;
    d.drawValueArc = false;
    d.textKind = kind;
    d.fontColor = CColor(0, 0, 0, 255);
    KnobOnFrame t(d);
    t.f.frame->setMouseEnabled(false);
    t.f.paintAll();
    // With track and arc off, the black text is the one thing that can darken the white face, so
    // counting dark pixels tells whether a text was drawn without depending on the shapes of the
    // font.
    int dark = 0;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        if (toolkit_test::redOf(t.f.pixel(x, y)) < 128) ++dark;
    if (kind == 0) EXPECT_GT(dark, 5) << "\"0.5\" is drawn";
    else EXPECT_EQ(dark, 0) << "kind " << kind;
  }
}

// ---- Typed entry ----

// The number field of a kind-3 knob at 0.5, opened by a double-click.
struct KnobEntryFixture {
  // The range of 0..2 leaves room above and below 0.5, so typed decibels near -6 are not clamped.
  KnobEntryFixture() {
    CZ01KnobDesc d = plainKnobDesc(0, 2, 0.5);
    d.textKind = kTextKindGainDb;
    t = std::make_unique<KnobOnFrame>(d);
    // A single press flagged as a double-click, with no plain press before it; that is why the
    // entry tests can expect no gesture from the opening itself.
    t->press(50, 50, kLButton | kDoubleClick);
  }
  // Asks the window afresh at each call, since the editor exists only while the field is open;
  // tests check for null before they use it.
  OffscreenTextEdit* native() const { return t->f.window->openTextEdit(); }
  std::unique_ptr<KnobOnFrame> t;
};

TEST(CZ01KnobEntry, TypedDecibelsSetTheValueInOneGesture) {
  KnobEntryFixture e;
  CNumEdit* field = e.t->knob->openNumberField();
  ASSERT_NE(field, nullptr);
  // The field works in the displayed unit, not in the knob's: 0.5 is held as -6.0206 and shown as
  // -6.02.
  EXPECT_NEAR(field->getValue(), 20.0 * std::log10(0.5), 1e-6);
  EXPECT_EQ(field->getFormat(), "%.2f");
  ASSERT_NE(e.native(), nullptr);
  EXPECT_EQ(e.native()->setup.text, "-6.02");
  e.native()->type("-6");
  e.native()->pressKey(VKEY_RETURN);
  EXPECT_EQ(e.t->knob->openNumberField(), nullptr);
  // -6 dB is 0.50119, far enough from the starting 0.5 for the tolerance to prove that the typed
  // text was used.
  EXPECT_NEAR(e.t->knob->getValue(), std::pow(10.0, -6.0 / 20.0), 1e-9);
  EXPECT_EQ(e.t->listener.begins, 1);
  EXPECT_EQ(e.t->listener.values.size(), 1u);
  EXPECT_EQ(e.t->listener.ends, 1);
}

// Each way of closing the field without a usable new number must leave the value as it was and
// open no gesture.
TEST(CZ01KnobEntry, EscapeUntouchedAndUnparsableTextsLeaveTheValue) {
  struct Case {
    const char* name;
    const char* typed;  // null: nothing typed
    int32_t key;
  };
  // The untouched case matters because the shown text is rounded: reading -6.02 back would give
  // about 0.50003 and shift the value merely by opening and closing the field.
  const Case cases[] = {{"escape", "-12", VKEY_ESCAPE},
                        {"untouched", nullptr, VKEY_RETURN},
                        {"not a number", "loud", VKEY_RETURN}};
  for (const Case& c : cases) {
    KnobEntryFixture e;
    ASSERT_NE(e.native(), nullptr) << c.name;
    if (c.typed) e.native()->type(c.typed);
    e.native()->pressKey(c.key);
    EXPECT_EQ(e.t->knob->openNumberField(), nullptr) << c.name;
    EXPECT_DOUBLE_EQ(e.t->knob->getValue(), 0.5) << c.name;
    EXPECT_TRUE(e.t->listener.values.empty()) << c.name;
    EXPECT_EQ(e.t->listener.begins, 0) << c.name;
  }
}

TEST(CZ01KnobEntry, IntegerAndListKnobsSnapTheTypedNumber) {
  KnobOnFrame i(integerKnobDesc());
  i.press(50, 50, kLButton | kDoubleClick);
  ASSERT_NE(i.f.window->openTextEdit(), nullptr);
  // Whole steps are shown without decimals, though the field still accepts a fraction, which is
  // snapped when it is committed.
  EXPECT_EQ(i.knob->openNumberField()->getFormat(), "%.0f");
  i.f.window->openTextEdit()->type("12.5");
  i.f.window->openTextEdit()->pressKey(VKEY_RETURN);
  EXPECT_DOUBLE_EQ(i.knob->getValue(), 12.0);  // halves round down

  KnobOnFrame l(listKnobDesc(3));
  l.press(50, 50, kLButton | kDoubleClick);
  ASSERT_NE(l.f.window->openTextEdit(), nullptr);
  // 6 is no item's value; it is 1 away from 5 and 4 away from 10.
  l.f.window->openTextEdit()->type("6");
  l.f.window->openTextEdit()->pressKey(VKEY_RETURN);
  EXPECT_DOUBLE_EQ(l.knob->getValue(), 5.0);  // the nearest item
}

// ---- Colours ----

TEST(CZ01KnobColors, ColourAttributesSetTheNormalAndHighlightedShades) {
  CZ01KnobDesc d = plainKnobDesc();
  // The two colours have to start out equal, because the test expects the entry field's colour to
  // go along with a change of the font colour.
  d.editFontColor = d.fontColor;
  CZ01Knob knob(d, nullptr, 0);
  // Cleared first, so the flag read afterwards tells about the colour change and not about
  // construction.
  knob.setDirty(false);
  const CColor green(0, 200, 0, 255);
  knob.colorsChanged({{"mod_fillColor", green}, {"fontColor", colorBlack}});
  EXPECT_EQ(knob.getDesc().modColor, green);
  EXPECT_EQ(knob.getDesc().modColorHL, green);
  EXPECT_EQ(knob.getDesc().fontColor, colorBlack);
  EXPECT_EQ(knob.getDesc().editFontColor, colorBlack);  // it followed the font colour
  EXPECT_TRUE(knob.isDirty());
  knob.setDirty(false);
  // A colour that is already set and a name the knob does not know both change nothing, so no
  // repaint may be asked for.
  knob.colorsChanged({{"mod_fillColor", green}, {"unknown", colorRed}});
  EXPECT_FALSE(knob.isDirty());
  // The reserved value is the lightness amount from which the highlighted fill shade is derived.
  knob.setReservedValue(0.2);
  knob.colorsChanged({{"fillColor", CColor(0, 0, 100, 255)}});
  EXPECT_EQ(knob.getDesc().fillColor, CColor(0, 0, 100, 255));
  EXPECT_EQ(knob.getDesc().fillColorHL, adjustColorLightness(CColor(0, 0, 100, 255), 0.2));
  EXPECT_TRUE(knob.isTypeOf("CZ01Knob"));
  EXPECT_TRUE(knob.isTypeOf("CControl"));
  EXPECT_TRUE(knob.isTypeOf("CView"));
  // The type test accepts the class and its bases by name, but not another knob class.
  EXPECT_FALSE(knob.isTypeOf("CZ03Knob"));
}

}  // namespace
}  // namespace VSTGUI
