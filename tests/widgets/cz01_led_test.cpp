// The LED's modes and countdowns as a panel's idle tick drives them, and the peak meter's
// gradient bar, peak line and dB ticks as they land on an offscreen frame, before and after a
// zoom of the frame.

#include "widgets/cz01_led.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/draw_context.h"
#include "widgets/ui_styles.h"

namespace korvane {
namespace {

using namespace VSTGUI;
using toolkit_test::OffscreenFrame;
using toolkit_test::pixelsNear;

const CColor kLedTestOff(0, 0, 0, 255);
const CColor kLedTestOn(255, 0, 0, 255);

// The record a panel makes: style sheet colours and shape, then its own place.
LEDDesc ledTestRecord() {
  LEDDesc d;
  UIStyles styles("");
  styles.fillLEDStyle(d, "Default", 1, 1.0);
  d.viewRect = CRect(10, 10, 30, 30);
  d.offShapeRect = CRect(2, 2, 18, 18);
  d.onShapeRect = CRect(2, 2, 18, 18);
  d.offShapeIsRect = 1;
  d.onShapeIsRect = 1;
  return d;
}

// Ticks a panel's idle at `stepMs` until the LED changes its lit state; the ticks needed.
int ticksUntilLitChanges(CZ01LED& led, double stepMs, int limit = 1000) {
  const bool before = led.isLit();
  for (int n = 1; n <= limit; ++n) {
    led.tick(stepMs);
    if (led.isLit() != before) return n;
  }
  return -1;
}

TEST(CZ01LEDTimingTest, ModesLightAsTheTableSays) {
  CZ01LED led(ledTestRecord(), nullptr, -1);
  EXPECT_EQ(led.getMode(), kLEDOff);
  EXPECT_FALSE(led.isLit());
  struct Row {
    int32_t mode;
    bool lit;
    double countdown;
  };
  // The countdown of mode 0 and 1 (and unknown ones) is left as the previous mode left it.
  const std::vector<Row> rows{{kLEDOn, true, 0.0},          {kLEDLongFlash, true, 500.0},
                              {kLEDShortFlash, true, 50.0}, {kLEDBlinking, false, 1000.0},
                              {kLEDOff, false, 1000.0},     {7, false, 1000.0},
                              {-1, false, 1000.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    led.setMode(r.mode);
    EXPECT_EQ(led.getMode(), r.mode);
    EXPECT_EQ(led.isLit(), r.lit);
    EXPECT_EQ(led.getCountdown(), r.countdown);
    EXPECT_TRUE(led.isDirty());
    led.setDirty(false);
  }
  // Steady modes do not move with the idle tick.
  led.setMode(kLEDOn);
  for (int i = 0; i < 100; ++i) led.tick(100.0);
  EXPECT_EQ(led.getMode(), kLEDOn);
  EXPECT_TRUE(led.isLit());
}

TEST(CZ01LEDTimingTest, FlashesEndByThemselvesAndBlinkingAlternates) {
  LEDDesc d = ledTestRecord();
  CZ01LED led(d, nullptr, -1);

  // Long flash with 30 ms ticks: 500 - 17 x 30 < 0 ends it on the 17th tick.
  led.setMode(kLEDLongFlash);
  EXPECT_EQ(ticksUntilLitChanges(led, 30.0), 17);
  EXPECT_EQ(led.getMode(), kLEDOff);
  EXPECT_TRUE(led.isDirty());
  // Setting it again while it runs restarts at 500 ms.
  led.setMode(kLEDLongFlash);
  for (int i = 0; i < 10; ++i) led.tick(30.0);
  led.setMode(kLEDLongFlash);
  EXPECT_EQ(led.getCountdown(), 500.0);
  EXPECT_EQ(ticksUntilLitChanges(led, 30.0), 17);

  // Short flash: 50 ms, so the third 20 ms tick ends it (50 - 3 x 20 < 0) and one of exactly
  // 50 ms does too (the countdown reaches 0).
  led.setMode(kLEDShortFlash);
  EXPECT_EQ(ticksUntilLitChanges(led, 20.0), 3);
  led.setMode(kLEDShortFlash);
  EXPECT_EQ(ticksUntilLitChanges(led, 50.0), 1);

  // Blinking with a 1000 ms half period at 100 ms ticks: dark, lit, dark, each 10 ticks.
  led.setMode(kLEDBlinking);
  EXPECT_FALSE(led.getBlinkState());
  EXPECT_EQ(ticksUntilLitChanges(led, 100.0), 10);
  EXPECT_TRUE(led.isLit());
  EXPECT_EQ(ticksUntilLitChanges(led, 100.0), 10);
  EXPECT_FALSE(led.isLit());
  EXPECT_EQ(ticksUntilLitChanges(led, 100.0), 10);
  EXPECT_TRUE(led.getBlinkState());
  // Switched off and on again, blinking resumes from the state it left: lit at once.
  led.setMode(kLEDOff);
  EXPECT_FALSE(led.isLit());
  led.setMode(kLEDBlinking);
  EXPECT_TRUE(led.isLit());
  EXPECT_EQ(ticksUntilLitChanges(led, 100.0), 10);

  // Periods come from the record.
  d.blinkTime = 250.0;
  d.flashTime = 90.0;
  CZ01LED quick(d, nullptr, -1);
  quick.setMode(kLEDBlinking);
  EXPECT_EQ(ticksUntilLitChanges(quick, 50.0), 5);
  quick.setMode(kLEDLongFlash);
  EXPECT_EQ(ticksUntilLitChanges(quick, 30.0), 3);
}

TEST(CZ01LEDDrawTest, OnShapeShowsWhenLitAndTheFrameIdleRepaintsAChange) {
  OffscreenFrame f(CRect(0, 0, 60, 60));
  f.frame->setBackgroundColor(colorWhite);
  auto* led = new CZ01LED(ledTestRecord(), nullptr, -1);
  f.frame->addView(led);
  f.paintAll();
  const CRect inner(14, 14, 26, 26);
  EXPECT_EQ(pixelsNear(f, inner, kLedTestOff, 10), 144);

  // A panel's idle sets the mode; the frame's next idle repaints the LED.
  const int paints = f.frame->getPaintCount();
  led->setMode(kLEDOn);
  f.frame->idle();
  f.window->paintPending();
  EXPECT_GT(f.frame->getPaintCount(), paints);
  EXPECT_FALSE(led->isDirty());
  EXPECT_EQ(pixelsNear(f, inner, kLedTestOn, 10), 144);

  // A flash that ran out shows off again after the next idle.
  led->setMode(kLEDShortFlash);
  led->tick(60.0);
  f.frame->idle();
  f.window->paintPending();
  EXPECT_EQ(pixelsNear(f, inner, kLedTestOff, 10), 144);

  // Ellipses: the corners of the shape stay white, the centre is lit.
  LEDDesc round = ledTestRecord();
  round.viewRect = CRect(30, 30, 50, 50);
  round.offShapeIsRect = 0;
  round.onShapeIsRect = 0;
  auto* lamp = new CZ01LED(round, nullptr, -1);
  lamp->setMode(kLEDOn);
  f.frame->addView(lamp);
  f.paintAll();
  EXPECT_EQ(pixelsNear(f, CRect(37, 37, 43, 43), kLedTestOn, 10), 36);
  EXPECT_EQ(pixelsNear(f, CRect(32, 32, 34, 34), colorWhite, 10), 4);
}

TEST(CZ01LEDDrawTest, ZoomScalesTheShapesFromTheRecord) {
  CZ01LED led(ledTestRecord(), nullptr, -1);
  led.setZoom(2.0);
  EXPECT_EQ(led.getViewSize(), CRect(20, 20, 60, 60));
  EXPECT_EQ(led.getZoomedOnShape(), CRect(4, 4, 36, 36));
  led.setZoom(0.5);
  EXPECT_EQ(led.getZoomedOffShape(), CRect(1, 1, 9, 9));
  EXPECT_EQ(led.getDesc().offShapeRect, CRect(2, 2, 18, 18));
  EXPECT_TRUE(led.isTypeOf("CZ01LED"));
  EXPECT_TRUE(led.isTypeOf("CControl"));
  EXPECT_TRUE(led.isTypeOf("CView"));
}

// ---- peak meter ------------------------------------------------------------------------------

PeakMeterDesc meterTestRecord() {
  PeakMeterDesc d;
  UIStyles styles("");
  styles.fillPeakMeterStyle(d, "Default");
  d.viewRect = CRect(10, 10, 30, 210);
  d.tickColor = colorWhite;
  d.tickSize = 2.0;
  return d;
}

TEST(CZ01PeakMeterTest, StyleFillerTakesPaletteZeroColours) {
  UIStyles styles("");
  PeakMeterDesc d;
  styles.fillPeakMeterStyle(d, "Default");
  EXPECT_EQ(d.backColor, styles.getColour("Default", kStylePeakBack, 0));
  EXPECT_EQ(d.lowColor, styles.getColour("Default", kStylePeakGreen, 0));
  EXPECT_EQ(d.midColor, styles.getColour("Default", kStylePeakYellow, 0));
  EXPECT_EQ(d.highColor, styles.getColour("Default", kStylePeakRed, 0));
  EXPECT_EQ(d.tickColor, styles.getColour("Default", kStylePeakTicks, 0));
  EXPECT_EQ(d.tickSize, 1.0);
  EXPECT_EQ(d.unusedFlag, 1);
}

TEST(CZ01PeakMeterTest, TicksSitAtTheCubeRootOfTheirAmplitude) {
  CZ01PeakMeter meter(meterTestRecord(), nullptr, -1);
  for (int k = 0; k < CZ01PeakMeter::kTickCount; ++k) {
    SCOPED_TRACE(k);
    const double db = CZ01PeakMeter::kTickDecibels[k];
    const double factor = std::pow(std::pow(10.0, db / 20.0), 0.33333333333);
    EXPECT_NEAR(CZ01PeakMeter::kTickFactors[k], factor, 1e-9);
    EXPECT_NEAR(meter.getTickOffsets()[k], 200.0 - 200.0 * factor, 1e-6);
  }
  // -60 dB at 90 % of the height from the top.
  EXPECT_NEAR(meter.getTickOffsets()[12], 180.0, 1e-6);
  EXPECT_DOUBLE_EQ(meter.levelToY(1.0), 10.0);
  EXPECT_DOUBLE_EQ(meter.levelToY(4.0), 10.0);
  EXPECT_DOUBLE_EQ(meter.levelToY(0.0), 210.0);
  EXPECT_NEAR(meter.levelToY(0.125), 110.0, 1e-6);
}

TEST(CZ01PeakMeterTest, ValuesAreTakenOnlyWhenTheLevelChanges) {
  CZ01PeakMeter meter(meterTestRecord(), nullptr, -1);
  meter.setDirty(false);
  meter.setValues(0.0, 0.7);  // the level equals the stored 0: nothing taken
  EXPECT_EQ(meter.getPeak(), 0.0);
  EXPECT_FALSE(meter.isDirty());
  meter.setValues(0.5, 0.7);
  EXPECT_EQ(meter.getLevel(), 0.5);
  EXPECT_EQ(meter.getPeak(), 0.7);
  EXPECT_TRUE(meter.isDirty());
  meter.setDirty(false);
  meter.setValues(0.5, 0.9);  // a new peak with the same level waits
  EXPECT_EQ(meter.getPeak(), 0.7);
  EXPECT_FALSE(meter.isDirty());
  meter.setValues(std::numeric_limits<double>::quiet_NaN(), 0.1);
  EXPECT_EQ(meter.getLevel(), 0.5);
  EXPECT_EQ(meter.getPeak(), 0.7);
  EXPECT_FALSE(meter.isDirty());
  meter.setValues(0.25, 0.9);
  EXPECT_EQ(meter.getPeak(), 0.9);
}

TEST(CZ01PeakMeterTest, BarPeakLineAndTicksFollowTheLevelsAndTheZoom) {
  const PeakMeterDesc d = meterTestRecord();
  OffscreenFrame f(CRect(0, 0, 80, 440));
  f.frame->setBackgroundColor(colorBlack);
  auto* meter = new CZ01PeakMeter(d, nullptr, -1);
  f.frame->addView(meter);

  // Level 0: no bar; the column away from the ticks is all background.
  f.paintAll();
  EXPECT_TRUE(meter->hasCachedBrush());
  EXPECT_EQ(pixelsNear(f, CRect(15, 10, 25, 209), d.backColor, 6), 10 * 199);

  // Level 1/8 (f = 0.5): the bar fills the lower half in green (the gradient is green from
  // 40 % of the height down); above it the background. Peak 0.512 (f = 0.8): a one-unit line
  // at 20 % of the height, in the gradient's yellow.
  meter->setValues(0.125, 0.512);
  f.frame->idle();
  f.window->paintPending();
  EXPECT_EQ(pixelsNear(f, CRect(15, 112, 25, 209), d.lowColor, 12), 10 * 97);
  EXPECT_EQ(pixelsNear(f, CRect(15, 51, 25, 107), d.backColor, 6), 10 * 56);
  EXPECT_EQ(pixelsNear(f, CRect(15, 49, 25, 50), d.midColor, 24), 10);

  // Full scale: the bar reaches the top edge in red.
  meter->setValues(1.0, 1.0);
  f.frame->idle();
  f.window->paintPending();
  EXPECT_EQ(pixelsNear(f, CRect(15, 10, 25, 11), d.highColor, 24), 10);
  EXPECT_EQ(pixelsNear(f, CRect(15, 9, 25, 10), colorBlack, 6), 10);

  // Ticks: two squares of the tick size at each offset, at both edges (the row below the
  // offset is fully covered).
  meter->setValues(0.0, 0.0);
  f.paintAll();
  for (double offset : meter->getTickOffsets()) {
    const double y = std::floor(10 + offset) + 1;
    EXPECT_GE(pixelsNear(f, CRect(10, y, 12, y + 1), colorWhite, 30), 2) << offset;
    EXPECT_GE(pixelsNear(f, CRect(28, y, 30, y + 1), colorWhite, 30), 2) << offset;
    EXPECT_EQ(pixelsNear(f, CRect(13, y, 27, y + 1), colorWhite, 30), 0) << offset;
  }

  // A zoom of the frame: the meter doubles, the ticks move with the new height and grow, the
  // brush is built again for the new height.
  f.frame->setZoom(2.0);
  EXPECT_FALSE(meter->hasCachedBrush());
  EXPECT_EQ(meter->getViewSize(), CRect(20, 20, 60, 420));
  EXPECT_DOUBLE_EQ(meter->getTickSize(), 4.0);
  EXPECT_NEAR(meter->getTickOffsets()[12], 360.0, 1e-6);
  meter->setValues(1.0, 0.0);
  f.paintAll();
  EXPECT_TRUE(meter->hasCachedBrush());
  EXPECT_EQ(pixelsNear(f, CRect(30, 20, 50, 22), d.highColor, 24), 40);
  EXPECT_EQ(pixelsNear(f, CRect(30, 300, 50, 340), d.lowColor, 12), 800);
  const double y = std::floor(20 + meter->getTickOffsets()[12]) + 1;
  EXPECT_EQ(pixelsNear(f, CRect(20, y, 24, y + 3), colorWhite, 30), 12);
  EXPECT_EQ(pixelsNear(f, CRect(24, y, 26, y + 3), colorWhite, 30), 0);
  EXPECT_TRUE(meter->isTypeOf("CZ01PeakMeter"));
  EXPECT_TRUE(meter->isTypeOf("CControl"));
}

}  // namespace
}  // namespace korvane
