#include "model/records.h"

#include <algorithm>
#include <cstring>

namespace korvane {

void ContextEvent::copyText(char* field, size_t capacity, std::string_view s) {
  if (capacity == 0) return;
  const size_t n = std::min(s.size(), capacity - 1);
  if (n > 0) std::memcpy(field, s.data(), n);
  field[n] = '\0';
}

void ContextEvent::clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

void ContextEvent::fillText(int32_t eventKind, std::string_view mainText) {
  clear();
  kind = eventKind;
  setText(mainText);
}

void ContextEvent::fillModule(int32_t eventKind, std::string_view moduleUid, std::string_view first,
                              std::string_view second) {
  clear();
  kind = eventKind;
  setUid(moduleUid);
  copyText(text1, kNameSize, first);
  copyText(text2, kValueSize, second);
}

namespace {

// Byte i of the text a followed directly by b.
inline unsigned char joinedAt(const std::string& a, const std::string& b, size_t i) {
  return static_cast<unsigned char>(i < a.size() ? a[i] : b[i - a.size()]);
}

}  // namespace

bool ZimbleInfo::operator<(const ZimbleInfo& other) const {
  const size_t n = typeId.size() + menuPath.size();
  const size_t m = other.typeId.size() + other.menuPath.size();
  const size_t common = std::min(n, m);
  for (size_t i = 0; i < common; ++i) {
    const unsigned char a = joinedAt(typeId, menuPath, i);
    const unsigned char b = joinedAt(other.typeId, other.menuPath, i);
    if (a != b) return a < b;
  }
  return n < m;
}

}  // namespace korvane
