// Range ends read back from their 6-digit file text come back exact; other numbers as written.

#include "files/saved_bounds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "model/parameter.h"
#include "model/zimble.h"
#include "runtime/text.h"

namespace korvane {
namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kTenDecibels = 3.1622776601683795;

class Bounded : public Zimble {
 public:
  Bounded() {
    angle = insertParameter(
        new Parameter(this, 0, "Angle", 0.0, 1, true, "", 6, 0.0, kHalfPi, 0.01, 0, ""));
    seed = insertParameter(new Parameter(this, 1, "Seed", int32_t(1), 1, true, "", 1,
                                         std::numeric_limits<int32_t>::max(), 0));
    gain = insertParameter(
        new Parameter(this, 2, "Gain", 1.0, 1, true, "", 6, 0.0, kTenDecibels, 0.01, 0, ""));
  }
  void process() override {}
  Parameter* angle;
  Parameter* seed;
  Parameter* gain;
};

TEST(SavedBounds, SixDigitTextsOfBoundsReadAsTheBounds) {
  Bounded m;
  struct Case {
    Parameter* parameter;
    const char* text;
    double read;
    double expected;
  } cases[] = {
      {m.angle, "1.5708", 1.5708, kHalfPi},                 // rounded up past the hard max
      {m.seed, "2.14748e+09", 2147480000.0, 2147483647.0},  // rounded down below the value
      {m.gain, "3.16228", 3.16228, kTenDecibels},
      {m.gain, "0", 0.0, 0.0},
      {m.gain, "3.1622", 3.1622, 3.1622},  // a user's own bound stays
      {nullptr, "1.5708", 1.5708, 1.5708},
      {m.angle, nullptr, 0.25, 0.25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exactBoundOf(c.parameter, c.text, c.read), c.expected) << (c.text ? c.text : "-");
  }
}

TEST(SavedBounds, PresetValuesAtABoundAreWrittenInFull) {
  Bounded m;
  const std::string full = exactPresetValueText(m.gain, "3.16228");
  double read = 0.0;
  ASSERT_TRUE(KStringToDouble(full, read)) << full;
  EXPECT_EQ(read, kTenDecibels);
  EXPECT_EQ(exactPresetValueText(m.gain, "0.5"), "0.5");
  // Integer entries are written exactly already.
  EXPECT_EQ(exactPresetValueText(m.seed, "2147483647"), "2147483647");
  EXPECT_EQ(exactPresetValueText(nullptr, "3.16228"), "3.16228");
}

}  // namespace
}  // namespace korvane
