#pragma once
// Number <-> text conversions shared by the whole program.
//
// All functions are stateless and may be called from any thread. Reading
// numbers never depends on the process locale; writing follows printf,
// except `formatDouble` with `forceDot`, which always writes a point.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

// Plain decimal digits ("%d" / "%u"), no padding or grouping.
std::string intToString(int32_t value);
std::string uintToString(uint32_t value);
// The value widened to double and printed with "%f".
std::string floatToString(float value);

// Length of the formatted text without the terminator; -1 when formatting
// fails. Used to size a buffer before formatting.
int formattedLength(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bounded printf into a fixed buffer: writes at most capacity - 1
// characters and always terminates inside the buffer (when capacity > 0).
// Gives the number of characters written, or -1 when the text was cut (the
// buffer then holds its first capacity - 1 characters) or formatting failed.
int formatString(char* buffer, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int formatStringV(char* buffer, size_t capacity, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// Writes a real number in the shape used by every stored file:
//   integral values (within the double epsilon of their truncation to a
//   32-bit int, NaN included)          "%.1f"   e.g. "3.0"
//   1e-6 < |v| < 1e12                  "%f"     e.g. "0.500000"
//   anything else (inf included)       "%.16e"  e.g. "1.0000000000000000e+12"
// With forceDot the decimal separator is always "." whatever the locale;
// without it the text carries the locale's separator, as printf writes it.
void formatDouble(std::string& out, double value, bool forceDot);
// The same with forceDot into a fixed buffer (capacity bytes, always terminated; no allocation):
// the length written, 0 when it does not fit.
size_t formatDoubleInto(char* out, size_t capacity, double value);

// "%f" (six decimals) with "." whatever the locale: the shape of numbers that files store as
// fixed decimals (a module's body colour, for one).
std::string fixedPointText(double value);

// Reads a number from the start of text with the program's own digit-by-
// digit scheme: leading blanks and control characters are skipped, "." and
// "," both act as decimal separator, "e", "E", "d" or "D" introduce an
// exponent. Overflow gives 4294967295 (finite), underflow 0. When end is
// given it receives the position after the number, or text itself when no
// digit was found (the result is then 0).
double parseDouble(const char* text, const char** end = nullptr);

// True when the whole text is one number (leading blanks allowed, nothing
// after it). An absent or empty text gives false and leaves value as it
// was; otherwise value receives what parseDouble read, also on false.
bool KStringToDouble(const char* text, double& value);
bool KStringToDouble(const std::string& text, double& value);

}  // namespace korvane
