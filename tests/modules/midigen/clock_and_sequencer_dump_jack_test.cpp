// What Sync To MIDI Clock and the step sequencer send through a MIDI output device module, as the
// peer's input receives it with the server's frames on the private JACK dummy server (48 kHz):
// boards made from the catalogue, saved and opened again as board files, playing on the timer
// driver. Every captured message must parse with python3-mido. What the board's output wrote
// reaches the peer but in the cycles JACK counted; the same boards are checked to the frame
// without a server by the stepped board test.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "modules/midigen/midi_step_sequencer.h"
#include "modules/midigen/midi_sync.h"
#include "modules/midigen/midigen_binds.h"
#include "tests/model/support/sync_modules.h"
#include "tests/modules/midigen/jack_midi_dump_support.h"
#include "tests/modules/midigen/scripted_transport.h"
#include "tests/modules/midigen/step_sequencer_test_support.h"

namespace korvane::testing {
namespace {

class ClockAndSequencerDumpTest : public PeerCaptureJackTest {
 protected:
  void SetUp() override {
    PeerCaptureJackTest::SetUp();
    bindMIDISyncKinds();
    bindStepSequencerKinds();
  }
  void TearDown() override {
    if (instance) instance->getSyncSourceManager()->removeSource(&transport);
    PeerCaptureJackTest::TearDown();
  }
  ScriptedTransport transport;
  // Set by the test, read by the transport's script on the driver's thread.
  std::atomic<bool> jump{false};
  std::atomic<bool> stop{false};
  int64_t jumpAt = -1;  // driver's thread only
};

// The board's timer-driven cycles drift against the loaded dummy server's frames, and each
// message may leave a block late and reach the peer a JACK period late.
double dumpSlack(double interval) { return 2.0 * 256.0 + kDummyServerDrift * interval; }

TEST_F(ClockAndSequencerDumpTest, SyncToMIDIClockSendsStartClocksSongPositionAndStop) {
  ZimbleGroup* board = openSavedBoard({SyncToMIDI::kTypeId, peerOutputKind()}, {{0, 0, 1, 0}});
  ASSERT_NE(board, nullptr);
  SyncToMIDI* module = memberOf<SyncToMIDI>(*board);
  ASSERT_NE(module, nullptr) << "the board file holds the module";
  transport.block = kBlock;
  transport.rate = 48000.0;
  transport.script = [this](TransportInfo& t, int64_t at) {
    steadyPlay(120.0, 48000.0)(t, at);
    if (jump.load() && jumpAt < 0) jumpAt = at;
    if (jumpAt >= 0) t.ppqPos = 8.0 + double(at - jumpAt) / 24000.0;
    t.barStartPpq = std::trunc(t.ppqPos / 4.0) * 4.0;
    if (stop.load()) t.playing = 0;
  };
  instance->getSyncSourceManager()->addSource(&transport);
  follow(*module, &transport);
  ASSERT_NO_FATAL_FAILURE(playConnected(0, 1));
  // A second of clocks at 120 bpm (48), the jump, its Song Position Pointer, the stop and its Stop.
  const auto has = [](const std::vector<int>& bytes) {
    return [bytes](const std::vector<DumpedMessage>& got) {
      for (const DumpedMessage& m : got)
        if (m.bytes == bytes) return true;
      return false;
    };
  };
  captureUntil([](const std::vector<DumpedMessage>& got) {
    size_t clocks = 0;
    for (const DumpedMessage& m : got) clocks += m.bytes == std::vector<int>{0xF8} ? 1 : 0;
    return clocks >= 48;
  });
  jump = true;
  captureUntil(has({0xF2, 0x20, 0x00}));
  stop = true;
  captureUntil(has({0xFC}));
  dm().playStopRequest(instance.get(), false);
  // Checked as the board's port wrote it (the peer got it but in the cycles JACK counted).
  std::vector<uint64_t> lost;
  bool whole = false;
  const std::vector<DumpedMessage> got = accountedOutput(lost, whole);
  if (!lost.empty() && !whole &&
      !(has({0xFA})(got) && has({0xF2, 0x20, 0x00})(got) && has({0xFC})(got)))
    GTEST_SKIP() << countedReason() << "; " << lost.size() << " of the board's messages lost";

  ASSERT_FALSE(got.empty()) << "nothing reached the peer";
  EXPECT_EQ(got[0].bytes, (std::vector<int>{0xFA})) << "Start first";
  std::vector<uint64_t> clocks;
  size_t pointer = got.size(), stopAt = got.size();
  for (size_t i = 0; i < got.size(); ++i) {
    const std::vector<int>& b = got[i].bytes;
    if (b == std::vector<int>{0xF8} && pointer == got.size()) clocks.push_back(got[i].frame);
    if (b == std::vector<int>{0xF2, 0x20, 0x00} && pointer == got.size()) pointer = i;
    if (b == std::vector<int>{0xFC}) stopAt = i;
  }
  // A second at 120 bpm: 48 clocks, 1000 frames apart (24 to a quarter note).
  ASSERT_GE(clocks.size(), 30u) << "the clock did not come through";
  const double span = double(clocks.back()) - double(clocks.front());
  expectTime(span / double(clocks.size() - 1), 1000.0, dumpSlack(span) / double(clocks.size()),
             "the clocks' mean spacing", clocks.front(), clocks.back());
  checkTimes();
  if (IsSkipped()) return;
  ASSERT_LT(pointer, got.size()) << "no Song Position Pointer of 8 quarter notes after the jump";
  EXPECT_LT(stopAt, got.size()) << "no Stop when the transport stopped";
  EXPECT_GT(stopAt, pointer);
  expectMidoParsesEvery(got);
}

TEST_F(ClockAndSequencerDumpTest, StepSequencerNotesLeaveAtTheirStepsAndAStopClosesThem) {
  ZimbleGroup* board =
      openSavedBoard({MIDIStepSequencer::kTypeId, peerOutputKind()}, {{0, 0, 1, 0}});
  ASSERT_NE(board, nullptr);
  MIDIStepSequencer* seq = memberOf<MIDIStepSequencer>(*board);
  ASSERT_NE(seq, nullptr) << "the board file holds the sequencer";
  // A step is 3000 frames and the pattern 96000.
  setTwoNotePattern(*seq);
  ASSERT_NO_FATAL_FAILURE(playConnected(0, 1));
  const auto play = [seq](bool on) {
    Parameter* p = seq->getParameter(MIDIStepSequencer::kPlay);
    seq->setParameterBool(p, on);
    seq->fireParameterUpdate(p, true);
  };
  // One pattern and the start of the next, then the stop's 32 controller messages.
  play(true);
  captureUntil([&](const std::vector<DumpedMessage>& got) { return countOf(got, dumpedNoteOn) >= 3; });
  const size_t beforeStop = captured.size();
  play(false);
  captureUntil([&](const std::vector<DumpedMessage>& got) {
    size_t controllers = 0;
    for (size_t i = beforeStop; i < got.size(); ++i)
      controllers += (got[i].bytes[0] & 0xF0) == 0xB0 ? 1 : 0;
    return controllers >= 32;
  });
  // What the peer had when the engine stopped: the output device's own All Notes Off come after.
  const std::vector<DumpedMessage> beforeEngineStop = captured;
  dm().playStopRequest(instance.get(), false);
  // Checked as the board's port wrote it (the peer got it but in the cycles JACK counted).
  std::vector<uint64_t> lost;
  bool whole = false;
  const std::vector<DumpedMessage> got = accountedOutput(lost, whole);

  std::vector<DumpedMessage> ons;
  size_t lastNote = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    if (dumpedNoteOn(got[i])) ons.push_back(got[i]);
    if (dumpedNoteOn(got[i]) || dumpedNoteOff(got[i])) lastNote = i;
  }
  const std::vector<int> step0{0x90, 60, 100}, step8{0x90, 62, 90};
  const bool played = ons.size() >= 3 && ons[0].bytes == step0 && ons[1].bytes == step8 &&
                      ons[2].bytes == step0;
  if (!played && !lost.empty() && !whole)
    GTEST_SKIP() << countedReason() << "; " << lost.size() << " of the board's messages lost";
  ASSERT_GE(ons.size(), 3u) << "the pattern did not play through" << capturedText();
  EXPECT_TRUE(played) << "not step 0, step 8 and step 0 again" << capturedText();
  const double toStep8 = double(ons[1].frame) - double(ons[0].frame);
  const double bar = double(ons[2].frame) - double(ons[0].frame);
  expectTime(toStep8, 24000.0, dumpSlack(24000.0), "step 8", ons[0].frame, ons[1].frame);
  expectTime(bar, 96000.0, dumpSlack(96000.0), "the pattern's length", ons[0].frame,
             ons[2].frame);
  checkTimes();
  if (IsSkipped()) return;
  if (HasFailure()) ADD_FAILURE() << capturedText();
  // The stop: the sequencer's 32 controller messages after the last note, in one block, in what
  // the peer had before the engine stopped.
  const std::vector<DumpedMessage>& stopped = beforeEngineStop;
  size_t first = 0;
  for (size_t i = 0; i < stopped.size(); ++i)
    if (dumpedNoteOn(stopped[i]) || dumpedNoteOff(stopped[i])) first = i + 1;
  while (first < stopped.size() && (stopped[first].bytes[0] & 0xF0) != 0xB0) ++first;
  size_t controllers = 0;
  for (size_t i = first; i < stopped.size(); ++i) {
    if ((stopped[i].bytes[0] & 0xF0) == 0xB0 && stopped[i].frame <= stopped[first].frame + 2 * kBlock)
      ++controllers;
  }
  // Lost in cycles JACK left the peer out of, they cannot be counted.
  const bool stopLost = std::any_of(lost.begin(), lost.end(), [&](uint64_t f) {
    return int32_t(uint32_t(f) - uint32_t(got[lastNote].frame)) > 0;
  });
  if (controllers != 32 && stopLost)
    GTEST_SKIP() << countedReason() << "; the stop's controller messages were in them";
  EXPECT_EQ(controllers, 32u) << "the stop's controller messages" << capturedText();
  expectMidoParsesEvery(got);
}

}  // namespace
}  // namespace korvane::testing
