#pragma once
// Two small display controls that editor panels place beside their sliders: a lamp with steady,
// blinking and flash modes, and a vertical level meter with a colour gradient, a peak line and
// fixed dB ticks. Neither reacts to the mouse; panels drive them from their GUI idle tick (tick,
// setMode, setValues) and the frame redraws them when dirty. GUI thread only.

#include <array>
#include <cstdint>

#include "controls/control_records.h"
#include "toolkit/control.h"

typedef struct _cairo_pattern cairo_pattern_t;

namespace VSTGUI {

// LED modes.
inline constexpr int32_t kLEDOn = 0;
inline constexpr int32_t kLEDOff = 1;
inline constexpr int32_t kLEDBlinking = 2;
inline constexpr int32_t kLEDLongFlash = 3;
inline constexpr int32_t kLEDShortFlash = 4;

class CZ01LED : public CControl {
 public:
  // The size is desc.viewRect; panels pass tag -1. Holds a reference of desc.font for its life.
  CZ01LED(const LEDDesc& desc, CControlListener* listener, int64_t tag);
  ~CZ01LED() override;

  void draw(CDrawContext* context) override;
  void invalid() override;
  void setZoom(double factor) override;
  bool isTypeOf(const char* name) const override;

  // Modes 2, 3 and 4 load the countdown (blink period, long and short flash time); any mode is
  // stored and the LED is marked dirty. Unknown modes draw as off.
  void setMode(int32_t mode);
  // Advances the countdown by the milliseconds since the previous idle tick.
  void tick(double elapsedMs);

  int32_t getMode() const { return mode; }
  bool getBlinkState() const { return blinkState; }
  double getCountdown() const { return countdown; }
  // Whether the on shape is drawn now.
  bool isLit() const;
  const LEDDesc& getDesc() const { return desc; }
  const CRect& getZoomedOffShape() const { return zoomedOff; }
  const CRect& getZoomedOnShape() const { return zoomedOn; }

 private:
  void drawShape(CDrawContext* context, const CRect& shape, int32_t isRect, int32_t style,
                 const CColor& fill, const CColor& frameColour);

  LEDDesc desc;
  CRect zoomedOff;
  CRect zoomedOn;
  CRect zoomedThird;
  int32_t mode = kLEDOff;
  bool blinkState = false;
  double countdown = 0.0;
};

class CZ01PeakMeter : public CControl {
 public:
  static constexpr int kTickCount = 13;
  // The tick levels in dB and their scale factors ((10^(dB/20))^(1/3)).
  static const std::array<double, kTickCount> kTickDecibels;
  static const std::array<double, kTickCount> kTickFactors;

  // The size is desc.viewRect; panels pass tag -1.
  CZ01PeakMeter(const PeakMeterDesc& desc, CControlListener* listener, int64_t tag);
  ~CZ01PeakMeter() override;

  void draw(CDrawContext* context) override;
  void setZoom(double factor) override;
  bool isTypeOf(const char* name) const override;

  // Takes level and peak only when the level differs from the stored one (NaN never differs).
  void setValues(double level, double peak);

  double getLevel() const { return level; }
  double getPeak() const { return peak; }
  // Offsets of the ticks below the meter's top edge for its current height.
  const std::array<double, kTickCount>& getTickOffsets() const { return tickOffsets; }
  double getTickSize() const { return tickSize; }
  bool hasCachedBrush() const { return brush != nullptr; }
  const PeakMeterDesc& getDesc() const { return desc; }
  // The y of a level on the meter's current rect (top edge at full scale).
  double levelToY(double value) const;

 private:
  void computeTicks();
  void releaseBrush();

  PeakMeterDesc desc;
  double level = 0.0;
  double peak = 0.0;
  std::array<double, kTickCount> tickOffsets{};
  double tickSize = 1.0;
  cairo_pattern_t* brush = nullptr;
};

}  // namespace VSTGUI
