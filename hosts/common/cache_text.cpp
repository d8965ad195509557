#include "hosts/common/cache_text.h"

namespace korvane {

std::string escapeCacheText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case ';': out += "\\s"; break;
      case '|': out += "\\p"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeCacheText(std::string_view text) {
  if (text.find('\\') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char next = text[i + 1];
    char plain = 0;
    switch (next) {
      case '\\': plain = '\\'; break;
      case 's': plain = ';'; break;
      case 'p': plain = '|'; break;
      case 'r': plain = '\r'; break;
      case 'n': plain = '\n'; break;
      default: break;
    }
    if (plain) {
      out += plain;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace korvane
