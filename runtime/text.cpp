#include "runtime/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace korvane {

namespace {

constexpr double kDoubleEpsilon = 2.220446049250313e-16;
constexpr double kSmallestNormal = 2.2250738585072014e-308;
constexpr double kLargestFinite = 1.7976931348623157e308;
// What an overflowing exponent turns a number into: large, but finite.
constexpr double kOverflowValue = 4294967295.0;

enum class DoubleShape { Integral, Fixed, Scientific };

DoubleShape shapeOf(double v) {
  int32_t t = std::numeric_limits<int32_t>::min();
  // Truncation that fits in 32 signed bits; anything else (NaN included)
  // leaves the sentinel, as the conversion instruction would.
  if (v > -2147483649.0 && v < 2147483648.0) t = int32_t(v);
  const double diff = std::fabs(double(t) - v);
  if (!(diff > kDoubleEpsilon)) return DoubleShape::Integral;  // NaN difference counts
  const double a = std::fabs(v);
  if (a >= 1e12) return DoubleShape::Scientific;
  if (a > 1e-6) return DoubleShape::Fixed;
  return DoubleShape::Scientific;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// White space and control characters of the classic locale.
bool isSkippable(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 1 && u <= 32) || u == 127;
}

// Skips an optional "+" or "-"; true for "-".
bool skipSign(const char*& p) {
  if (*p != '+' && *p != '-') return false;
  return *p++ == '-';
}

}  // namespace

std::string intToString(int32_t value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string uintToString(uint32_t value) {
  char buf[16];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string floatToString(float value) {
  char buf[64];
  const int n = std::snprintf(buf, sizeof buf, "%f", double(value));
  if (n >= 0 && size_t(n) < sizeof buf) return std::string(buf, size_t(n));
  std::string big(size_t(n > 0 ? n : 0) + 1, '\0');
  std::snprintf(big.data(), big.size(), "%f", double(value));
  big.resize(big.size() - 1);
  return big;
}

int formattedLength(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  return n < 0 ? -1 : n;
}

int formatStringV(char* buffer, size_t capacity, const char* format, va_list args) {
  if (buffer == nullptr || capacity == 0) return -1;
  const int n = std::vsnprintf(buffer, capacity, format, args);
  if (n < 0) {
    buffer[0] = '\0';
    return -1;
  }
  if (size_t(n) >= capacity) return -1;  // vsnprintf kept capacity - 1 and terminated
  return n;
}

int formatString(char* buffer, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = formatStringV(buffer, capacity, format, args);
  va_end(args);
  return n;
}

size_t formatDoubleInto(char* out, size_t capacity, double value) {
  if (capacity == 0) return 0;
  // to_chars writes exactly what printf writes in the "C" locale.
  std::to_chars_result r{};
  char* end = out + capacity - 1;
  switch (shapeOf(value)) {
    case DoubleShape::Integral:
      r = std::to_chars(out, end, value, std::chars_format::fixed, 1);
      break;
    case DoubleShape::Fixed:
      r = std::to_chars(out, end, value, std::chars_format::fixed, 6);
      break;
    case DoubleShape::Scientific:
      r = std::to_chars(out, end, value, std::chars_format::scientific, 16);
      break;
  }
  const size_t length = r.ec == std::errc() ? static_cast<size_t>(r.ptr - out) : 0;
  out[length] = '\0';
  return length;
}

void formatDouble(std::string& out, double value, bool forceDot) {
  char buf[128] = {};
  if (forceDot) {
    out.assign(buf, formatDoubleInto(buf, sizeof buf, value));
    return;
  }
  switch (shapeOf(value)) {
    case DoubleShape::Integral:
      formatString(buf, sizeof buf, "%.1f", value);
      break;
    case DoubleShape::Fixed:
      formatString(buf, sizeof buf, "%f", value);
      break;
    case DoubleShape::Scientific:
      formatString(buf, sizeof buf, "%.16e", value);
      break;
  }
  out.assign(buf);
}

std::string fixedPointText(double value) {
  // Room for the 309 integer digits of the largest double, the point and six decimals.
  char buf[330];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
  return std::string(buf, r.ec == std::errc() ? r.ptr : buf);
}

double parseDouble(const char* text, const char** end) {
  if (end) *end = text;
  if (text == nullptr) return 0.0;
  const char* p = text;
  while (*p != '\0' && isSkippable(*p)) ++p;

  const bool negative = skipSign(p);

  double value = 0.0;
  bool sawDigit = false;
  while (isDigit(*p)) {
    value = value * 10.0 + double(*p - '0');
    sawDigit = true;
    ++p;
  }
  if (*p == '.' || *p == ',') {
    ++p;
    double factor = 0.1;
    while (isDigit(*p)) {
      value = value + double(*p - '0') * factor;
      factor *= 0.1;
      sawDigit = true;
      ++p;
    }
  }
  if (!sawDigit) return 0.0;
  if (end) *end = p;
  const auto applySign = [negative](double v) { return negative ? -v : v; };

  if (*p != 'e' && *p != 'E' && *p != 'd' && *p != 'D') return applySign(value);
  const char* q = p + 1;
  const bool negativeExponent = skipSign(q);
  if (!isDigit(*q)) return applySign(value);  // the letter is not part of the number

  uint32_t count = 0;  // wraps like the 32-bit count it stands for
  while (isDigit(*q)) {
    count = count * 10u + uint32_t(*q - '0');
    ++q;
  }
  if (end) *end = q;
  if (int32_t(count) < 0) return applySign(kOverflowValue);

  // Repeated scaling; it stops as soon as the value leaves the normal range
  // (or is 0, where further scaling changes nothing), so a huge count costs
  // at most a few hundred steps.
  if (negativeExponent) {
    for (uint32_t i = 0; i < count; ++i) {
      value *= 0.1;
      if (value < kSmallestNormal) {
        value = 0.0;
        break;
      }
    }
  } else {
    for (uint32_t i = 0; i < count && value != 0.0; ++i) {
      value *= 10.0;
      if (value > kLargestFinite) {
        value = kOverflowValue;
        break;
      }
    }
  }
  return applySign(value);
}

bool KStringToDouble(const char* text, double& value) {
  if (text == nullptr || *text == '\0') return false;
  const char* end = text;
  value = parseDouble(text, &end);
  return end != text && *end == '\0';
}

bool KStringToDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  const char* end = text.c_str();
  value = parseDouble(text.c_str(), &end);
  return end != text.c_str() && end == text.c_str() + text.size();
}

}  // namespace korvane
