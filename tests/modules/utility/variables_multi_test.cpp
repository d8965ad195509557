// The banks of value sliders on a running board, made by the catalogue.

#include "modules/utility/variables_multi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/utility/bind_utility.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/utility/feed_board_test_support.h"

namespace korvane::filetest {
namespace {

class VariablesMultiTest : public FeedBoardTest {
 protected:
  void SetUp() override {
    FeedBoardTest::SetUp();
    bindVariablesMultiKinds();
  }
};

TEST_F(VariablesMultiTest, IndexedFormSendsTheSliderTheTruncatedIndexChooses) {
  const std::vector<std::pair<double, double>> cases = {
      {7.9, 107.0}, {8.0, 0.0}, {-0.5, 100.0}, {-1.0, 0.0}, {std::nan(""), 0.0}, {3.0, 103.0}};
  for (size_t k = 0; k < cases.size(); ++k) samples[0][int64_t(k)] = cases[k].first;
  auto& m = make<VariablesMulti>({{0, 0}}, "com.korvane.VariablesMulti2_8");
  EXPECT_EQ(m.getPorts(kSideInput)[0].name, "Index of value to use [0,7]");
  for (int32_t i = 0; i < 8; ++i) setAndAnnounce(m, i, 100.0 + i);  // beyond 0 ... 1 too
  const Block b = run(m);
  for (size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(b.samples[0][k], cases[k].second) << cases[k].first;
}

TEST_F(VariablesMultiTest, PlainFormSendsEachSliderOnItsOwnOutput) {
  auto& m = make<VariablesMulti>({}, "com.korvane.VariablesMulti_16");
  ASSERT_EQ(m.getCount(), 16u);
  EXPECT_EQ(m.getParameter(3)->getName(), "Value   3");
  EXPECT_EQ(m.getParameter(3)->getRangeMax(), 1.0);
  setAndAnnounce(m, 3, 0.25);
  const Block b = run(m);
  for (uint32_t o = 0; o < 16; ++o)
    for (double v : b.samples[o]) ASSERT_EQ(v, o == 3 ? 0.25 : 0.0) << o;
}

TEST(BindVariablesMultiTest, EveryRowOfTheClassIsBoundToItsKind) {
  korvane::testing::useTemporarySettings();
  bindVariablesMultiKinds();
  korvane::testing::expectEveryKindMadeAsItself(
      korvane::testing::rowsOfClasses({"korvane::VariablesMulti"}));
}

class VariablesMultiRoundTripTest : public ModuleRoundTrip {};

TEST_F(VariablesMultiRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindVariablesMultiKinds);
  EXPECT_EQ(ids.size(), 10u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
