/*
 * Parses one JSON5 text into a tree of Json5Value by recursive descent over a single cursor, at_,
 * which only moves forward. parseJson5 runs Reader::document, which calls value; value picks a
 * branch by the first character, and object and array call it again for their contents with depth
 * raised by one. The first failure is stored with its offset, and the callers pass false straight
 * up. The tree grows in a local value, so the caller's output changes only on success.
 */
#include "hosts/vst3/abi/json5_reader.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace korvane {

namespace {

// Holds a view, so the text must outlive the reader. One reader serves one document call, because
// neither the cursor nor the failure is reset.
class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool document(Json5Value& out) {
    if (!value(out, 0)) return false;
    skip();
    if (at_ < s_.size()) return fail("text after the value");
    return !failed_;
  }
  const std::string& error() const { return error_; }

 private:
  // Bounds the recursion and so the stack use. The outermost value has depth 0, so 257 levels are
  // accepted and a value on the 258th, even a plain number, is refused.
  static constexpr int kMaxDepth = 256;

  // Returns false so that callers can write return fail(...). The offset is in bytes and is where
  // the cursor stands, which in strings can be just past the offending character.
  bool fail(const std::string& why) {
    if (!failed_) error_ = why + " at offset " + std::to_string(at_);
    failed_ = true;
    return false;
  }

  // White space and comments.
  void skip() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++at_;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '/') {
        while (at_ < s_.size() && s_[at_] != '\n') ++at_;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
        const size_t end = s_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? s_.size() : end + 2;
      } else if (static_cast<unsigned char>(c) == 0xEF && s_.substr(at_, 3) == "\xEF\xBB\xBF") {
        at_ += 3;  // a byte order mark
      } else {
        break;
      }
    }
  }

  // Expects a freshly made out: false leaves boolean at its default, and objects and arrays append
  // to their lists without clearing them.
  bool value(Json5Value& out, int depth) {
    if (depth > kMaxDepth) return fail("nesting too deep");
    skip();
    if (at_ >= s_.size()) return fail("value expected");
    const char c = s_[at_];
    if (c == '{') return object(out, depth);
    if (c == '[') return array(out, depth);
    if (c == '"' || c == '\'') {
      out.kind = Json5Value::Kind::String;
      return string(out.text);
    }
    if (word("true")) {
      out.kind = Json5Value::Kind::Bool;
      out.boolean = true;
      return true;
    }
    if (word("false")) {
      out.kind = Json5Value::Kind::Bool;
      return true;
    }
    if (word("null")) {
      out.kind = Json5Value::Kind::Null;
      return true;
    }
    // What is left must be a number; Infinity and NaN are read there too, because they can carry a
    // sign.
    return numberValue(out);
  }

  // Matches a whole word only: in "nullable" the "a" after "null" continues an identifier, so
  // there is no match. The cursor moves only on a match, which lets value try the next word at the
  // same place.
  bool word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    const size_t end = at_ + w.size();
    if (end < s_.size() && identifierPart(s_[end])) return false;
    at_ = end;
    return true;
  }

  // Bytes from 0x80 up count as letters, so UTF-8 names pass without being decoded. The cast is
  // needed because char may be signed.
  static bool identifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  }
  static bool identifierPart(char c) { return identifierStart(c) || (c >= '0' && c <= '9'); }

  // Scans with local indexes and moves at_ only once the number is complete, so an error reports
  // the offset where the number starts.
  bool numberValue(Json5Value& out) {
    size_t i = at_;
    double sign = 1;
    if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) {
      if (s_[i] == '-') sign = -1;
      ++i;
    }
    out.kind = Json5Value::Kind::Number;
    if (s_.substr(i, 8) == "Infinity") {
      out.number = sign * INFINITY;
      at_ = i + 8;
      return true;
    }
    if (s_.substr(i, 3) == "NaN") {
      out.number = NAN;
      at_ = i + 3;
      return true;
    }
    if (i + 1 < s_.size() && s_[i] == '0' && (s_[i + 1] == 'x' || s_[i + 1] == 'X')) {
      size_t j = i + 2;
      double v = 0;
      while (j < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[j]))) {
        const char d = s_[j];
        // Setting bit 0x20 turns an upper-case letter into lower case. "0x1F" gives 1, then 1 * 16
        // + 15 = 31. A double cannot wrap on long input, but it rounds above 2^53.
        v = v * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
        ++j;
      }
      if (j == i + 2) return fail("hexadecimal digits expected");
      out.number = sign * v;
      at_ = j;
      return true;
    }
    size_t j = i;
    // One digit on either side of the point is enough: ".5" and "5." pass, a lone "." does not.
    bool digits = false;
    while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, digits = true;
    if (j < s_.size() && s_[j] == '.') {
      ++j;
      while (j < s_.size() && std::isdigit(static_cast<unsigned char>(s_[j]))) ++j, digits = true;
    }
    if (!digits) return fail("value expected");
    if (j < s_.size() && (s_[j] == 'e' || s_[j] == 'E')) {
      size_t k = j + 1;
      if (k < s_.size() && (s_[k] == '+' || s_[k] == '-')) ++k;
      const size_t startDigits = k;
      while (k < s_.size() && std::isdigit(static_cast<unsigned char>(s_[k]))) ++k;
      if (k == startDigits) return fail("exponent digits expected");
      j = k;
    }
    // strtod needs a terminated text, which a string_view does not promise, hence the copy.
    const std::string number(s_.substr(i, j - i));
    out.number = sign * std::strtod(number.c_str(), nullptr);
    at_ = j;
    return true;
  }

  // Writes one to four bytes by the size of cp; 0xE9 becomes C3 A9.
  static void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | cp >> 6);
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | cp >> 12);
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | cp >> 18);
      out += char(0x80 | (cp >> 12 & 0x3F));
      out += char(0x80 | (cp >> 6 & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  bool hex4(uint32_t& v) {
    if (at_ + 4 > s_.size()) return fail("four hexadecimal digits expected");
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char d = s_[at_++];
      if (!std::isxdigit(static_cast<unsigned char>(d))) return fail("hexadecimal digit expected");
      v = v * 16 + uint32_t(d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
    }
    return true;
  }

  // Starts on the opening quote and ends behind the next unescaped quote of the same kind, so the
  // other kind can stand inside as it is.
  bool string(std::string& out) {
    const char quote = s_[at_++];
    out.clear();
    while (at_ < s_.size()) {
      const char c = s_[at_++];
      if (c == quote) return true;
      if (c == '\n' || c == '\r') return fail("line end inside a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash as the last character leaves the loop and is reported as an unterminated
      // string.
      if (at_ >= s_.size()) break;
      const char e = s_[at_++];
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'v':
          out += '\v';
          break;
        case '0':
          out += '\0';
          break;
        case '\n':
          break;  // a line continuation
        case '\r':
          // CR LF is one line end, so a continuation takes both characters.
          if (at_ < s_.size() && s_[at_] == '\n') ++at_;
          break;
        case 'x': {
          if (at_ + 2 > s_.size()) return fail("two hexadecimal digits expected");
          const std::string hex(s_.substr(at_, 2));
          at_ += 2;
          appendUtf8(out, uint32_t(std::strtoul(hex.c_str(), nullptr, 16)));
          break;
        }
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
            at_ += 2;
            uint32_t low = 0;
            if (!hex4(low)) return false;
            if (low >= 0xDC00 && low < 0xE000)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          appendUtf8(out, cp);
          break;
        }
        // Other characters stand for themselves, which covers escaped quotes, backslash and slash.
        default:
          out += e;
          break;
      }
    }
    return fail("unterminated string");
  }

  bool key(std::string& out) {
    skip();
    if (at_ >= s_.size()) return fail("key expected");
    if (s_[at_] == '"' || s_[at_] == '\'') return string(out);
    if (!identifierStart(s_[at_])) return fail("key expected");
    const size_t start = at_;
    while (at_ < s_.size() && identifierPart(s_[at_])) ++at_;
    out.assign(s_.substr(start, at_ - start));
    return true;
  }

  bool object(Json5Value& out, int depth) {
    out.kind = Json5Value::Kind::Object;
    ++at_;
    while (true) {
      skip();
      // Tested before a key is read, which accepts both "{}" and a trailing comma; a second comma
      // in a row fails in key.
      if (at_ < s_.size() && s_[at_] == '}') {
        ++at_;
        return true;
      }
      std::string name;
      if (!key(name)) return false;
      skip();
      if (at_ >= s_.size() || s_[at_] != ':') return fail("':' expected");
      ++at_;
      Json5Value member;
      if (!value(member, depth + 1)) return false;
      // Duplicate names are all kept, in text order.
      out.members.emplace_back(std::move(name), std::move(member));
      skip();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == '}') {
        ++at_;
        return true;
      }
      return fail("',' or '}' expected");
    }
  }

  bool array(Json5Value& out, int depth) {
    out.kind = Json5Value::Kind::Array;
    ++at_;
    while (true) {
      skip();
      // As in object, this takes the empty list and the trailing comma, while "[,]" fails in
      // value.
      if (at_ < s_.size() && s_[at_] == ']') {
        ++at_;
        return true;
      }
      Json5Value item;
      if (!value(item, depth + 1)) return false;
      out.items.push_back(std::move(item));
      skip();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == ']') {
        ++at_;
        return true;
      }
      return fail("',' or ']' expected");
    }
  }

  std::string_view s_;
  size_t at_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace

// Searches in text order, so the first of several equal names wins. A value that is no object has
// no members and gives null. The pointer lies inside this value and is valid only while members
// stays unchanged.
const Json5Value* Json5Value::member(std::string_view key) const {
  for (const auto& [name, value] : members) {
    if (name == key) return &value;
  }
  return nullptr;
}

bool parseJson5(std::string_view text, Json5Value& out, std::string* error) {
  Reader reader(text);
  Json5Value value;
  if (!reader.document(value)) {
    if (error) *error = reader.error();
    return false;
  }
  out = std::move(value);
  return true;
}

}  // namespace korvane
