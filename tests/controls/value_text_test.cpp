// The value texts knobs and sliders share: every text kind with its edge values, texts kept
// inside their 16-byte buffers, bad formats and unknown kinds writing nothing, and the list
// lookups.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "controls/control_value_text.h"

namespace VSTGUI {
namespace {

// Formats into a buffer prefilled with a guard byte past the terminator's place.
std::string valueTextOf(int32_t kind, double v, const char* format = "%g") {
  char buffer[kControlValueTextSize + 1];
  // Zeroing first lets a kind that writes nothing read back as an empty string, so "" in the
  // tables below covers both an untouched buffer and an empty text.
  std::memset(buffer, 0, sizeof buffer);
  buffer[kControlValueTextSize] = '#';
  formatControlValue(kind, v, reinterpret_cast<ControlValueText&>(buffer), format);
  EXPECT_EQ(buffer[kControlValueTextSize], '#') << "kind " << kind << " wrote past its buffer";
  return buffer;
}

TEST(ControlValueText, EveryKindWritesItsTextAtTheEdges) {
  struct Case {
    int32_t kind;
    double value;
    const char* format;
    const char* text;
  };
  // Kind 2 shows the distance from the centre times 200, padded to two places: 0.25 gives (0.5 -
  // 0.25) * 200 = L50, 0.48 gives "L 4". Kinds 3 and 5 are 20 * log10(value), so 0.5 is about
  // -6.02 and shows as " -6", while kinds 4 and 6 have a text at the ends of the range but none at
  // 0.5. Kind 7 cuts rather than rounds: 999 gives 0.9K, not 1.0K.
  const Case cases[] = {
      {0, 0.5, "%g", ""},  // the control writes kind 0 itself
      {1, 0.25, "%g", "0.25"},
      {1, 3.0, "%.2f Hz", "3.00 Hz"},
      {2, 0.25, "", "L50"},
      {2, 0.48, "", "L 4"},
      {2, 0.5, "", "C"},
      {2, 0.495, "", "C"},
      {2, 0.49, "", "L 2"},  // the thresholds are the single-precision 0.49 and 0.51
      {2, 0.51, "", "R 2"},
      {2, double(0.49f), "", "C"},
      {2, double(0.51f), "", "C"},
      {2, 0.97, "", "R94"},
      {2, 0.0, "", "L"},
      {2, 1.0, "", "R"},
      {3, 1.0, "", "0 dB"},
      {3, 0.5, "", " -6 dB"},
      {3, 2.0, "", " +6 dB"},
      {3, 0.0, "", "-oo dB"},
      {3, 1e-7, "", "-oo dB"},
      {4, 0.5, "", ""},
      {4, 0.0, "", "-oo dB"},
      {4, 0.999995, "", "0 dB"},
      {5, 1.0, "", "0"},
      {5, 0.5, "", " -6"},
      {5, 0.0, "", "-oo"},
      {6, 0.5, "", ""},
      {6, 1.0, "", "0"},
      {6, 0.0, "", "-oo"},
      {7, 1234.0, "", "1.2K"},
      {7, 999.0, "", "0.9K"},
      {7, 20000.0, "", "20.0K"},
      {8, 12.5, "%g", "12.5"},
      {9, 0.5, "%g", ""},   // the transform writes kind 9
      {10, 0.5, "%g", ""},  // unknown kinds write nothing
      {-1, 0.5, "%g", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valueTextOf(c.kind, c.value, c.format), c.text)
        << "kind " << c.kind << " value " << c.value;
}

TEST(ControlValueText, LongTextsAreCutAndFormatsWithoutOneDoubleWriteNothing) {
  // The 16 bytes include the terminator, so 15 characters remain, here ending in the space after
  // "some".
  EXPECT_EQ(valueTextOf(1, 1.0, "%.3f and some more text"), "1.000 and some ");
  EXPECT_EQ(valueTextOf(8, 1e300, "%f"), "100000000000000");
  EXPECT_EQ(valueTextOf(7, 1e300), "");  // beyond an int: no text rather than overflow
  struct BadFormat {
    const char* format;
  };
  // Each entry would make printf read something other than exactly one double: a wrong type, a
  // second value, a width argument for the star, a long double, or a pointer to write through for
  // %n.
  for (const BadFormat& bad : {BadFormat{"%s"}, BadFormat{"%d"}, BadFormat{"%g %g"},
                               BadFormat{"%*g"}, BadFormat{"%Lg"}, BadFormat{"%n"},
                               BadFormat{"no conversion"}, BadFormat{"%"}, BadFormat{nullptr}}) {
    // Kinds 1 and 8 both print through the caller's format, so both must refuse it.
    EXPECT_EQ(valueTextOf(1, 0.5, bad.format), "") << (bad.format ? bad.format : "null");
    EXPECT_EQ(valueTextOf(8, 0.5, bad.format), "") << (bad.format ? bad.format : "null");
  }
  // A doubled percent sign is literal text and does not count as a second conversion.
  EXPECT_EQ(valueTextOf(1, 50.0, "%g%%"), "50%");
}

TEST(ControlValueText, OffsetAndScaleApplyByKind) {
  // Kinds 1 and 7 scale first and then add the offset, 2 * 10 + 1 = 21; kind 8 adds first, (2 + 1)
  // * 10 = 30; kind 3 ignores both.
  EXPECT_DOUBLE_EQ(textValueForKind(1, 2.0, 1.0, 10.0), 21.0);
  EXPECT_DOUBLE_EQ(textValueForKind(7, 2.0, 1.0, 10.0), 21.0);
  EXPECT_DOUBLE_EQ(textValueForKind(8, 2.0, 1.0, 10.0), 30.0);
  EXPECT_DOUBLE_EQ(textValueForKind(3, 2.0, 1.0, 10.0), 2.0);
}

TEST(ControlValueText, NearestEntryIndexPicksTheNearerKeyAndTheSmallerOnATie) {
  // The gap between 2 and 4 puts a tie at 3.0, which goes to key 2, while 3.1 is 0.9 from key 4
  // and 1.1 from key 2. Values outside the keys take the end entry.
  const std::map<double, int64_t> index{{0.0, 0}, {1.0, 1}, {2.0, 2}, {4.0, 3}};
  struct Case {
    double value;
    int64_t index;
  };
  const Case cases[] = {{0.5, 0},  {0.6, 1}, {0.4, 0}, {1.0, 1}, {3.0, 2},
                        {3.1, 3},  {9.0, 3}, {-5.0, 0}, {2.0, 2}, {1.5, 1}};
  for (const Case& c : cases) EXPECT_EQ(nearestEntryIndex(index, c.value), c.index) << c.value;
  EXPECT_EQ(nearestEntryIndex({{0.0, 0}, {1.0, 1}}, 0.5), 0);
  // An empty map also gives 0, so the result alone does not prove that an entry exists.
  EXPECT_EQ(nearestEntryIndex({}, 0.5), 0);
}

TEST(ControlValueText, EntryValuesAndTextsOutOfRangeAreZeroAndUntouched) {
  const std::vector<TextItem> items{{"low", 0.25}, {"a rather long item text", 0.75}};
  EXPECT_DOUBLE_EQ(entryValueAt(items, 0), 0.25);
  EXPECT_DOUBLE_EQ(entryValueAt(items, 1), 0.75);
  EXPECT_DOUBLE_EQ(entryValueAt(items, 2), 0.0);
  EXPECT_DOUBLE_EQ(entryValueAt(items, -1), 0.0);
  ControlValueText text = "kept";
  copyEntryText(items, 5, text);
  EXPECT_STREQ(text, "kept");
  copyEntryText(items, 1, text);
  EXPECT_STREQ(text, "a rather long i");
  EXPECT_DOUBLE_EQ(entryFraction(1.0, 1), 0.0);  // one item: no division by n - 1
  // The last position is n - 1, so 1 of 3 items lies at 1 / 2.
  EXPECT_DOUBLE_EQ(entryFraction(1.0, 3), 0.5);
}

}  // namespace
}  // namespace VSTGUI
