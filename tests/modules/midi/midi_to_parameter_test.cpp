// MIDI-to-parameter modules: number decoding, pressure values and learning through the pulled
// passthrough variants; the sink variants on the running instance's post-clock list, and a
// parameter link saved in a board file driving its target after reload.

#include "modules/midi/midi_to_parameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midi/midi_binds.h"
#include "registry/factory.h"
#include "tests/modules/control/midi_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::testing {
namespace {

// The id must be one the module has, since the parameter is used unchecked. The start value -1
// lies outside the results expected below, so a read that writes nothing fails the comparison.
double valueOfToParams(Zimble& m, int32_t id) {
  double v = -1.0;
  m.getParameter(id)->getValue(v);
  return v;
}

// The outer index of `blocks` is the block number. `id` is both the number that must be current at
// the end and the parameter whose value is read, a fraction of the 14-bit maximum 16383.
struct NumberCase {
  const char* what;
  bool sevenBit;
  std::vector<std::vector<Msg>> blocks;  // status, controller, value per block (offsets 0..)
  int32_t id;
  double value;
};

TEST(MIDIToParamsTest, RPNNumbersAndDataEntryFollowTheirPairing) {
  // A data entry of 2 counts as 2 * 128 = 256. With the 7-bit switch on, the value also fills the
  // low seven bits, giving 256 + 2 = 258; that is how 127 reaches 16383, exactly 1.0.
  const double v258 = 258.0 / 16383.0, v256 = 256.0 / 16383.0;
  // In these ids controller 101 counts ones and controller 100 counts 128s: 101 = 0 with 100 = 1
  // gives 128, 100 = 5 alone gives 640, 101 = 5 alone gives 5. In the last case the note between
  // the two breaks the pair, so the number is 7 and not 3 * 128 + 7 = 391.
  const std::vector<NumberCase> cases = {
      {"7bit off", false, {{{0, 0xB0, 101, 0}, {1, 0xB0, 100, 0}, {2, 0xB0, 6, 2}}}, 0, v256},
      {"7bit on", true, {{{0, 0xB0, 101, 0}, {1, 0xB0, 100, 0}, {2, 0xB0, 6, 2}}}, 0, v258},
      {"MSB then LSB", false, {{{0, 0xB0, 101, 0}, {1, 0xB0, 100, 1}, {2, 0xB0, 6, 64}}}, 128,
       64 * 128 / 16383.0},
      {"LSB alone", false, {{{0, 0xB0, 100, 5}, {1, 0xB0, 6, 64}}}, 640, 64 * 128 / 16383.0},
      {"MSB alone", false, {{{0, 0xB0, 101, 5}, {1, 0xB0, 6, 64}}}, 5, 64 * 128 / 16383.0},
      {"127 with 7bit", true, {{{0, 0xB0, 101, 1}, {1, 0xB0, 6, 127}}}, 1, 1.0},
      {"127 without 7bit", false, {{{0, 0xB0, 101, 1}, {1, 0xB0, 6, 127}}}, 1,
       16256.0 / 16383.0},
      {"14-bit entry", false, {{{0, 0xB0, 101, 1}, {1, 0xB0, 6, 127}, {2, 0xB0, 38, 127}}}, 1,
       1.0},
      {"38 in the next block ignored", false,
       {{{0, 0xB0, 101, 2}, {15, 0xB0, 6, 1}}, {{0, 0xB0, 38, 127}}}, 2, 128 / 16383.0},
      {"not paired across another message", false,
       {{{0, 0xB0, 100, 3}, {1, 0x90, 60, 1}, {2, 0xB0, 101, 7}, {3, 0xB0, 6, 1}}}, 7,
       128 / 16383.0},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    MIDIBoard board;
    MIDIRPNToParams& m = board.make<MIDIRPNToParams>(true);
    Parameter* seven = m.getParameter(MIDIRPNToParams::kSevenBitId);
    m.setParameterBool(seven, c.sevenBit);
    m.fireParameterUpdate(seven, true);
    std::vector<Timed> script;
    // Blocks are 16 samples long, so offset 0 of block 1 becomes time 16. In the case where 38 is
    // ignored, the two entries are thus one sample apart, at 15 and 16, and only the block
    // boundary separates them.
    for (size_t b = 0; b < c.blocks.size(); ++b)
      for (const Msg& e : c.blocks[b])
        script.push_back(timed(int64_t(b) * 16 + e.at, uint8_t(e.status), uint8_t(e.data1),
                               uint8_t(e.data2)));
    board.play(script);
    board.run(c.blocks.size());
    EXPECT_EQ(m.currentNumber(), c.id);
    EXPECT_NEAR(valueOfToParams(m, c.id), c.value, 1e-9);
    EXPECT_EQ(messages(board.midi()).size(), script.size());  // everything passes on
  }
}

TEST(MIDIToParamsTest, NRPNUsesItsOwnControllersAndEntryBeforeSelectionDoesNothing) {
  MIDIBoard board;
  MIDINRPNToParams& m = board.make<MIDINRPNToParams>(true);
  EXPECT_EQ(m.getTypeId(), "com.korvane.MIDINRPNToParams1");
  EXPECT_EQ(m.getParameter(3)->getName(), "NRPN_00003");
  // The entries at 0 and 2 come before any NRPN number is selected; controller 101 between them
  // belongs to RPN. Controllers 99 = 3 and 98 = 0 then select 3 + 0 * 128, and the last entry sets
  // it.
  board.play({timed(0, 0xB0, 6, 100), timed(1, 0xB0, 101, 3), timed(2, 0xB0, 6, 100),
              timed(3, 0xB0, 99, 3), timed(4, 0xB0, 98, 0), timed(5, 0xB0, 6, 64)});
  board.run(1);
  EXPECT_EQ(m.currentNumber(), 3);
  EXPECT_NEAR(valueOfToParams(m, 3), 64 * 128 / 16383.0, 1e-9);
  // Walks the whole 14-bit range to show that the early entries of 100 landed on no other number.
  for (int32_t id = 0; id < 16384; ++id) {
    if (id != 3) {
      ASSERT_EQ(valueOfToParams(m, id), 0.0) << id;
    }
  }

  // Increment and decrement step the linked parameters of the current number, on any channel.
  MIDICPToParam follower;
  // The follower is not part of the board; it only lends a parameter in the range 0 to 127, so a
  // full-scale 1.0 arrives there as 127.
  ASSERT_TRUE(follower.init(&board.context, board.dsp.get()));
  m.addLink(3, follower.getParameter(0));
  board.play({timed(16, 0xB0, 6, 127), timed(17, 0xB0, 38, 127)});
  board.run(1);
  EXPECT_DOUBLE_EQ(valueOfToParams(follower, 0), 127.0);
  // Each unit of the data value steps the linked parameter by 0.01: 127 - 3 * 0.01 + 1 * 0.01 =
  // 126.98. The number was selected on the first channel and the steps come on two others.
  board.play({timed(32, 0xB4, 97, 3), timed(33, 0xB9, 96, 1)});
  board.run(1);
  EXPECT_NEAR(valueOfToParams(follower, 0), 126.98, 1e-9);
  // The follower is declared after the board and so destroyed first; without this the module would
  // still hold a link to a dead parameter.
  m.removeLink(3, follower.getParameter(0));
}

TEST(MIDIToParamsTest, PressureModulesSetTheirValues) {
  MIDIBoard at;
  MIDIAftertouchToParams& atm = at.make<MIDIAftertouchToParams>(true);
  EXPECT_EQ(atm.getParameter(61)->getName(), "Note_060 C5");
  // Parameter 0 is the reset switch, so note n has id n + 1: note 60 is read at 61 and note 61 at
  // 62.
  at.play({timed(0, 0xA0, 60, 127), timed(1, 0xA7, 61, 64), timed(2, 0xA7, 60, 0)});
  at.run(1);
  EXPECT_EQ(valueOfToParams(atm, 61), 1.0);  // pressure 0 with the switch off: unchanged
  EXPECT_NEAR(valueOfToParams(atm, 62), 64 / 127.0, 1e-12);
  Parameter* reset = atm.getParameter(0);
  atm.setParameterBool(reset, true);
  atm.fireParameterUpdate(reset, true);
  at.play({timed(16, 0xA3, 60, 0)});  // the same note on another channel
  at.run(1);
  EXPECT_EQ(valueOfToParams(atm, 61), 0.0);

  MIDIBoard cp;
  MIDICPToParam& cpm = cp.make<MIDICPToParam>(true);
  EXPECT_EQ(cpm.getEditorKind(), 2);
  cp.play({timed(0, 0xDA, 64, 0), timed(1, 0x90, 1, 1)});
  cp.run(1);
  // Channel pressure keeps its raw 0 to 127 value, unlike the aftertouch values, which are divided
  // by 127.
  EXPECT_EQ(valueOfToParams(cpm, 0), 64.0);
}

TEST(MIDIToParamsTest, LearningRecordsTheSelectedNumberOrNote) {
  MIDIBoard board;
  MIDIRPNToParams& m = board.make<MIDIRPNToParams>(true);
  Parameter* learned = nullptr;
  // The first poll finds nothing and starts the learning, so it has to come before the messages
  // are played.
  EXPECT_FALSE(m.pollLearnedParameter(learned));  // arms
  board.play({timed(0, 0xB0, 101, 2), timed(1, 0xB0, 100, 3)});
  board.run(1);
  ASSERT_TRUE(m.pollLearnedParameter(learned));
  ASSERT_NE(learned, nullptr);
  // The complete pair is learned, 386, not the 2 that controller 101 alone would select.
  EXPECT_EQ(learned->getId(), 3 * 128 + 2);

  MIDIBoard at;
  MIDIAftertouchToParams& atm = at.make<MIDIAftertouchToParams>(true);
  EXPECT_FALSE(atm.pollLearnedParameter(learned));
  at.play({timed(0, 0xA0, 70, 0), timed(1, 0xA0, 72, 9)});
  at.run(1);
  ASSERT_TRUE(atm.pollLearnedParameter(learned));
  EXPECT_EQ(learned->getId(), 73);
}

TEST(MIDIToParamsTest, ModuleFlagsAndUnsavedValues) {
  // These modules are never initialised, so the flags must already be right after construction.
  // The checks are EXPECTs, so the loop goes on to the delete even when one fails.
  for (Zimble* m : std::vector<Zimble*>{new MIDICCToParams(), new MIDIAftertouchToParams(true)}) {
    EXPECT_FALSE(m->hasFlags(kFlagMIDILearn));
    EXPECT_FALSE(m->hasFlags(kFlagPresets));
    EXPECT_FALSE(m->hasFlags(kFlagRandomize));
    delete m;
  }
  MIDIRPNToParams rpn;
  EXPECT_FALSE(rpn.getParameter(100)->isSaveable());
  EXPECT_TRUE(rpn.getParameter(MIDIRPNToParams::kSevenBitId)->isSaveable());
}

// The sinks on a running instance, and links kept in the board file.
class MIDIToParamsBoardTest : public filetest::ModuleRoundTrip {
 protected:
  // The tests create modules by type id through the factory, so the kinds are bound before any
  // test body runs.
  void SetUp() override {
    ModuleRoundTrip::SetUp();
    kindsBoundBy(bindMIDIParameterKinds);
  }
  Zimble& builtin(ZimbleGroup& parent, const std::string& typeId) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    EXPECT_TRUE(m->init(instance.get(), parent.getDSPInfo()));
    parent.addZimble(m);
    return *m;
  }
  // The feed is returned so that a test can fill its script between cycles.
  MIDIFeed& feedInto(ZimbleGroup& parent, Zimble& target) {
    auto* feed = new MIDIFeed(1);
    EXPECT_TRUE(feed->init(instance.get(), parent.getDSPInfo()));
    parent.addZimble(feed);
    EXPECT_TRUE(parent.linkZimbles(ZimbleLink(feed->getUID(), 1, target.getUID(), 0), true));
    return *feed;
  }
  // Each cycle runs under the graph lock, which is tried and not waited for. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  void driverCycles(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(instance->tryLockGraph());
      dm().beginCycle(instance.get());
      dm().endCycle(instance.get());
      instance->unlockGraph();
    }
  }
};

TEST_F(MIDIToParamsBoardTest, SavedLinkFromANumberDrivesItsTargetAfterReload) {
  Zimble& rpn = builtin(*root, "com.korvane.MIDIRPNToParams");
  filetest::Knob& target = knob(*root, "Target");
  rpn.addLink(640, target.level);
  Parameter* seven = rpn.getParameter(MIDIRPNToParams::kSevenBitId);
  // The switch is changed before saving, so the check after reload sees a stored setting.
  rpn.setParameterBool(seven, true);
  rpn.fireParameterUpdate(seven, true);
  const std::string text = saveText(root);
  EXPECT_NE(text.find("producerParamId=\"640\""), std::string::npos);

  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  instance->setMainGroup(board);
  Zimble* again = nullptr;
  filetest::Knob* knobAgain = nullptr;
  // The reloaded modules are new objects, found by type id; `rpn` and `target` still refer to the
  // board that was saved.
  for (const auto& [uid, child] : board->getChildren()) {
    if (child->getTypeId() == "com.korvane.MIDIRPNToParams") again = child;
    if (child->getTypeId() == filetest::kKnobType) knobAgain = static_cast<filetest::Knob*>(child);
  }
  ASSERT_NE(again, nullptr);
  ASSERT_NE(knobAgain, nullptr);
  // Number values are not saveable, so the parameter starts from 0 although its link and the
  // switch come back.
  EXPECT_EQ(valueOfToParams(*again, 640), 0.0);
  bool on = false;
  again->getParameter(MIDIRPNToParams::kSevenBitId)->getValue(on);
  EXPECT_TRUE(on);

  // Unconnected, the sink does no work; once fed, number 640 (controller 100 value 5) and data
  // entry 127 (1.0 with 7-bit values) reach the knob after the cycle.
  driverCycles(1);
  MIDIFeed& feed = feedInto(*board, *again);
  feed.script[0] = {timed(3, 0xB0, 100, 5), timed(4, 0xB0, 6, 127)};
  driverCycles(1);
  EXPECT_EQ(valueOfToParams(*again, 640), 1.0);
  double level = 0.0;
  knobAgain->level->getValue(level);
  // The link scales to the target's range: 1.0 arrives as 10.
  EXPECT_DOUBLE_EQ(level, 10.0);

  // Muted, the sink changes nothing.
  again->setMode(kModeMute, false);
  // The time is taken from the feed's current position so that the event falls in the coming
  // cycles. Number 640 is still selected, so an unmuted module would drop to 0 here.
  feed.script[0] = {timed(feed.position + 1, 0xB0, 6, 0)};
  driverCycles(2);
  EXPECT_EQ(valueOfToParams(*again, 640), 1.0);
}

TEST_F(MIDIToParamsBoardTest, SinksTickOnThePostClockListPassthroughsDoNot) {
  // The count is compared with this baseline, as the instance may have other entries on the list.
  const size_t before = instance->getClock()->postClockCount();
  Zimble& cc = builtin(*root, "com.korvane.MIDICCToParams");
  Zimble& at = builtin(*root, "com.korvane.MIDIAftertouchToParams");
  Zimble& through = builtin(*root, "com.korvane.MIDIAftertouchToParams1");
  EXPECT_EQ(instance->getClock()->postClockCount(), before + 2);
  MIDIFeed& feedThrough = feedInto(*root, through);
  feedThrough.script[0] = {timed(0, 0xA0, 1, 127)};
  MIDIFeed& feedCC = feedInto(*root, cc);
  feedCC.script[0] = {timed(0, 0xB2, 7, 127)};
  driverCycles(1);
  // Controller parameters are numbered channel * 128 + controller; status 0xB2 is channel 2
  // counted from 0, so controller 7 is 263.
  EXPECT_EQ(valueOfToParams(cc, 2 * 128 + 7), 1.0);
  EXPECT_EQ(valueOfToParams(through, 2), 0.0);  // nobody pulls it
  EXPECT_EQ(valueOfToParams(at, 2), 0.0);
  // The removed module is handed back and deleted here; after that only the controller sink
  // remains above the baseline.
  delete root->removeZimble(at.getUID(), true, true, false);
  EXPECT_EQ(instance->getClock()->postClockCount(), before + 1);
}

}  // namespace
}  // namespace korvane::testing
