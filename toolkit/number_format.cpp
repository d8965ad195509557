/*
 * Scans a printf format before it reaches snprintf, so that the single argument passed meets a
 * single conversion of its own kind. When the scan fails the Into functions leave the buffer
 * alone, and formatNumber, whose buffer starts empty, then returns an empty string.
 */
#include "toolkit/number_format.h"

#include <cstdio>
#include <cstring>

namespace VSTGUI {

bool formatTakes(const char* format, const char* conversions, int count) {
  if (format == nullptr) return false;
  int found = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == '.') {
      ++p;
      while (*p >= '0' && *p <= '9') ++p;
    }
    // The l is skipped only before a double's letter: "%lf" goes on to match f, while "%ld" stops
    // on the l, which neither letter set holds, and is refused.
    if (*p == 'l' && p[1] != '\0' && std::strchr(kDoubleConversions, p[1]) != nullptr) ++p;
    // The terminator is tested first because strchr would find it at the end of conversions; a
    // lone trailing '%' is refused this way.
    if (*p == '\0' || std::strchr(conversions, *p) == nullptr) return false;
    ++found;
  }
  return found == count;
}

bool isSingleNumberFormat(const std::string& format) {
  return formatTakes(format.c_str(), kDoubleConversions, 1);
}

bool isSingleIntFormat(const std::string& format) {
  return formatTakes(format.c_str(), kIntegerConversions, 1);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

bool formatNumberInto(char* text, size_t capacity, const char* format, double v) {
  if (capacity == 0 || !formatTakes(format, kDoubleConversions, 1)) return false;
  std::snprintf(text, capacity, format, v);
  return true;
}

bool formatIntegerInto(char* text, size_t capacity, const char* format, int32_t v) {
  if (capacity == 0 || !formatTakes(format, kIntegerConversions, 1)) return false;
  std::snprintf(text, capacity, format, v);
  return true;
}

#pragma GCC diagnostic pop

std::string formatNumber(const std::string& format, double v) {
  char text[kNumberTextCapacity] = "";
  formatNumberInto(text, sizeof text, format.c_str(), v);
  return text;
}

}  // namespace VSTGUI
