// The constant: typed and derived values in both forms, engine and media-pool changes, renames
// and its OSC commands; a board file's constants evaluated together.

#include "modules/control/constant.h"

#include <bit>
#include <fstream>

#include "engine/board_io.h"
#include "engine/timers.h"
#include "engine/zimble_document.h"
#include "files/board_file_services.h"
#include "files/board_io_binding.h"
#include "media/media_pool.h"
#include "modules/control/bind_control.h"
#include "tests/engine/group_test_support.h"
#include "tests/modules/control/control_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Each expected value follows from the four numbers the board is made with or is a fixed number:
// type 3 is half of 48000, type 5 is 1 / 8, and types 17 and 18 give back 1024 and 2. The
// comparisons are exact, so a derived value has to be the nearest double and not merely close.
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
  // Each type is checked in three places, because a change of type has to reach all of them: the
  // value the module holds, the text parameter a user sees, and the last sample of a rendered
  // block.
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
  // Only the rate differs from the board's settings, so type 3 has to move from 24000 to 44100 / 2
  // = 22050 inside resetDSPInfo itself, with no parameter set and no block run in between.
  DSPInfo other(44100, 8, 1024, 2, 0, false);
  ASSERT_TRUE(c.resetDSPInfo(&other));
  EXPECT_EQ(c.value(), 22050.0);
  EXPECT_EQ(paramReal(c, 1), 22050.0);
  double v = -1;
  // The module is evaluated directly here, since a run of the board would work with the board's
  // 48000 settings.
  c.processOneValue();
  v = c.outputValue(0);
  EXPECT_EQ(v, 22050.0);
  // The local settings object is destroyed before the board, so the module gets the board's own
  // settings back while both still exist.
  ASSERT_TRUE(c.resetDSPInfo(board.dsp.get()));
}

TEST(ConstantTest, DerivedTypesRenameTypedValuesKeepTheNameAndDerivedValuesAreReadOnly) {
  ControlBoard board;
  Constant& c = board.make<Constant>();
  setParam(c, 0, 6);
  setParam(c, 1, 7.5);  // undone at once for a derived type
  EXPECT_EQ(paramReal(c, 1), 3.141592653589793);
  EXPECT_EQ(c.value(), 3.141592653589793);
  setParam(c, 0, 9);
  // Type 0 is the typed form: from here on parameter 1 accepts what is set, where the 7.5 above
  // was replaced by the derived value.
  setParam(c, 0, 0);
  setParam(c, 1, 3);
  setParam(c, 1, 0.5);
  // "Value" and the values typed leave the name as it is.
  EXPECT_EQ(board.context.renames, (std::vector<std::string>{"Pi", "2Pi"}));
  board.runOneSample(3);
  expectColumn(board.out(), {0.5, 0.5, 0.5}, "one sample");
}

// A received event reads as block, sample offset, value. The value 5 comes once in blocks 0 to 2,
// 6 comes in block 3 when it is set, again in block 4 after the stop, and again in block 6 after
// the connection change. Blocks 1, 2 and 5 are silent because nothing happened before them.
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
  // The count is taken first and not assumed to be 0, so the checks below hold whatever the pool
  // already contains.
  const int32_t before = c.fileCount(0);
  setParam(c, 0, 14);
  // The notifications are called by hand and no file is put into the pool, so the count has to
  // follow the notifications themselves. The last argument is the kind of file; type 14 shows the
  // count of kind 0, which is why the kind 1 file leaves the value alone.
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
  // Type 18 gave 2 in the first test, where the board was made with 2 as its last argument; this
  // board uses the default, which is 4.
  EXPECT_EQ(c.value(), 4.0);
  // Neither an integer just past the last type nor a float may select a type, so parameter 0 still
  // reads 18 after both commands.
  i.intValue = 19;
  c.executeOSCCommand("/z/Constant_0/constant_type_set", {i});
  OSCCommandArgument f;
  f.kind = OSCCommandArgument::kFloat;
  f.floatValue = 2.0f;
  c.executeOSCCommand("/z/Constant_0/constant_type_set", {f});
  EXPECT_EQ(paramReal(c, 0), 18);
  // The type goes back to 0 before a value is sent, because a derived type would undo it. The
  // value command then takes a float as well as a string holding a number.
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

// A board file of constants, each cabled to a recorder, rendered by the offline driver's cycle.
// The plan evaluates the constants together; a value set or a mode changed between blocks
// reaches each one's output as it does when every constant is pulled alone.
class ConstantBoardTest : public GroupFixture {
 protected:
  static constexpr uint32_t kConstants = 6;
  static constexpr int kBlocks = 9;

  // The serializer is shared beyond this fixture, so the one it replaces is kept and TearDown puts
  // it back; otherwise later tests would load boards through this one. The control kinds are bound
  // so that the file's Constant type id can be made into a module.
  void SetUp() override {
    GroupFixture::SetUp();
    bindControlKinds();
    previousSerializer_ = setBoardSerializer(installBoardFileSerializer());
  }
  void TearDown() override {
    setBoardSerializer(previousSerializer_);
    setAdapterFactory(nullptr);  // installed with the board file serializer
    GroupFixture::TearDown();
  }

  // Constant k gets the value 0.5 * (k + 1), so c0 holds 0.5 and c5 holds 3. Halves survive the
  // six decimals of std::to_string exactly, which the exact comparisons need. Parameter 0 is not
  // written, so each constant keeps its default type.
  static std::string boardText() {
    std::string modules;
    for (uint32_t k = 0; k < kConstants; ++k)
      modules += "\t\t<Zimble id=\"c" + std::to_string(k) +
                 "\" type=\"com.korvane.Constant\" displayName=\"C" + std::to_string(k) +
                 "\" processingMode=\"process\">\r\n\t\t\t<Parameter id=\"1\">" +
                 std::to_string(0.5 * (k + 1)) + "</Parameter>\r\n\t\t</Zimble>\r\n";
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<BoardLayout offline=\"true\">\r\n"
           "\t<ZimbleGroup id=\"main\" displayName=\"Main\" processingMode=\"process\" "
           "version=\"1.0\">\r\n" +
           modules + "\t</ZimbleGroup>\r\n</BoardLayout>\r\n";
  }

  // [block][constant][sample]. nested: the graph counts as changed before every cycle, so each
  // constant is evaluated by its own pull.
  std::vector<std::vector<std::vector<double>>> render(bool nested) {
    const std::string path = (dir.path / "constants.zimble").string();
    // The stream is a temporary that closes at the end of this statement, so the text is
    // completely written before the document opens the file.
    std::ofstream(path, std::ios::binary) << boardText();
    ZimbleDocument* document = instance->getDocument();
    EXPECT_TRUE(document != nullptr && document->open(path, nullptr));
    // A helper that returns a value cannot use ASSERT, so a failed load returns an empty result,
    // which the caller's size check turns into a failure.
    if (document == nullptr || document->getMainGroup() == nullptr) return {};
    ZimbleGroup& board = *document->getMainGroup();
    std::vector<Zimble*> constants;
    for (uint32_t k = 0; k < kConstants; ++k)
      constants.push_back(board.findZimble("c" + std::to_string(k)));
    auto& rec = member<Recorder>(board, kConstants);
    for (uint32_t k = 0; k < kConstants; ++k) {
      EXPECT_NE(dynamic_cast<Constant*>(constants[k]), nullptr) << k;
      if (constants[k] == nullptr) return {};
      EXPECT_TRUE(board.linkZimbles(cable(*constants[k], 0, rec, k), true));
    }
    instance->addPostClockListener(&rec);
    instance->setOffline(true);
    for (int block = 0; block < kBlocks; ++block) {
      // Changes are made before the cycle of their block, so they count from that block's first
      // sample. Blocks 0 to 2 play the file's values, 3 to 5 play 10 + k with c4 muted, and 6 to 8
      // have c4 processing again and c1 at -2.
      if (block == 3) {
        for (uint32_t k = 0; k < kConstants; ++k) setParam(*constants[k], 1, 10.0 + k);
        constants[4]->setMode(kModeMute, true);
      }
      if (block == 6) {
        setParam(*constants[1], 1, -2.0);
        constants[4]->setMode(kModeProcessing, true);
      }
      if (nested) Zimble::graphChanged();
      OfflineTimer::runCycle(instance.get());
    }
    // The recorder stops listening before the result is returned, because the next render opens
    // the board again in the same document and adds a recorder of its own.
    instance->removePostClockListener(&rec);
    return rec.blocks;
  }

  BoardSerializer* previousSerializer_ = nullptr;
  testenv::TempDir dir;
};

TEST_F(ConstantBoardTest, ConstantsEvaluatedTogetherFollowTheirValuesAndModesAsAlone) {
  const auto alone = render(true);
  const auto together = render(false);
  // The sizes are asserted before any indexing, so an empty result ends the test here and is never
  // read out of bounds. The bit patterns are compared below because == would let 0.0 pass for -0.0
  // and would reject two equal NaNs.
  ASSERT_EQ(alone.size(), size_t(kBlocks));
  ASSERT_EQ(together.size(), size_t(kBlocks));
  for (int b = 0; b < kBlocks; ++b)
    for (uint32_t k = 0; k < kConstants; ++k)
      for (uint32_t i = 0; i < kGroupBlock; ++i)
        ASSERT_EQ(std::bit_cast<uint64_t>(together[b][k][i]),
                  std::bit_cast<uint64_t>(alone[b][k][i]))
            << "block " << b << ", constant " << k << ", sample " << i;
  // What the changes did: values set before a block are its samples, the muted constant
  // fading out during its mute and in again afterwards.
  EXPECT_EQ(together[2][1][0], 1.0);
  for (uint32_t k = 0; k < kConstants; ++k)
    if (k != 4) { EXPECT_EQ(together[3][k][kGroupBlock - 1], 10.0 + k) << k; }
  EXPECT_EQ(together[6][1][0], -2.0);
  EXPECT_EQ(together[2][4][kGroupBlock - 1], 2.5);
  // The fades of c4 are checked only by direction, comparing the end of each three-block stretch
  // with its first sample, so the test does not depend on the fade's length or shape.
  EXPECT_LT(together[5][4][kGroupBlock - 1], together[3][4][0]);
  EXPECT_GT(together[8][4][kGroupBlock - 1], together[6][4][0]);
  EXPECT_EQ(together[8][5][kGroupBlock / 2], 15.0);
}

}  // namespace
}  // namespace korvane::testing
