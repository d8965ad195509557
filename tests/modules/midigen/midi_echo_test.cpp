// MIDI Echo, both variants, made through the catalogue and pulled block by block on a small
// board: input streams against the exact output streams (bytes, positions, detune, order) for
// short and long notes, swing, the mono-mode transfers, channels and passed-through messages;
// the period from "Duration", from the basic variant's input and at a followed source's tempo;
// mode changes between blocks; the voice pool running out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/modules/midigen/midi_echo_test_support.h"

namespace korvane {
namespace {

using testing::EchoHeard;
using testing::EchoInput;
using testing::echoKey;
using testing::echoMessage;
using testing::echoRelease;
using testing::EchoRig;

constexpr const char* kFull = "com.korvane.MIDIEcho";
constexpr const char* kBasic = "com.korvane.MIDIEcho.basic";

std::vector<EchoHeard> noteOns(const std::vector<EchoHeard>& got) {
  std::vector<EchoHeard> on;
  for (const EchoHeard& h : got)
    if ((h.status & 0xF0) == 0x90 && h.data2 > 0) on.push_back(h);
  return on;
}

// The three echoes of a note of velocity 127 at 100 held 11025 samples ("1/4", decay 0.3),
// merged in time order into the other events of a stream.
std::vector<EchoHeard> withQuarterEchoes(std::vector<EchoHeard> events) {
  const std::vector<EchoHeard> echoes = {{22150, 0x90, 60, 89}, {33175, 0x80, 60, 0},
                                         {44200, 0x90, 60, 51}, {55225, 0x80, 60, 0},
                                         {66250, 0x90, 60, 13}, {77275, 0x80, 60, 0}};
  events.insert(events.end(), echoes.begin(), echoes.end());
  std::stable_sort(events.begin(), events.end(),
                   [](const EchoHeard& a, const EchoHeard& b) { return a.at < b.at; });
  return events;
}

// Note 60 at velocity 127 played at 0 and held 11025 samples, then note 64 played over its
// echoes.
std::vector<EchoInput> twoNotes(int64_t on, int64_t off, uint8_t velocity) {
  return {echoKey(0, 60, 127), echoRelease(11025, 60), echoKey(on, 64, velocity),
          echoRelease(off, 64)};
}

size_t countAt(const std::vector<EchoHeard>& got, int64_t at, uint8_t kind) {
  size_t n = 0;
  for (const EchoHeard& h : got) n += h.at == at && (h.status & 0xF0) == kind ? 1 : 0;
  return n;
}

TEST(MIDIEchoKindsTest, PortsFlagsAndParametersPerVariant) {
  struct Row {
    const char* typeId;
    uint32_t audioIn;
    std::vector<int32_t> ids;
  };
  for (const Row& row : {Row{kFull, 0, {0, 1, 2, 3}}, Row{kBasic, 1, {1, 2, 3}}}) {
    SCOPED_TRACE(row.typeId);
    EchoRig r(row.typeId);
    ZimbleMIDIEcho& m = r.echo();
    EXPECT_EQ(m.getTypeName(), "MIDI Echo");
    EXPECT_TRUE(m.hasFlags(kFlagSyncFollower));
    EXPECT_EQ(m.portCount(kSideInput, PortKind::Sample), row.audioIn);
    EXPECT_EQ(m.portCount(kSideInput, PortKind::MIDI), 1u);
    EXPECT_EQ(m.portCount(kSideOutput, PortKind::MIDI), 1u);
    if (row.audioIn == 1) {
      EXPECT_EQ(m.getPorts(kSideInput)[0].name, "Duration in PPQ, ]0.0, ...]");
    }
    for (int32_t id = 0; id <= 3; ++id) {
      const bool has = std::find(row.ids.begin(), row.ids.end(), id) != row.ids.end();
      EXPECT_EQ(m.getParameter(id) != nullptr, has) << id;
    }
    EXPECT_EQ(m.getParameter(1)->getName(), "Swing");
    EXPECT_EQ(m.getParameter(2)->getName(), "Decay");
    EXPECT_EQ(m.getParameter(3)->getName(), "Mono Mode");
    r.run(1);  // the parameters reach the scheduler at the first block
    EXPECT_EQ(m.scheduler().decay(), 0.3);
    EXPECT_EQ(m.scheduler().swing(), 0.0);
    EXPECT_TRUE(m.scheduler().monoMode());
    if (row.audioIn == 0) {
      std::string text;
      m.getParameter(0)->getValue(text);
      EXPECT_EQ(text, "1/4");
      EXPECT_EQ(m.scheduler().period(), 1.0);
    }
  }
}

// The choices in their order ("1/1" and "1/24" last) and an index outside them.
TEST(MIDIEchoDurationTest, ChoicesGiveFourQuarterNotesOverTheDenominator) {
  const double denominators[] = {2, 3, 4, 6, 8, 12, 16, 32, 48, 64, 96, 1, 24};
  for (int32_t i = 0; i < 13; ++i)
    EXPECT_DOUBLE_EQ(ZimbleMIDIEcho::periodOfChoice(i), 4.0 / denominators[i]) << i;
  EXPECT_EQ(ZimbleMIDIEcho::periodOfChoice(13), 0.0);
  EXPECT_EQ(ZimbleMIDIEcho::periodOfChoice(-1), 0.0);
}

// 44.1 kHz, no source (120 bpm): a quarter note is 22050 samples. Velocity 127 with decay 0.3
// gives echo velocities 89, 51 and 13.
TEST(MIDIEchoStreamTest, InputStreamsGiveTheirOutputStreams) {
  struct Row {
    const char* name;
    bool mono;
    double swing;
    std::vector<EchoInput> input;
    std::vector<EchoHeard> expected;
  };
  const std::vector<Row> rows = {
      {"short note: echoes one, two and three periods after the note-on, each as long as held",
       true,
       0.0,
       {echoKey(100, 60, 127), echoRelease(11125, 60)},
       withQuarterEchoes({{100, 0x90, 60, 127}, {11125, 0x80, 60, 0}})},
      {"echoes on channel 1, the detuned dry note on its own channel with its detune",
       false,
       0.0,
       {echoKey(100, 60, 127, 3, 30.0f), echoRelease(11125, 60, 3, 30.0f)},
       withQuarterEchoes({{100, 0x93, 60, 127, 30.0f}, {11125, 0x83, 60, 0, 30.0f}})},
      {"held longer than the period: the first echo at the release, no gaps, note-off first",
       true,
       0.0,
       {echoKey(100, 60, 127), echoRelease(33175, 60)},
       {{100, 0x90, 60, 127},
        {33175, 0x80, 60, 0},
        {33175, 0x90, 60, 89},
        {55225, 0x80, 60, 0},
        {55225, 0x90, 60, 51},
        {77275, 0x80, 60, 0},
        {77275, 0x90, 60, 13},
        {99325, 0x80, 60, 0}}},
      {"swing 1.0: the odd echoes half a period late, the even ones on the grid",
       true,
       1.0,
       {echoKey(100, 60, 127), echoRelease(11125, 60)},
       {{100, 0x90, 60, 127},
        {11125, 0x80, 60, 0},
        {33175, 0x90, 60, 89},
        {44200, 0x80, 60, 0},
        {44200, 0x90, 60, 51},
        {55225, 0x80, 60, 0},
        {77275, 0x90, 60, 13},
        {88300, 0x80, 60, 0}}},
      {"mono: a live note cuts an echo, echoes wait for it, a louder echo replaces an echo",
       true,
       0.0,
       twoNotes(24000, 35025, 100),
       {{0, 0x90, 60, 127},
        {11025, 0x80, 60, 0},
        {22050, 0x90, 60, 89},
        {24000, 0x80, 60, 0},
        {24000, 0x90, 64, 100},
        {35025, 0x80, 64, 0},
        {44100, 0x90, 60, 51},
        {46050, 0x80, 60, 0},
        {46050, 0x90, 64, 62},
        {57075, 0x80, 64, 0},
        {66150, 0x90, 60, 13},
        {68100, 0x80, 60, 0},
        {68100, 0x90, 64, 24},
        {79125, 0x80, 64, 0}}},
      {"mono: echo note-ons are dropped while a live note sounds, and after it the quieter",
       true,
       0.0,
       twoNotes(20000, 50000, 100),
       {{0, 0x90, 60, 127},
        {11025, 0x80, 60, 0},
        {20000, 0x90, 64, 100},
        {50000, 0x80, 64, 0},
        {50000, 0x90, 64, 62},
        {72050, 0x80, 64, 0},
        {72050, 0x90, 64, 24},
        {94100, 0x80, 64, 0}}},
      {"mono: a quieter echo and its note-off are dropped",
       true,
       0.0,
       twoNotes(24000, 35025, 40),
       {{0, 0x90, 60, 127},
        {11025, 0x80, 60, 0},
        {22050, 0x90, 60, 89},
        {24000, 0x80, 60, 0},
        {24000, 0x90, 64, 40},
        {35025, 0x80, 64, 0},
        {44100, 0x90, 60, 51},
        {55125, 0x80, 60, 0},
        {66150, 0x90, 60, 13},
        {77175, 0x80, 60, 0}}},
      {"mono off: both notes echo over each other",
       false,
       0.0,
       twoNotes(24000, 35025, 100),
       {{0, 0x90, 60, 127},
        {11025, 0x80, 60, 0},
        {22050, 0x90, 60, 89},
        {24000, 0x90, 64, 100},
        {33075, 0x80, 60, 0},
        {35025, 0x80, 64, 0},
        {44100, 0x90, 60, 51},
        {46050, 0x90, 64, 62},
        {55125, 0x80, 60, 0},
        {57075, 0x80, 64, 0},
        {66150, 0x90, 60, 13},
        {68100, 0x90, 64, 24},
        {77175, 0x80, 60, 0},
        {79125, 0x80, 64, 0}}},
      {"mono off: a note-off never seen leaves as it came and once from the scheduler",
       false,
       0.0,
       {echoRelease(100, 70)},
       {{100, 0x80, 70, 0}, {100, 0x80, 70, 0}}},
      {"mono on: a note-off never seen leaves once, unchanged",
       true,
       0.0,
       {echoRelease(100, 70)},
       {{100, 0x80, 70, 0}}},
      {"controller and pitch bend pass at their own places between the notes",
       true,
       0.0,
       {echoKey(100, 60, 127), echoMessage(5000, 0xB2, 7, 99), echoRelease(11125, 60),
        echoMessage(30000, 0xE0, 0, 64)},
       withQuarterEchoes({{100, 0x90, 60, 127},
                          {5000, 0xB2, 7, 99},
                          {11125, 0x80, 60, 0},
                          {30000, 0xE0, 0, 64}})},
      {"data bytes above 127 are read masked, a message without a status byte is dropped",
       true,
       0.0,
       {echoKey(100, 0xBC, 0xFF), echoMessage(200, 0xB0, 1, 200), echoMessage(300, 0x30, 1, 2),
        echoRelease(11125, 0xBC)},
       withQuarterEchoes({{100, 0x90, 60, 127}, {200, 0xB0, 1, 72}, {11125, 0x80, 60, 0}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EchoRig r(kFull);
    r.setFlag(ZimbleMIDIEcho::kMonoModeId, row.mono);
    r.set(ZimbleMIDIEcho::kSwingId, row.swing);
    r.play(row.input);
    const std::vector<EchoHeard> got = r.runFor(140000);
    EXPECT_EQ(got, row.expected);
    EXPECT_EQ(r.echo().scheduler().voiceCount(), 0u);
    EXPECT_EQ(r.echo().scheduler().freePatterns(), NoteEchoScheduler::kPatternPoolSize);
    EXPECT_EQ(r.echo().scheduler().freeEvents(), NoteEchoScheduler::kEventPoolSize);
  }
}

// Index 11 is a whole note, 12 a sixteenth triplet; the period of a note released afterwards
// (within a sample: held times that are no exact fraction of a quarter note round).
TEST(MIDIEchoDurationTest, ChoiceSetsThePeriodOfNotesReleasedAfterwards) {
  struct Row {
    int32_t index;
    int64_t firstEcho;
  };
  for (const Row row : {Row{2, 22150}, Row{11, 88300}, Row{12, 3775}, Row{7, 2856}}) {
    SCOPED_TRACE(row.index);
    EchoRig r(kFull);
    r.set(ZimbleMIDIEcho::kDurationId, row.index);
    r.play({echoKey(100, 60, 127), echoRelease(1100, 60)});
    const std::vector<EchoHeard> on = noteOns(r.runFor(100000));
    ASSERT_GE(on.size(), 2u);
    EXPECT_NEAR(double(on[1].at), double(row.firstEcho), 1.0);
  }
}

// The basic variant's period in quarter notes from its audio input at each event; a sample of
// 0 or less (or not a number) counts as one quarter note.
TEST(MIDIEchoBasicTest, PeriodFromTheDurationInput) {
  struct Row {
    double sample;
    int64_t period;
  };
  for (const Row row : {Row{0.5, 11025}, Row{2.0, 44100}, Row{0.0, 22050}, Row{-1.0, 22050},
                        Row{std::nan(""), 22050}}) {
    SCOPED_TRACE(row.sample);
    EchoRig r(kBasic);
    r.rig.signal = [row](uint32_t o, int64_t) { return o == 0 ? row.sample : 0.0; };
    r.play({echoKey(100, 60, 127), echoRelease(1100, 60)});
    const std::vector<EchoHeard> on = noteOns(r.runFor(3 * 44100 + 2000));
    ASSERT_GE(on.size(), 3u);
    EXPECT_NEAR(double(on[1].at - on[0].at), double(row.period), 1.0);
    EXPECT_NEAR(double(on[2].at - on[1].at), double(row.period), 1.0);
  }
}

// At 100 bpm a quarter note is 26460 samples; without the source the tempo is 120 again, and
// following the source once more gives 100 again.
TEST(MIDIEchoTempoTest, FollowsTheSourceTempoAndFallsBackTo120) {
  EchoRig r(kFull);
  testing::FollowedTransport transport;
  transport.attach(r.echo(), 100.0, true);
  r.run(1);
  EXPECT_EQ(r.echo().scheduler().tempo(), 100.0);
  r.play({echoKey(100, 60, 127), echoRelease(1100, 60)});
  std::vector<EchoHeard> on = noteOns(r.runFor(100000));  // the echoes die away
  ASSERT_EQ(on.size(), 4u);
  EXPECT_NEAR(double(on[1].at - on[0].at), 26460.0, 1.0);
  EXPECT_NEAR(double(on[2].at - on[1].at), 26460.0, 1.0);

  r.echo().setSyncSource(nullptr);
  r.run(1);
  EXPECT_EQ(r.echo().scheduler().tempo(), 120.0);
  r.play({echoKey(100, 62, 127), echoRelease(1100, 62)});
  on = noteOns(r.runFor(30000));
  ASSERT_EQ(on.size(), 2u);
  EXPECT_NEAR(double(on[1].at - on[0].at), 22050.0, 1.0);

  transport.attach(r.echo(), 100.0, true);
  r.run(1);
  EXPECT_EQ(r.echo().scheduler().tempo(), 100.0);
}

// Changed while a note echoes, the tempo applies from the next step (the echo's note-off, already
// scheduled, keeps its time) and the decay from the next echo.
TEST(MIDIEchoTempoTest, TempoAndDecayChangesApplyFromTheNextStep) {
  EchoRig r(kFull);
  testing::FollowedTransport transport;
  transport.attach(r.echo(), 120.0, true);
  r.play({echoKey(100, 60, 127), echoRelease(11125, 60)});
  std::vector<EchoHeard> got = r.runFor(25088);  // past the first echo's note-on at 22150
  transport.record.tempo = 60.0;                 // a quarter note is now 44100 samples
  r.set(ZimbleMIDIEcho::kDecayId, 0.1);
  const std::vector<EchoHeard> later = r.runFor(80000);
  got.insert(got.end(), later.begin(), later.end());
  ASSERT_GE(got.size(), 6u);
  const std::vector<EchoHeard> expected = {
      {22150, 0x90, 60, 89}, {33175, 0x80, 60, 0}, {55225, 0x90, 60, 76}, {77275, 0x80, 60, 0}};
  EXPECT_EQ(std::vector<EchoHeard>(got.begin() + 2, got.begin() + 6), expected);
}

// A "Mono Mode" change closes every held and echoing voice at the start of the next block: the
// current mono note (a held live note) and the sounding echo notes end there, and no voice
// echoes afterwards.
TEST(MIDIEchoMonoModeTest, ChangeClosesEveryVoiceAtTheNextBlockStart) {
  struct Row {
    const char* name;
    bool monoBefore;
    std::vector<EchoInput> input;
    int64_t switchAt;  // a block start
    std::vector<EchoHeard> expectedFromSwitch;
  };
  const std::vector<Row> rows = {
      {"on to off with a held note current: it ends, its release passes twice, no echo",
       true,
       {echoKey(100, 60, 127), echoRelease(20000, 60)},
       10240,
       {{10240, 0x80, 60, 0}, {20000, 0x80, 60, 0}, {20000, 0x80, 60, 0}}},
      {"off to on with an echo sounding: the echo ends, no further echoes",
       false,
       {echoKey(100, 60, 127), echoRelease(11125, 60)},
       23040,
       {{23040, 0x80, 60, 0}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EchoRig r(kFull);
    r.setFlag(ZimbleMIDIEcho::kMonoModeId, row.monoBefore);
    r.play(row.input);
    r.run(uint32_t(row.switchAt / 512));
    r.setFlag(ZimbleMIDIEcho::kMonoModeId, !row.monoBefore);
    EXPECT_EQ(r.runFor(140000 - row.switchAt), row.expectedFromSwitch);
    EXPECT_EQ(r.echo().scheduler().monoMode(), !row.monoBefore);
    EXPECT_EQ(r.echo().scheduler().voiceCount(), 0u);
    EXPECT_EQ(r.echo().scheduler().freeVoices(), NoteEchoScheduler::kVoicePoolSize);
    EXPECT_TRUE(EchoRig::soundingAfter(r.heard).empty());
  }
}

// 128 voices hold every step record once they all echo; a 129th note, and a note played while
// all records are taken, sound dry (their release also passes as it came) and never echo; the
// pools are whole again once the echoes end. Velocity 100 gives two echoes per note.
TEST(MIDIEchoPoolTest, NotesBeyondTheVoicePoolPassDryWithoutEcho) {
  EchoRig r(kFull);
  r.setFlag(ZimbleMIDIEcho::kMonoModeId, false);
  std::vector<EchoInput> in;
  for (int n = 0; n < 128; ++n) in.push_back(echoKey(0, uint8_t(n), 100));
  in.push_back(echoKey(0, 0, 100, 0, 50.0f));  // the 129th voice key
  for (int n = 0; n < 128; ++n) in.push_back(echoRelease(11025, uint8_t(n)));
  in.push_back(echoRelease(11025, 0, 0, 50.0f));
  r.play(in);
  std::vector<EchoHeard> got = r.runFor(11264);
  EXPECT_EQ(countAt(got, 0, 0x90), 129u);
  EXPECT_EQ(countAt(got, 11025, 0x80), 130u);
  EXPECT_EQ(r.echo().scheduler().freeVoices(), 0u);
  EXPECT_EQ(r.echo().scheduler().freeEvents(), 0u);

  r.play({echoKey(0, 64, 90, 0, 99.0f), echoRelease(1000, 64, 0, 99.0f)});
  got = r.runFor(140000);
  EXPECT_EQ(countAt(got, 11264, 0x90), 1u);
  EXPECT_EQ(countAt(got, 12264, 0x80), 2u);
  EXPECT_EQ(countAt(got, 22050, 0x90), 128u) << "one echo per voice";
  EXPECT_EQ(noteOns(got).size(), 1u + 2u * 128u) << "the late note has no echo";
  EXPECT_EQ(r.echo().scheduler().freeVoices(), NoteEchoScheduler::kVoicePoolSize);
  EXPECT_EQ(r.echo().scheduler().freePatterns(), NoteEchoScheduler::kPatternPoolSize);
  EXPECT_EQ(r.echo().scheduler().freeEvents(), NoteEchoScheduler::kEventPoolSize);
  EXPECT_TRUE(EchoRig::soundingAfter(r.heard).empty());
}

}  // namespace
}  // namespace korvane
