// Ranges, scaling curves, transfer through the normalized position, stepping.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/parameter.h"
#include "model/parameter_range.h"
#include "param_test_support.h"

namespace korvane {
namespace {

using testing::ParameterTest;
using testing::TestSource;

// One row checks both directions of a curve: scaleFromNormalized must turn position x into value,
// and scaleToNormalized must turn value back into x. lo and hi are the bounds handed to both
// calls.
struct CurveCase {
  int32_t scaling;
  double lo, hi, x, value;
};

TEST(ParameterCurves, PositionsAndValuesBothWays) {
  // Worked rows: quadratic is 10 * 0.5^2 = 2.5 and cubic is 8 * 0.5^3 = 1, which both gain curves
  // match here. Frequency is 20 * 2^(10x), so 0.5 gives 20 * 32 = 640. Its row with bounds 5 and 6
  // shows that the bounds play no part. Steps splits the positions into hi - lo + 1 equal parts,
  // so 0.5 of the four values 0 to 3 gives 2.
  const CurveCase cases[] = {
      {kScalingLinear, 0, 10, 0.25, 2.5},  {kScalingQuadratic, 0, 10, 0.5, 2.5},
      {kScalingCubic, 0, 8, 0.5, 1.0},     {kScalingGain, 0, 8, 0.5, 1.0},
      {kScalingGainAlt, 0, 8, 0.5, 1.0},   {kScalingFrequency, 0, 1, 0.0, 20},
      {kScalingFrequency, 5, 6, 0.5, 640}, {kScalingFrequency, 0, 1, 1.0, 20480},
      {kScalingSteps, 0, 3, 0.5, 2},       {kScalingSteps, 2, 6, 0.0, 2},
  };
  for (const CurveCase& c : cases) {
    double out = -1;
    ASSERT_TRUE(scaleFromNormalized(c.scaling, c.lo, c.hi, c.x, out));
    EXPECT_NEAR(out, c.value, 1e-9) << "curve " << c.scaling << " at " << c.x;
    const double back = scaleToNormalized(c.scaling, c.lo, c.hi, c.value);
    // Steps cannot make the round trip: position 0.5 gives 2, but 2 in [0, 3] goes back to 2/3.
    if (c.scaling == kScalingSteps) continue;  // the inverse is linear, checked below
    EXPECT_NEAR(back, c.x, 1e-9) << "curve " << c.scaling << " of " << c.value;
  }
}

TEST(ParameterCurves, EdgesOfTheCurves) {
  double out = 0;
  scaleFromNormalized(kScalingLinear, 0, 10, 1.5, out);
  EXPECT_EQ(out, 15) << "positions are not clamped";
  // With four steps, 0.99 * 4 = 3.96 falls to 3 and 0.24 * 4 = 0.96 falls to 0. At 1.0 the product
  // is 4, one past the end, so the result is held at 3; unlike the linear curve, steps also holds
  // at 2.0.
  const std::pair<double, double> steps[] = {{0.99, 3}, {1.0, 3}, {0.24, 0}, {2.0, 3}};
  for (auto [x, value] : steps) {
    scaleFromNormalized(kScalingSteps, 0, 3, x, out);
    EXPECT_EQ(out, value) << x;
  }
  EXPECT_NEAR(scaleToNormalized(kScalingSteps, 0, 3, 2), 2.0 / 3.0, 1e-12);

  // 123 is a marker: an unknown curve must return false and leave the output as it was. The
  // inverse has no such flag, so its 0 looks the same as a real position 0.
  out = 123;
  EXPECT_FALSE(scaleFromNormalized(7, 0, 1, 0.5, out));
  EXPECT_EQ(out, 123);
  EXPECT_EQ(scaleToNormalized(7, 0, 1, 0.5), 0);

  // Zero width would divide by zero, and a NaN bound would spread into the result; both answer 0
  // instead. Frequency is left out of this list because it ignores the bounds, and the next check
  // still gets 0.5 from it at zero width.
  for (int32_t curve : {0, 1, 2, 4, 5, 6}) {
    EXPECT_EQ(scaleToNormalized(curve, 4, 4, 9), 0) << "zero width, curve " << curve;
    EXPECT_EQ(scaleToNormalized(curve, std::nan(""), 4, 9), 0) << curve;
  }
  EXPECT_NEAR(scaleToNormalized(kScalingFrequency, 4, 4, 640), 0.5, 1e-12);
  // Values outside a curve's domain are passed on as NaN or infinity, not replaced by 0, so
  // callers must expect non-finite positions.
  EXPECT_TRUE(std::isnan(scaleToNormalized(kScalingCubic, 0, 8, -1)));
  EXPECT_TRUE(std::isinf(scaleToNormalized(kScalingFrequency, 0, 1, 0)));
  EXPECT_TRUE(std::isnan(scaleToNormalized(kScalingFrequency, 0, 1, -5)));
}

class ParameterRangeTest : public ParameterTest {
 protected:
  TestSource source{"UID_R"};
};

TEST_F(ParameterRangeTest, UserRangeKeepsThePosition) {
  Parameter* p = source.addReal(1, "r", 2.0, 0, 10);
  // The value 2 sits at position 0.2 of [0, 10]. Moving the minimum to 5 keeps that position and
  // recomputes the value as 5 + 0.2 * 5 = 6.
  EXPECT_TRUE(p->setRangeMin(5));
  EXPECT_EQ(p->getRangeMin(), 5);
  double v = 0;
  p->getValue(v);
  EXPECT_DOUBLE_EQ(v, 6) << "position 0.2 kept in [5, 10]";
  EXPECT_FALSE(p->setRangeMin(10)) << "a minimum at the hard maximum";
  EXPECT_FALSE(p->setRangeMin(11));
  EXPECT_FALSE(p->setRangeMin(-1));
  EXPECT_FALSE(p->setRangeMin(std::nan("")));
  // The user bounds may meet each other, but the user minimum may not reach the hard maximum, nor
  // the user maximum the hard minimum.
  EXPECT_TRUE(p->setRangeMax(5)) << "a range of zero width is accepted";
  EXPECT_FALSE(p->setRangeMax(0)) << "a maximum at the hard minimum";
  EXPECT_FALSE(p->setRangeMax(4)) << "below the user minimum";

  Parameter* b = source.addBool(2, "b");
  // False does not mean unchanged here: for a bool the new bound is stored all the same.
  EXPECT_FALSE(b->setRangeMax(0.5)) << "bool and text: stored, answered false";
  EXPECT_EQ(b->getRangeMax(), 0.5);

  Parameter* i = source.addInt(3, "i", 8, 0, 10);
  EXPECT_TRUE(i->setRangeMax(4));
  int32_t n = 0;
  i->getValue(n);
  EXPECT_EQ(n, 3) << "0.8 of [0, 4] rounds to 3";
}

TEST_F(ParameterRangeTest, HardBoundsPullTheUserRange) {
  Parameter* p = source.addReal(1, "r", 1.0, 0, 10);
  ASSERT_TRUE(p->setRangeMin(5));
  ASSERT_TRUE(p->setRangeMax(8));
  // The new hard maximum 3 lies below the user minimum 5. The user minimum then drops back to the
  // hard minimum 0 instead of being clamped to 3, leaving [0, 3].
  p->setMax(3);
  EXPECT_EQ(p->getMax(), 3);
  EXPECT_EQ(p->getRangeMin(), 0);
  EXPECT_EQ(p->getRangeMax(), 3);
  EXPECT_EQ(p->getDefaultMax(), 3);

  Parameter* q = source.addReal(2, "q", 1.0, 0, 10);
  q->setMax(20);
  EXPECT_EQ(q->getRangeMax(), 20) << "a user maximum at the hard maximum follows it up";

  Parameter* m = source.addReal(3, "m", 1.0, 0, 10);
  ASSERT_TRUE(m->setRangeMin(2));
  ASSERT_TRUE(m->setRangeMax(8));
  m->setValue(5.0);
  // Raising the hard minimum past the whole user range [2, 8] collapses that range to [9, 9]. The
  // call answers false although the bounds have changed, and the value 5 now lies below them.
  EXPECT_FALSE(m->setMin(9));
  EXPECT_EQ(m->getMin(), 9);
  EXPECT_EQ(m->getRangeMin(), 9);
  EXPECT_EQ(m->getRangeMax(), 9);
  EXPECT_EQ(m->getDefaultMin(), 9);
  double v = 0;
  m->getValue(v);
  EXPECT_EQ(v, 5.0) << "the value is not touched";
}

TEST_F(ParameterRangeTest, NormalizedPositionsByKind) {
  Parameter* i = source.addInt(1, "i", 3, 0, 10);
  EXPECT_DOUBLE_EQ(i->toNormalized(7), 0.7);
  EXPECT_DOUBLE_EQ(i->getNormalized(), 0.3);
  Parameter* t = source.addText(2, "t", "C", {"A", "B", "C", "D", "E"});
  // A choice's position is its index over the last index: C is 2 of 4, so 0.5.
  EXPECT_DOUBLE_EQ(t->getNormalized(), 0.5);
  t->setValue(std::string("x"));
  Parameter* plain = source.addText(3, "plain", "x");
  EXPECT_EQ(plain->getNormalized(), 0);
  Parameter* b = source.addBool(4, "b", true);
  EXPECT_EQ(b->getNormalized(), 1);
  EXPECT_EQ(b->toNormalized(0), 1) << "bool and text answer for the current value";
  Parameter* f = source.addReal(5, "f", 640, 0, 1, kScalingFrequency);
  EXPECT_NEAR(f->getNormalized(), 0.5, 1e-12);
}

TEST_F(ParameterRangeTest, TransferThroughThePosition) {
  TestSource other("UID_O");
  Parameter* start = other.addReal(1, "s", 0.5, 0, 1);
  Parameter* real = source.addReal(1, "r", 0, 10, 20);
  // The position of start, 0.5 in [0, 1], is what travels, not its value: 10 + 0.5 * 10 = 15.
  real->setValueFrom(start);
  double v = 0;
  real->getValue(v);
  EXPECT_EQ(v, 15);

  Parameter* choices = source.addText(2, "c", "A", {"A", "B", "C", "D"});
  // setValue does not clamp start to [0, 1], or -0.1 and -0.5 could not give different choices. A
  // slightly negative position still picks the first entry, while -0.5 and NaN end up at the last.
  const std::pair<double, const char*> positions[] = {
      {1.0, "D"}, {0.5, "C"}, {-0.1, "A"}, {-0.5, "D"}, {std::nan(""), "D"}};
  for (auto [x, expected] : positions) {
    start->setValue(x);
    choices->setValueFrom(start);
    EXPECT_EQ(choices->getText(), expected) << x;
  }
  Parameter* textStart = other.addText(2, "ts", "free text");
  choices->setValueFrom(textStart);
  EXPECT_EQ(choices->getText(), "free text") << "from a text parameter the text is copied";

  Parameter* b = source.addBool(3, "b");
  start->setValue(0.5);
  b->setValueFrom(start);
  bool on = false;
  b->getValue(on);
  EXPECT_TRUE(on) << "the transfer includes the bound";
  // The strict threshold moves the switching point from 0.5 up to somewhere above 0.9998 and no
  // higher than 0.9999.
  b->setStrictThreshold(true);
  start->setValue(0.9999);
  b->setValueFrom(start);
  b->getValue(on);
  EXPECT_TRUE(on);
  start->setValue(0.9998);
  b->setValueFrom(start);
  b->getValue(on);
  EXPECT_FALSE(on);

  Parameter* i = source.addInt(4, "i", 0, 0, 3);
  start->setValue(0.5);
  i->setValueFrom(start);
  int32_t n = 0;
  i->getValue(n);
  EXPECT_EQ(n, 2) << "1.5 rounds to even";

  real->setValue(12.0);
  real->setValueFrom(real);
  real->getValue(v);
  EXPECT_EQ(v, 12) << "a parameter never sets itself from itself";
}

TEST_F(ParameterRangeTest, CopyRangeTakesRangesChoicesAndAttributes) {
  Parameter* from = source.addText(1, "from", "B", {"A", "B"});
  from->setAttribute("k", "v");
  from->setLocked(false);
  Parameter* to = source.addText(2, "to", "x");
  to->setAttribute("gone", "1");
  // The attributes are replaced, not merged, which is why "gone" disappears. Two choices give a
  // maximum index of 1, and the old text "x" gives way to the source's "B" at index 1.
  to->copyRangeFrom(from, true);
  EXPECT_TRUE(to->isChoice());
  EXPECT_EQ(to->getChoices(), from->getChoices());
  EXPECT_EQ(to->getMax(), 1);
  EXPECT_FALSE(to->hasAttribute("gone"));
  EXPECT_TRUE(to->hasAttribute("k"));
  EXPECT_FALSE(to->isLocked());
  EXPECT_EQ(to->getText(), "B");
  int32_t index = -1;
  to->getValue(index);
  EXPECT_EQ(index, 1);
}

TEST_F(ParameterRangeTest, SteppingByKind) {
  Parameter* r = source.addReal(1, "r", 0.9, 0, 1, kScalingLinear, 2, 0.3);
  // A real step is clamped: 0.9 + 0.3 stops at 1.0 and still answers true because the value moved.
  // At the bound nothing moves, so the next call answers false. Two steps down give 1.0 - 0.6 =
  // 0.4.
  EXPECT_TRUE(r->increment(1));
  double v = 0;
  r->getValue(v);
  EXPECT_EQ(v, 1.0);
  EXPECT_FALSE(r->increment(1));
  EXPECT_TRUE(r->decrement(2));
  r->getValue(v);
  EXPECT_DOUBLE_EQ(v, 0.4);

  Parameter* i = source.addInt(2, "i", 9, 0, 10);
  EXPECT_FALSE(i->increment(2));
  int32_t n = 0;
  i->getValue(n);
  EXPECT_EQ(n, 9) << "an int refuses a step across the bound";
  EXPECT_TRUE(i->increment(1));
  // The value is 10 by now, so eleven steps down would reach -1 and the whole move is refused.
  EXPECT_FALSE(i->decrement(11));

  Parameter* t = source.addText(3, "t", "B", {"A", "B", "C", "D"});
  // Choices clamp like reals: five steps from B stop at D and count as a move. A plain text has no
  // choices to walk through and refuses.
  EXPECT_TRUE(t->increment(5));
  EXPECT_EQ(t->getText(), "D");
  EXPECT_FALSE(t->increment(1));
  EXPECT_TRUE(t->decrement(2));
  EXPECT_EQ(t->getText(), "B");
  EXPECT_TRUE(t->decrement(9));
  EXPECT_EQ(t->getText(), "A");
  EXPECT_FALSE(t->decrement(1));
  EXPECT_FALSE(source.addText(4, "plain", "x")->increment(1));

  Parameter* b = source.addBool(5, "b");
  // For a bool, up means true and down means false; asking for the state it already has answers
  // false.
  EXPECT_TRUE(b->increment(1));
  EXPECT_FALSE(b->increment(1));
  EXPECT_TRUE(b->decrement(1));
  EXPECT_FALSE(b->decrement(1));
}

}  // namespace
}  // namespace korvane
