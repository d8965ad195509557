#include "osc/osc_pattern.h"

#include <bitset>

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

}  // namespace

bool hasPatternCharacters(std::string_view component) {
  // A plain loop: find_first_of costs a search of the set per character.
  for (const char c : component) {
    if (c == '?' || c == '*' || c == '[' || c == '{') return true;
  }
  return false;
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
