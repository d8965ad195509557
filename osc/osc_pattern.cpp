#include "osc/osc_pattern.h"

#include <bitset>
#include <cstdint>

#include "osc/osc_wire.h"

namespace korvane::osc {
namespace {

using Positions = std::bitset<kMaxPatternName + 1>;

// Name positions reachable after one character that `accepts`, from the positions in `from`.
template <class Accepts>
Positions stepOne(const Positions& from, std::string_view name, Accepts accepts) {
  Positions out;
  for (size_t at = 0; at < name.size(); ++at) {
    if (from.test(at) && accepts(static_cast<unsigned char>(name[at]))) out.set(at + 1);
  }
  return out;
}

// The set "[...]" starting after '[' at `begin`; returns the position after ']' or npos.
size_t parseSet(std::string_view pattern, size_t begin) {
  size_t at = begin;
  if (at < pattern.size() && pattern[at] == '!') ++at;
  // A ']' right at the start is a member, as in the usual glob sets.
  if (at < pattern.size() && pattern[at] == ']') ++at;
  while (at < pattern.size() && pattern[at] != ']') ++at;
  return at < pattern.size() ? at + 1 : std::string_view::npos;
}

bool setAccepts(std::string_view set, unsigned char c) {
  bool negate = false;
  size_t at = 0;
  if (!set.empty() && set[0] == '!') {
    negate = true;
    at = 1;
  }
  bool found = false;
  for (; at < set.size(); ++at) {
    const unsigned char low = static_cast<unsigned char>(set[at]);
    if (at + 2 < set.size() && set[at + 1] == '-') {
      const unsigned char high = static_cast<unsigned char>(set[at + 2]);
      if ((low <= c && c <= high) || (high <= c && c <= low)) found = true;
      at += 2;
    } else if (low == c) {
      found = true;
    }
  }
  return found != negate;
}

// '[' and '{' differ in one bit only.
uint64_t patternBytes(uint64_t word) {
  return bytesEqual(word, '?') | bytesEqual(word, '*') |
         bytesEqual(word | (kEveryByte * 0x20), '{');
}

bool isPatternCharacter(char c) { return c == '?' || c == '*' || c == '[' || c == '{'; }

}  // namespace

bool hasPatternCharacters(std::string_view component) {
  const char* p = component.data();
  const size_t n = component.size();
  if (n < 8) {
    for (const char c : component) {
      if (isPatternCharacter(c)) return true;
    }
    return false;
  }
  // Whole words, the last one overlapping the one before it.
  size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    if (patternBytes(textWord(p + at)) != 0) return true;
  }
  return at < n && patternBytes(textWord(p + n - 8)) != 0;
}

size_t scanComponent(std::string_view rest, bool& wild) {
  const char* p = rest.data();
  const size_t n = rest.size();
  wild = false;
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == '/') return i;
      wild = wild || isPatternCharacter(p[i]);
    }
    return std::string_view::npos;
  }
  // Whole words, the last one overlapping the one before it. A word's first '/' is found
  // exactly, and pattern matches below it are real (bytesEqual errs only above a match).
  for (size_t at = 0;; at += 8) {
    const bool last = at + 8 >= n;
    if (last) at = n - 8;
    const uint64_t word = textWord(p + at);
    const uint64_t patterns = patternBytes(word);
    if (const uint64_t slash = bytesEqual(word, '/'); slash != 0) {
      const uint64_t below = (slash & -slash) - 1;
      wild = wild || (patterns & below) != 0;
      return at + firstByte(slash);
    }
    wild = wild || patterns != 0;
    if (last) return std::string_view::npos;
  }
}

bool patternMatch(std::string_view pattern, std::string_view name) {
  if (!hasPatternCharacters(pattern)) return pattern == name;
  if (name.size() > kMaxPatternName) return false;
  Positions reach;
  reach.set(0);
  size_t at = 0;
  while (at < pattern.size() && reach.any()) {
    const char p = pattern[at];
    if (p == '*') {
      // Every position at or after the first one reached.
      size_t first = 0;
      while (!reach.test(first)) ++first;
      for (size_t i = first; i <= name.size(); ++i) reach.set(i);
      ++at;
    } else if (p == '?') {
      reach = stepOne(reach, name, [](unsigned char) { return true; });
      ++at;
    } else if (p == '[') {
      const size_t end = parseSet(pattern, at + 1);
      if (end == std::string_view::npos) return false;
      const std::string_view set = pattern.substr(at + 1, end - at - 2);
      reach = stepOne(reach, name, [set](unsigned char c) { return setAccepts(set, c); });
      at = end;
    } else if (p == '{') {
      const size_t close = pattern.find('}', at + 1);
      if (close == std::string_view::npos) return false;
      const std::string_view list = pattern.substr(at + 1, close - at - 1);
      Positions out;
      size_t from = 0;
      while (true) {
        const size_t comma = list.find(',', from);
        const std::string_view option =
            list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        for (size_t i = 0; i + option.size() <= name.size(); ++i) {
          if (reach.test(i) && name.compare(i, option.size(), option) == 0) out.set(i + option.size());
        }
        if (comma == std::string_view::npos) break;
        from = comma + 1;
      }
      reach = out;
      at = close + 1;
    } else {
      reach = stepOne(reach, name, [p](unsigned char c) { return c == static_cast<unsigned char>(p); });
      ++at;
    }
  }
  return at == pattern.size() && reach.test(name.size());
}

}  // namespace korvane::osc
