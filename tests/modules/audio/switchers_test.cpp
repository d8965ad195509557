// Audio and MIDI switchers through a small clocked board: program changes, parameter
// selections, fades, publishing and the closing options.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/allocation_counter.h"
#include "modules/audio/audio_switcher.h"
#include "modules/audio/midi_switcher.h"
#include "tests/modules/audio/switchers_test_support.h"

namespace korvane {
namespace {

using testing::intParameter;
using testing::programChange;
using testing::SwitchRig;

// The published parameters stand for output k: Active Output k, only k's mode 0.
void expectPublished(Zimble& m, uint32_t outputs, uint32_t k) {
  EXPECT_EQ(intParameter(m, 0), int32_t(k));
  for (uint32_t i = 0; i < outputs; ++i) {
    EXPECT_EQ(intParameter(m, int32_t(i + 1)), i == k ? 0 : 1) << "output " << i + 1;
  }
}

struct ProgramCase {
  int32_t outputs;  // 0: the fixed 16-output kind
  uint8_t program;
  uint32_t expected;
};

TEST(AudioSwitcherTest, ProgramChangesSelectByKind) {
  for (const ProgramCase& c :
       {ProgramCase{0, 20, 4}, ProgramCase{0, 40, 8}, ProgramCase{16, 20, 4},
        ProgramCase{32, 20, 20}, ProgramCase{32, 40, 8}, ProgramCase{128, 200, 72}}) {
    SCOPED_TRACE(::testing::Message() << c.outputs << " outputs, program " << int(c.program));
    SwitchRig rig;
    Zimble* m = c.outputs == 0 ? static_cast<Zimble*>(&rig.add<AudioSwitcher>())
                               : &rig.add<AudioSwitcher2>(c.outputs, c.outputs == 16);
    const uint32_t n = c.outputs == 0 ? 16 : uint32_t(c.outputs);
    const bool stereo = c.outputs == 16;
    rig.connect(rig.source(), 0, *m, 0);
    if (stereo) rig.connect(rig.source(), 1, *m, 1);
    rig.connect(rig.source(), 3, *m, stereo ? 2 : 1);  // MIDI output 0 of the source
    rig.events[0][1] = {programChange(3, c.program, 100)};
    rig.run(*m, 2);
    expectPublished(*m, n, c.expected);
    // Without fades the new output carries the whole block in which the change came.
    const uint32_t B = rig.block();
    const uint32_t channels = stereo ? 2 : 1;
    const std::vector<double>& now = rig.audio[c.expected * channels];
    for (uint32_t s = 0; s < B; ++s) {
      ASSERT_EQ(now[B + s], rig.signal(0, B + s)) << s;
      ASSERT_EQ(rig.audio[0][B + s], c.expected == 0 ? rig.signal(0, B + s) : 0.0) << s;
    }
  }
}

TEST(AudioSwitcherTest, FadeInRunsOverFadeLengthAt44100) {
  SwitchRig rig(256, 44100);
  ASSERT_EQ(rig.dsp().fadeLength, 264u);
  AudioSwitcher2& m = rig.add<AudioSwitcher2>(32);
  rig.connect(rig.source(), 0, m, 0);
  rig.connect(rig.source(), 3, m, 1);
  m.setParameterBool(m.getParameter(129), true);
  m.parameterChanged(129, m.getParameter(129));
  rig.events[0][1] = {programChange(0, 2, 0)};
  rig.run(m, 4);
  const double* fade = rig.dsp().fadeTable;
  const std::vector<double>& in = rig.audio[2];
  const std::vector<double>& out = rig.audio[0];
  for (uint32_t s = 0; s < 256; ++s) {
    ASSERT_DOUBLE_EQ(in[256 + s], fade[s] * rig.signal(0, 256 + s)) << s;
    ASSERT_DOUBLE_EQ(out[256 + s], (1.0 - fade[s]) * rig.signal(0, 256 + s)) << s;
  }
  for (uint32_t s = 0; s < 256; ++s) {
    const double x = rig.signal(0, 512 + s);
    ASSERT_DOUBLE_EQ(in[512 + s], s < 7 ? fade[256 + s] * x : x) << s;
    ASSERT_DOUBLE_EQ(out[512 + s], s < 7 ? (1.0 - fade[256 + s]) * x : 0.0) << s;
  }
  EXPECT_EQ(m.core().fadeDirection(2), 0);
  EXPECT_EQ(m.core().fadeDirection(0), 0);
}

TEST(AudioSwitcherTest, SwitchingBackRestartsTheFadeFromZero) {
  SwitchRig rig(64, 44100);
  AudioSwitcher& m = rig.add<AudioSwitcher>();
  rig.connect(rig.source(), 0, m, 0);
  rig.connect(rig.source(), 3, m, 1);
  m.setParameterBool(m.getParameter(17), true);
  m.parameterChanged(17, m.getParameter(17));
  rig.events[0][1] = {programChange(0, 1, 0)};
  rig.events[0][2] = {programChange(0, 0, 0)};
  rig.run(m, 3);
  EXPECT_EQ(rig.audio[0][128], 0.0);  // fade[0] = 0 whatever the fade-out had reached
  EXPECT_EQ(m.core().fadeDirection(0), 1);
  EXPECT_EQ(m.core().fadeDirection(1), -1);
}

// A switch made without fades leaves its output silent; turning fades on afterwards (as a
// reloaded board's all-parameters reaction does) must not fade that output out again.
TEST(AudioSwitcherTest, FadesTurnedOnAfterASwitchWithoutFadesKeepTheLeftOutputSilent) {
  SwitchRig rig(64, 44100);
  AudioSwitcher2& m = rig.add<AudioSwitcher2>(4);
  rig.connect(rig.source(), 0, m, 0);
  rig.connect(rig.source(), 3, m, 1);
  rig.events[0][1] = {programChange(0, 1, 0)};
  rig.run(m, 2);
  m.setParameterBool(m.getParameter(129), true);
  m.parameterChanged(kParamAll, nullptr);
  rig.run(m, 2);
  for (size_t s = 64; s < rig.audio[0].size(); ++s) ASSERT_EQ(rig.audio[0][s], 0.0) << s;
  EXPECT_EQ(rig.audio[1].back(), rig.signal(0, int64_t(rig.audio[1].size()) - 1));
}

TEST(AudioSwitcherTest, ModeParameterSelectsOnlyAtZero) {
  SwitchRig rig;
  AudioSwitcher& m = rig.add<AudioSwitcher>();
  rig.connect(rig.source(), 0, m, 0);
  for (int32_t v : {1, 2}) {
    m.setParameterInt(m.getParameter(3), v);
    m.parameterChanged(3, m.getParameter(3));
    rig.run(m);
    EXPECT_EQ(m.core().active(), 0u);
  }
  m.setParameterInt(m.getParameter(3), 0);
  m.parameterChanged(3, m.getParameter(3));
  expectPublished(m, 16, 2);  // published on the setter's thread
  rig.run(m);
  EXPECT_EQ(m.core().active(), 2u);
  EXPECT_EQ(rig.audio[2].back(), rig.signal(0, int64_t(rig.audio[2].size()) - 1));
}

TEST(AudioSwitcherTest, SkippedCyclePublishesAgain) {
  SwitchRig rig;
  AudioSwitcher2& m = rig.add<AudioSwitcher2>(64);
  rig.connect(rig.source(), 0, m, 0);
  rig.connect(rig.source(), 3, m, 1);
  rig.events[0][0] = {programChange(0, 5, 0)};
  rig.run(m, 2);
  // Something outside moves a published value (a link follower would be out of line).
  m.setParameterInt(m.getParameter(6), 1);
  rig.run(m);  // no cycle was missed: nothing published
  EXPECT_EQ(intParameter(m, 6), 1);
  rig.skip(1);
  rig.run(m);
  expectPublished(m, 64, 5);
}

TEST(AudioSwitcherTest, StereoKindsNameTheirPortsAndTypeIds) {
  SwitchRig rig;
  AudioSwitcher2& m = rig.add<AudioSwitcher2>(16, true);
  EXPECT_EQ(m.getTypeId(), "com.korvane.AudioSwitcher2S_16");
  EXPECT_EQ(m.getPorts(kSideInput)[0].name, "Left Input");
  EXPECT_EQ(m.getPorts(kSideOutput)[2].name, "Output 2Left");
  EXPECT_EQ(m.getPorts(kSideOutput)[3].name, "Output 2Right");
  EXPECT_EQ(AudioSwitcher2(32).getTypeId(), "com.korvane.AudioSwitcher2_32");
}

// With fade windows on, a stereo switcher silences the idle outputs whose ports are connected and
// leaves the buffers of unconnected ports as they were.
TEST(AudioSwitcherTest, StereoIdleOutputsSilenceOnlyConnectedPorts) {
  SwitchRig rig;
  AudioSwitcher2& m = rig.add<AudioSwitcher2>(16, true);
  rig.connect(rig.source(), 0, m, 0);
  rig.connect(rig.source(), 1, m, 1);
  rig.connect(rig.source(), 3, m, 2);
  m.setParameterBool(m.getParameter(129), true);
  m.parameterChanged(129, m.getParameter(129));
  m.channelConnectionOperation(kSideOutput, 2, 0);  // Output 2Left is connected, 2Right not
  for (uint32_t port : {2u, 3u}) std::fill_n(m.sampleOutput(port), rig.block(), 7.0);
  rig.run(m);
  for (uint32_t s = 0; s < rig.block(); ++s) {
    ASSERT_EQ(rig.audio[0][s], rig.signal(0, s)) << s;  // the active output carries the input
    ASSERT_EQ(rig.audio[2][s], 0.0) << s;
    ASSERT_EQ(rig.audio[3][s], 7.0) << s;
  }
}

// ---- MIDI switchers ----

MIDIEvent noteOn(uint8_t note, int32_t offset, uint8_t channel = 0, float tag = 0.0f) {
  MIDIEvent e = MIDIEvent::make(static_cast<uint8_t>(0x90 | channel), note, 100, offset);
  e.tag = tag;
  return e;
}
MIDIEvent noteOff(uint8_t note, int32_t offset, uint8_t channel = 0) {
  return MIDIEvent::make(static_cast<uint8_t>(0x80 | channel), note, 0, offset);
}

TEST(MIDISwitcherTest, OnePortCommandClosesNotesAtItsOffsets) {
  SwitchRig rig;
  MIDISwitcher& m = rig.add<MIDISwitcher>();
  rig.connect(rig.source(), 3, m, 0);
  rig.events[0][0] = {noteOn(60, 10), noteOn(64, 20)};
  rig.events[0][1] = {programChange(2, 0x13, 100)};
  rig.run(m, 2);
  const std::vector<MIDIEvent>& old = rig.midi[0];
  ASSERT_EQ(old.size(), 4u);
  EXPECT_EQ(old[0].status, 0xB2);
  EXPECT_EQ(old[0].data1, 123);
  EXPECT_EQ(old[1].data1, 120);
  EXPECT_EQ(old[0].offset, 0);
  EXPECT_EQ(old[1].offset, 0);
  for (int i : {2, 3}) {
    EXPECT_EQ(old[i].status & 0xF0, 0x90);
    EXPECT_EQ(old[i].data2, 0);
    EXPECT_EQ(old[i].offset, 100);
  }
  EXPECT_TRUE(rig.midi[3].empty());  // the program change itself reaches no output
  expectPublished(m, 16, 3);
}

TEST(MIDISwitcherTest, ControllerOffsetsPerKind) {
  SwitchRig rig;
  MIDISwitcher2& m = rig.add<MIDISwitcher2>(32);
  rig.connect(rig.source(), 3, m, 0);
  rig.connect(rig.source(), 4, m, 1);
  rig.events[1][0] = {programChange(1, 33, 100), MIDIEvent::make(0x91, 60, 100, 5)};
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 2u);
  EXPECT_EQ(rig.midi[0][0].status, 0xB1);
  EXPECT_EQ(rig.midi[0][0].offset, 100);
  EXPECT_EQ(rig.midi[0][1].data1, 120);
  EXPECT_EQ(rig.midi[0][1].offset, 100);
  EXPECT_EQ(m.core().active(), 1u);  // program 33 of 32 outputs: output 2
  // The note-on on the control port was dropped.
  EXPECT_TRUE(rig.midi[1].empty());
}

// A block of many more events than commands: each stream event goes to the output chosen at its
// offset, a stream event at a command's offset still to the output before it, in order.
TEST(MIDISwitcherTest, TwoPortSwitcherRoutesADenseBlockByOffset) {
  SwitchRig rig;
  MIDISwitcher2& m = rig.add<MIDISwitcher2>();
  rig.connect(rig.source(), 3, m, 0);
  rig.connect(rig.source(), 4, m, 1);
  constexpr int32_t kEvents = 240;
  std::vector<MIDIEvent> stream;
  for (int32_t k = 0; k < kEvents; ++k)
    stream.push_back(MIDIEvent::make(0xB0, 7, uint8_t(k % 128), k));
  rig.events[0][0] = stream;
  rig.events[1][0] = {programChange(0, 1, 60), MIDIEvent::make(0x90, 60, 100, 70),
                      programChange(0, 2, 120), programChange(0, 3, 180)};
  rig.run(m);
  // Output k takes the offsets after the (k - 1)th command up to its own command's offset.
  const int32_t ends[] = {60, 120, 180, kEvents - 1};
  int32_t next = 0;
  for (uint32_t out = 0; out < 4; ++out) {
    for (const MIDIEvent& e : rig.midi[out]) {
      if (e.data1 != 7) continue;  // the closing controllers of a switch
      ASSERT_EQ(e.offset, next) << "output " << out;
      ++next;
    }
    EXPECT_EQ(next, ends[out] + 1) << "output " << out;
  }
  EXPECT_EQ(m.core().active(), 3u);
}

TEST(MIDISwitcherTest, KeepTrackScripts) {
  SwitchRig rig;
  MIDISwitcher2& m = rig.add<MIDISwitcher2>();
  rig.connect(rig.source(), 3, m, 0);
  rig.connect(rig.source(), 4, m, 1);
  const int32_t keep = m.core().keepTrackId();
  m.setParameterBool(m.getParameter(keep), true);
  m.fireParameterUpdate(m.getParameter(keep), true);
  // The options exclude each other.
  EXPECT_EQ(intParameter(m, m.core().closeNotesId()), 0);
  rig.events[0][0] = {noteOn(60, 0), noteOn(60, 5)};  // repeated: stays bound to output 1
  rig.events[1][0] = {programChange(0, 1, 10)};
  rig.events[0][1] = {noteOff(60, 0), noteOff(60, 1)};
  rig.run(m, 2);
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].status, 0x80);
  ASSERT_EQ(rig.midi[1].size(), 1u);  // the second note-off has no entry left
  EXPECT_EQ(rig.midi[1][0].status, 0x80);

  // Close notes on turns keep track off and the owner maps are emptied at the next block.
  rig.events[0][2] = {noteOn(61, 0)};
  rig.run(m);
  EXPECT_EQ(m.core().owners().size(0), 1u);
  m.setParameterBool(m.getParameter(m.core().closeNotesId()), true);
  m.fireParameterUpdate(m.getParameter(m.core().closeNotesId()), true);
  EXPECT_EQ(intParameter(m, keep), 0);
  EXPECT_EQ(m.core().owners().size(0), 1u);  // not touched on the setter's thread
  rig.run(m);
  EXPECT_EQ(m.core().owners().size(0), 0u);
}

TEST(MIDISwitcherTest, OwnerPoolRunsOutCountsAndTopsUp) {
  SwitchRig rig;
  MIDISwitcher2& m = rig.add<MIDISwitcher2>();
  rig.connect(rig.source(), 3, m, 0);
  const int32_t keep = m.core().keepTrackId();
  m.setParameterBool(m.getParameter(keep), true);
  m.fireParameterUpdate(m.getParameter(keep), true);
  NoteOwnerMaps& owners = m.core().owners();
  // Every (note, tag) of 16 channels x 128 notes x 2 tags: more than the first pool holds.
  size_t b = 0;
  for (uint8_t tagIndex = 0; tagIndex < 2; ++tagIndex) {
    for (uint8_t c = 0; c < 16; ++c) {
      std::vector<MIDIEvent> block;
      for (uint8_t n = 0; n < 128; ++n) block.push_back(noteOn(n, 0, c, float(tagIndex)));
      rig.events[0][b++] = block;
      if (b == 12) {
        owners.failAllocations(true);
        EXPECT_EQ(owners.topUp(), 0);
      }
    }
  }
  rig.run(m, uint32_t(b));
  EXPECT_EQ(owners.freeEntries(), 0);
  EXPECT_EQ(owners.untracked(), 4096u - NoteOwnerMaps::kInitialEntries);
  owners.failAllocations(false);
  EXPECT_EQ(owners.topUp(), NoteOwnerMaps::kTopUpEntries);
  EXPECT_EQ(owners.freeEntries(), NoteOwnerMaps::kTopUpEntries);
}

// 128 notes with two tags each on one channel, then a switch that closes them: more held notes
// than a channel's first room. The second channel's blocks allocate exactly what the same blocks
// on the first channel (already played once) allocate, so the module itself allocates nothing
// while it tracks and closes them; and every note is closed.
TEST(MIDISwitcherTest, ManyHeldNotesOnAChannelAreClosedWithoutAllocating) {
  SwitchRig rig;
  MIDISwitcher& m = rig.add<MIDISwitcher>();
  rig.connect(rig.source(), 3, m, 0);
  auto play = [&](uint8_t channel, uint8_t program) {
    const size_t b = rig.blockIndex();
    std::vector<MIDIEvent> ons;
    for (uint8_t tag = 0; tag < 2; ++tag) {
      for (uint8_t n = 0; n < 128; ++n) ons.push_back(noteOn(n, 0, channel, float(tag)));
    }
    rig.events[0][b] = ons;
    rig.events[0][b + 1] = {programChange(channel, program, 7)};
    const uint64_t before = bench::countedThreadAllocations();
    rig.run(m, 2);
    const uint64_t allocations = bench::countedThreadAllocations() - before;
    size_t closed = 0;
    for (const auto& [port, events] : rig.midi) {
      for (const MIDIEvent& e : events) {
        if ((e.status & 0xF0) == 0x90 && e.data2 == 0 && e.offset == 7) ++closed;
      }
    }
    EXPECT_EQ(closed, 256u) << "channel " << int(channel);
    return allocations;
  };
  // Output 0 to 1 and back: the rig's own vectors and maps grow here.
  play(0, 1);
  play(0, 0);
  const uint64_t again = play(0, 1);  // the same blocks once more
  play(0, 0);
  const uint64_t otherChannel = play(1, 1);
  EXPECT_EQ(otherChannel, again);
}

TEST(MIDISwitcherTest, PedalsReleasedOnSwitch) {
  SwitchRig rig;
  MIDISwitcher& m = rig.add<MIDISwitcher>();
  rig.connect(rig.source(), 3, m, 0);
  m.setParameterBool(m.getParameter(18), true);
  m.parameterChanged(18, m.getParameter(18));
  m.setParameterBool(m.getParameter(17), false);
  m.parameterChanged(17, m.getParameter(17));
  rig.events[0][0] = {MIDIEvent::make(0xB0, 64, 127, 3), MIDIEvent::make(0xB1, 64, 63, 4),
                      programChange(0, 1, 50)};
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 3u);
  EXPECT_EQ(rig.midi[0][2].status, 0xB0);
  EXPECT_EQ(rig.midi[0][2].data1, 64);
  EXPECT_EQ(rig.midi[0][2].data2, 0);
  EXPECT_EQ(rig.midi[0][2].offset, 50);
}

TEST(MIDISwitcherTest, EditorChangeClosesAtNextBlockStart) {
  SwitchRig rig;
  MIDISwitcher& m = rig.add<MIDISwitcher>();
  rig.connect(rig.source(), 3, m, 0);
  rig.events[0][0] = {noteOn(60, 10)};
  rig.run(m);
  m.setParameterInt(m.getParameter(0), 4);
  m.parameterChanged(0, m.getParameter(0));
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 1u);  // the note-off only, no controllers
  EXPECT_EQ(rig.midi[0][0].status, 0x90);
  EXPECT_EQ(rig.midi[0][0].data2, 0);
  EXPECT_EQ(rig.midi[0][0].offset, 0);
}

}  // namespace
}  // namespace korvane
