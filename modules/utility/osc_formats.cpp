#include "modules/utility/osc_formats.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runtime/text.h"

namespace korvane {

namespace {

bool formatDigit(char c) { return c >= '0' && c <= '9'; }

// Walks a format: literal text and "%%" pass, each other "%" starts a conversion read by
// `conversion` (which moves i past it and answers whether it is one of the wanted kind).
template <class Conversion>
bool exactlyOneConversion(const std::string& format, Conversion conversion) {
  int conversions = 0;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != '%') {
      ++i;
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == '%') {
      i += 2;
      continue;
    }
    ++i;
    if (!conversion(format, i)) return false;
    if (++conversions > 1) return false;
  }
  return conversions == 1;
}

}  // namespace

bool isAcceptedScanFormat(const std::string& format, OSCNumberKind kind) {
  const char* wanted = kind == OSCNumberKind::Float ? "feg" : "di";
  return exactlyOneConversion(format, [&](const std::string& f, size_t& i) {
    if (i < f.size() && f[i] == '0') return false;  // a width starts with 1..9
    while (i < f.size() && formatDigit(f[i])) ++i;
    if (i >= f.size() || std::strchr(wanted, f[i]) == nullptr) return false;
    ++i;
    return true;
  });
}

bool isAcceptedPrintFormat(const std::string& format, OSCNumberKind kind) {
  const char* wanted = kind == OSCNumberKind::Float ? "fFeEgGaA" : "diuoxXc";
  return exactlyOneConversion(format, [&](const std::string& f, size_t& i) {
    while (i < f.size() && std::strchr("-+ #0", f[i]) != nullptr) ++i;
    while (i < f.size() && formatDigit(f[i])) ++i;
    if (i < f.size() && f[i] == '.') {
      ++i;
      while (i < f.size() && formatDigit(f[i])) ++i;
    }
    if (i >= f.size() || std::strchr(wanted, f[i]) == nullptr) return false;
    ++i;
    return true;
  });
}

// The formats are the user's, checked above to convert exactly one value of the given kind.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

double scanNumber(const std::string& text, const std::string& format, OSCNumberKind kind) {
  if (!isAcceptedScanFormat(format, kind)) return 0.0;
  if (kind == OSCNumberKind::Float) {
    float value = 0.0f;
    std::sscanf(text.c_str(), format.c_str(), &value);
    return value;
  }
  int value = 0;
  std::sscanf(text.c_str(), format.c_str(), &value);
  return value;
}

size_t printNumber(char* out, size_t capacity, const std::string& format, bool accepted,
                   OSCNumberKind kind, double value) {
  if (capacity == 0) return 0;
  int n = 0;
  if (kind == OSCNumberKind::Float) {
    if (!accepted) return formatDoubleInto(out, capacity, value);
    n = std::snprintf(out, capacity, format.c_str(), value);
  } else {
    const double t = std::trunc(value);
    const int32_t i = t >= -2147483648.0 && t <= 2147483647.0 ? static_cast<int32_t>(t) : 0;
    n = accepted ? std::snprintf(out, capacity, format.c_str(), i)
                 : std::snprintf(out, capacity, "%d", i);
  }
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1;
}

#pragma GCC diagnostic pop

}  // namespace korvane
