/*
 * Renders a label's text from its value at draw time. The constructor matches the format string
 * against a table of names once and keeps the resulting code; each draw then runs updateText,
 * which rewrites the stored text by that code before it is painted. Text given through setText
 * therefore lasts only where updateText leaves it alone: with an empty format, or between the two
 * thresholds of the extremes format.
 */
#include "toolkit/text_label2.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/number_format.h"

namespace VSTGUI {

namespace {

struct NamedLabelFormat {
  const char* name;
  int32_t code;
};

// Two names share the extremes code, and a format that matches no name keeps the printf code.
constexpr NamedLabelFormat kNamedLabelFormats[] = {
    {"FORMAT_STEREOPAN", CTextLabel2::kFormatStereoPan},
    {"FORMAT_LINEAR2DB_LINEAR", CTextLabel2::kFormatLinearToDb},
    {"FORMAT_LINEAR2DB", CTextLabel2::kFormatLinearToDbExtremes},
    {"FORMAT_LINEAR2DB_CONCAVE", CTextLabel2::kFormatLinearToDbExtremes},
    {"FORMAT_FLOAT2MIDI7", CTextLabel2::kFormatMidi7},
    {"FORMAT_FLOAT2MIDI14", CTextLabel2::kFormatMidi14},
};

// The thresholds are single-precision constants compared as doubles.
constexpr double kPanLeftBelow = double(0.49f);
constexpr double kPanRightAbove = double(0.51f);
// Catches zero and negative values before the logarithm is taken.
constexpr double kSilentBelow = double(1e-6f);
constexpr double kFullAbove = double(0.99999f);

std::string labelPrinted(const char* format, double v) {
  char out[kNumberTextCapacity];
  snprintf(out, sizeof out, format, v);
  return out;
}

// A normalized value as a whole MIDI number in [0, top].
std::string labelMidiText(const char* format, double v, int top) {
  // Adding 0.5 before truncation rounds to nearest: 0.5 with top 127 gives 64, printed as 064, and
  // 1.0 gives 127.5, which is clamped to 127. Infinite and NaN input becomes 0, because converting
  // it to int would be undefined.
  const double scaled = std::isfinite(v) ? v * top + 0.5 : 0.0;
  const int n = scaled < 0 ? 0 : scaled > top ? top : int(scaled);
  char out[kNumberTextCapacity];
  snprintf(out, sizeof out, format, n);
  return out;
}

}  // namespace

CTextLabel2::CTextLabel2(const CRect& rect, const char* initial, const char* fmt, float sc,
                         float off, float ex, CBitmap* bg, int32_t s)
    : CParamDisplay(rect, bg, s), scale(sc), offset(off), exponent(ex) {
  if (initial) {
    text = std::string(initial).substr(0, kNumberTextCapacity - 1);
    setDirty(true);
  }
  if (fmt) {
    format = fmt;
    for (const NamedLabelFormat& named : kNamedLabelFormats)
      if (format == named.name) formatCode = named.code;
  }
}

bool CTextLabel2::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTextLabel2") == 0) || CParamDisplay::isTypeOf(name);
}

void CTextLabel2::setValue(double x) { value = x; }

void CTextLabel2::setText(const char* newText) {
  if (!newText) return;
  text = std::string(newText).substr(0, kNumberTextCapacity - 1);
  setDirty(true);
}

void CTextLabel2::updateText() {
  const double v = value;
  if (format.empty()) {
    if (formatCode == kFormatPrintf && text.empty()) text = labelPrinted("%.0f", v);
    return;
  }
  switch (formatCode) {
    case kFormatStereoPan:
      // 0.25 gives |50 - 100|, shown as 50% L; 0.75 gives 50% R.
      if (v < kPanLeftBelow)
        text = labelPrinted("%3.f%% L", std::fabs(v * 200 - 100));
      else if (v > kPanRightAbove)
        text = labelPrinted("%3.f%% R", (v - 0.5) * 200);
      else
        text = "C";
      break;
    case kFormatLinearToDb:
      if (v < kSilentBelow)
        text = "-oo dB";
      else if (v == 1.0)
        text = "0 dB";
      else
        text = labelPrinted("%+3.f dB", 20 * std::log10(v));
      break;
    case kFormatLinearToDbExtremes:
      if (v < kSilentBelow)
        text = "-oo dB";
      else if (v > kFullAbove)
        text = "0 dB";
      break;
    case kFormatMidi7:
      text = labelMidiText("%03d", v, 127);
      break;
    case kFormatMidi14:
      text = labelMidiText("%05d", v, 16383);
      break;
    default: {
      // With exponent 2, offset 0 and scale 100, a value of 0.5 becomes 0.25 and is formatted as
      // 25. Exponents up to 1 leave the value as it is.
      const double shaped = exponent > 1.0f ? std::pow(v, double(exponent)) : v;
      text = formatNumber(format, (shaped + offset) * scale);
      break;
    }
  }
}

void CTextLabel2::draw(CDrawContext* context) {
  updateText();
  drawText(context, text.c_str());
  setDirty(false);
}

}  // namespace VSTGUI
