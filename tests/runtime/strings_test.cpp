/*
 * Pins down how the string helpers split, read, trim, change case and replace, mostly through
 * tables of inputs with expected results. Output arguments often start with old content, because
 * the helpers differ there: the two delimiter splits append to the list, while the others replace
 * what they find. Bytes from 128 up and calls with the same string as input and output are covered
 * as well.
 */
#include "runtime/strings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// ";;" has three empty parts and loses the last, leaving two. An empty text still yields one empty
// part, and an empty delimiter leaves the text whole.
TEST(SplitString, DropsOnlyAnEmptyFinalPart) {
  struct Case {
    const char* text;
    const char* delimiter;
    Lines parts;
  } cases[] = {
      {"a;b", ";", {"a", "b"}}, {"a;b;", ";", {"a", "b"}}, {"a;;b", ";", {"a", "", "b"}},
      {";a", ";", {"", "a"}},   {";", ";", {""}},          {";;", ";", {"", ""}},
      {"abc", ";", {"abc"}},    {"", ";", {""}},           {"x::y::", "::", {"x", "y"}},
      {"x:y", "::", {"x:y"}},   {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    Lines out;
    korvane::splitString(c.text, c.delimiter, out);
    EXPECT_EQ(out, c.parts) << '"' << c.text << "\" by \"" << c.delimiter << '"';
  }
}

// Unlike splitString, "a;b;" gives three fields here, so the number of fields is the number of
// delimiters plus one.
TEST(SplitFields, KeepsEveryFieldTheLastEmptyOneIncluded) {
  struct Case {
    const char* text;
    Lines fields;
  } cases[] = {
      {"a;b;", {"a", "b", ""}}, {";", {"", ""}}, {"a;;b", {"a", "", "b"}},
      {"abc", {"abc"}},         {"", {""}},      {"1;2;3", {"1", "2", "3"}},
  };
  for (const auto& c : cases) {
    Lines out;
    korvane::splitFields(c.text, ";", out);
    EXPECT_EQ(out, c.fields) << '"' << c.text << '"';
  }
  Lines out;
  korvane::splitFields("a||b||", "||", out);
  EXPECT_EQ(out, (Lines{"a", "b", ""}));
}

TEST(SplitString, BothSplitsAppendToTheList) {
  Lines out{"keep"};
  korvane::splitString("a;b", ";", out);
  korvane::splitString("c;", ";", out);
  korvane::splitFields("d;", ";", out);
  EXPECT_EQ(out, (Lines{"keep", "a", "b", "c", "d", ""}));
}

TEST(SplitLines, LineEndsAndEmptyLines) {
  struct Case {
    std::string text;
    Lines lines;
    Lines skipped;  // with skipEmpty
  } cases[] = {
      {"a\nb", {"a", "b"}, {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
      {"a\rb", {"a", "b"}, {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}, {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}, {"a", "b"}},
      {"a\n\r\nb", {"a", "", "b"}, {"a", "b"}},
      {"\n", {""}, {}},
      {"\r\n", {""}, {}},
  };
  for (const auto& c : cases) {
    Lines out{"stale"};
    // The result tells whether lines were found: "\n" holds one empty line, so it gives true here
    // and false once empty lines are skipped.
    EXPECT_EQ(korvane::splitLines(c.text, out, false), !c.lines.empty());
    EXPECT_EQ(out, c.lines);
    EXPECT_EQ(korvane::splitLines(c.text, out, true), !c.skipped.empty());
    EXPECT_EQ(out, c.skipped);
  }
  // Empty text is the exception to that rule: the call succeeds although the list ends up empty,
  // and the old entry is still removed.
  Lines out{"stale"};
  EXPECT_TRUE(korvane::splitLines("", out, true));
  EXPECT_TRUE(out.empty());
}

namespace {

Lines readAllLines(const std::string& bytes) {
  std::istringstream in(bytes);
  Lines lines;
  std::string line = "stale";
  while (korvane::readLine(in, line)) lines.push_back(line);
  // The read that hits the end also clears the line, so no earlier text remains in it.
  EXPECT_TRUE(line.empty());
  EXPECT_FALSE(korvane::readLine(in, line)) << "stays at the end";
  return lines;
}

}  // namespace

TEST(ReadLine, MixedLineEnds) {
  // "\r\n" counts as one line end, a lone "\r" as another, and "\n\n" encloses an empty line. A
  // line end at the very end of the input adds no further line, as the cases below show.
  EXPECT_EQ(readAllLines("x\r\ny\rz\n\nw"), (Lines{"x", "y", "z", "", "w"}));
  EXPECT_EQ(readAllLines("x\r"), (Lines{"x"}));
  EXPECT_EQ(readAllLines(""), Lines{});
  EXPECT_EQ(readAllLines("a\n\n"), (Lines{"a", ""}));
  EXPECT_EQ(readAllLines("\xe9t\xe9\n"), (Lines{"\xe9t\xe9"}));
}

TEST(TrimAndCase, CWhiteSpaceAndAsciiOnly) {
  std::string out;
  korvane::trimString("  a b \t\r\n", out);
  EXPECT_EQ(out, "a b");
  korvane::trimString("   ", out);
  EXPECT_EQ(out, "");
  // Where char is signed, 0xa0 is negative, and the C character functions are undefined for such
  // values unless they are converted to unsigned char first.
  korvane::trimString("\v\fx\xa0", out);
  EXPECT_EQ(out, "x\xa0");  // bytes from 128 up are never white space

  std::string same = " \tin place ";
  // Source and destination are the same string, so the helper must not clear the output before it
  // has read the input.
  korvane::trimString(same, same);
  EXPECT_EQ(same, "in place");

  korvane::stringToUpper("wav", out);
  EXPECT_EQ(out, "WAV");
  korvane::stringToUpper("caf\xe9 z", out);
  EXPECT_EQ(out, "CAF\xe9 Z");
  // '@' and '[' are the direct neighbours of 'A' and 'Z', so an off-by-one in the range would
  // change them.
  korvane::stringToLower("MiXeD\xc9@[", out);
  EXPECT_EQ(out, "mixed\xc9@[");
  same = "AbC";
  korvane::stringToLower(same, same);
  EXPECT_EQ(same, "abc");
}

TEST(ReplaceAll, NonOverlappingLeftToRight) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"x", "y", "z", "x"},
      {"a\\tb\\t", "\\t", "\t", "a\tb\t"},
      {"abab", "ab", "abab", "abababab"},  // inserted text is not searched again
      {"abc", "abc", "", ""},
      {"abc", "", "z", "abc"},
  };
  // In "aaa" the first two letters become "b" and the search goes on behind them, where a single
  // "a" is left: "ba". An empty search text matches nothing, so the input is copied unchanged.
  for (const auto& c : cases) {
    std::string out = "stale";
    korvane::replaceAll(c.text, out, c.find, c.replacement);
    EXPECT_EQ(out, c.result) << c.text;
  }
}
