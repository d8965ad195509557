/*
 * Turns control values into short texts through one switch over the text kind, and finds list
 * items by their nearest key. Nothing is kept between calls: a result is either returned or left
 * in the caller's buffer. Branches with no text to give leave that buffer as it was, so old
 * contents survive them.
 */
#include "controls/control_value_text.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

namespace VSTGUI {
namespace {

// Thresholds compared in single precision, as the texts were always computed.
constexpr double kPanLeftBelow = static_cast<double>(0.49f);
constexpr double kPanRightAbove = static_cast<double>(0.51f);
constexpr double kGainSilentBelow = static_cast<double>(1e-6f);
constexpr double kGainUnityAbove = static_cast<double>(0.99999f);

void writeText(ControlValueText& text, const char* literal) {
  std::snprintf(text, sizeof text, "%s", literal);
}

// floor(x + 0.5): the rounding of the pan numbers.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

// Scales the distance from the centre 0.5 to 0..100: 0.25 gives "L50" and 0.97 gives "R94". An
// amount that rounds to 100 becomes the bare letter, so no "L100" appears. Width 2 pads single
// digits, so 0.48 gives "L 4".
void formatPan(double v, ControlValueText& text) {
  if (v < kPanLeftBelow) {
    const double amount = std::fabs(200.0 * v - 100.0);
    if (roundHalfUp(amount) == 100.0) writeText(text, "L");
    else std::snprintf(text, sizeof text, "L%2.f", amount);
  } else if (v <= kPanRightAbove) {
    writeText(text, "C");
  } else {
    const double amount = (v - 0.5) * 200.0;
    if (roundHalfUp(amount) == 100.0) writeText(text, "R");
    else std::snprintf(text, sizeof text, "R%2.f", amount);
  }
}

// Kinds 3 to 6: `onOff` gives only the two end texts, `unit` appends " dB".
void formatGain(double v, bool onOff, bool unit, ControlValueText& text) {
  // Tested first because log10 of zero or less has no finite result.
  if (v < kGainSilentBelow) {
    writeText(text, unit ? "-oo dB" : "-oo");
  } else if (onOff ? v > kGainUnityAbove : v == 1.0) {
    // Unity has its own text because the format below would print it with a sign, as "+0". In
    // on/off mode a value between the two ends matches no branch and writes nothing.
    writeText(text, unit ? "0 dB" : "0");
  } else if (!onOff) {
    std::snprintf(text, sizeof text, unit ? "%+3.f dB" : "%+3.f", 20.0 * std::log10(v));
  }
}

// Cuts to one decimal instead of rounding: 1290 gives thousands 1 and hundreds 12 - 10 = 2, so
// "1.2K".
void formatFrequency(double x, ControlValueText& text) {
  const double thousands = std::floor(x / 1000.0);
  const double hundreds = std::floor(x / 100.0) - 10.0 * thousands;
  constexpr double intLimit = static_cast<double>(std::numeric_limits<int>::max());
  // Written as negated "less than" tests so that NaN also returns here; converting NaN or an
  // oversized double to int is undefined.
  if (!(std::fabs(thousands) < intLimit) || !(std::fabs(hundreds) < intLimit)) return;
  std::snprintf(text, sizeof text, "%d.%dK", static_cast<int>(thousands),
                static_cast<int>(hundreds));
}

}  // namespace

void formatControlValue(int32_t kind, double value, ControlValueText& text, const char* format) {
  switch (kind) {
    case kTextKindFormat:
    case kTextKindFormatOffsetFirst:
      formatNumberInto(text, sizeof text, format, value);
      break;
    case kTextKindPan:
      formatPan(value, text);
      break;
    case kTextKindGainDb:
      formatGain(value, false, true, text);
      break;
    case kTextKindOnOffGainDb:
      formatGain(value, true, true, text);
      break;
    case kTextKindGain:
      formatGain(value, false, false, text);
      break;
    case kTextKindOnOffGain:
      formatGain(value, true, false, text);
      break;
    case kTextKindFrequency:
      formatFrequency(value, text);
      break;
    default:
      break;
  }
}

double textValueForKind(int32_t kind, double value, double offset, double scale) {
  // With value 2, offset 1 and scale 10, this line gives 21 and the offset-first kind gives 30.
  if (kind == kTextKindFormat || kind == kTextKindFrequency) return value * scale + offset;
  if (kind == kTextKindFormatOffsetFirst) return (value + offset) * scale;
  return value;
}

int64_t nearestEntryIndex(const std::map<double, int64_t>& index, double value) {
  if (index.empty()) return 0;
  // lower_bound finds the first key not below the value. The end and begin cases must be answered
  // before std::prev, which needs a smaller key to step back to.
  auto above = index.lower_bound(value);
  if (above == index.end()) return std::prev(index.end())->second;
  if (above->first == value || above == index.begin()) return above->second;
  auto below = std::prev(above);
  return (above->first - value) < (value - below->first) ? above->second : below->second;
}

double entryValueAt(const std::vector<TextItem>& items, int64_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= items.size()) return 0.0;
  return items[static_cast<std::size_t>(index)].value;
}

void copyEntryText(const std::vector<TextItem>& items, int64_t index, ControlValueText& text) {
  if (index < 0 || static_cast<uint64_t>(index) >= items.size()) return;
  std::snprintf(text, sizeof text, "%s", items[static_cast<std::size_t>(index)].text.c_str());
}

}  // namespace VSTGUI
