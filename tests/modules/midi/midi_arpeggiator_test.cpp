// The arpeggiator, all three variants, driven block by block through its processing step: step
// timing at the tempo, the order of every mode, one-shot runs after the chord wait, swing and
// proportional steps that stay inside the block and in order, a full note pool, the reset
// controllers, the trigger input, the basic variant's duration input and the followed tempo.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "runtime/random.h"
#include "tests/modules/midi/midi_allocation_counter.h"
#include "tests/modules/midi/midi_arpeggiator_test_support.h"

namespace korvane {
namespace {

using testing::arpKey;
using testing::ArpeggiatorRig;
using testing::ArpHeard;
using testing::arpRelease;

constexpr int32_t kArpTestMode = 2;
constexpr int32_t kArpTestPlay = 3;
constexpr int32_t kArpTestDuration = 4;
constexpr int32_t kArpTestOctaves = 5;
constexpr int32_t kArpTestVelocity = 7;
constexpr int32_t kArpTestRepeat = 9;
constexpr int32_t kArpTestProportional = 10;
constexpr int32_t kArpTestSwing = 11;
constexpr int32_t kArpTestOffNotCounted = 12;

TEST(Random15Test, SeededSequencesRepeatAndStayIn15Bits) {
  Random15 a(1234), b(1234), c(99);
  bool differs = false;
  int32_t top = 0;
  for (int i = 0; i < 10000; ++i) {
    const int32_t x = a.next();
    ASSERT_EQ(x, b.next());
    ASSERT_GE(x, 0);
    ASSERT_LE(x, Random15::kMax);
    top = std::max(top, x);
    differs = differs || x != c.next();
  }
  EXPECT_TRUE(differs);
  EXPECT_GT(top, 32000) << "the whole range is reached";
}

TEST(ArpeggiatorDurationTest, ChoicesInQuarterNotes) {
  const double q[] = {1.0, 0.5, 0.25, 0.125, 0.08333333333, 0.0625, 0.04166666667, 4.0, 2.0,
                      1.3333333333333333, 0.6666666666666666, 0.3333333333333333,
                      0.16666666666666666};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(ArpeggiatorEngine::durationOfChoice(i), q[i]) << i;
  EXPECT_EQ(ArpeggiatorEngine::durationOfChoice(13), 1.0);
  EXPECT_EQ(ArpeggiatorEngine::durationOfChoice(-1), 1.0);
}

TEST(ArpeggiatorKindsTest, PortsFlagsAndParametersPerVariant) {
  struct Row {
    int32_t variant;
    const char* typeId;
    const char* name;
    uint32_t audioIn;
    bool syncable;
    std::vector<int32_t> ids;
  };
  const Row rows[] = {
      {0, "com.korvane.Arpeggiator", "Arpeggiator", 0, true, {2, 3, 4, 5, 7, 8, 9, 10, 11}},
      {1, "com.korvane.Arpeggiator.basic", "Arpeggiator (Basic)", 1, true,
       {2, 3, 5, 7, 8, 9, 10, 11}},
      {2, "com.korvane.Arpeggiator.trigger", "Arpeggiator (Trigger)", 1, false,
       {2, 3, 5, 7, 9, 12, 13}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.variant);
    ZimbleArpeggiator m(row.variant);
    EXPECT_EQ(m.getTypeId(), row.typeId);
    EXPECT_EQ(m.getTypeName(), row.name);
    EXPECT_EQ(m.portCount(kSideInput, PortKind::Sample), row.audioIn);
    EXPECT_EQ(m.portCount(kSideInput, PortKind::MIDI), 1u);
    EXPECT_EQ(m.portCount(kSideOutput, PortKind::MIDI), 1u);
    EXPECT_EQ(m.hasFlags(kFlagSyncFollower), row.syncable);
    for (int32_t id = 0; id < 16; ++id) {
      const bool wanted = std::find(row.ids.begin(), row.ids.end(), id) != row.ids.end();
      EXPECT_EQ(m.getParameter(id) != nullptr, wanted) << id;
    }
  }
  ZimbleArpeggiator m(0);
  const std::vector<std::string> choices = m.getParameter(2)->getChoices();
  EXPECT_EQ(choices.size(), 9u);
  EXPECT_EQ(choices.back(), "Random Inclusive");
  double v = 0;
  m.getParameter(4)->getValue(v);
  EXPECT_EQ(v, 2.0) << "\"1/16\"";
  bool repeat = false;
  m.getParameter(9)->getValue(repeat);
  EXPECT_TRUE(repeat);
}

// 120 bpm, 48 kHz, "1/16", gate 0.1, blocks of 512: a step is 6000 samples, a note sounds 5400
// and the next starts 599.9999... later, truncated to the sample before.
TEST(ArpeggiatorTimingTest, OneHeldKeyRepeatsEverySixteenthWithTruncatedOffsets) {
  ArpeggiatorRig r(0, 512, 48000);
  r.at(0, {arpKey(60, 0)});
  const std::vector<ArpHeard> got = r.run(24);
  ASSERT_EQ(got.size(), 5u);
  const int64_t at[] = {0, 5400, 5999, 11400, 11999};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(got[i].at, at[i]) << i;
    EXPECT_EQ(got[i].event.data1, 60);
    EXPECT_EQ(got[i].isNoteOn(), i % 2 == 0) << i;
  }
  EXPECT_EQ(got[1].at / 512, 10);
  EXPECT_EQ(got[1].event.offset, 280);
  EXPECT_EQ(got[2].at / 512, 11);
  EXPECT_EQ(got[2].event.offset, 367);
  EXPECT_EQ(got[3].event.offset, 136);
  EXPECT_EQ(got[4].event.offset, 223);
  EXPECT_EQ(got[0].event.status, 0x90);
  EXPECT_EQ(got[0].event.data2, 100);
  EXPECT_EQ(got[1].event.status, 0x80);
  EXPECT_EQ(got[1].event.data2, 0);
}

TEST(ArpeggiatorTimingTest, FirstNoteAtTheKeyAndOneNoteRepeatOffHolds) {
  ArpeggiatorRig r(0, 512, 48000);
  r.set(kArpTestRepeat, 0.0);
  r.at(0, {arpKey(64, 300, 90, 3)});
  std::vector<ArpHeard> got = r.run(40);
  ASSERT_EQ(got.size(), 1u) << "one note-on, then it holds";
  EXPECT_EQ(got[0].at, 300);
  EXPECT_EQ(got[0].event.status, 0x93) << "on the key's channel";
  r.at(0, {arpRelease(64, 17, 3)});
  got = r.run(2);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].event.status, 0x83);
  EXPECT_EQ(got[0].event.offset, 17) << "the release cuts the held note at once";
}

// The note-ons of C E G held at once in each mode, after a reset in that mode.
TEST(ArpeggiatorModesTest, EachModeOrdersCEG) {
  struct Row {
    int32_t mode;
    std::vector<int> notes;
  };
  const int C = 60, E = 64, G = 67;
  const Row rows[] = {
      {0, {C, E, G, C, E, G}},
      {1, {G, E, C, G, E, C}},
      {2, {C, E, G, E, C, E, G}},
      {3, {C, E, G, G, E, C, C, E, G}},
      {4, {G, E, C, E, G, E, C}},
      {5, {G, G, E, C, C, E, G, G}},
      {6, {E, G, C, E, G, C}},  // pressed E, G, C
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    ArpeggiatorRig r(0, 256, 48000);
    r.set(kArpTestDuration, 5);  // "1/64": 1500 samples
    r.set(kArpTestMode, row.mode);
    r.set(kArpTestPlay, 0);  // the reset that starts the mode's direction
    r.at(0, {arpKey(E, 0), arpKey(G, 0), arpKey(C, 0)});
    std::vector<int> notes = ArpeggiatorRig::noteOnNumbers(r.run(60));
    ASSERT_GE(notes.size(), row.notes.size());
    notes.resize(row.notes.size());
    EXPECT_EQ(notes, row.notes);
  }
}

TEST(ArpeggiatorModesTest, RandomModesPickHeldNotesAndExclusiveNeverRepeats) {
  for (const int32_t mode : {7, 8}) {
    SCOPED_TRACE(mode);
    ArpeggiatorRig r(0, 256, 48000);
    r.arp.engine().seedRandom(20261216u);
    r.set(kArpTestDuration, 6);  // "1/96": 1000 samples
    r.set(kArpTestMode, mode);
    r.at(0, {arpKey(60, 0), arpKey(62, 0), arpKey(64, 0), arpKey(65, 0)});
    const std::vector<int> notes = ArpeggiatorRig::noteOnNumbers(r.run(1300));
    ASSERT_GT(notes.size(), 300u);
    int repeats = 0;
    for (size_t i = 0; i < notes.size(); ++i) {
      EXPECT_TRUE(notes[i] == 60 || notes[i] == 62 || notes[i] == 64 || notes[i] == 65);
      if (i > 0 && notes[i] == notes[i - 1]) ++repeats;
    }
    for (int n : {60, 62, 64, 65})
      EXPECT_GT(std::count(notes.begin(), notes.end(), n), 30) << n;
    if (mode == 7) {
      EXPECT_EQ(repeats, 0);
    } else if (mode == 8) {
      EXPECT_GT(repeats, 0);
    }
  }
}

TEST(ArpeggiatorModesTest, OctaveCopiesFollowTheBaseNotesAndStayBelow128) {
  ArpeggiatorRig r(0, 256, 48000);
  r.set(kArpTestDuration, 5);
  r.set(kArpTestOctaves, 1);
  r.at(0, {arpKey(120, 0), arpKey(60, 0)});
  std::vector<int> notes = ArpeggiatorRig::noteOnNumbers(r.run(60));
  ASSERT_GE(notes.size(), 4u);
  notes.resize(4);
  EXPECT_EQ(notes, (std::vector<int>{60, 120, 72, 120}));
  // Back to one octave: the copies go, a sounding one with its note-off.
  r.set(kArpTestOctaves, 0);
  r.run(40);
  EXPECT_EQ(r.arp.engine().heldCount(), 2u);
  EXPECT_EQ(r.arp.engine().recordsInUse(), 2u);
}

// "One Shot" at 44.1 kHz, blocks of 512: the chord's 1/32-second wait (1378.125 samples) ends
// in the third block, whose start the run begins at; the run plays each note once.
TEST(ArpeggiatorOneShotTest, ChordWaitsThenOneRun) {
  struct Row {
    int32_t mode;
    std::vector<int> notes;
  };
  const Row rows[] = {{0, {60, 64, 67}}, {2, {60, 64, 67, 64, 60}}, {3, {60, 64, 67, 67, 64, 60}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    ArpeggiatorRig r(0, 512, 44100);
    r.set(kArpTestMode, row.mode);
    r.set(kArpTestPlay, 1);
    r.at(0, {arpKey(60, 0), arpKey(64, 0), arpKey(67, 0)});
    EXPECT_TRUE(r.run(2).empty());
    const std::vector<ArpHeard> got = r.run(120);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().at, 1024);
    EXPECT_TRUE(got.front().isNoteOn());
    EXPECT_EQ(ArpeggiatorRig::noteOnNumbers(got), row.notes);
    EXPECT_TRUE(ArpeggiatorRig::soundingAfter(got).empty());
    EXPECT_TRUE(r.arp.engine().waitingForChord());
  }
}

TEST(ArpeggiatorOneShotTest, AKeyDuringARunEndsItAndCollectsANewChord) {
  ArpeggiatorRig r(0, 512, 44100);
  r.set(kArpTestPlay, 1);
  r.at(0, {arpKey(60, 0), arpKey(64, 0), arpKey(67, 0)});
  r.at(4, {arpRelease(60, 0), arpRelease(64, 0), arpRelease(67, 0)});  // ignored in a run
  r.run(10);  // the run is in its first note (C from sample 1024 to 5985)
  r.at(0, {arpKey(72, 10)});
  const std::vector<ArpHeard> got = r.run(60);
  ASSERT_GE(got.size(), 1u);
  // The new key ends the run with note-offs at its offset, then C' plays alone after the wait.
  EXPECT_TRUE(ArpeggiatorRig::soundingAfter(r.heard).empty());
  EXPECT_EQ(ArpeggiatorRig::noteOnNumbers(r.heard), (std::vector<int>{60, 72}));
  EXPECT_TRUE(got.front().isNoteOff());
  EXPECT_EQ(got.front().event.offset, 10);
}

TEST(ArpeggiatorOneShotTest, SustainLastKeepsTheLastNoteUntilItsKeyIsReleased) {
  ArpeggiatorRig r(0, 512, 48000);
  r.set(kArpTestPlay, 2);
  r.at(0, {arpKey(60, 0), arpKey(64, 0)});
  const std::vector<ArpHeard> got = r.run(60);
  EXPECT_EQ(ArpeggiatorRig::noteOnNumbers(got), (std::vector<int>{60, 64}));
  EXPECT_EQ(ArpeggiatorRig::soundingAfter(got), std::set<int>{64}) << "E keeps sounding";
  r.at(0, {arpRelease(60, 5), arpRelease(64, 99)});
  const std::vector<ArpHeard> off = r.run(1);
  ASSERT_EQ(off.size(), 1u);
  EXPECT_TRUE(off[0].isNoteOff());
  EXPECT_EQ(off[0].event.data1, 64);
  EXPECT_EQ(off[0].event.offset, 99);
}

// "Swing" 1 at "1/8": steps of 0.75 and 0.25 quarter notes (18000 and 6000 samples at 120 bpm,
// 48 kHz), the long one first.
TEST(ArpeggiatorSwingTest, SwingPairsLongThenShort) {
  ArpeggiatorRig r(0, 512, 48000);
  r.set(kArpTestDuration, 1);
  r.set(kArpTestSwing, 1.0);
  r.at(0, {arpKey(60, 0)});
  const std::vector<int64_t> on = ArpeggiatorRig::noteOnTimes(r.run(200));
  ASSERT_GE(on.size(), 5u);
  const int64_t steps[] = {18000, 6000, 18000, 6000};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(double(on[i + 1] - on[i]), double(steps[i]), 1.0);
}

// With "Proportional Division" the steps divide the duration by the held entries; a swing
// larger than 2 / entries makes the short step negative. Every event still lies inside its
// block, in order, each note-on followed by its note-off, and the blocks end.
TEST(ArpeggiatorSwingTest, ProportionalStepsAndOversizedSwingStayInOrder) {
  struct Row {
    double swing;
    int32_t octaves;
    uint32_t block;
  };
  for (const Row row : {Row{0.0, 0, 512}, Row{0.5, 0, 512}, Row{1.0, 0, 64}, Row{1.0, 2, 1},
                        Row{1.0, 2, 512}}) {
    SCOPED_TRACE(::testing::Message() << row.swing << " " << row.octaves << " " << row.block);
    ArpeggiatorRig r(0, row.block, 48000);
    r.set(kArpTestDuration, 0);  // "1/4"
    r.set(kArpTestProportional, 1.0);
    r.set(kArpTestSwing, row.swing);
    r.set(kArpTestOctaves, row.octaves);
    r.at(0, {arpKey(60, 0), arpKey(64, 0), arpKey(67, 0)});
    const std::vector<ArpHeard> got = r.run(uint32_t(96000 / row.block));
    ASSERT_GT(got.size(), 10u);
    int sounding = 0;
    for (size_t i = 1; i < got.size(); ++i) ASSERT_GE(got[i].at, got[i - 1].at) << i;
    for (const ArpHeard& h : got) {
      sounding += h.isNoteOn() ? 1 : -1;
      ASSERT_GE(sounding, 0);
      ASSERT_LE(sounding, 1) << "one note at a time";
    }
    if (row.swing == 0.0) {
      // Three entries share the quarter note (24000 samples): 8000 samples a step.
      const std::vector<int64_t> on = ArpeggiatorRig::noteOnTimes(got);
      for (size_t i = 1; i < on.size(); ++i) EXPECT_NEAR(double(on[i] - on[i - 1]), 8000.0, 1.0);
    }
  }
}

// The engine itself keeps such steps inside the segment and in order (at least one sample a
// note), before the module's own guard of the block's bounds.
TEST(ArpeggiatorSwingTest, EngineEventsOfOversizedSwingStayInsideTheSegment) {
  ArpeggiatorEngine engine;
  engine.setSampleRate(48000);
  engine.setBlockSize(64);
  engine.setActive(true);
  engine.setOneNoteRepeat(true);
  engine.setDuration(1.0);
  engine.setProportionalDivision(true);
  engine.setSwing(1.0);
  for (int32_t note : {60, 64, 67}) engine.noteOn(note, 0.8f, 0);
  int events = 0;
  for (int b = 0; b < 2000; ++b) {
    engine.advance(64, 0);
    int32_t status = 0, note = 0, offset = 0, channel = 0, last = 0;
    float velocity = 0;
    while (engine.popEvent(status, note, velocity, offset, channel)) {
      ASSERT_GE(offset, last) << "block " << b;
      ASSERT_LT(offset, 64) << "block " << b;
      last = offset;
      ++events;
    }
  }
  EXPECT_GT(events, 20);
}

// 170 keys over three octaves fill 510 of the 512 records; further keys are ignored. Octave
// copies added to a pool that fills up on the way stop at the last free record (the search for
// a free record ends). The held keys play on, and releasing them leaves nothing on.
TEST(ArpeggiatorPoolTest, AFullPoolIgnoresKeysAndCopiesWithoutHanging) {
  ArpeggiatorRig r(0, 256, 48000);
  r.set(kArpTestDuration, 6);
  r.set(kArpTestOctaves, 2);
  auto keysOn = [](int count, bool on) {
    std::vector<MIDIEvent> keys;
    for (int k = 0; k < count; ++k) {
      const uint8_t note = uint8_t(k % 128), channel = uint8_t(k / 128);
      keys.push_back(on ? arpKey(note, 0, 100, channel) : arpRelease(note, 0, channel));
    }
    return keys;
  };
  r.at(0, keysOn(256, true));
  r.run(1);
  EXPECT_EQ(r.arp.engine().heldCount(), 510u);
  EXPECT_EQ(r.arp.engine().recordsInUse(), 510u);
  r.at(0, keysOn(256, false));
  r.run(10);
  EXPECT_EQ(r.arp.engine().recordsInUse(), 0u);

  // 300 keys in one octave, then three octaves: 212 copies fit.
  r.set(kArpTestOctaves, 0);
  r.at(0, keysOn(300, true));
  r.run(1);
  EXPECT_EQ(r.arp.engine().heldCount(), 300u);
  r.set(kArpTestOctaves, 2);
  r.at(0, {arpKey(127, 3, 100, 9)});  // no room: ignored
  r.run(10);
  EXPECT_EQ(r.arp.engine().recordsInUse(), 512u);
  EXPECT_EQ(r.arp.engine().heldCount(), 512u);
  r.at(0, keysOn(300, false));
  r.run(10);
  EXPECT_EQ(r.arp.engine().heldCount(), 0u);
  EXPECT_EQ(r.arp.engine().recordsInUse(), 0u);
  EXPECT_TRUE(ArpeggiatorRig::soundingAfter(r.heard).empty());
  r.at(0, {arpKey(50, 0)});
  EXPECT_EQ(ArpeggiatorRig::noteOnNumbers(r.run(1)), std::vector<int>{50});
}

TEST(ArpeggiatorControllersTest, AllNotesOffReleasesEveryEntryAndPassesOn) {
  for (const uint8_t controller : {uint8_t(120), uint8_t(123)}) {
    SCOPED_TRACE(int(controller));
    ArpeggiatorRig r(0, 512, 48000);
    r.set(kArpTestOctaves, 1);
    r.at(0, {arpKey(60, 0), arpKey(64, 0), MIDIEvent::make(0xE0, 0, 64, 3)});
    const std::vector<ArpHeard> first = r.run(2);
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[1].event.status, 0xE0) << "other messages pass, after the note-on";
    r.at(0, {MIDIEvent::make(0xB0, controller, 0, 100)});
    const std::vector<ArpHeard> got = r.run(1);
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_TRUE(got[i].isNoteOff()) << i;
      EXPECT_EQ(got[i].event.offset, 100);
    }
    EXPECT_EQ(got[4].event.status, 0xB0);
    EXPECT_EQ(got[4].event.data1, controller);
    EXPECT_EQ(r.arp.engine().heldCount(), 0u);
    EXPECT_TRUE(r.run(20).empty());
  }
}

// Stray high bits in the data bytes of a key, a record without a status byte, values out of
// range from a link or a board: valid output only, nothing stuck.
TEST(ArpeggiatorBadInputTest, MaskedBytesAndClampedValues) {
  ArpeggiatorRig r(0, 512, 48000);
  r.arp.getParameter(kArpTestMode)->setValue(42.0);
  r.arp.parameterChanged(kArpTestMode, r.arp.getParameter(kArpTestMode));
  r.arp.getParameter(kArpTestOctaves)->setValue(-3.0);
  r.arp.parameterChanged(kArpTestOctaves, r.arp.getParameter(kArpTestOctaves));
  r.at(0, {MIDIEvent::make(0x90, 0xBC, 0xE4, 0), MIDIEvent::make(0x3C, 0x40, 0, 1)});
  std::vector<ArpHeard> got = r.run(1);
  ASSERT_EQ(got.size(), 1u) << "the record without a status byte goes no further";
  EXPECT_EQ(got[0].event.status, 0x90);
  EXPECT_EQ(got[0].event.data1, 60);
  EXPECT_EQ(got[0].event.data2, 100);
  EXPECT_GE(r.arp.engine().arpMode(), 0);
  EXPECT_LE(r.arp.engine().arpMode(), 8);
  EXPECT_EQ(r.arp.engine().octaveRange(), 0);
  r.at(0, {MIDIEvent::make(0x80, 0xBC, 0, 5)});
  got = r.run(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].isNoteOff());
  EXPECT_EQ(got[0].event.data1, 60);
  EXPECT_EQ(r.arp.engine().heldCount(), 0u);
}

TEST(ArpeggiatorVelocityTest, NormalizedAndUseFirst) {
  struct Row {
    int32_t mode;
    std::vector<int> velocities;
  };
  for (const Row& row : {Row{0, {40, 90}}, Row{1, {40, 40}}, Row{2, {102, 102}}}) {
    SCOPED_TRACE(row.mode);
    ArpeggiatorRig r(0, 256, 48000);
    r.set(kArpTestDuration, 5);
    r.set(kArpTestVelocity, row.mode);
    r.at(0, {arpKey(60, 0, 40), arpKey(62, 0, 90)});
    std::vector<int> v;
    for (const ArpHeard& h : r.run(20))
      if (h.isNoteOn()) v.push_back(h.event.data2);
    ASSERT_GE(v.size(), 2u);
    v.resize(2);
    EXPECT_EQ(v, row.velocities);
  }
}

// A followed source's tempo sets the step (60 bpm: a sixteenth is 12000 samples); losing the
// source returns to 120 bpm.
TEST(ArpeggiatorTempoTest, FollowsTheSyncSourceTempo) {
  ArpeggiatorRig r(0, 512, 48000);
  testing::FollowedTransport transport;
  transport.attach(r.arp, 60.0, false);
  r.at(0, {arpKey(60, 0)});
  std::vector<int64_t> on = ArpeggiatorRig::noteOnTimes(r.run(60));
  ASSERT_GE(on.size(), 2u);
  EXPECT_NEAR(double(on[1] - on[0]), 12000.0, 1.0);
  EXPECT_EQ(r.arp.engine().tempo(), 60.0);
  r.arp.setSyncSource(nullptr);
  r.run(1);
  EXPECT_EQ(r.arp.engine().tempo(), 120.0);
}

// The basic variant's step in quarter notes comes from its audio input; a sample that is not a
// positive number counts as one quarter note.
TEST(ArpeggiatorBasicTest, DurationFromTheAudioInput) {
  struct Row {
    double sample;
    double step;
  };
  for (const Row row : {Row{0.5, 12000.0}, Row{0.0, 24000.0}, Row{-2.0, 24000.0},
                        Row{std::nan(""), 24000.0}}) {
    SCOPED_TRACE(row.sample);
    ArpeggiatorRig r(1, 512, 48000);
    r.rig.signal = [row](uint32_t, int64_t) { return row.sample; };
    r.at(0, {arpKey(60, 0)});
    const std::vector<int64_t> on = ArpeggiatorRig::noteOnTimes(r.run(120));
    ASSERT_GE(on.size(), 2u);
    EXPECT_NEAR(double(on[1] - on[0]), row.step, 1.0);
  }
}

// The trigger variant steps on input samples of exactly 1.0.
TEST(ArpeggiatorTriggerTest, StepsOnExactlyOne) {
  ArpeggiatorRig r(2, 64, 48000);
  r.rig.signal = [](uint32_t o, int64_t s) {
    if (o != 0) return 0.0;
    if (s == 10 || s == 20 || s == 30 || s == 100) return 1.0;
    if (s == 40) return 0.999;
    if (s == 50) return 1.001;
    if (s == 60) return std::nan("");
    return 0.0;
  };
  r.at(0, {arpKey(60, 0), arpKey(64, 0)});
  const std::vector<ArpHeard> got = r.run(2);
  ASSERT_EQ(got.size(), 4u);
  const int64_t at[] = {10, 20, 30, 100};
  const int notes[] = {60, 60, 64, 64};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(got[i].at, at[i]);
    EXPECT_EQ(got[i].event.data1, notes[i]);
    EXPECT_EQ(got[i].isNoteOn(), i % 2 == 0);
  }
}

TEST(ArpeggiatorTriggerTest, NoteOffsNeedNoTriggerAndAReleaseCutsTheNote) {
  ArpeggiatorRig r(2, 64, 48000);
  r.setFlag(kArpTestOffNotCounted, true);
  r.rig.signal = [](uint32_t o, int64_t s) { return o == 0 && (s == 5 || s == 9) ? 1.0 : 0.0; };
  r.at(0, {arpKey(60, 0), arpKey(64, 0), arpRelease(64, 30)});
  const std::vector<ArpHeard> got = r.run(1);
  // 5: C on; 9: C off and E on together; 30: the release of E cuts it and C plays.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_TRUE(got[0].isNoteOn());
  EXPECT_EQ(got[0].at, 5);
  EXPECT_TRUE(got[1].isNoteOff());
  EXPECT_EQ(got[1].at, 9);
  EXPECT_TRUE(got[2].isNoteOn());
  EXPECT_EQ(got[2].event.data1, 64);
  EXPECT_EQ(got[2].at, 9);
  EXPECT_TRUE(got[3].isNoteOff());
  EXPECT_EQ(got[3].event.data1, 64);
  EXPECT_EQ(got[3].at, 30);
  EXPECT_TRUE(got[4].isNoteOn());
  EXPECT_EQ(got[4].event.data1, 60);
  EXPECT_EQ(got[4].at, 30);
}

// Keys, releases, octave, mode and play mode changes, the reset controllers: no allocation in
// the processing step once the module is initialised.
TEST(ArpeggiatorAllocationTest, ProcessAllocatesNothing) {
  ArpeggiatorRig r(0, 64, 48000);
  r.set(kArpTestDuration, 6);
  std::vector<MIDIEvent> keys, releases;
  for (int k = 0; k < 60; ++k) {
    keys.push_back(arpKey(uint8_t(30 + k), k));
    releases.push_back(arpRelease(uint8_t(30 + k), k));
  }
  testing::MIDIAllocationCounter allocations;
  for (int b = 0; b < 400; ++b) {
    std::vector<MIDIEvent> in;  // set outside the count
    if (b % 100 == 0) in = keys;
    if (b % 100 == 50) in = releases;
    if (b == 333) in = {MIDIEvent::make(0xB0, 123, 0, 7)};
    r.arp.midiInput(0) = in;
    r.arp.midiOutput(0).clear();
    if (b % 30 == 10) r.set(kArpTestOctaves, double((b / 30) % 3));
    if (b % 70 == 20) r.set(kArpTestMode, double((b / 70) % 9));
    if (b == 250) r.set(kArpTestPlay, 1);
    allocations.start();
    r.arp.process();
    allocations.stop();
  }
  EXPECT_EQ(allocations.count(), 0u);
}

// Parameter changes wait for the next block: a mode change re-sorts the held notes there.
TEST(ArpeggiatorHandOffTest, ChangesApplyAtTheNextBlock) {
  ArpeggiatorRig r(0, 256, 48000);
  r.at(0, {arpKey(60, 0), arpKey(64, 0)});
  r.run(1);
  r.set(kArpTestMode, 1);
  r.set(kArpTestOctaves, 2);
  EXPECT_TRUE(r.arp.settingsPending());
  EXPECT_EQ(r.arp.engine().arpMode(), 0);
  EXPECT_EQ(r.arp.engine().heldAt(0).note, 60);
  r.run(1);
  EXPECT_FALSE(r.arp.settingsPending());
  EXPECT_EQ(r.arp.engine().arpMode(), 1);
  ASSERT_EQ(r.arp.engine().heldCount(), 6u);
  EXPECT_EQ(r.arp.engine().heldAt(0).note, 88) << "descending: the second copy of E first";
}

}  // namespace
}  // namespace korvane
