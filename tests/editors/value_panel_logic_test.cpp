// The arithmetic of the value panels, as tables: the variables multi bank's common scale (with
// degenerate ranges, whose values sit on the middle line under their one label), the XY pad's
// pixels and values for both origins, and the key stroke panel's key numbers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/monitor_panels.h"
#include "editors/variable_panels.h"

namespace {

using korvane::VariablesMultiScale;
using korvane::XYPadGeometry;

TEST(VariablesMultiScaleTest, TheScaleSpansTheSmallestLowerAndTheLargestUpperLimit) {
  struct Case {
    std::vector<double> mins, maxs;
    double min, max;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 1, 1}, 0, 1},
      {{-1, 0, 2}, {0.5, 4, 3}, -1, 4},
      // Every range below zero: the top is the largest upper limit.
      {{-10, -8}, {-5, -2}, -10, -2},
      {{3}, {3}, 3, 3},
  };
  for (const Case& c : cases) {
    const VariablesMultiScale s = VariablesMultiScale::of(c.mins, c.maxs);
    EXPECT_DOUBLE_EQ(s.min, c.min);
    EXPECT_DOUBLE_EQ(s.max, c.max);
  }
}

TEST(VariablesMultiScaleTest, RowsAndDraggedValuesFollowTheScaleAndADegenerateOneKeepsTheMiddle) {
  struct Case {
    double min, max, value;
    int height, row;
  };
  const Case rows[] = {
      {0, 1, 0, 300, 300},
      {0, 1, 1, 300, 0},
      {0, 1, 0.5, 300, 150},
      {-1, 1, 0.5, 200, 50},
      {-10, -2, -6, 100, 50},
      // Every range degenerate: the middle line, whatever the value.
      {2, 2, 2, 300, 150},
      {0, 0, 0, 301, 150},
  };
  for (const Case& c : rows) {
    const VariablesMultiScale s{c.min, c.max};
    EXPECT_EQ(s.rowOf(c.value, c.height), c.row) << c.min << ".." << c.max << " " << c.value;
  }
  struct Drag {
    double min, max;
    int row, height;
    double value;
  };
  const Drag drags[] = {
      {0, 1, 0, 300, 1.0},   {0, 1, 300, 300, 0.0},  {0, 1, -40, 300, 1.0},
      {0, 1, 400, 300, 0.0}, {-1, 1, 150, 300, 0.0}, {5, 5, 10, 300, 5.0},
  };
  for (const Drag& d : drags) {
    const VariablesMultiScale s{d.min, d.max};
    EXPECT_DOUBLE_EQ(s.valueAt(d.row, d.height), d.value) << d.row;
  }
}

TEST(VariablesMultiScaleTest, FiveLabelsMarkTheQuartersAndADegenerateScaleLabelsItsOneValue) {
  const VariablesMultiScale s{0, 2};
  const std::vector<VariablesMultiScale::Label> labels = s.labels(300, 10);
  ASSERT_EQ(labels.size(), 5u);
  const std::vector<std::pair<std::string, int>> expected = {
      {"0.00 _", 290}, {"0.50 -", 220}, {"1.00 -", 145}, {"1.50 -", 70}, {"2.00", 0}};
  for (size_t k = 0; k < labels.size(); ++k) {
    EXPECT_EQ(labels[k].text, expected[k].first);
    EXPECT_EQ(labels[k].row, expected[k].second);
  }
  const std::vector<VariablesMultiScale::Label> one = VariablesMultiScale{0.5, 0.5}.labels(300, 10);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].text, "0.50 -");
  EXPECT_EQ(one[0].row, 145);
}

TEST(XYPadGeometryTest, PixelsAndValuesForBothOrigins) {
  struct Case {
    double value;
    bool bottom;
    int row;
  };
  const Case cases[] = {{0.0, false, 0},   {0.0, true, 250}, {1.0, false, 250}, {1.0, true, 0},
                        {0.5, false, 125}, {0.5, true, 125}, {0.6, false, 150}, {0.6, true, 100}};
  for (const Case& c : cases) {
    EXPECT_EQ(XYPadGeometry{}.rowOf(c.value, c.bottom), c.row) << c.value << " " << c.bottom;
    EXPECT_NEAR(XYPadGeometry{}.yValueOf(c.row, c.bottom), c.value, 1e-12);
  }
  EXPECT_EQ(XYPadGeometry{}.pixelOf(0.2), 50);
  EXPECT_DOUBLE_EQ(XYPadGeometry{}.xValueOf(250), 1.0);
  // At the UI scales 1.5 and 2 the pad spans 375 and 500 pixels for the same values.
  for (const auto& [scale, span] : {std::pair{1.5, 375}, std::pair{2.0, 500}}) {
    const XYPadGeometry g = XYPadGeometry::atScale(scale);
    EXPECT_EQ(g.span, span);
    EXPECT_EQ(g.pixelOf(0.5), span / 2);
    EXPECT_EQ(g.rowOf(1.0, true), 0);
    EXPECT_DOUBLE_EQ(g.xValueOf(span), 1.0);
    EXPECT_DOUBLE_EQ(g.yValueOf(span, true), 0.0);
  }
}

TEST(KeyStrokeKeysTest, CodesFrom300OnAreKeyZero) {
  EXPECT_EQ(korvane::KeyStrokeGUI::keyOf('A'), 'A');
  EXPECT_EQ(korvane::KeyStrokeGUI::keyOf(299), 299);
  EXPECT_EQ(korvane::KeyStrokeGUI::keyOf(300), 0);
  EXPECT_EQ(korvane::KeyStrokeGUI::keyOf(314), 0);  // the left arrow
}

}  // namespace
