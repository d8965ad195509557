#pragma once
// printf renderings of one number, shared by the number field, the formatted
// labels, the text display and the controls' value texts. A format is used
// only when it holds exactly the conversions the caller passes (flags, width
// and precision allowed) besides "%%"; any other format renders nothing, so
// that a damaged format from a record or a style file cannot read arguments
// that are not there. The checks and the fixed-buffer renderings never
// allocate.

#include <cstddef>
#include <cstdint>
#include <string>

namespace VSTGUI {

inline constexpr size_t kNumberTextCapacity = 256;

// Conversion letters that take a double, and those that take an int.
inline constexpr const char* kDoubleConversions = "eEfFgGaA";
inline constexpr const char* kIntegerConversions = "diuxXoc";

// True when format holds exactly count conversions, each one of the letters
// in conversions (flags, width and precision allowed, no '*'), besides any
// number of "%%". An 'l' is taken before a floating-point letter, where it
// changes nothing ("%lf" is "%f"); no other length modifier is. A null
// format holds none.
bool formatTakes(const char* format, const char* conversions, int count);

// Whether format holds exactly one conversion of a double.
bool isSingleNumberFormat(const std::string& format);
// Whether format holds exactly one conversion of an int (%d %i %u %x %X %o
// %c), no length modifier.
bool isSingleIntFormat(const std::string& format);

// printf(format, v) into text (capacity bytes, terminated, cut to fit).
// When format is not a single number (int) format, text is left as it was
// and the answer is false.
bool formatNumberInto(char* text, size_t capacity, const char* format, double v);
bool formatIntegerInto(char* text, size_t capacity, const char* format, int32_t v);

// printf(format, v) cut to 255 characters; empty when the format is not a
// single number format.
std::string formatNumber(const std::string& format, double v);

}  // namespace VSTGUI
