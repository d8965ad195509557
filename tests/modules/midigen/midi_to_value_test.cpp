// MIDI To Value: the controller and note streams it follows, learning, and the smoother, whose
// "Smoothing" time brings a step to within 1 % of its target (and not much sooner).

#include "modules/midigen/midi_to_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

// Plays timed MIDI messages into a MIDIToValue on a small board and reads back the samples it puts
// out. Each test sets parameters through ToValueBoard, queues messages with play, and calls run
// with a number of 64-sample blocks. The output collects across blocks, so an index into out()
// counts samples from the first run. Expected levels follow from a one-pole approach to a target,
// which is why tests either run far past the smoothing time or check a chosen sample on the way.
constexpr uint32_t kBlock = 64;
constexpr int kRate = 48000;

struct ToValueBoard {
  ToValueBoard() : board(kBlock, kRate) { m = &board.make<MIDIToValue>(); }
  void set(int32_t id, double v) {
    Parameter* p = m->getParameter(id);
    m->setParameterDouble(p, v);
    m->fireParameterUpdate(p, true);
  }
  void setBool(int32_t id, bool v) {
    Parameter* p = m->getParameter(id);
    m->setParameterBool(p, v);
    m->fireParameterUpdate(p, true);
  }
  double param(int32_t id) {
    // Starts at -1, which no test expects, so a value that was not written shows up as a mismatch.
    double v = -1.0;
    m->getParameter(id)->getValue(v);
    return v;
  }
  MIDIBoard board;
  MIDIToValue* m = nullptr;
};

TEST(MIDIToValueTest, PortsAndParameters) {
  ToValueBoard b;
  EXPECT_EQ(b.m->getTypeId(), "com.korvane.MIDIToValue");
  EXPECT_EQ(b.m->getPorts(kSideOutput)[0].name, "Value Output [0, 1]");
  EXPECT_EQ(b.m->getParameter(MIDIToValue::kController)->getChoices().size(), 128u);
  // The choices are the shown names, counted from 1, while the parameter's value is the index from
  // 0: value 15 is the choice "16".
  EXPECT_EQ(b.m->getParameter(MIDIToValue::kChannel)->getChoices().front(), "1");
  EXPECT_EQ(b.m->getParameter(MIDIToValue::kChannel)->getChoices().back(), "16");
  EXPECT_EQ(b.param(MIDIToValue::kSmoothing), 500.0);
  EXPECT_EQ(b.m->getParameter(MIDIToValue::kSmoothing)->getUnit(), "ms");
}

// Which messages move the target: after a long run the output sits at the target.
TEST(MIDIToValueTest, FollowsItsControllerOrNotesOnItsChannelOnly) {
  struct Case {
    const char* what;
    bool notes;
    // The channel counts from 0 like the low four bits of a status byte, so 15 matches 0x9F.
    int controller, channel;
    std::vector<Timed> input;
    // The factor 0.007874016 is close to 1/127: data 64 gives about 0.5039, and 127 gives 1 to
    // well within the 1e-6 tolerance.
    double target;
  };
  const std::vector<Case> cases = {
      {"CC 7 on channel 1", false, 7, 0, {timed(5, 0xB0, 7, 127)}, 1.0},
      {"the last value of the block",
       false,
       7,
       0,
       {timed(5, 0xB0, 7, 127), timed(9, 0xB0, 7, 64)},
       64 * 0.007874016f},
      {"other channel, controller, note-ons and note-offs ignored",
       false,
       7,
       0,
       {timed(1, 0xB1, 7, 127), timed(2, 0xB0, 8, 127), timed(3, 0x90, 7, 127),
        timed(4, 0x80, 7, 127), timed(5, 0xE0, 7, 127)},
       0.0},
      {"data bytes above 127 read as 7 bits", false, 7, 0, {timed(1, 0xB0, 0x87, 0xFF)}, 1.0},
      {"note mode: the note number", true, 0, 0, {timed(5, 0x90, 60, 100)}, 60 * 0.007874016f},
      {"note mode: velocity 0, note-offs and controllers change nothing",
       true,
       0,
       0,
       {timed(5, 0x90, 60, 100), timed(6, 0x90, 90, 0), timed(7, 0x80, 100, 1),
        timed(8, 0xB0, 0, 127)},
       60 * 0.007874016f},
      {"note mode on channel 16", true, 0, 15, {timed(5, 0x9F, 127, 1), timed(6, 0x90, 1, 1)}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for each case, so no target or smoother state carries over from the one before.
    ToValueBoard b;
    b.set(MIDIToValue::kSmoothing, 1.0);
    b.set(MIDIToValue::kController, c.controller);
    b.set(MIDIToValue::kChannel, c.channel);
    b.setBool(MIDIToValue::kUseNotes, c.notes);
    b.board.play(c.input);
    // 20 blocks are 1280 samples, more than 26 times the 48 samples that 1 ms lasts. The distance
    // shrinks to a hundredth in each 48, so what is left is far below 1e-6.
    b.board.run(20);
    EXPECT_NEAR(b.board.out().back(), c.target, 1e-6);
  }
  ToValueBoard b;
  b.board.run(1);
  EXPECT_EQ(b.board.out().back(), 0.0);  // nothing played: 0
}

TEST(MIDIToValueTest, EachValueAppliesFromTheEndOfThePreviousOnesRun) {
  ToValueBoard b;
  b.set(MIDIToValue::kSmoothing, 0.1);  // 4.8 samples
  b.set(MIDIToValue::kController, 7);
  // Value 0 at offset 10, 127 at offset 40: samples 0..9 stay at 0, 10.. rise to 1.
  b.board.play({timed(10, 0xB0, 7, 0), timed(40, 0xB0, 7, 127)});
  b.board.run(1);
  const std::vector<double>& out = b.board.out();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(out[size_t(i)], 0.0) << i;
  // The rise starts at 10, where the run of the first value ends, and not at 40, where the 127
  // arrives.
  EXPECT_GT(out[10], 0.0);
  // 53 samples after the rise began is about 11 smoothing times of 4.8 samples.
  EXPECT_GT(out[63], 0.99);
  // The first value of a block applies from sample 0.
  ToValueBoard first;
  first.set(MIDIToValue::kSmoothing, 0.1);
  // The controller is left at its default of 0, so CC 0 is followed. As the only value in the
  // block it covers the whole block, although it arrives at offset 60.
  first.board.play({timed(60, 0xB0, 0, 127)});
  first.board.run(1);
  EXPECT_GT(first.board.out()[0], 0.0);
}

TEST(MIDIToValueTest, SmoothingTimeReachesWithinOnePercentOfAStep) {
  for (double ms : {1.0, 10.0, 500.0}) {
    SCOPED_TRACE(ms);
    ToValueBoard b;
    b.set(MIDIToValue::kSmoothing, ms);
    b.set(MIDIToValue::kController, 74);
    b.board.play({timed(0, 0xB0, 74, 127)});
    const size_t samples = size_t(std::ceil(ms * kRate / 1000.0));
    // The division drops a partial block, and the two extra blocks keep out[samples] in range: 1
    // ms is 48 samples, 48 / 64 is 0, and two blocks give 128 samples.
    b.board.run(samples / kBlock + 2);
    const std::vector<double>& out = b.board.out();
    EXPECT_GE(out[samples], 0.99);      // within 1 % after the time
    // If the distance falls to 0.01 over the full time, it falls to its square root, 0.1, over
    // half of it, so the output is near 0.9 there.
    EXPECT_LT(out[samples / 2], 0.95);  // and still moving half way (about 90 %)
    EXPECT_GT(out[samples / 2], 0.85);
  }
  // Zero, negative and NaN times all give a pole of 0, so a bad setting cannot put a NaN into the
  // smoother.
  EXPECT_EQ(MIDIToValue::poleFor(0.0, kRate), 0.0);
  EXPECT_EQ(MIDIToValue::poleFor(-5.0, kRate), 0.0);
  EXPECT_EQ(MIDIToValue::poleFor(std::nan(""), kRate), 0.0);
}

TEST(MIDIToValueTest, TheSampleRateSetsThePole) {
  ToValueBoard b;
  const double at48 = b.m->pole();
  DSPInfo other(96000, kBlock, 1024, 4, 0, false);
  ASSERT_TRUE(b.m->resetDSPInfo(&other));
  EXPECT_NEAR(b.m->pole(), MIDIToValue::poleFor(500.0, 96000), 1e-15);
  // The pole applies once per sample. At 96 kHz the same 500 ms spans 48000 samples instead of
  // 24000, so each step must keep more of the old value.
  EXPECT_GT(b.m->pole(), at48);
  // Goes back to the board's own settings while the local DSPInfo still exists, since that one is
  // destroyed before the board.
  ASSERT_TRUE(b.m->resetDSPInfo(b.board.dsp.get()));
}

TEST(MIDIToValueTest, LearnTakesTheControllerAndChannelOfTheNextMessage) {
  ToValueBoard b;
  // Note mode is on beforehand so that learning a controller can be seen to switch it off.
  b.setBool(MIDIToValue::kUseNotes, true);
  b.setBool(MIDIToValue::kLearn, true);
  // The pitch bend and the note-off do not end learning. The CC at offset 10 does, and the one at
  // 11 comes too late to replace it. Status 0xB3 gives channel value 3.
  b.board.play({timed(3, 0xE3, 0, 64), timed(4, 0x83, 74, 0), timed(10, 0xB3, 74, 127),
                timed(11, 0xB5, 75, 127)});
  b.board.run(1);
  EXPECT_EQ(b.param(MIDIToValue::kController), 74.0);
  EXPECT_EQ(b.param(MIDIToValue::kChannel), 3.0);
  EXPECT_EQ(b.m->getParameter(MIDIToValue::kChannel)->getChoices()[3], "4");
  EXPECT_EQ(b.param(MIDIToValue::kUseNotes), 0.0);
  EXPECT_EQ(b.param(MIDIToValue::kLearn), 0.0);
  EXPECT_FALSE(b.m->learning());
  EXPECT_EQ(b.m->controller(), 74u);
  EXPECT_EQ(b.m->channel(), 3u);
  EXPECT_FALSE(b.m->noteMode());
  EXPECT_GT(b.board.out().back(), 0.0);  // the learnt message already moves the output

  ToValueBoard notes;
  notes.setBool(MIDIToValue::kLearn, true);
  // A note-on teaches note mode and the channel: 0x99 gives channel value 9.
  notes.board.play({timed(2, 0x99, 40, 0), timed(3, 0x99, 50, 90)});
  notes.board.run(1);
  EXPECT_EQ(notes.param(MIDIToValue::kUseNotes), 1.0);
  EXPECT_EQ(notes.param(MIDIToValue::kChannel), 9.0);
  EXPECT_EQ(notes.param(MIDIToValue::kLearn), 0.0);
  EXPECT_TRUE(notes.m->noteMode());
  EXPECT_GT(notes.board.out().back(), 0.0);

  // Without "Learn" nothing changes the settings.
  ToValueBoard still;
  // Controller 74 on channel value 3 matches neither default, so it would move the output only if
  // it were learnt.
  still.board.play({timed(3, 0xB3, 74, 127)});
  still.board.run(1);
  EXPECT_EQ(still.param(MIDIToValue::kController), 0.0);
  EXPECT_EQ(still.board.out().back(), 0.0);
}

TEST(MIDIToValueTest, UseNotesOffDropsTheTargetToZero) {
  ToValueBoard b;
  b.set(MIDIToValue::kSmoothing, 1.0);
  b.setBool(MIDIToValue::kUseNotes, true);
  b.board.play({timed(0, 0x90, 127, 100)});
  b.board.run(5);
  ASSERT_NEAR(b.board.out().back(), 1.0, 1e-6);
  // Without the drop the output would stay at 1, since no further message arrives to move it.
  b.setBool(MIDIToValue::kUseNotes, false);
  b.board.run(5);
  EXPECT_NEAR(b.board.out().back(), 0.0, 1e-6);
  b.setBool(MIDIToValue::kUseNotes, true);  // on again: the target stays until a note
  b.board.run(5);
  EXPECT_NEAR(b.board.out().back(), 0.0, 1e-6);
}

TEST(MIDIToValueTest, ARecalledPresetDoesNotStartLearning) {
  ToValueBoard b;
  // Set directly and not through setBool, so no update is fired and only the stored value is on
  // when the preset is taken.
  b.m->setParameterBool(b.m->getParameter(MIDIToValue::kLearn), true);
  const int32_t preset = b.m->addPreset(true, false) - 1;
  // Off again before the recall, so learning afterwards could come only from the preset.
  b.m->setParameterBool(b.m->getParameter(MIDIToValue::kLearn), false);
  b.m->recallPreset(preset);
  EXPECT_FALSE(b.m->learning());
  // A message that learning would take: the controller staying at 0 confirms that none was
  // running.
  b.board.play({timed(3, 0xB3, 74, 127)});
  b.board.run(1);
  EXPECT_EQ(b.param(MIDIToValue::kController), 0.0);
}

}  // namespace
}  // namespace korvane::testing
