#include "model/musical_time.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/text.h"

namespace korvane {

namespace {

constexpr double kInt32Max = 2147483647.0;
constexpr double kInt32Min = -2147483648.0;

// Integer part (toward zero), held inside the int32 range; not-a-number
// gives 0.
int32_t truncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= kInt32Max) return 2147483647;
  if (v <= kInt32Min) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t longToInt32(long v) {
  if (v > 2147483647L) return 2147483647;
  if (v < -2147483647L - 1) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool isAcceptedDenominator(int32_t d) {
  return d == 1 || d == 2 || d == 4 || d == 8 || d == 16 || d == 32;
}

}  // namespace

MusicalTime::MusicalTime() { updateText(); }

void MusicalTime::updateText() {
  formatString(text_, sizeof text_, "%d.%02d.%03d", bar_, beat_, tick_);
}

bool MusicalTime::setPpq(double x, bool recomputeBarStart) {
  if (!(x >= 0.0)) return false;
  const double length = barLength();
  const double r = 1.0 / length;
  const double bars = std::trunc(r * x);
  // The bar number (bars + 1) must stay an int32.
  if (!(bars < kInt32Max)) return false;
  const int32_t n = static_cast<int32_t>(bars);
  if (recomputeBarStart) barStart_ = n * length;
  const double b = (x - barStart_) * numerator_ * r;
  const double whole = std::trunc(b);
  beat_ = truncToInt32(whole + 1.0);
  tick_ = truncToInt32((b - whole) * double(ticksPerBeat()));
  bar_ = n + 1;
  ppq_ = x;
  updateText();
  return true;
}

bool MusicalTime::setTimeSignature(int32_t numerator, int32_t denominator) {
  if (numerator < 1 || numerator > 64 || !isAcceptedDenominator(denominator)) return false;
  numerator_ = numerator;
  denominator_ = denominator;
  if (ppq_ >= 0.0) setPpq(ppq_, true);
  return true;
}

bool MusicalTime::parse(const char* text) {
  if (!text) return false;
  const long bar = std::strtol(text, nullptr, 10);
  const char* firstDot = std::strchr(text, '.');
  if (!firstDot) return false;
  const long beat = std::strtol(firstDot + 1, nullptr, 10);
  const char* secondDot = std::strchr(firstDot + 1, '.');
  if (!secondDot) return false;
  const long tick = std::strtol(secondDot + 1, nullptr, 10);
  const int32_t perBeat = ticksPerBeat();
  if (beat > numerator_ || tick >= perBeat) return false;

  bar_ = longToInt32(bar);
  beat_ = longToInt32(beat);
  tick_ = longToInt32(tick);
  barStart_ = (double(bar_) - 1.0) * 4.0 * numerator_ / denominator_;
  ppq_ =
      (tick_ + perBeat * (double(numerator_) * (double(bar_) - 1.0) + beat_ - 1.0)) * (1.0 / 120.0);
  updateText();
  return true;
}

}  // namespace korvane
