// Note creators and note extractors: control signals to notes and back, scripts of note
// messages against the voice (assignment, stealing, glide, smoothing, bend), microtuning.

#include <gtest/gtest.h>

#include <cmath>

#include "modules/control/note_creators.h"
#include "modules/control/note_extractors.h"
#include "runtime/static_tables.h"
#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

// A tuning master with every note a quarter tone sharp.
struct QuarterToneMaster {
  // Static, because the table function hands out a pointer to it that is read after functions()
  // has returned, and a lambda without captures can still reach it.
  static inline double table[128];
  static MTSFunctions functions() {
    // The extra 0.5 is half a semitone: entry 69 becomes 440 * 2^(0.5 / 12), about 452.89 Hz. The
    // table is filled here, so it must not be read before functions() has been called.
    for (int i = 0; i < 128; ++i) table[i] = 440.0 * std::pow(2.0, (i - 69 + 0.5) / 12.0);
    MTSFunctions f;
    f.registerClient = [] {};
    f.deregisterClient = [] {};
    f.hasMaster = [] { return true; };
    f.getTuningTable = []() -> const double* { return table; };
    return f;
  }
};

double note(int n) { return double(noteFrequencies[size_t(n)]); }

// ---- note creators ----

TEST(NoteCreators, NearestGridNote) {
  initStaticTables();
  struct Case {
    double hz;
    int want;
  };
  // Covers both ends of the range: -1 stands for below the lowest note, also for zero and negative
  // input, and 128 for above the highest. 12911.0 is still note 127, while 12911.417 is already
  // past it.
  for (const Case& c : {Case{440.0, 69}, Case{261.63, 60}, Case{7.9, -1}, Case{7.943, -1},
                        Case{12911.0, 127}, Case{12911.417, 128}, Case{0.0, -1}, Case{-3, -1}}) {
    EXPECT_EQ(nearestGridNote(c.hz), c.want) << c.hz;
  }
  // 1200 * log2(445 / 440) is about 19.56 cents.
  EXPECT_NEAR(centsFrom(445.0, 440.0), 19.56, 0.01);
}

TEST(NoteCreators, GateDrivenNotes) {
  MIDIBoard board(16);
  Zimble& m = board.make<ZimbleMIDINoteCreator>();
  // The columns are frequency, amplitude, gate and trigger. The gate values of 0.5 at samples 1
  // and 5 neither start nor end a note. The amplitude has dropped to 0.5 by sample 8, so later
  // notes have velocity 64 instead of 127.
  board.values->columns = {{440.0},
                           {1.0, 1.0, 1.0, 0.5},
                           {0, 0.5, 1, 1, 1, 0.5, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                           {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0}};
  board.run(2);
  // Starts at the gate's 1, ends at its 0, retriggers on the trigger (note-off one sample
  // early); the retrigger at 16 is the first sample of the second block: off at 0, on at 1.
  EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{2, 0x90, 69, 127},
                                                      {6, 0x90, 69, 0},
                                                      {8, 0x90, 69, 64},
                                                      {9, 0x90, 69, 0},
                                                      {10, 0x90, 69, 64},
                                                      {16, 0x90, 69, 0},
                                                      {17, 0x90, 69, 64}}));
  // The gate stays at 1 to the end of the run, so the note started at 17 is still held.
  EXPECT_TRUE(static_cast<ZimbleMIDINoteCreator&>(m).isSounding());
}

TEST(NoteCreators, OutOfRangeFrequenciesStartNoNote) {
  for (double hz : {7.9, 12911.417}) {
    MIDIBoard board(16);
    board.make<ZimbleMIDINoteCreator>();
    // The gate does open at sample 1, so it is the frequency alone that keeps the note from
    // starting.
    board.values->columns = {{hz}, {1.0}, {0, 1}, {0}};
    board.run(1);
    EXPECT_TRUE(board.midi().empty()) << hz;
  }
}

TEST(NoteCreators, MicrotonalTagAndMicrotuning) {
  MTSESPClient master(QuarterToneMaster::functions());
  // Read after the client was built, since functions() fills the table.
  const double sharp69 = QuarterToneMaster::table[69];
  for (bool mts : {false, true}) {
    SCOPED_TRACE(mts ? "microtuning" : "grid");
    MIDIBoard board(16);
    auto& m = board.make<ZimbleMIDINoteCreator>();
    m.setTuningClient(&master);
    // Parameter 0 switches the cents tag on and parameter 1 the master's tuning.
    setParam(m, 0, 1.0);
    setParam(m, 1, mts ? 1.0 : 0.0);
    // Each frequency is nearest to note 69 in its own tuning. The sharp one matches the master's
    // table exactly and has tag 0; 445 Hz lies 19.56 cents above the plain grid's 440 Hz.
    board.values->columns = {{mts ? sharp69 : 445.0}, {1.0}, {0, 1}, {0}};
    board.run(1);
    ASSERT_EQ(board.midi().size(), 1u);
    EXPECT_EQ(board.midi()[0].event.data1, 69);
    EXPECT_NEAR(board.midi()[0].event.tag, mts ? 0.0 : 19.56, 0.01);
  }
  MIDIBoard board(16);
  auto& m = board.make<ZimbleMIDINoteCreator>();
  board.values->columns = {{445.0}, {1.0}, {0, 1}, {0}};
  board.run(1);
  // With the parameters left at their defaults the same 445 Hz carries no tag.
  EXPECT_EQ(board.midi()[0].event.tag, 0.0f);
  (void)m;
}

TEST(NoteCreators, RetriggerInASingleSampleBlockKeepsOrder) {
  MIDIBoard board(1);
  board.make<ZimbleMIDINoteCreator>();
  // The gate starts a note at sample 0 and the trigger restarts it at 1. A block of one sample has
  // no earlier place for the note-off, so both land on position 1 and only their order keeps the
  // new note from being ended.
  board.values->columns = {{440.0}, {1.0}, {1.0}, {0, 1, 0}};
  board.run(3);
  EXPECT_EQ(messages(board.midi()),
            (std::vector<Msg>{{0, 0x90, 69, 127}, {1, 0x90, 69, 0}, {1, 0x90, 69, 127}}));
}

TEST(NoteCreators, Creator2IsStateless) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(oneSample ? "one value" : "blocks");
    MIDIBoard board(16);
    board.make<MIDINoteCreator2>(0);
    // The columns are frequency, amplitude, note-on trigger and note-off trigger. By the note-off
    // at sample 2 the frequency has moved to 293.66 Hz, so it goes out for note 62 and not for the
    // 60 that was started: the module keeps no record of sounding notes.
    board.values->columns = {{261.63, 261.63, 293.66}, {0.5}, {0, 1, 0}, {0, 0, 1, 0}};
    oneSample ? board.runOneSample(16) : board.run(1);
    EXPECT_EQ(messages(board.midi()), (std::vector<Msg>{{1, 0x90, 60, 64}, {2, 0x90, 62, 0}}));
  }
}

TEST(NoteCreators, Creator2DiscreteSlices) {
  MIDIBoard board(16);
  board.make<MIDINoteCreator2>(1);
  // Entries are input, offset and value, with one list per block of 16. Frequency and amplitude
  // persist between blocks: the amplitude 0.25 set in the third block still gives velocity 32 in
  // the fourth, where 300 Hz is nearest to note 62.
  board.values->cycles = {
      {{2, 1, 1.0}},                                             // note-on before a frequency
      {{0, 3, 440.0}, {1, 3, 1.0}, {2, 3, 1.0}},                 // one note
      {{1, 4, 0.25}, {2, 4, 1.0}, {3, 6, 1.0}, {0, 8, 261.63}},  // amplitude + on; off; freq
      // The first frequency takes the note-on; the second only sets the frequency.
      {{0, 2, 300.0}, {0, 2, 440.0}, {2, 2, 1.0}},
  };
  board.run(4);
  EXPECT_EQ(messages(board.midi()),
            (std::vector<Msg>{
                {19, 0x90, 69, 127}, {36, 0x90, 69, 32}, {38, 0x90, 69, 0}, {50, 0x90, 62, 32}}));
}

// ---- Note Extractor ----

struct Voice {
  // Declared before m, because m points to a module made on this board.
  MIDIBoard board{64};
  ZimbleMIDIToFreqAmp* m = nullptr;
  // Mode goes to parameter 0: 0 always steals, 1 uses the lowest note, 2 the highest and 3 the
  // newest. Glide is parameter 1 and smoothing parameter 4.
  explicit Voice(int mode, double glide = 0.0, bool smooth = false) {
    m = &board.make<ZimbleMIDIToFreqAmp>();
    setParam(*m, 0, mode);
    setParam(*m, 1, glide);
    setParam(*m, 4, smooth ? 1.0 : 0.0);
  }
  const Column& freq() const { return board.out(0); }
  const Column& amp() const { return board.out(1); }
  const Column& gate() const { return board.out(2); }
  const Column& trig() const { return board.out(3); }
};

// Returns the sample positions where a column is not zero, so that a trigger output can be
// compared as a short list.
std::vector<size_t> pulses(const Column& c) {
  std::vector<size_t> at;
  for (size_t i = 0; i < c.size(); ++i)
    if (c[i] != 0.0) at.push_back(i);
  return at;
}

TEST(NoteExtractor, AlwaysStealClosesOnAnyNoteOff) {
  Voice v(0);
  // The second note comes on another channel and still takes the voice. The note-off is for 60,
  // which no longer sounds, yet in this mode it closes the gate.
  v.board.play({timed(2, 0x90, 60, 127), timed(5, 0x91, 64, 64), timed(9, 0x80, 60, 0)});
  v.board.run(1);
  EXPECT_EQ(v.gate()[1], 0.0);
  EXPECT_EQ(v.gate()[2], 1.0);
  EXPECT_EQ(v.gate()[8], 1.0);
  EXPECT_EQ(v.gate()[9], 0.0);
  EXPECT_DOUBLE_EQ(v.freq()[3], note(60));
  EXPECT_DOUBLE_EQ(v.freq()[9], note(64));
  EXPECT_DOUBLE_EQ(v.amp()[6], 64.0 / 127.0);
  EXPECT_EQ(pulses(v.trig()), (std::vector<size_t>{2, 5}));
  // Closing the gate does not forget the note here: the frequency and the current note both stay
  // at 64.
  EXPECT_EQ(v.m->currentNote(), 64);
}

TEST(NoteExtractor, UseLowestAndHighest) {
  {
    Voice v(1);
    v.board.play({timed(1, 0x90, 60, 100), timed(3, 0x90, 64, 100), timed(5, 0x80, 60, 0),
                  timed(7, 0x80, 64, 0)});
    v.board.run(1);
    EXPECT_DOUBLE_EQ(v.freq()[4], note(60));  // 64 does not take over
    EXPECT_DOUBLE_EQ(v.freq()[5], note(64));  // released 60: back to 64, no trigger
    EXPECT_EQ(v.gate()[6], 1.0);
    EXPECT_EQ(v.gate()[7], 0.0);
    EXPECT_EQ(pulses(v.trig()), (std::vector<size_t>{1}));
    // 129 is the value for no current note, reached once the last held note is released.
    EXPECT_EQ(v.m->currentNote(), 129);
  }
  {
    Voice v(2);
    setParam(*v.m, 3, 1.0);  // always retrig
    v.board.play({timed(1, 0x90, 60, 100), timed(3, 0x90, 64, 100), timed(4, 0x90, 62, 100),
                  timed(6, 0x80, 64, 0)});
    v.board.run(1);
    EXPECT_DOUBLE_EQ(v.freq()[3], note(64));
    EXPECT_DOUBLE_EQ(v.freq()[5], note(64));  // 62 is lower: no take-over
    EXPECT_DOUBLE_EQ(v.freq()[6], note(62));
    // Even with always retrig on, falling back to the held 62 at sample 6 gives no pulse; only a
    // note that takes over does.
    EXPECT_EQ(pulses(v.trig()), (std::vector<size_t>{1, 3}));
  }
}

TEST(NoteExtractor, UseNewestFollowsTheStack) {
  Voice v(3);
  // Releasing 67, the newest, goes back to 64. Releasing 60, which lies below it, must remove it
  // from the stack without touching the sounding note.
  v.board.play({timed(1, 0x90, 60, 100), timed(2, 0x90, 64, 100), timed(3, 0x90, 67, 100),
                timed(5, 0x80, 67, 0), timed(7, 0x80, 60, 0)});
  v.board.run(1);
  EXPECT_DOUBLE_EQ(v.freq()[4], note(67));
  EXPECT_DOUBLE_EQ(v.freq()[5], note(64));
  EXPECT_DOUBLE_EQ(v.freq()[8], note(64));
  EXPECT_EQ(v.gate()[8], 1.0);
  EXPECT_EQ(v.m->newestNotes(), (std::vector<uint8_t>{64}));
}

// A mode change from another thread reaches the stack at the next block, not while a block
// reads it.
TEST(NoteExtractor, ModeChangeIsHandedToProcessing) {
  Voice v(3);
  v.board.play({timed(1, 0x90, 60, 100), timed(2, 0x90, 64, 100)});
  v.board.run(1);
  ASSERT_EQ(v.m->newestNotes().size(), 2u);
  setParam(*v.m, 0, 0.0);
  // The stack is unchanged right after the parameter call, while parameter 3 is disabled at once:
  // only the stack change waits for the next block.
  EXPECT_EQ(v.m->newestNotes().size(), 2u);
  EXPECT_FALSE(v.m->getParameter(3)->isEnabled());
  v.board.run(1);
  EXPECT_TRUE(v.m->newestNotes().empty());
  EXPECT_EQ(v.m->currentNote(), 129);
}

TEST(NoteExtractor, GlideAndSmoothing) {
  Voice v(0, 1.0, true);
  EXPECT_EQ(v.m->glideLength(), 44);
  v.board.play({timed(10, 0x90, 60, 127)});
  // Six blocks give 384 samples, enough to pass the end of the 264-sample amplitude ramp that
  // starts at 10.
  v.board.run(6);
  // The glide starts from the lowest grid frequency as there is no earlier note. The float literal
  // matters: a double 7.943 would differ in its last digits and fail the exact comparison.
  const double start = double(7.943f), target = note(60);
  // The glide is linear in Hz. Sample 10 already has the first of the 44 steps, so sample 30 has
  // 21 and sample 53 the last.
  const double step = (target - start) / 44;
  EXPECT_DOUBLE_EQ(v.freq()[9], start);
  EXPECT_NEAR(v.freq()[10], start + step, 1e-9);
  EXPECT_NEAR(v.freq()[30], start + 21 * step, 1e-9);
  EXPECT_NEAR(v.freq()[53], target, 1e-9);
  EXPECT_DOUBLE_EQ(v.freq()[100], target);
  // Smoothing counts the same way over 264 samples: the first step is at 10, half way at 141 and
  // full level at 273.
  EXPECT_NEAR(v.amp()[10], 1.0 / 264, 1e-12);
  EXPECT_NEAR(v.amp()[10 + 131], 132.0 / 264, 1e-9);
  EXPECT_NEAR(v.amp()[10 + 263], 1.0, 1e-9);
  EXPECT_EQ(v.amp()[300], 1.0);
  EXPECT_EQ(pulses(v.trig()), (std::vector<size_t>{10}));
}

TEST(NoteExtractor, BendTagAndSameSampleBend) {
  Voice v(0);
  // The first note carries a tag of 100 cents. Data bytes 0, 0 are the lowest bend, which at the
  // default wheel range of 1200 cents is one octave down and halves the frequency; 0, 64 is the
  // centre and restores it.
  v.board.play({timed(1, 0x90, 69, 127, 100.0f), timed(4, 0xE0, 0, 0), timed(6, 0xE0, 0, 64),
                timed(8, 0x90, 60, 127), timed(8, 0xE0, 0, 64)});
  v.board.run(1);
  // The power is taken in float before widening, because the exact comparison needs the same
  // rounding as the module.
  const double tagged = note(69) * double(std::pow(2.0f, 100.0f / 1200.0f));
  EXPECT_DOUBLE_EQ(v.freq()[2], tagged);
  EXPECT_DOUBLE_EQ(v.freq()[4], tagged * 0.5);
  EXPECT_DOUBLE_EQ(v.freq()[6], tagged);
  // The second note has no tag, so nothing of the first note's 100 cents may remain.
  EXPECT_DOUBLE_EQ(v.freq()[8], note(60));
  EXPECT_EQ(pulses(v.trig()), (std::vector<size_t>{1}));  // the bend at 8 cleared the trigger
}

TEST(NoteExtractor, AllNotesOffAndMuteReleaseTheVoice) {
  Voice v(0);
  // Controller 123 is All Notes Off. It comes on channel 5 and still releases the note from
  // channel 0. Note 62 gets no note-off, so the gate is open when the block ends.
  v.board.play({timed(1, 0x90, 60, 127), timed(3, 0xB5, 123, 0), timed(5, 0x90, 62, 127)});
  v.board.run(1);
  EXPECT_EQ(v.gate()[2], 1.0);
  EXPECT_EQ(v.gate()[3], 0.0);
  EXPECT_EQ(v.gate()[63], 1.0);
  setParam(*v.m, kParamMode, kModeMute);
  setParam(*v.m, kParamMode, kModeProcessing);
  // The empty script leaves the mute as the only thing that can close the gate at sample 64, the
  // first of the next block.
  v.board.play({});
  v.board.run(1);
  EXPECT_EQ(v.gate()[64], 0.0);
  EXPECT_EQ(v.m->currentNote(), 129);
}

TEST(NoteExtractor, MicrotuningGivesTheMastersFrequency) {
  MTSESPClient master(QuarterToneMaster::functions());
  Voice v(0);
  v.m->setTuningClient(&master);
  setParam(*v.m, 5, 1.0);
  // With the master's tuning on, note 69 must give about 452.89 Hz instead of 440.
  v.board.play({timed(1, 0x90, 69, 127)});
  v.board.run(1);
  EXPECT_NEAR(v.freq()[2], QuarterToneMaster::table[69], 1e-9);
}

TEST(NoteExtractor, BlockAndOneValuePathsAgree) {
  const std::vector<Timed> script = {timed(2, 0x90, 60, 127), timed(5, 0x91, 64, 64),
                                     timed(9, 0x80, 60, 0),   timed(20, 0xE0, 0, 32),
                                     timed(30, 0x90, 67, 90), timed(40, 0x80, 67, 0)};
  std::vector<Column> outputs[2];
  for (int pass = 0; pass < 2; ++pass) {
    // Glide and smoothing are both on, since their counters move on every sample and would show a
    // difference in how the two paths advance.
    Voice v(0, 0.2, true);
    v.board.play(script);
    pass == 0 ? v.board.run(1) : v.board.runOneSample(64);
    // Copied now, because the voice and its board are gone at the end of the pass.
    for (uint32_t k = 0; k < 4; ++k) outputs[pass].push_back(v.board.out(k));
  }
  // The block path, pass 0, is the reference for the one-value path.
  for (uint32_t k = 0; k < 4; ++k) expectColumn(outputs[1][k], outputs[0][k], std::to_string(k));
}

TEST(NoteExtractor, WheelRangeOSCCommand) {
  MIDIBoard board(16);
  auto& m = board.make<ZimbleMIDIToFreqAmp>();
  std::vector<std::string> commands;
  m.listOSCCommands(commands);
  EXPECT_EQ(commands.back(), "wheel_range_set");
  std::string help;
  EXPECT_TRUE(m.getOSCCommandHelp("wheel_range_set", help));
  EXPECT_EQ(help, "Set the Wheel Range value:\n[float]");
  OSCCommandArgument i;
  i.kind = OSCCommandArgument::kInt;
  i.intValue = 300;
  // An integer argument is not accepted for this command: 300 is ignored and the range stays at
  // 1200.
  m.executeOSCCommand("/zimble/Note Extractor/wheel_range_set", {i});
  EXPECT_EQ(paramReal(m, 2), 1200.0);
  OSCCommandArgument f;
  f.kind = OSCCommandArgument::kFloat;
  f.floatValue = 200.0f;
  // The same command with a float argument takes effect.
  m.executeOSCCommand("/zimble/Note Extractor/wheel_range_set", {f});
  EXPECT_EQ(paramReal(m, 2), 200.0);
}

// ---- Note Extractor 2 ----

TEST(NoteExtractor2, NotesToFrequencyAmplitudeAndTriggers) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(oneSample ? "one value" : "blocks");
    MIDIBoard board(16);
    board.make<MIDINoteExtractor2>(0);
    // A note-on with velocity 0 counts as a note-off. At sample 7 it pulses the note-off output
    // and sets the amplitude to 0, and the frequency still moves to note 60.
    board.play({timed(1, 0x90, 69, 127), timed(4, 0x80, 69, 64), timed(7, 0x93, 60, 0)});
    oneSample ? board.runOneSample(16) : board.run(1);
    EXPECT_DOUBLE_EQ(board.out(0)[1], 440.0);
    EXPECT_EQ(board.out(1)[1], 1.0);
    EXPECT_EQ(board.out(1)[4], 0.0);
    EXPECT_DOUBLE_EQ(board.out(0)[7], note(60));
    EXPECT_EQ(pulses(board.out(2)), (std::vector<size_t>{1}));
    EXPECT_EQ(pulses(board.out(3)), (std::vector<size_t>{4, 7}));
  }
  MIDIBoard board(16);
  board.make<MIDINoteExtractor2>(1);
  // The controller message at 6 must send no event on the four outputs.
  board.play({timed(3, 0x90, 69, 127), timed(5, 0x80, 69, 10), timed(6, 0xB0, 1, 1)});
  board.run(1);
  EXPECT_EQ(board.events(0), (std::vector<Received>{{0, 3, 440.0}, {0, 5, 440.0}}));
  // The amplitude at a note-off is 0, whatever the release velocity, here 10.
  EXPECT_EQ(board.events(1), (std::vector<Received>{{0, 3, 1.0}, {0, 5, 0.0}}));
  // Each trigger output gets only its own kind: note-ons on output 2 and note-offs on output 3,
  // while frequency and amplitude are sent for both.
  EXPECT_EQ(board.events(2), (std::vector<Received>{{0, 3, 1.0}}));
  EXPECT_EQ(board.events(3), (std::vector<Received>{{0, 5, 1.0}}));
}

}  // namespace
}  // namespace korvane::testing
