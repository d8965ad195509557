// The indexed value list: parsing, lookups in both forms and the one-sample path, shuffling,
// the saved order, the busy lock and its OSC command.

#include <algorithm>

#include "modules/control/indexed_value_list.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {

TEST(ValueListTest, ParsesOnlyWholeNumbers) {
  std::vector<double> v;
  parseValueList("  1;;2.5; x;4 ; 5;6,5  ", v);
  EXPECT_EQ(v, (std::vector<double>{1, 2.5, 5, 6.5}));
  EXPECT_EQ(formatValueList({1, 2.5}), "1.000000;2.500000;");
  v.clear();
  parseValueList("   ", v);
  EXPECT_TRUE(v.empty());
}

TEST(ValueListTest, AudioRateLookupsInBothPaths) {
  const AudioCase c{"lookup",
                    [](Zimble& m) { setParamText(m, 0, "1;2;3"); },
                    {{1.7, -0.5, -1, 3, 2, 1e300, -1e300, 0}},
                    {{2, 1, 0, 0, 3, 0, 0, 1}, Column(8, 3)},
                    {}};
  checkAudioCase<IndexedValueList>(c, [] { return std::make_unique<IndexedValueList>(); });
}

TEST(ValueListTest, DiscreteReportsTheCountEveryCycle) {
  ControlBoard board(8);
  IndexedValueList& list = board.make<IndexedValueList>(1);
  EXPECT_FALSE(list.hasFlags(kFlagCombined));
  EXPECT_FALSE(list.hasFlags(kFlagRandomize));
  setParamText(list, 0, "4;5");
  board.source->cycles = {{{0, 1, 1}, {0, 3, 7}, {0, 4, 0, 2}, {0, 6, 0}}, {}};
  board.run(2);
  EXPECT_EQ(board.events(0), (std::vector<Received>{{0, 1, 5}, {0, 6, 4}}));
  EXPECT_EQ(board.events(1), (std::vector<Received>{{0, 0, 2}, {1, 0, 2}}));
}

TEST(ValueListTest, ShuffledOrderIsDrawnKeptAndRestored) {
  ControlBoard board;
  IndexedValueList& list = board.make<IndexedValueList>();
  setParamText(list, 0, "1;2;3;4;5;6;7;8");
  setParam(list, 1, 1);
  std::vector<double> order = list.shuffled();
  std::vector<double> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, list.values());
  EXPECT_EQ(paramText(list, 3), formatValueList(order));
  // Lookups take the shuffled order.
  board.source->columns = {{0, 1, 2, 3}};
  board.run(1);
  expectColumn(board.out(), {order[0], order[1], order[2], order[3]}, "shuffled");
  // Off empties the saved order.
  setParam(list, 1, 0);
  EXPECT_EQ(paramText(list, 3), "");
  EXPECT_TRUE(list.shuffled().empty());
  // Initialising with a saved order takes that very order.
  IndexedValueList restored;
  restored.setParameterTextById(0, "1;2;3");
  restored.setParameterTextById(1, "1");
  restored.setParameterTextById(3, "3.000000;1.000000;2.000000;");
  ASSERT_TRUE(restored.init(&board.context, board.dsp.get()));
  EXPECT_EQ(restored.shuffled(), (std::vector<double>{3, 1, 2}));
  // A saved order shorter than the list (a board edited by hand) yields no entry past its end.
  ControlBoard b2;
  IndexedValueList& s = b2.attach(std::make_unique<IndexedValueList>());
  s.setParameterTextById(0, "1;2;3;4");
  s.setParameterTextById(1, "1");
  s.setParameterTextById(3, "9;");
  s.parameterChanged(kParamAll, nullptr);
  b2.source->columns = {{0, 1, 3, 0}};
  b2.run(1);
  expectColumn(b2.out(), {9, 0, 0, 9}, "short shuffled copy");
  expectColumn(b2.out(1), {4, 4, 4, 4}, "count");
}

TEST(ValueListTest, OSCReplacesTheList) {
  ControlBoard board;
  IndexedValueList& list = board.make<IndexedValueList>();
  OSCCommandArgument s;
  s.kind = OSCCommandArgument::kString;
  s.stringValue = "4;5";
  list.executeOSCCommand("/z/List/value_list_set", {s});
  EXPECT_EQ(list.values(), (std::vector<double>{4, 5}));
  OSCCommandArgument i;
  list.executeOSCCommand("/z/List/value_list_set", {i});
  EXPECT_TRUE(list.values().empty());
  std::string help;
  EXPECT_TRUE(list.getOSCCommandHelp("value_list_set", help));
  EXPECT_EQ(help, "Set the value list :\n[string]");
  // Another last part goes to the base and leaves the list alone.
  list.executeOSCCommand("/z/List/value_list_set/other", {s});
  EXPECT_TRUE(list.values().empty());
}

}  // namespace
}  // namespace korvane::testing
