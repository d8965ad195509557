// The arpeggiator's and the MIDI file recorder's JACK boards run block by block without a server
// (input device -> Arpeggiator -> output device; input device -> MIDI File Recorder): what the
// JACK tests check within a server period, here to the frame. A held C E G comes out in order a
// sixteenth (6000 frames at 120 bpm, truncated to the frame) apart, the release leaves no note on, and the driver sends
// what reached the output in that order; the notes played into a take are in the written file at
// the quarter notes of their frames.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "media/midi_file.h"
#include "modules/midi/midi_arpeggiator.h"
#include "modules/midi/midi_file_recorder.h"
#include "tests/modules/midi/midi_file_recorder_support.h"
#include "tests/modules/midi/midi_stepped_board_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

using ArpeggiatorSteppedTest = SteppedMIDIBoardTest;

TEST_F(ArpeggiatorSteppedTest, HeldChordArpeggiatesInSixteenthsToTheFrame) {
  ASSERT_NE(makeBoard({kInput, "com.korvane.Arpeggiator", kOutput}, {{0, 0, 1, 0}, {1, 0, 2, 0}}),
            nullptr);
  ZimbleArpeggiator* arp = memberOf<ZimbleArpeggiator>();
  ASSERT_NE(arp, nullptr);
  play();
  constexpr int64_t kChord = 10 * kBlock;
  constexpr int64_t kRelease = kChord + 9 * 6000 + 3000;  // inside the tenth step
  for (uint8_t note : {60, 64, 67}) send(kChord, {0x90, note, 100});
  for (uint8_t note : {60, 64, 67}) send(kRelease, {0x80, note, 0});
  runTo(kRelease + 4 * kBlock);

  const std::vector<Framed> ons = outWhere(noteOn);
  ASSERT_EQ(ons.size(), 10u) << "a note for each of the ten sixteenths the chord was held";
  const uint8_t order[] = {60, 64, 67};
  EXPECT_GE(ons[0].frame, kChord);
  EXPECT_LT(ons[0].frame, kChord + kBlock) << "the first note in the chord's block";
  // Step i starts 6000 i frames after the first (5999.9999... frames truncate to 5999).
  for (size_t i = 0; i < ons.size(); ++i) {
    EXPECT_EQ(ons[i].bytes[1], order[i % 3]) << i;
    EXPECT_TRUE(placedAt(ons[i].frame, ons[0].frame + 6000 * int64_t(i)))
        << "step " << i << " at frame " << ons[i].frame;
  }
  // Each note ends before the next one starts, and the release ends the sounding one.
  std::set<uint8_t> sounding;
  int64_t lastOff = 0;
  for (const Framed& m : out) {
    if (noteOn(m.bytes)) {
      EXPECT_TRUE(sounding.empty()) << "a note was still on at frame " << m.frame;
      sounding.insert(m.bytes[1]);
    } else if (noteOff(m.bytes)) {
      sounding.erase(m.bytes[1]);
      lastOff = m.frame;
    }
  }
  EXPECT_TRUE(sounding.empty()) << "a note was left on";
  EXPECT_GE(lastOff, kRelease - kRelease % kBlock);
  EXPECT_LT(lastOff, kRelease - kRelease % kBlock + kBlock) << "the release's note-off";
  EXPECT_EQ(arp->engine().heldCount(), 0u);
  EXPECT_EQ(sent(), outBytes()) << "the driver sent what reached the output, in order";
}

using MIDIFileRecorderSteppedTest = SteppedMIDIBoardTest;

TEST_F(MIDIFileRecorderSteppedTest, NotesAreInTheWrittenFileAtTheQuarterNotesOfTheirFrames) {
  testenv::TempDir folder;
  ASSERT_NE(makeBoard({kInput, "com.korvane.MIDIFileRecorder"}, {{0, 0, 1, 0}}), nullptr);
  auto* recorder = memberOf<MIDIFileRecorder>();
  ASSERT_NE(recorder, nullptr);
  play();
  const std::string path = folder / "stepped take.mid";
  startTake(*recorder, path);
  ASSERT_TRUE(recorder->isRecording());
  // Without a sync source the take runs at 120 bpm from the next cycle (frame 0): a quarter
  // note is 24000 frames. The notes start 25600 frames (16/15 of a quarter note) apart and are
  // held 12800; 6400 frames are 25 blocks, so every one is at a block's first frame.
  struct Played {
    uint8_t note;
    int64_t on, off;
  };
  const Played played[] = {{60, 6400, 19200}, {64, 32000, 44800}, {67, 57600, 70400}};
  for (const Played& p : played) {
    send(p.on, {0x90, p.note, 100});
    send(p.off, {0x80, p.note, 0});
  }
  runTo(76800);
  setTaking(*recorder, false);
  // The end was posted for the GUI thread; the instance's idle handler runs it.
  for (int i = 0; i < 100 && recorder->isRecording(); ++i) instance->OnIdle(100.0);
  ASSERT_FALSE(recorder->isRecording());
  ASSERT_TRUE(recorder->lastWriteSucceeded());

  MIDIFile take(path);
  ASSERT_TRUE(take.open());
  ASSERT_TRUE(take.init());
  ASSERT_FALSE(take.tempos.empty());
  EXPECT_DOUBLE_EQ(take.tempos.begin()->second, 120.0);
  struct Read {
    double at;
    int64_t note;
    bool on;
    bool operator==(const Read&) const = default;
  };
  std::vector<Read> got, want;
  for (const auto& [at, e] : take.merged.events)
    if (auto* n = dynamic_cast<const Kmds_note*>(e)) got.push_back({at, n->pitch, n->noteOn});
  for (const Played& p : played) {
    want.push_back({double(p.on) / 24000.0, p.note, true});
    want.push_back({double(p.off) / 24000.0, p.note, false});
  }
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].at, want[k].at, 0.5 / 960.0) << k << ": within half a tick of its frame";
    EXPECT_EQ(got[k].note, want[k].note) << k;
    EXPECT_EQ(got[k].on, want[k].on) << k;
  }
}

}  // namespace
}  // namespace korvane::testing
