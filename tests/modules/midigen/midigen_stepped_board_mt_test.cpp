// The MIDI generators' JACK boards run block by block without a server, to the frame: the chain
// input device -> Echo -> dynamic note filter -> splitter -> transposer -> output device (the
// transposed dry note and three echoes a quarter note apart, each as long as the note was held);
// Sync To MIDI Clock -> output device (Start, clocks 1000 frames apart at 120 bpm, the Song Position Pointer of a jump and the Stop of a
// stop); the step sequencer -> output device (step 8 a quarter note after step 0, the pattern's
// length, and the stop's 32 controller messages in one block); input device -> MIDI Clock To Sync (the published tempo settles on the tempo of
// clocks stamped with their frames, and again after a change, and rounds to it).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/midigen/bind_midigen.h"
#include "modules/midigen/midi_step_sequencer.h"
#include "modules/midigen/midi_sync.h"
#include "modules/midigen/midigen_binds.h"
#include "modules/midigen/midigen_note_transposers.h"
#include "tests/model/support/sync_modules.h"
#include "tests/modules/midi/midi_stepped_board_support.h"
#include "tests/modules/midigen/scripted_transport.h"
#include "tests/modules/midigen/step_sequencer_test_support.h"

namespace korvane::testing {
namespace {

class GeneratorSteppedTest : public SteppedMIDIBoardTest {
 protected:
  void SetUp() override {
    SteppedMIDIBoardTest::SetUp();
    bindMIDIGeneratorKinds();
    bindMIDISyncKinds();
    bindStepSequencerKinds();
  }
  void TearDown() override {
    if (instance) instance->getSyncSourceManager()->removeSource(&transport);
    SteppedMIDIBoardTest::TearDown();
  }
  static bool is(const Bytes& b, const Bytes& want) { return b == want; }
  ScriptedTransport transport;
};

TEST_F(GeneratorSteppedTest, NoteLeavesTransposedWithItsEchoesAQuarterNoteApart) {
  ASSERT_NE(makeBoard({kInput, "com.korvane.MIDIEcho", "com.korvane.MIDINoteDynamicFilter",
                       "com.korvane.MidiSplitter", "com.korvane.MIDITranspose", kOutput},
                      {{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0}, {4, 0, 5, 0}}),
            nullptr);
  MIDITranspose* transpose = memberOf<MIDITranspose>();
  ASSERT_NE(transpose, nullptr);
  Parameter* semitones = transpose->getParameter(0);
  transpose->setParameterDouble(semitones, 5.0);
  transpose->fireParameterUpdate(semitones, true);
  play();
  constexpr int64_t kOn = 10 * kBlock;
  constexpr int64_t kHeld = 38 * kBlock;
  send(kOn, {0x90, 60, 127});
  send(kOn + kHeld, {0x80, 60, 0});
  runTo(kOn + 3 * 24000 + kHeld + 2 * kBlock);

  std::vector<Framed> want;
  const uint8_t velocities[] = {127, 89, 51, 13};
  for (int64_t k = 0; k < 4; ++k) {
    want.push_back({kOn + k * 24000, {0x90, 65, velocities[k]}});
    want.push_back({kOn + k * 24000 + kHeld, {0x90, 65, 0}});  // a note-on of velocity 0
  }
  std::vector<Framed> got = out;
  std::stable_sort(got.begin(), got.end(),
                   [](const Framed& a, const Framed& b) { return a.frame < b.frame; });
  EXPECT_EQ(got, want);
  EXPECT_EQ(sent(), outBytes()) << "the driver sent what reached the output, in order";
}

TEST_F(GeneratorSteppedTest, SyncToMIDIClockSendsStartClocksSongPositionAndStopToTheFrame) {
  ASSERT_NE(makeBoard({SyncToMIDI::kTypeId, kOutput}, {{0, 0, 1, 0}}), nullptr);
  SyncToMIDI* module = memberOf<SyncToMIDI>();
  ASSERT_NE(module, nullptr);
  constexpr int64_t kJump = 200 * kBlock;  // 51200: 51.2 clocks in
  constexpr int64_t kStop = 300 * kBlock;  // 76800
  transport.block = kBlock;
  transport.rate = kRate;
  transport.script = [](TransportInfo& t, int64_t at) {
    steadyPlay(120.0, kRate)(t, at);
    if (at >= kJump) t.ppqPos = 8.0 + double(at - kJump) / 24000.0;
    t.barStartPpq = std::trunc(t.ppqPos / 4.0) * 4.0;
    if (at >= kStop) t.playing = 0;
  };
  instance->getSyncSourceManager()->addSource(&transport);
  follow(*module, &transport);
  play();
  runTo(kStop + 10 * kBlock);

  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), (Framed{0, {0xFA}})) << "Start first, at the first frame";
  std::vector<int64_t> clocks;
  size_t pointer = out.size(), stop = out.size();
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i].bytes == Bytes{0xF8} && pointer == out.size()) clocks.push_back(out[i].frame);
    if (out[i].bytes == Bytes{0xF2, 0x20, 0x00} && pointer == out.size()) pointer = i;
    if (out[i].bytes == Bytes{0xFC}) stop = i;
  }
  // Before the jump: a clock on every 24th of a quarter note, 1000 frames.
  ASSERT_EQ(clocks.size(), 52u);
  for (size_t k = 0; k < clocks.size(); ++k)
    EXPECT_TRUE(placedAt(clocks[k], int64_t(k) * 1000)) << k << ": frame " << clocks[k];
  ASSERT_LT(pointer, out.size()) << "no Song Position Pointer of 8 quarter notes after the jump";
  EXPECT_EQ(out[pointer].frame, kJump);
  ASSERT_LT(stop, out.size()) << "no Stop when the transport stopped";
  EXPECT_EQ(out[stop].frame, kStop);
  // After the pointer the clocks go on 1000 frames apart from a 24th after the jump's quarter
  // note (the pointer stands for the clock at it).
  std::vector<int64_t> after;
  for (size_t i = pointer; i < out.size(); ++i) {
    if (out[i].bytes == Bytes{0xF8}) {
      EXPECT_LT(i, stop) << "a clock after the Stop";
      after.push_back(out[i].frame);
    }
  }
  ASSERT_EQ(after.size(), 25u);
  for (size_t k = 0; k < after.size(); ++k)
    EXPECT_TRUE(placedAt(after[k], kJump + int64_t(k + 1) * 1000)) << k << ": frame " << after[k];
  EXPECT_EQ(sent(), outBytes()) << "the driver sent what reached the output, in order";
}

TEST_F(GeneratorSteppedTest, StepSequencerNotesLeaveAtTheirStepsAndAStopClosesThemInOneBlock) {
  ASSERT_NE(makeBoard({MIDIStepSequencer::kTypeId, kOutput}, {{0, 0, 1, 0}}), nullptr);
  MIDIStepSequencer* seq = memberOf<MIDIStepSequencer>();
  ASSERT_NE(seq, nullptr);
  // A step is 3000 frames and the pattern 96000.
  setTwoNotePattern(*seq);
  const auto playing = [seq](bool on) {
    Parameter* p = seq->getParameter(MIDIStepSequencer::kPlay);
    seq->setParameterBool(p, on);
    seq->fireParameterUpdate(p, true);
  };
  play();
  runTo(4 * kBlock - 1);
  const int64_t start = frame();
  playing(true);
  runTo(start + 96000 + 12000);  // into the second pattern, before its step 8
  const size_t beforeStop = out.size();
  playing(false);
  runTo(frame() + 4 * kBlock);

  const std::vector<Framed> ons = outWhere(noteOn);
  ASSERT_EQ(ons.size(), 3u) << "step 0, step 8 and step 0 again";
  EXPECT_EQ(ons[0].bytes, (Bytes{0x90, 60, 100}));
  EXPECT_EQ(ons[1].bytes, (Bytes{0x90, 62, 90}));
  EXPECT_EQ(ons[2].bytes, (Bytes{0x90, 60, 100}));
  EXPECT_EQ(ons[0].frame, start) << "step 0 at the first frame of the block play began in";
  EXPECT_TRUE(placedAt(ons[1].frame, start + 24000)) << "step 8 at frame " << ons[1].frame;
  EXPECT_TRUE(placedAt(ons[2].frame, start + 96000)) << "the next pattern at " << ons[2].frame;
  // The stop: 32 controller messages, all in the stop's block.
  std::vector<Framed> controllers;
  for (size_t i = beforeStop; i < out.size(); ++i)
    if ((out[i].bytes[0] & 0xF0) == 0xB0) controllers.push_back(out[i]);
  ASSERT_EQ(controllers.size(), 32u) << "the stop's controller messages";
  for (const Framed& c : controllers)
    EXPECT_EQ(c.frame / kBlock, controllers.front().frame / kBlock) << "one block";
  EXPECT_EQ(sent(), outBytes()) << "the driver sent what reached the output, in order";
}

TEST_F(GeneratorSteppedTest, PublishedTempoSettlesOnTheTempoOfFrameStampedClocks) {
  ASSERT_NE(makeBoard({kInput, MIDIToSync::kTypeId}, {{0, 0, 1, 0}}), nullptr);
  MIDIToSync* module = memberOf<MIDIToSync>();
  ASSERT_NE(module, nullptr);
  const auto tempo = [module] {
    double v = -1.0;
    module->getParameter(MIDIToSync::kTempo)->getValue(v);
    return v;
  };
  play();
  EXPECT_DOUBLE_EQ(tempo(), 120.0) << "before any clock";
  // Twelve windows of 30 clocks at 100 bpm (1200 frames apart), then twelve at 140 (857 1/7).
  double at = 2.0 * kBlock;
  send(at, {0xFA});
  for (int k = 0; k < 360; ++k, at += 1200.0) send(at, {0xF8});
  runTo(int64_t(at));
  const double at100 = tempo();
  const double spacing140 = 48000.0 * 60.0 / 140.0 / 24.0;
  for (int k = 0; k < 360; ++k, at += spacing140) send(at, {0xF8});
  runTo(int64_t(at));
  const double at140 = tempo();
  Parameter* round = module->getParameter(MIDIToSync::kRoundTempo);
  module->setParameterBool(round, true);
  module->fireParameterUpdate(round, true);
  for (int k = 0; k < 60; ++k, at += spacing140) send(at, {0xF8});
  runTo(int64_t(at));
  // A quarter of the error is left per window: 20 bpm and 40 bpm leave far less than 0.001.
  EXPECT_NEAR(at100, 100.0, 1e-3);
  EXPECT_NEAR(at140, 140.0, 1e-3);
  EXPECT_EQ(tempo(), 140.0) << "rounded";
}

}  // namespace
}  // namespace korvane::testing
