/*
 * Checks how a MusicalTime turns a position in quarter notes into a bar, beat and tick text, and
 * how it reads such a text back. The conversion tables set a time signature first, since bar
 * length and ticks per beat follow from it, then go through setPpq or parse. Text, position and
 * bar start are compared together because they must agree after a change, and refused input must
 * leave the earlier state in place.
 */
#include "model/musical_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using korvane::MusicalTime;

namespace {

MusicalTime inSignature(int32_t numerator, int32_t denominator) {
  MusicalTime t;
  EXPECT_TRUE(t.setTimeSignature(numerator, denominator));
  return t;
}

}  // namespace

TEST(MusicalTime, StartsAtTheFirstBeat) {
  MusicalTime t;
  EXPECT_STREQ(t.getText(), "1.01.000");
  EXPECT_EQ(t.getPpq(), 0.0);
  int32_t n = 0, d = 0;
  t.getTimeSignature(n, d);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(d, 4);
}

TEST(MusicalTime, SetPpqGivesBarBeatAndTick) {
  struct Case {
    int32_t numerator, denominator;
    double ppq;
    const char* text;
    double barStart;
  };
  // A quarter note has 120 ticks and a beat is one denominator note. In 6/8 a bar is 3.0 quarters,
  // so 3.25 is bar 2 with 0.25 left: beat 1 and 30 of its 60 ticks. Ticks are cut, not rounded:
  // 2.999 in 3/4 leaves 119.88 ticks, shown as 119.
  const Case cases[] = {
      {4, 4, 5.5, "2.02.060", 4.0},   {6, 8, 3.25, "2.01.030", 3.0}, {4, 4, 0.0, "1.01.000", 0.0},
      {3, 4, 2.999, "1.03.119", 0.0}, {7, 8, 7.0, "3.01.000", 7.0},  {5, 16, 1.5, "2.02.000", 1.25},
      {1, 1, 9.0, "3.01.120", 8.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MusicalTime t = inSignature(c.numerator, c.denominator);
    EXPECT_TRUE(t.setPpq(c.ppq, true));
    EXPECT_STREQ(t.getText(), c.text);
    EXPECT_DOUBLE_EQ(t.getBarStartPpq(), c.barStart);
    EXPECT_EQ(t.getPpq(), c.ppq);
  }
}

TEST(MusicalTime, KeptBarStartCountsBeatsFromIt) {
  MusicalTime t;
  t.setBarStartPpq(4.0);
  // 5.5 quarters after the kept start is beat 6, tick 60, so here the beat may exceed the
  // numerator.
  EXPECT_TRUE(t.setPpq(9.5, false));
  // The bar number follows from the position, beats from the kept start.
  EXPECT_STREQ(t.getText(), "3.06.060");
  EXPECT_EQ(t.getBarStartPpq(), 4.0);
}

TEST(MusicalTime, SetPpqRefusesWhatCannotBeShown) {
  const double refused[] = {-1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e12};
  for (double ppq : refused) {
    SCOPED_TRACE(ppq);
    MusicalTime t;
    ASSERT_TRUE(t.setPpq(5.5, true));
    EXPECT_FALSE(t.setPpq(ppq, true));
    EXPECT_STREQ(t.getText(), "2.02.060");
    EXPECT_EQ(t.getPpq(), 5.5);
  }
}

TEST(MusicalTime, TimeSignatureIsCheckedAndRecomputes) {
  struct Case {
    int32_t numerator, denominator;
    bool accepted;
  } cases[] = {{7, 8, true},   {4, 3, false}, {65, 4, false}, {0, 4, false},
               {64, 32, true}, {1, 1, true},  {4, 0, false},  {4, 64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.numerator) + "/" + std::to_string(c.denominator));
    MusicalTime t;
    EXPECT_EQ(t.setTimeSignature(c.numerator, c.denominator), c.accepted);
    int32_t n, d;
    t.getTimeSignature(n, d);
    EXPECT_EQ(n, c.accepted ? c.numerator : 4);
    EXPECT_EQ(d, c.accepted ? c.denominator : 4);
  }

  MusicalTime t;
  ASSERT_TRUE(t.setPpq(5.5, true));
  // The position stays at 5.5 and the rest is worked out again: bar 2 of 3/4 starts at 3.0, and
  // the 2.5 left give beat 3, tick 60.
  ASSERT_TRUE(t.setTimeSignature(3, 4));
  EXPECT_STREQ(t.getText(), "2.03.060");
  EXPECT_EQ(t.getBarStartPpq(), 3.0);
}

TEST(MusicalTime, ParseReadsBarBeatTick) {
  struct Case {
    int32_t numerator, denominator;
    const char* in;
    bool accepted;
    double ppq, barStart;
    const char* text;
  };
  // Beat and tick must fit the signature: a quarter beat takes ticks 0 to 119, an eighth 0 to 59.
  // Bar 0 lies before zero, at -4.0, and a bar number too large for 32 bits is held at 2147483647.
  const Case cases[] = {
      {4, 4, "3.2.60", true, 9.5, 8.0, "3.02.060"},
      {4, 4, "12.3.7", true, 46.0 + 7.0 / 120, 44.0, "12.03.007"},
      {4, 4, " 2.01.000", true, 4.0, 4.0, "2.01.000"},
      {6, 8, "2.6.59", true, 3.0 + 2.5 + 59.0 / 120, 3.0, "2.06.059"},
      {4, 4, "0.1.0", true, -4.0, -4.0, "0.01.000"},
      {4, 4, "3.5.0", false, 0, 0, nullptr},
      {4, 4, "3.2.120", false, 0, 0, nullptr},
      {6, 8, "1.1.60", false, 0, 0, nullptr},
      {4, 4, "3.2", false, 0, 0, nullptr},
      {4, 4, "bar", false, 0, 0, nullptr},
      {4, 4, "99999999999999.1.0", true, (2147483647.0 - 1) * 4, (2147483647.0 - 1) * 4,
       "2147483647.01.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    MusicalTime t = inSignature(c.numerator, c.denominator);
    // Starting away from 0.0 lets the refused cases show that parse left the position alone.
    ASSERT_TRUE(t.setPpq(1.0, true));
    const std::string before = t.getText();
    EXPECT_EQ(t.parse(c.in), c.accepted);
    if (c.accepted) {
      EXPECT_NEAR(t.getPpq(), c.ppq, 1e-9);
      EXPECT_DOUBLE_EQ(t.getBarStartPpq(), c.barStart);
      EXPECT_STREQ(t.getText(), c.text);
    } else {
      EXPECT_EQ(t.getPpq(), 1.0);
      EXPECT_EQ(t.getText(), before);
    }
  }
  MusicalTime t;
  EXPECT_FALSE(t.parse(nullptr));
}
