/*
 * Splits, trims, recases and replaces text by scanning its bytes. The two delimiter splits share
 * one worker and differ only in an empty last piece, while splitLines and readLine apply the same
 * line ends to a string and to a stream. Output arguments follow different rules: the delimiter
 * splits append, splitLines, readLine and replaceAll clear first, and trimming and case changes
 * may work in place.
 */
#include "runtime/strings.h"

#include <algorithm>

namespace korvane {

namespace {

bool isCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Appends the pieces between delimiters; keepEmptyLast decides whether an
// empty piece after the final delimiter is kept.
void splitInto(const std::string& text, const std::string& delimiter, std::vector<std::string>& out,
               bool keepEmptyLast) {
  // An empty delimiter would match at the same position for ever, so it is treated as not found.
  // Neither text nor delimiter may be an element of out, because growing the vector moves its
  // strings while they are still being read.
  size_t match = delimiter.empty() ? std::string::npos : text.find(delimiter);
  if (match == std::string::npos) {
    out.push_back(text);
    return;
  }
  size_t start = 0;
  while (match != std::string::npos) {
    out.emplace_back(text, start, match - start);
    start = match + delimiter.size();
    match = text.find(delimiter, start);
  }
  // For "a;b;" start is now 4, the text's size: splitFields adds an empty piece and splitString
  // adds nothing.
  if (start < text.size() || keepEmptyLast) out.emplace_back(text, start);
}

}  // namespace

void splitString(const std::string& text, const std::string& delimiter,
                 std::vector<std::string>& parts) {
  splitInto(text, delimiter, parts, false);
}

void splitFields(const std::string& text, const std::string& delimiter,
                 std::vector<std::string>& fields) {
  splitInto(text, delimiter, fields, true);
}

bool splitLines(const std::string& text, std::vector<std::string>& lines, bool skipEmpty) {
  lines.clear();
  if (text.empty()) return true;
  std::string current;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\r') {
      current += c;
      continue;
    }
    if (!current.empty()) {
      lines.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before the next line is
      // collected.
      current.clear();
    } else if (!skipEmpty) {
      lines.emplace_back();
    }
    // Steps over the LF of a CR LF pair; otherwise "a\r\nb" would yield an empty line between "a"
    // and "b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  if (!current.empty()) lines.push_back(std::move(current));
  // False happens only with skipEmpty, for a text made of nothing but line ends.
  return !lines.empty();
}

bool readLine(std::istream& in, std::string& line) {
  line.clear();
  using Traits = std::istream::traits_type;
  bool ended = false;
  for (;;) {
    char c;
    if (!in.get(c)) {
      // Characters already read are kept, so a last line without a line end is still delivered.
      ended = true;
      break;
    }
    if (c == '\n') break;
    if (c == '\r') {
      // A following LF belongs to the same line end; anything else stays
      // for the next call. At the end of the stream peek sets eof.
      if (in.peek() == Traits::to_int_type('\n')) in.get(c);
      break;
    }
    line += c;
  }
  // A CR that closed the stream leaves eof set: an empty line there counts
  // as the end, too.
  return !(line.empty() && (ended || in.eof()));
}

void trimString(const std::string& in, std::string& out) {
  size_t first = 0;
  size_t last = in.size();
  while (first < last && isCSpace(in[first])) ++first;
  while (last > first && isCSpace(in[last - 1])) --last;
  // In place, the tail goes first, because erasing the head would shift the position in last. For
  // all white space first equals last equals the size, and the second erase removes everything.
  if (&out == &in) {
    out.erase(last);
    out.erase(0, first);
  } else {
    out.assign(in, first, last - first);
  }
}

void stringToLower(const std::string& in, std::string& out) {
  if (&out != &in) out = in;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
}

void stringToUpper(const std::string& in, std::string& out) {
  if (&out != &in) out = in;
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
}

void replaceAll(const std::string& text, std::string& out, const std::string& find,
                const std::string& replacement) {
  // Emptied before the inputs are read, so an input that was also out would be lost.
  out.clear();
  size_t match = find.empty() ? std::string::npos : text.find(find);
  if (match == std::string::npos) {
    out = text;
    return;
  }
  size_t start = 0;
  while (match != std::string::npos) {
    out.append(text, start, match - start);
    out += replacement;
    // Continues behind the match: replacing "aa" in "aaa" changes the first two characters and
    // copies the third.
    start = match + find.size();
    match = text.find(find, start);
  }
  out.append(text, start, std::string::npos);
}

std::string guardedCString(const std::string& text) {
  // Without a NUL, find gives npos, the largest size_t, and min falls back to the full size.
  const size_t length = std::min(text.find('\0'), text.size());
  std::string guarded;
  guarded.reserve(length + kCStringGuard + 1);
  guarded.assign(text, 0, length);
  // c_str() adds the last NUL of the guard.
  guarded.append(kCStringGuard, '\0');
  // The guard counts in size(): "ab" comes back with size 10, so the text itself ends at the first
  // NUL.
  return guarded;
}

}  // namespace korvane
