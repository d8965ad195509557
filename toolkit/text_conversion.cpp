/*
 * Converts strictly in both directions, one code point at a time. Each converter builds its result
 * in a local string and swaps it into out once the whole input has been accepted. Reading UTF-8
 * goes through decodeUtf8, which checks a sequence and moves the index past it, and validCodePoint
 * is applied in both directions.
 */
#include "toolkit/text_conversion.h"

#include <cstdint>

namespace VSTGUI {

namespace {

bool validCodePoint(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Decodes one character at text[i]; false on a malformed sequence.
bool decodeUtf8(const std::string& text, size_t& i, uint32_t& c) {
  const auto byte = [&](size_t k) { return uint8_t(text[k]); };
  const uint8_t b0 = byte(i);
  size_t extra;
  uint32_t minimum;
  if (b0 < 0x80) {
    c = b0;
    ++i;
    return true;
  } else if ((b0 & 0xE0) == 0xC0) {
    c = b0 & 0x1F;
    extra = 1;
    minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    c = b0 & 0x0F;
    extra = 2;
    minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    c = b0 & 0x07;
    extra = 3;
    minimum = 0x10000;
  } else {
    return false;
  }
  // Each following byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
  for (size_t k = 1; k <= extra; ++k) {
    if (i + k >= text.size()) return false;
    const uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return false;
    c = (c << 6) | (b & 0x3F);
  }
  // The minimum is the smallest value that needs this length, so overlong forms fail: C0 80
  // decodes to 0, which is below 0x80. The index moves only on success.
  if (c < minimum || !validCodePoint(c)) return false;
  i += extra + 1;
  return true;
}

std::string untilNull(const std::string& s) {
  const size_t end = s.find('\0');
  return end == std::string::npos ? s : s.substr(0, end);
}

}  // namespace

bool isValidUtf8(const std::string& text) {
  const std::string s = untilNull(text);
  uint32_t c;
  for (size_t i = 0; i < s.size();)
    if (!decodeUtf8(s, i, c)) return false;
  return true;
}

bool utf8ToWide(const std::string& in, std::wstring& out) {
  out.clear();
  const std::string s = untilNull(in);
  std::wstring result;
  // This is enough room, as each character takes at least one byte.
  result.reserve(s.size());
  uint32_t c;
  for (size_t i = 0; i < s.size();) {
    if (!decodeUtf8(s, i, c)) return false;
    result.push_back(wchar_t(c));
  }
  out.swap(result);
  return true;
}

bool wideToUtf8(const std::wstring& in, std::string& out) {
  out.clear();
  std::string result;
  result.reserve(in.size());
  for (wchar_t wc : in) {
    // Where wchar_t is signed, a negative value becomes a huge one here and fails the range check.
    const uint32_t c = uint32_t(wc);
    if (c == 0) break;
    if (!validCodePoint(c)) return false;
    if (c < 0x80) {
      result.push_back(char(c));
    } else if (c < 0x800) {
      result.push_back(char(0xC0 | (c >> 6)));
      result.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      result.push_back(char(0xE0 | (c >> 12)));
      result.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      result.push_back(char(0x80 | (c & 0x3F)));
    } else {
      result.push_back(char(0xF0 | (c >> 18)));
      result.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      result.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      result.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  out.swap(result);
  return true;
}

}  // namespace VSTGUI
