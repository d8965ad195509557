// The grain engine on its own (one sample at a time over a constant source, to see every phase
// change) and the Buffer Granulator made by the catalogue from its type id, rendered block by
// block on a small board.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/audiofile/grain_engine.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/buffer_granulator.h"
#include "runtime/random.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/envelopes/envelope_test_support.h"

namespace korvane::testing {
namespace {

// Checks the grain engine sample by sample on constant sources, then the whole granulator module
// through its parameters, ring and outputs. Settings go in first and a render follows, because the
// module's lengths and pitches are read back from the engine after a block has run. Static lengths
// and fades are given in blocks, so the expected sample counts are the parameter times the block
// size. Tests that compare random runs seed both the shared generator and the engine's discrete
// one.
constexpr const char* kGranulator = "com.korvane.BufferGranulator";

// Makes the module from its type id, as the catalogue does, and keeps a typed pointer to it. The
// pointer is null when the id gives another class, because the cast then fails.
struct GranulatorRig : EnvelopeRig {
  explicit GranulatorRig(uint32_t block = 64) : EnvelopeRig(block, 48000) {
    // The bindings live in one instance shared by the tests of this process, so the kinds are
    // bound only if an earlier test has not done so.
    if (!BuiltinBindings::instance().isBound(kGranulator)) bindEffectKinds();
    granulator = dynamic_cast<BufferGranulator*>(makeKind(kGranulator));
  }
  BufferGranulator* granulator = nullptr;
};

// An engine over a source of `length` + 1 samples of `value` per channel, with a crossfade of
// `fade` samples.
struct EngineRig {
  EngineRig(int32_t fade, double value = 1.0, int32_t length = 1000)
      : engine(GrainEngine::UniformDraw::Double), source(size_t(length) + 1, value) {
    engine.allocateTable(length, fade);
    engine.resetGrains();
    engine.setWrapBound(double(length));
    // Grains draw from two generators, the engine's discrete one and the one behind seedRandom.
    // Fixing both makes the counted shares the same on every run.
    engine.seedDiscrete(3);
    seedRandom(5);
  }
  // One output sample (left).
  double step() {
    // Rendering a single sample lets a test read the phase before and after it. Both channels read
    // the same source, so the left output is enough.
    double l = 0.0, r = 0.0;
    engine.render(source.data(), source.data(), &l, &r, 1);
    return l;
  }
  GrainEngine engine;
  std::vector<double> source;
};

TEST(BufferGranulatorKind, RowIsBoundWithItsPortsAndParameters) {
  useTemporarySettings();
  if (!BuiltinBindings::instance().isBound(kGranulator)) bindEffectKinds();
  expectEveryKindMadeAsItself(rowsOfClasses({"korvane::BufferGranulator"}));
  GranulatorRig rig;
  ASSERT_NE(rig.granulator, nullptr);
  Zimble& m = *rig.module;
  EXPECT_EQ(m.getTypeName(), "Buffer Granulator");
  EXPECT_EQ(m.portCount(kSideInput, PortKind::Sample), 2u);
  EXPECT_EQ(m.portCount(kSideOutput, PortKind::Sample), 2u);
  struct Row {
    const char* name;
    double value, max;
  };
  const Row rows[] = {{"Min Static Length", 0.0, 10.0},
                      {"Max Static Length", 5.0, 10.0},
                      {"Zero Percent", 0.5, 1.0},
                      {"Min Pitch", -2.0, 2.0},
                      {"Max Pitch", 0.0, 2.0},
                      {"Change Pitch", 0.005, 0.01},
                      {"Stretch 1", 1.0, 2.0},
                      {"Stretch 2", 0.005, 0.01},
                      {"Fade", 100.0, 100.0}};
  // The loop index is the parameter id, so the order of the rows above is the order of the ids.
  for (int32_t id = 0; id < 9; ++id) {
    Parameter* p = m.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_EQ(p->getName(), rows[id].name);
    // None of the defaults is -1, so a getValue that writes nothing makes the comparison fail.
    double v = -1.0;
    p->getValue(v);
    EXPECT_EQ(v, rows[id].value) << rows[id].name;
  }
  Parameter* freeze = m.getParameter(BufferGranulator::kFreeze);
  ASSERT_NE(freeze, nullptr);
  EXPECT_EQ(freeze->getName(), "Freeze");
  EXPECT_EQ(freeze->getValueKind(), kParameterBool);
}

TEST(GrainEngine, CrossfadeTableRisesFromExactlyZeroToJustBelowOne) {
  std::vector<double> w(4);
  GrainEngine::fillCrossfade(w.data(), 4);
  EXPECT_EQ(w[0], 0.0);
  // Entry j is 0.5 - 0.5 * cos(pi * j / 4), giving 0, 0.146, 0.5 and 0.854. The value 1 would
  // belong to j = 4, which is outside the table.
  EXPECT_DOUBLE_EQ(w[1], 0.5 - 0.5 * std::cos(M_PI / 4.0));
  EXPECT_DOUBLE_EQ(w[2], 0.5);
  EXPECT_DOUBLE_EQ(w[3], 0.5 - 0.5 * std::cos(3.0 * M_PI / 4.0));
  EXPECT_LT(w[3], 1.0);
}

TEST(BufferGranulator, FadeSetsTheCrossfadeLengthInBlocksFromTheNextBlock) {
  struct Case {
    double fade;
    int32_t length;
  };
  // Block 64: trunc(64 x Fade) samples; 0 gives a single entry; values past the range are held
  // to the table's 6400 entries.
  for (const Case& c : {Case{100.0, 6400}, Case{0.5, 32}, Case{0.01, 1}, Case{0.0, 1},
                        Case{1000.0, 6400}, Case{-3.0, 1}}) {
    SCOPED_TRACE("Fade " + std::to_string(c.fade));
    GranulatorRig rig;
    ASSERT_NE(rig.granulator, nullptr);
    // Fade 0.5 gives 64 * 0.5 = 32 entries. Fade 0.01 gives 0.64, cut to 0 and raised to the
    // one-entry minimum, and 1000 gives 64000, held to 6400.
    rig.set(BufferGranulator::kFade, c.fade);
    rig.render(64);
    const GrainEngine& e = rig.granulator->engine();
    ASSERT_EQ(e.crossfadeLength(), c.length);
    std::vector<double> expected(size_t(c.length));
    // The same fill function serves as the reference, so this proves the table was refilled for
    // the new length. The shape of the curve is checked in the test above.
    GrainEngine::fillCrossfade(expected.data(), c.length);
    EXPECT_EQ(std::vector<double>(e.crossfadeTable(), e.crossfadeTable() + c.length), expected);
  }
}

TEST(BufferGranulator, BothGeneratorsSeededGiveRepeatableOutputs) {
  auto run = [](uint32_t discreteSeed) {
    GranulatorRig rig;
    rig.set(BufferGranulator::kMaxStatic, 0.5);
    rig.set(BufferGranulator::kFade, 0.25);
    rig.feed(0, [](int64_t n) { return std::sin(0.01 * double(n)); });
    rig.feed(1, [](int64_t n) { return std::cos(0.003 * double(n)); });
    // Both seeds are set in every run, just before rendering. The shared generator carries on from
    // earlier tests otherwise, and two runs with the same discrete seed would differ.
    seedRandom(42);
    rig.granulator->engine().seedDiscrete(discreteSeed);
    return rig.render(20000);
  };
  const auto first = run(7);
  EXPECT_EQ(run(7), first);
  EXPECT_NE(run(8), first);  // the discrete seed matters: lengths and silences differ
  double energy = 0.0;
  for (double v : first[0]) energy += v * v;
  EXPECT_GT(energy, 100.0);  // it plays the recorded material, not silence
}

TEST(BufferGranulator, MinAboveMaxGivesTheSwappedStaticLengths) {
  struct Case {
    double low, high;
    int32_t base, range;  // at block 64
  };
  // The base is the smaller value times 64 and the range is the distance times 64: 1 and 3 give 64
  // and 128, 0.5 and 0.25 give 16 and 16. Either order of the pair must give the same two numbers.
  for (const Case& c : {Case{1.0, 3.0, 64, 128}, Case{0.5, 0.25, 16, 16}, Case{2.0, 2.0, 128, 0},
                        Case{0.0, 10.0, 0, 640}}) {
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::to_string(c.low) + ", " + std::to_string(c.high) +
                   (swapped ? " swapped" : ""));
      GranulatorRig rig;
      rig.set(BufferGranulator::kMinStatic, swapped ? c.high : c.low);
      rig.set(BufferGranulator::kMaxStatic, swapped ? c.low : c.high);
      rig.render(64);
      EXPECT_EQ(rig.granulator->engine().staticBase(), c.base);
      EXPECT_EQ(rig.granulator->engine().staticRange(), c.range);
    }
  }
}

TEST(BufferGranulator, PitchPairIsSortedAndChangePitchZeroKeepsTheCentre) {
  struct Case {
    double minPitch, maxPitch, change, centre;
  };
  // The centre is the mean of the pair, so -2 and 0 give -1. The pair 0.5, 0.5 keeps a nonzero
  // Change Pitch, yet it has no width to wander in and must stay at 0.5.
  for (const Case& c : {Case{1.0, -1.0, 0.0, 0.0}, Case{0.5, 0.5, 0.005, 0.5},
                        Case{-2.0, 0.0, 0.0, -1.0}, Case{2.0, 1.0, 0.0, 1.5}}) {
    SCOPED_TRACE(std::to_string(c.minPitch) + " .. " + std::to_string(c.maxPitch));
    GranulatorRig rig;
    rig.set(BufferGranulator::kMinPitch, c.minPitch);
    rig.set(BufferGranulator::kMaxPitch, c.maxPitch);
    rig.set(BufferGranulator::kChangePitch, c.change);
    rig.render(640);
    EXPECT_EQ(rig.granulator->engine().increment(0), c.centre);
    EXPECT_EQ(rig.granulator->engine().increment(1), c.centre);
  }
  // The default pair wanders within [-2, 0] around its centre.
  GranulatorRig rig;
  rig.render(6400);
  for (int v : {0, 1}) {
    EXPECT_GE(rig.granulator->engine().increment(v), -2.0);
    EXPECT_LE(rig.granulator->engine().increment(v), 0.0);
    // A pitch still at the centre -1 after a hundred blocks would mean that Change Pitch had no
    // effect.
    EXPECT_NE(rig.granulator->engine().increment(v), -1.0);
  }
}

TEST(GrainEngine, ZeroPercentIsTheShareOfSoundingGrains) {
  for (double zero : {1.0, 0.75, 0.5, 0.25, 0.0}) {
    SCOPED_TRACE("Zero Percent " + std::to_string(zero));
    EngineRig rig(1);
    GrainEngine::BlockSettings s;
    // Static lengths of 0 to 2 samples and a one-entry crossfade keep grains very short, so 10000
    // of them pass quickly.
    s.staticA = 0;
    s.staticB = 2;
    s.zeroPercent = zero;
    int grains = 0, silent = 0;
    while (grains < 10000) {
      rig.engine.beginBlock(s);
      const int32_t before = rig.engine.phase();
      rig.step();
      const int32_t after = rig.engine.phase();
      // Phases 2 and up are the crossfades and 0 and 1 the static stretches, so a step from the
      // first group to the second ends one crossfade and counts as one grain.
      if (before >= 2 && after < 2) {
        ++grains;
        // The voice asked is the one opposite to the phase just reached: voice 1 on phase 0, voice
        // 0 on phase 1.
        silent += rig.engine.silent(after == 0 ? 1 : 0) ? 1 : 0;
      }
    }
    const double share = double(silent) / double(grains);
    if (zero == 1.0) {
      EXPECT_EQ(silent, 0);
    } else {
      // Despite its name, the parameter is the share that sounds, so 0.75 leaves a quarter silent.
      // Over 10000 draws the standard deviation is at most 0.005, which puts the tolerance at four
      // of them or more.
      EXPECT_NEAR(share, 1.0 - zero, 0.02);
    }
  }
}

TEST(GrainEngine, FadeZeroSwitchesVoicesInOneSample) {
  // A sounding voice A hands over to silent grains (Zero Percent 0): with a crossfade of one
  // entry (0.0) the output goes from 1 to 0 with nothing between; with four entries it passes
  // through 1 - w[j].
  GrainEngine::BlockSettings s;
  // Equal pairs take the chance out of length and pitch. With a constant source the output then
  // shows the crossfade weights alone.
  s.staticA = s.staticB = 3;
  s.zeroPercent = 0.0;
  s.minPitch = s.maxPitch = 1.0;
  {
    EngineRig rig(1);
    rig.engine.beginBlock(s);
    std::vector<double> out;
    for (int i = 0; i < 12; ++i) out.push_back(rig.step());
    // The first 1 is the static sample and the second is the single crossfade sample, 1 - w[0] =
    // 1. The silent voice has taken over by the third.
    EXPECT_EQ(out, (std::vector<double>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  }
  {
    EngineRig rig(4);
    rig.engine.beginBlock(s);
    std::vector<double> out;
    for (int i = 0; i < 6; ++i) out.push_back(rig.step());
    std::vector<double> w(4);
    GrainEngine::fillCrossfade(w.data(), 4);
    // With four entries the values are 1, 1, 0.854, 0.5, 0.146 and 0: one static sample, four
    // crossfade samples, then silence.
    EXPECT_EQ(out, (std::vector<double>{1, 1 - w[0], 1 - w[1], 1 - w[2], 1 - w[3], 0}));
  }
}

TEST(BufferGranulator, FreezeKeepsTheRingAndStopSilencesIt) {
  GranulatorRig rig;
  rig.set(BufferGranulator::kZeroPercent, 1.0);  // every grain sounds
  rig.set(BufferGranulator::kFade, 0.5);
  auto recorded = [](int64_t n) { return std::sin(0.02 * double(n)) * 0.8; };
  // From sample 6400 on the input is a flat 0.5, so anything written while frozen would stand out
  // against the sine. The right channel is negated to expose swapped channels.
  rig.feed(0, [&](int64_t n) { return n < 6400 ? recorded(n) : 0.5; });
  rig.feed(1, [&](int64_t n) { return n < 6400 ? -recorded(n) : 0.5; });
  rig.render(6400);  // a hundred blocks: the whole ring
  const BufferGranulator& g = *rig.granulator;
  auto expectRecorded = [&] {
    for (int64_t n = 0; n < 6400; ++n) {
      ASSERT_EQ(g.ring(0)[n], recorded(n)) << n;
      ASSERT_EQ(g.ring(1)[n], -recorded(n)) << n;
    }
  };
  expectRecorded();
  // The ring holds 100 blocks of 64 samples, so after 6400 samples the write position has wrapped
  // to 0.
  EXPECT_EQ(g.writeBlock(), 0);
  rig.set(BufferGranulator::kFreeze, 1.0);
  const auto frozen = rig.render(6400);
  expectRecorded();
  EXPECT_EQ(g.writeBlock(), 0);
  double energy = 0.0;
  for (double v : frozen[0]) energy += v * v;
  EXPECT_GT(energy, 10.0);  // the grains keep playing the frozen material
  rig.set(BufferGranulator::kFreeze, 0.0);
  // The write position stood still while frozen, so the first block after the release lands on
  // block 0 and moves the position to 1.
  rig.render(64);
  EXPECT_EQ(g.ring(0)[0], 0.5);
  EXPECT_EQ(g.writeBlock(), 1);
  // stop zeroes the whole ring and keeps the grain state.
  const double anchor = g.engine().anchor();
  const int32_t phase = g.engine().phase();
  rig.module->stop();
  // The loop reads up to index 6403, so the ring's storage must extend at least four entries past
  // the 6400 recorded samples.
  for (size_t n = 0; n < 6404; ++n) ASSERT_EQ(g.ring(0)[n] + g.ring(1)[n], 0.0) << n;
  EXPECT_EQ(g.engine().anchor(), anchor);
  EXPECT_EQ(g.engine().phase(), phase);
}

TEST(BufferGranulator, ReadsStayInsideTheRingForSmallBlocksAndOutOfRangeValues) {
  struct Case {
    uint32_t block;
    int32_t id;
    double value;
  };
  // Block 1: W = 99 and span unit 10. Values past the ranges (set as plain numbers) must not
  // take a read position out of the ring nor a countdown below 0.
  for (const Case& c :
       {Case{1, BufferGranulator::kStretch1, 1.0}, Case{64, BufferGranulator::kStretch1, 1e6},
        Case{64, BufferGranulator::kStretch2, -50.0}, Case{1, BufferGranulator::kMinPitch, -2.0},
        Case{64, BufferGranulator::kMinStatic, -5.0},
        Case{64, BufferGranulator::kMaxPitch, 500.0}}) {
    SCOPED_TRACE("block " + std::to_string(c.block) + ", id " + std::to_string(c.id));
    GranulatorRig rig(c.block);
    rig.set(c.id, c.value);
    // No case above uses Max Static Length or Fade, so these two lines do not overwrite the value
    // under test. At block 64 both come to 3 samples, which gives many grains within 200 blocks.
    rig.set(BufferGranulator::kMaxStatic, 0.05);
    rig.set(BufferGranulator::kFade, 0.05);
    rig.feed(0, constantSignal(0.25));
    rig.feed(1, constantSignal(-0.25));
    // Upper bound for read positions, one less than the ring length: 6399 at block 64 and 99 at
    // block 1. The bound itself is excluded.
    const double w = 100.0 * double(c.block) - 1.0;
    const GrainEngine& e = rig.granulator->engine();
    for (int b = 0; b < 200; ++b) {
      const auto out = rig.render(c.block);
      for (int v : {0, 1}) {
        ASSERT_GE(e.position(v), 0.0);
        ASSERT_LT(e.position(v), w);
        // A countdown may rest at -1 but must not go lower.
        ASSERT_GE(e.countdown(v), -1);
      }
      // Crossfade weights of a constant 0.25 cannot exceed that level. Written as a true
      // condition, the check also fails on a not-a-number output.
      for (double x : out[0]) ASSERT_TRUE(std::fabs(x) <= 0.25) << x;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
