// Spectrum to values and MIDI on hand-made frames: the loudest bin as frequency and amplitude,
// and as a monophonic MIDI note with its detune in cents; every event keeps the event rule.

#include "modules/spectral/spectral_to_midi.h"

#include <cmath>
#include <limits>

#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/spectral/spectral_effects_test_support.h"

namespace korvane::testing {
namespace {

using Bin = FrameFeed::Bin;

struct SpectrumReaderRig {
  template <class T>
  T& make(const char* typeId) {
    T* m = makeSpectralKind<T>(board, typeId);
    EXPECT_NE(m, nullptr);
    feed = &board.add<FrameFeed>();
    Board::connect(*feed, 0, *m, 0);
    Board::connect(*feed, 1, *m, 1);
    module = m;
    return *m;
  }
  explicit SpectrumReaderRig(const FrameShape& shape = kFrameShapes[0])
      : board(44100, shape.block, 512, shape.overlap) {}
  // One block of the given bins in every frame; the MIDI events it made.
  std::vector<MIDIEvent> block(const std::vector<Bin>& bins) {
    feed->setEveryFrame(bins);
    spectralCycle(board, *module);
    std::vector<MIDIEvent> events = module->midiOutput(0);
    expectEventRule(events, board.dsp.bufferSize);
    return events;
  }
  Board board;
  FrameFeed* feed = nullptr;
  Zimble* module = nullptr;
};

struct ToMidiNote {
  int note, velocity, offset;
  bool operator==(const ToMidiNote&) const = default;
};
std::vector<ToMidiNote> toMidiNotesOf(const std::vector<MIDIEvent>& events) {
  std::vector<ToMidiNote> out;
  for (const MIDIEvent& e : events) {
    EXPECT_EQ(e.status, 0x90);
    EXPECT_EQ(e.data3, 0);
    out.push_back({e.data1, e.data2, e.offset});
  }
  return out;
}

TEST(SpectralToMIDI, FollowsTheLoudestPartialAsOneNoteAtATime) {
  SpectrumReaderRig rig;
  auto& toMidi = rig.make<SpectralToMIDI>("com.korvane.SpectralToMidi");
  EXPECT_EQ(toMidi.getPorts(kSideOutput)[0].name, "MIDI Output Port 1");
  struct Step {
    std::vector<Bin> bins;
    std::vector<ToMidiNote> events;
  };
  const std::vector<Step> steps = {
      {{{10, 440.0f, 0.9f}}, {{69, 100, 0}}},
      {{{10, 440.0f, 0.8f}}, {}},                          // the same note: nothing
      {{{10, 494.0f, 0.9f}}, {{69, 0, 0}, {71, 100, 1}}},  // the old note ends first
      {{{10, 494.0f, 0.5f}}, {{71, 0, 0}}},                // at the threshold: the note ends
      {{{10, 494.0f, 0.4f}}, {}},                          // once
      // Equal magnitudes: the first bin wins; a later one must be strictly louder.
      {{{10, 440.0f, 0.9f}, {11, 494.0f, 0.9f}}, {{69, 100, 0}}},
      {{{10, 440.0f, 0.9f}, {11, 494.0f, 0.91f}}, {{69, 0, 0}, {71, 100, 1}}},
  };
  for (size_t s = 0; s < steps.size(); ++s)
    EXPECT_EQ(toMidiNotesOf(rig.block(steps[s].bins)), steps[s].events) << "block " << s;
}

// Loud bins whose frequency has no MIDI note are skipped and do not raise the threshold, so a
// quieter bin with a note still plays.
TEST(SpectralToMIDI, LoudBinsWithoutANoteAreSkipped) {
  for (float hz : {0.0f, -440.0f, 7.0f, 13000.0f, std::numeric_limits<float>::quiet_NaN(),
                   std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(hz);
    SpectrumReaderRig rig;
    rig.make<SpectralToMIDI>("com.korvane.SpectralToMidi");
    EXPECT_EQ(toMidiNotesOf(rig.block({{2, hz, 0.99f}, {5, 440.0f, 0.6f}})),
              (std::vector<ToMidiNote>{{69, 100, 0}}));
    // Alone it finds nothing: the sounding note ends.
    EXPECT_EQ(toMidiNotesOf(rig.block({{2, hz, 0.99f}})), (std::vector<ToMidiNote>{{69, 0, 0}}));
  }
}

TEST(SpectralToMIDI, MicrotonalFlagTagsNotesWithTheirCents) {
  struct Case {
    float hz;
    int note;
    float cents;
  };
  for (const Case& c : {Case{452.0f, 69, 46.6f}, Case{430.0f, 69, -39.8f}, Case{440.0f, 69, 0.0f},
                        Case{494.0f, 71, 1200.0f * std::log2(494.0f / 493.8833f)}}) {
    SCOPED_TRACE(c.hz);
    SpectrumReaderRig rig;
    auto& toMidi = rig.make<SpectralToMIDI>("com.korvane.SpectralToMidi");
    setBool(toMidi, 1, true);
    const std::vector<MIDIEvent> on = rig.block({{9, c.hz, 0.9f}});
    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0].data1, c.note);
    EXPECT_NEAR(on[0].tag, c.cents, 0.05f);
    // The note-off carries the stored cents.
    const std::vector<MIDIEvent> off = rig.block({});
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].tag, on[0].tag);
    // Without the flag the detune is 0.
    setBool(toMidi, 1, false);
    const std::vector<MIDIEvent> plain = rig.block({{9, c.hz, 0.9f}});
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].tag, 0.0f);
  }
}

// A note change in a block of one sample: both events at offset 0, the note-off first.
TEST(SpectralToMIDI, NoteChangeKeepsTheEventRuleInABlockOfOneSample) {
  SpectrumReaderRig rig(FrameShape{1, 2, 1});
  rig.make<SpectralToMIDI>("com.korvane.SpectralToMidi");
  rig.block({{10, 440.0f, 0.9f}});
  EXPECT_EQ(toMidiNotesOf(rig.block({{10, 494.0f, 0.9f}})), (std::vector<ToMidiNote>{{69, 0, 0}, {71, 100, 0}}));
}

TEST(SpectralToMIDI, ThresholdParameterIsRead) {
  SpectrumReaderRig rig;
  auto& toMidi = rig.make<SpectralToMIDI>("com.korvane.SpectralToMidi");
  EXPECT_EQ(toMidi.getParameter(0)->getName(), "Detection Threshold");
  EXPECT_EQ(toMidi.getParameter(1)->getName(), "Add Microtonal info to notes");
  EXPECT_TRUE(rig.block({{10, 440.0f, 0.3f}}).empty());
  setReal(toMidi, 0, 0.2);
  EXPECT_EQ(toMidiNotesOf(rig.block({{10, 440.0f, 0.3f}})), (std::vector<ToMidiNote>{{69, 100, 0}}));
}

TEST(SpectralToFreqAmp, LoudestBinOfTheBlockSkippingFrequenciesOfZeroOrBelow) {
  struct Case {
    std::vector<std::vector<Bin>> frames;  // per frame (fewer: the rest silent)
    double hz, amplitude;
  };
  const std::vector<Case> cases = {
      {{}, 0.0, 0.0},  // silence
      {{{{0, 0.0f, 5.0f}, {3, 300.0f, 0.5f}, {4, -10.0f, 0.7f}}}, 300.0, 0.5},
      {{{{3, 300.0f, 0.5f}, {4, 400.0f, 0.5f}}}, 300.0, 0.5},  // ties: the first bin
      // Four frames: the loudest bin is in the third.
      {{{{3, 300.0f, 0.5f}}, {{4, 400.0f, 0.6f}}, {{5, 500.0f, 0.9f}}, {{6, 600.0f, 0.2f}}},
       500.0,
       double(0.9f)},
  };
  for (const FrameShape& shape : kFrameShapes) {
    for (size_t c = 0; c < cases.size(); ++c) {
      if (cases[c].frames.size() > shape.frames) continue;
      SCOPED_TRACE(::testing::Message() << "case " << c << ", frames " << shape.frames);
      SpectrumReaderRig rig(shape);
      auto& loudest = rig.make<SpectralToFreqAmp>("com.korvane.SpectralToFreqAmp");
      rig.feed->setEveryFrame({});
      for (size_t i = 0; i < cases[c].frames.size(); ++i)
        rig.feed->setFrame(uint32_t(i), cases[c].frames[i]);
      spectralCycle(rig.board, loudest);
      for (uint32_t s = 0; s < shape.block; ++s) {
        ASSERT_EQ(loudest.sampleOutput(0)[s], cases[c].hz) << s;
        ASSERT_EQ(loudest.sampleOutput(1)[s], cases[c].amplitude) << s;
      }
    }
  }
}

TEST(SpectralToFreqAmp, OutputNamesCarryTheFirstNyquist) {
  SpectrumReaderRig rig;
  auto& loudest = rig.make<SpectralToFreqAmp>("com.korvane.SpectralToFreqAmp");
  EXPECT_EQ(loudest.getPorts(kSideOutput)[0].name, "Frequency Output (Hz) [0, 22050.000000]");
  EXPECT_EQ(loudest.getPorts(kSideOutput)[1].name, "Amplitude Output [0, 1]");
  DSPInfo faster(96000, 256, 512, 2, 0, false);
  ASSERT_TRUE(loudest.resetDSPInfo(&faster));
  EXPECT_EQ(loudest.getPorts(kSideOutput)[0].name, "Frequency Output (Hz) [0, 22050.000000]");
  EXPECT_EQ(loudest.getEditorKind(), 2);
}

}  // namespace
}  // namespace korvane::testing
