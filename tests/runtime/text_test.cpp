/*
 * Checks the conversions between numbers and text against exact expected results. Two tables drive
 * the work: one for formatDouble, one for parseDouble and both overloads of KStringToDouble. The
 * functions that walk them run once without and once with a CommaLocale guard, so the same rows
 * show where the locale may be seen. Only formatting with forceDot off is expected to switch to a
 * comma. The other tests cover formatting into a bounded buffer and the helpers that return
 * strings.
 */
#include "runtime/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/comma_locale.h"

using korvane::formatDouble;
using korvane::formatString;
using korvane::KStringToDouble;
using korvane::parseDouble;

namespace {

using testenv::CommaLocale;

struct FormatCase {
  double value;
  // Written with a point; expectFormatTable derives the comma form from it.
  const char* text;
};

// The rows sit on both sides of each change of shape. Whole values in the int32 range get one
// decimal, so 2147483647 gives "2147483647.0" while 2147483648 gets six. The tiny 1e-17 prints as
// zero with its sign kept. 1e-6 takes the exponent form while 1.5e-6 stays fixed and rounds to
// 0.000002; at the upper end 999999999999.5 is still fixed and 1e12 is not.
const FormatCase kFormatCases[] = {
    {0.0, "0.0"},
    {-0.0, "-0.0"},
    {1.0, "1.0"},
    {-3.0, "-3.0"},
    {2147483647.0, "2147483647.0"},
    {-2147483648.0, "-2147483648.0"},
    {2147483648.0, "2147483648.000000"},
    {0.5, "0.500000"},
    {123.456, "123.456000"},
    {1e-17, "0.0"},
    {-1e-17, "-0.0"},
    {0.00000095367431640625, "9.5367431640625000e-07"},
    {1e-6, "9.9999999999999995e-07"},
    {1.5e-6, "0.000002"},
    {1e12, "1.0000000000000000e+12"},
    {999999999999.5, "999999999999.500000"},
    {3.5e15, "3.5000000000000000e+15"},
    {-3.5e15, "-3.5000000000000000e+15"},
};

// commaLocale only selects the expected text; the caller must already have put the locale in
// force.
void expectFormatTable(bool forceDot, bool commaLocale) {
  for (const auto& c : kFormatCases) {
    // Starts non-empty, so a formatDouble that appended or wrote nothing would fail the
    // comparison.
    std::string out = "old";
    formatDouble(out, c.value, forceDot);
    std::string want = c.text;
    if (commaLocale && !forceDot) {
      for (char& ch : want) {
        if (ch == '.') ch = ',';
      }
    }
    EXPECT_EQ(out, want) << "value " << c.value << " forceDot " << forceDot;
  }
}

struct ParseCase {
  const char* text;
  double value;
  bool whole;  // KStringToDouble's result
  // Characters from the start of text to the reported end, skipped leading blanks included: "  -2"
  // gives 4. It is 0 when no digit was found, even if blanks were passed.
  int consumed;
};

// A comma works as decimal separator and D or d as exponent mark. An exponent mark without digits
// is left unread, so "1ex" ends after one character. Overflow gives 4294967295 with the number's
// sign, not infinity, and still counts as whole. Trailing text, even one blank, makes whole false
// while the value read so far is kept. The split literal keeps the escape \x7f from absorbing the
// 7 that follows.
const ParseCase kParseCases[] = {
    {"1.5", 1.5, true, 3},
    {"1,5", 1.5, true, 3},
    {"  -2", -2.0, true, 4},
    {"\t\r\n\x01\x7f"
     "7",
     7.0, true, 6},
    {"+4", 4.0, true, 2},
    {"1.5 ", 1.5, false, 3},
    {"1e3", 1000.0, true, 3},
    {"1E+2", 100.0, true, 4},
    {"25e-1", 2.5, true, 5},
    {"1e", 1.0, false, 1},
    {"1e+", 1.0, false, 1},
    {"1ex", 1.0, false, 1},
    {"2D2", 200.0, true, 3},
    {"2d2", 200.0, true, 3},
    {".5", 0.5, true, 2},
    {"5.", 5.0, true, 2},
    {"-", 0.0, false, 0},
    {".", 0.0, false, 0},
    {"abc", 0.0, false, 0},
    {"   ", 0.0, false, 0},
    {"1.2.3", 1.2, false, 3},
    {"1,2,3", 1.2, false, 3},
    {"1e400", 4294967295.0, true, 5},
    {"-1e400", -4294967295.0, true, 6},
    {"1e-400", 0.0, true, 6},
    {"1e-308", 0.0, true, 6},                   // below the smallest normal double
    {"1e2147483648", 4294967295.0, true, 12},   // count wraps negative
    {"1e-2147483648", 4294967295.0, true, 13},  // whatever the exponent's sign
    {"0e2000000000", 0.0, true, 12},
};

void expectParseTable() {
  for (const auto& c : kParseCases) {
    const char* end = nullptr;
    const double v = parseDouble(c.text, &end);
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
    EXPECT_EQ(end - c.text, c.consumed) << '"' << c.text << '"';
    // No row expects -99.0, so an output left unwritten is noticed even where the result is false:
    // "abc" must store 0.0.
    double out = -99.0;
    EXPECT_EQ(KStringToDouble(c.text, out), c.whole) << '"' << c.text << '"';
    EXPECT_EQ(out, c.value) << '"' << c.text << '"';
    double out2 = -99.0;
    EXPECT_EQ(KStringToDouble(std::string(c.text), out2), c.whole) << '"' << c.text << '"';
  }
}

}  // namespace

TEST(FormatDouble, ShapesFollowTheValue) {
  expectFormatTable(true, false);
  expectFormatTable(false, false);
}

TEST(FormatDouble, NonFiniteValues) {
  std::string out;
  formatDouble(out, std::numeric_limits<double>::infinity(), true);
  EXPECT_EQ(out, "inf");  // "%.16e" shape
  formatDouble(out, -std::numeric_limits<double>::infinity(), false);
  EXPECT_EQ(out, "-inf");
  formatDouble(out, std::numeric_limits<double>::quiet_NaN(), true);
  // Searched for rather than compared whole, since the C library may print a sign with a NaN.
  EXPECT_NE(out.find("nan"), std::string::npos);
}

TEST(FormatDouble, CommaLocaleKeepsCommaUnlessForced) {
  CommaLocale guard;
  REQUIRE_COMMA_LOCALE(guard);
  std::string out;
  formatDouble(out, 0.25, true);
  EXPECT_EQ(out, "0.250000");
  formatDouble(out, 0.25, false);
  EXPECT_EQ(out, "0,250000");
  expectFormatTable(true, true);
  expectFormatTable(false, true);
}

// One shape whatever the magnitude: 1.0 gets six decimals instead of one, and 1e20 is written out
// instead of taking the exponent form.
TEST(FixedPointText, SixDecimalsWithAPointWhateverTheLocale) {
  const FormatCase cases[] = {{1.0, "1.000000"},     {0.5, "0.500000"},   {-0.25, "-0.250000"},
                              {0.0000004, "0.000000"}, {1e20, "100000000000000000000.000000"},
                              {double(0.1f), "0.100000"}};
  auto check = [&] {
    for (const FormatCase& c : cases) EXPECT_EQ(korvane::fixedPointText(c.value), c.text);
  };
  check();
  CommaLocale guard;
  REQUIRE_COMMA_LOCALE(guard);
  char printed[32];
  // Without this proof the second check could pass under an unchanged locale and show nothing.
  std::snprintf(printed, sizeof printed, "%f", 0.5);
  EXPECT_STREQ(printed, "0,500000");  // the locale is in force
  check();
}

TEST(ParseDouble, DigitSchemeAndWholeTextRule) { expectParseTable(); }

TEST(ParseDouble, SameResultsUnderCommaLocale) {
  CommaLocale guard;
  REQUIRE_COMMA_LOCALE(guard);
  expectParseTable();
}

TEST(ParseDouble, DigitByDigitArithmetic) {
  // Not a correctly rounded conversion: 3 x 0.1.
  EXPECT_EQ(parseDouble("0.3"), 0.30000000000000004);
  EXPECT_EQ(parseDouble("0.3"), 3 * 0.1);
  const double negZero = parseDouble("-0");
  EXPECT_EQ(negZero, 0.0);
  // -0.0 compares equal to 0.0, so only signbit can tell that the minus was kept.
  EXPECT_TRUE(std::signbit(negZero));
  double v = 1.0;
  EXPECT_TRUE(KStringToDouble("-0", v));
  EXPECT_TRUE(std::signbit(v));
}

// Scaling once per exponent step would take about two billion rounds and still end at 0.0, so only
// the time limit can catch it.
TEST(ParseDouble, HugeExponentOfZeroReturnsAtOnce) {
  const auto start = std::chrono::steady_clock::now();
  double v = 1.0;
  EXPECT_TRUE(KStringToDouble("0e2147483647", v));
  EXPECT_EQ(v, 0.0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(KStringToDouble, AbsentOrEmptyLeavesValue) {
  double v = 7.0;
  EXPECT_FALSE(KStringToDouble(static_cast<const char*>(nullptr), v));
  EXPECT_FALSE(KStringToDouble("", v));
  EXPECT_FALSE(KStringToDouble(std::string(), v));
  EXPECT_EQ(v, 7.0);
  // A string with an embedded terminator is not a number as a whole.
  EXPECT_FALSE(KStringToDouble(std::string("1\0"
                                           "2",
                                           3),
                               v));
  // The part before the terminator was parsed and stored, although the result is false.
  EXPECT_EQ(v, 1.0);
}

// The capacity includes the terminator: with 8, seven characters fit and return 7, while eight are
// cut to seven and return -1.
TEST(FormatString, CutsAtCapacityAndTerminates) {
  struct Case {
    size_t capacity;
    const char* arg;
    const char* text;
    int result;
  } cases[] = {
      {8, "abcdefghij", "abcdefg", -1}, {8, "abc", "abc", 3}, {8, "abcdefg", "abcdefg", 7},
      {8, "abcdefgh", "abcdefg", -1},   {1, "abc", "", -1},
  };
  for (const auto& c : cases) {
    char buf[16];
    // The marker shows a write beyond the limit; 16 exceeds the largest capacity, so the byte at
    // that index exists.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(formatString(buf, c.capacity, "%s", c.arg), c.result) << c.arg;
    EXPECT_STREQ(buf, c.text);
    EXPECT_EQ(buf[c.capacity], 'x') << "wrote past the capacity";
  }
  char one = 'x';
  // Capacity 0 leaves no room even for the terminator, so nothing may be written.
  EXPECT_EQ(formatString(&one, 0, "%s", "a"), -1);
  EXPECT_EQ(one, 'x');
}

TEST(FormatString, LengthAndIntegerTexts) {
  EXPECT_EQ(korvane::formattedLength("%s-%d", "abc", 42), 6);
  EXPECT_EQ(korvane::formattedLength("%s", ""), 0);
  EXPECT_EQ(korvane::intToString(0), "0");
  EXPECT_EQ(korvane::intToString(-17), "-17");
  EXPECT_EQ(korvane::intToString(std::numeric_limits<int32_t>::min()), "-2147483648");
  EXPECT_EQ(korvane::uintToString(4294967295u), "4294967295");
  EXPECT_EQ(korvane::floatToString(0.1f), "0.100000");
  EXPECT_EQ(korvane::floatToString(-2.5f), "-2.500000");
  // 39 digits before the point, the point and six decimals: 39 + 1 + 6 = 46.
  EXPECT_EQ(korvane::floatToString(3.0e38f).size(), 46u);  // long texts are not cut
}
