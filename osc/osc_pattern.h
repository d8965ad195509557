#pragma once
// OSC 1.0 address pattern matching of one address component against one name: '?' one
// character, '*' any run of characters, "[...]" one character of a set (ranges "a-z", a leading
// '!' negates), "{one,two}" one of the listed texts. Everything else matches itself; a '/' never
// appears in a component. A malformed bracket or brace (no closing character) matches nothing.
//
// No allocation and no recursion: the match keeps the set of name positions the pattern can have
// reached so far, so any pattern costs at most pattern length x name length steps.

#include <cstddef>
#include <string_view>

namespace korvane::osc {

// Names longer than this match only a pattern equal to them.
inline constexpr size_t kMaxPatternName = 1023;

// True when the component (or a whole address) has any of ? * [ {.
bool hasPatternCharacters(std::string_view component);

// The end of the address component at the start of `rest`: the position of its '/', or npos
// when it is the last one; `wild` tells whether the component has pattern characters.
size_t scanComponent(std::string_view rest, bool& wild);

bool patternMatch(std::string_view pattern, std::string_view name);

}  // namespace korvane::osc
