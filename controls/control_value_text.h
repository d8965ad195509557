#pragma once
// Value texts shared by the knobs and sliders: the text kinds, the list helpers and the text
// transform an owner installs for kind 9. Formatting writes into a caller's fixed 16-byte buffer
// and never allocates.
//
// Text kinds: 0 control-specific plain text (the control writes it), 1 printf of the record's
// format, 2 pan (L50, C, R94), 3 gain in dB, 4 on/off gain in dB, 5 and 6 as 3 and 4 without the
// unit, 7 frequency in kHz (1.2K), 8 printf of the record's format, 9 the text transform.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "controls/control_records.h"
#include "toolkit/number_format.h"

namespace VSTGUI {

class CControl;

inline constexpr std::size_t kControlValueTextSize = 16;
using ControlValueText = char[kControlValueTextSize];

enum ControlTextKind : int32_t {
  kTextKindPlain = 0,
  kTextKindFormat = 1,
  kTextKindPan = 2,
  kTextKindGainDb = 3,
  kTextKindOnOffGainDb = 4,
  kTextKindGain = 5,
  kTextKindOnOffGain = 6,
  kTextKindFrequency = 7,
  kTextKindFormatOffsetFirst = 8,
  kTextKindTransform = 9,
};

// Converts between a control's value and its text or typed number (value-text kind 9). Implemented
// by the owner of the control (the generic module editor, for one); the control does not own it.
class CZ01Text_TransformExtern {
 public:
  virtual ~CZ01Text_TransformExtern() = default;
  // Writes the text of the control's value (terminated, at most 15 characters).
  virtual void valueToText(CControl* control, ControlValueText& text) = 0;
  // The control value for a number typed into the control's number field.
  virtual double numberToValue(CControl* control, double number) = 0;
  // The number the control's number field shows for a value.
  virtual double valueToNumber(CControl* control, double value) = 0;
};

// Conversion sets for formatTakes (toolkit/number_format.h), which checks the formats of records
// and style files before printf sees them; kDoubleConversions comes from there too.
inline constexpr const char* kIntConversions = "di";
inline constexpr const char* kTextConversions = "s";

// Writes the text of kinds 1 to 8 into `text` (terminated; longer texts are cut). Kind 9, kind 0
// and unknown kinds write nothing, so callers zero the buffer first. Kinds 1, 7 and 8 expect the
// offset and scale applied (textValueForKind). `format` is used by kinds 1 and 8 and must hold
// exactly one floating-point conversion; any other format writes nothing.
void formatControlValue(int32_t kind, double value, ControlValueText& text, const char* format);

// The value a kind formats: kinds 1 and 7 value * scale + offset, kind 8 (value + offset) * scale,
// every other kind the value itself.
double textValueForKind(int32_t kind, double value, double offset, double scale);

// The mapped index of the key nearest to `value` (a tie answers the smaller key's index); a value
// above every key answers the largest key's index. An empty map answers 0.
int64_t nearestEntryIndex(const std::map<double, int64_t>& index, double value);

// The value of item `index`, or 0 when the index is out of range.
double entryValueAt(const std::vector<TextItem>& items, int64_t index);

// Copies the text of item `index` into `text` (cut to fit); out of range leaves `text` unchanged.
void copyEntryText(const std::vector<TextItem>& items, int64_t index, ControlValueText& text);

// The position of a list control for a value: its item index as a double.
inline double entryPosition(const std::map<double, int64_t>& index, double value) {
  return static_cast<double>(nearestEntryIndex(index, value));
}

// Fraction 0..1 of a list position over n items; a list of one item (or none) sits at 0.
inline double entryFraction(double position, std::size_t count) {
  return count > 1 ? position / static_cast<double>(count - 1) : 0.0;
}

}  // namespace VSTGUI
