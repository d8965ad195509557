// The constant: typed and derived values in both forms, engine and media-pool changes, renames
// and its OSC commands.

#include "modules/control/constant.h"

#include "media/media_pool.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {

TEST(ConstantTest, DerivedTypesFollowTheEngine) {
  ControlBoard board(8, 48000, 1024, 2);
  Constant& c = board.make<Constant>();
  struct Row {
    int type;
    double want;
  };
  const std::vector<Row> rows{{1, 48000},
                              {2, 1.0 / 48000},
                              {3, 24000},
                              {4, 8},
                              {5, 0.125},
                              {6, 3.141592653589793},
                              {9, 6.283185307179586},
                              {12, 2.718281828459045},
                              {13, 512},
                              {17, 1024},
                              {18, 2}};
  for (const Row& r : rows) {
    setParam(c, 0, r.type);
    EXPECT_EQ(c.value(), r.want) << r.type;
    EXPECT_EQ(paramReal(c, 1), r.want) << r.type;
    board.run(1);
    EXPECT_EQ(board.out().back(), r.want) << r.type;
  }
  EXPECT_EQ(Constant::fftDelay(256, 2), 0.0);
  EXPECT_EQ(Constant::fftDelay(4096, 16), 3850.0);
  // A new engine rate reaches the value without user action.
  setParam(c, 0, 3);
  DSPInfo other(44100, 8, 1024, 2, 0, false);
  ASSERT_TRUE(c.resetDSPInfo(&other));
  EXPECT_EQ(c.value(), 22050.0);
  EXPECT_EQ(paramReal(c, 1), 22050.0);
  double v = -1;
  c.processOneValue();
  v = c.outputValue(0);
  EXPECT_EQ(v, 22050.0);
  ASSERT_TRUE(c.resetDSPInfo(board.dsp.get()));
}

TEST(ConstantTest, TypedValueRenamesAndDerivedValuesAreReadOnly) {
  ControlBoard board;
  Constant& c = board.make<Constant>();
  setParam(c, 0, 6);
  setParam(c, 1, 7.5);  // undone at once for a derived type
  EXPECT_EQ(paramReal(c, 1), 3.141592653589793);
  EXPECT_EQ(c.value(), 3.141592653589793);
  setParam(c, 0, 9);
  setParam(c, 0, 0);
  setParam(c, 1, 3);
  setParam(c, 1, 3);  // unchanged: no rename
  EXPECT_EQ(board.context.renames, (std::vector<std::string>{"Pi", "2Pi", "6.283185", "3.0"}));
  board.runOneSample(3);
  expectColumn(board.out(), {3, 3, 3}, "one sample");
}

TEST(ConstantTest, DiscreteEmitsOnChangeAndAfterStopOrDisconnect) {
  ControlBoard board(8);
  Constant& c = board.make<Constant>(1);
  EXPECT_FALSE(c.hasFlags(kFlagCombined));
  setParam(c, 1, 5);
  board.run(3);
  setParam(c, 1, 6);
  board.run(1);
  c.stop();
  board.run(2);
  c.channelConnectionChanged(kSideOutput, 0, true);
  board.run(1);
  EXPECT_EQ(board.events(), (std::vector<Received>{{0, 0, 5}, {3, 0, 6}, {4, 0, 6}, {6, 0, 6}}));
}

TEST(ConstantTest, MediaPoolCountsAndOSC) {
  ControlBoard board;
  Constant& c = board.make<Constant>();
  const int32_t before = c.fileCount(0);
  setParam(c, 0, 14);
  c.mediaAdded("/tmp/a.wav", "a.wav", 0);
  EXPECT_EQ(c.fileCount(0), before + 1);
  EXPECT_EQ(c.value(), before + 1);
  EXPECT_EQ(paramReal(c, 1), before + 1);
  c.mediaAdded("/tmp/b.mid", "b.mid", 1);
  c.mediaAdded("/tmp/x", "x", 7);  // other kinds change nothing
  EXPECT_EQ(c.value(), before + 1);
  c.mediaRemoved("/tmp/a.wav", "a.wav", 0);
  EXPECT_EQ(c.value(), before);

  OSCCommandArgument i;
  i.intValue = 18;
  c.executeOSCCommand("/z/Constant_0/constant_type_set", {i});
  EXPECT_EQ(paramReal(c, 0), 18);
  EXPECT_EQ(c.value(), 4.0);
  i.intValue = 19;
  c.executeOSCCommand("/z/Constant_0/constant_type_set", {i});
  OSCCommandArgument f;
  f.kind = OSCCommandArgument::kFloat;
  f.floatValue = 2.0f;
  c.executeOSCCommand("/z/Constant_0/constant_type_set", {f});
  EXPECT_EQ(paramReal(c, 0), 18);
  i.intValue = 0;
  c.executeOSCCommand("/z/Constant_0/constant_type_set", {i});
  c.executeOSCCommand("/z/Constant_0/constant_value_set", {f});
  EXPECT_EQ(c.value(), 2.0);
  OSCCommandArgument s;
  s.kind = OSCCommandArgument::kString;
  s.stringValue = "4.5";
  c.executeOSCCommand("/z/Constant_0/constant_value_set", {s});
  EXPECT_EQ(c.value(), 4.5);
  std::vector<std::string> names;
  c.listOSCCommands(names);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "constant_value_set");
  std::string help;
  EXPECT_TRUE(c.getOSCCommandHelp("constant_type_set", help));
  EXPECT_EQ(help, "Set the constant type :\n[int]");
}

}  // namespace
}  // namespace korvane::testing
