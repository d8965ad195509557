// The frame effects on hand-made frames, with one and with four frames per block: Cherizer's
// note snapping, CrossFader's laws, Inverter's magnitude mirror and its peak, Sustain's held
// peaks, decay, gate and reset.

#include "modules/spectral/spectral_effects.h"

#include <cmath>
#include <limits>

#include "runtime/static_tables.h"
#include "tests/modules/spectral/spectral_effects_test_support.h"

namespace korvane::testing {
namespace {

using Bin = FrameFeed::Bin;

// A module fed by one or two frame feeds (its inputs in port order: frequencies, then
// magnitudes) and optional sample inputs ahead of them.
struct FrameEffectRig {
  template <class T>
  T& make(const char* typeId, uint32_t feeds = 1, uint32_t sampleInputs = 0) {
    T* m = makeSpectralKind<T>(board, typeId);
    EXPECT_NE(m, nullptr);
    for (uint32_t k = 0; k < feeds; ++k) {
      FrameFeed& feed = board.add<FrameFeed>();
      Board::connect(feed, 0, *m, int(sampleInputs + k));
      Board::connect(feed, 1, *m, int(sampleInputs + feeds + k));
      this->feeds.push_back(&feed);
    }
    module = m;
    return *m;
  }
  void cycle() { spectralCycle(board, *module); }
  float frequencyOut(uint32_t frame, uint32_t bin) const {
    return module->frequencyOutput(0)[frame][bin];
  }
  float magnitudeOut(uint32_t frame, uint32_t bin) const {
    return module->magnitudeOutput(0)[frame][bin];
  }

  explicit FrameEffectRig(const FrameShape& shape) : board(44100, shape.block, 512, shape.overlap) {}
  Board board;
  Zimble* module = nullptr;
  std::vector<FrameFeed*> feeds;
};

TEST(SpectralCherizer, SnapsEveryFrameToTheNearestNoteAndPassesOutsideFrequencies) {
  initStaticTables();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in;
    float out;  // NaN: unchanged
  };
  const Case cases[] = {
      {440.0f, noteFrequencies[69]},  {452.0f, noteFrequencies[69]},
      {453.08f, noteFrequencies[70]}, {8.0f, noteFrequencies[0]},
      {12543.9f, noteFrequencies[127]}, {0.0f, 0.0f},
      {-30.0f, -30.0f},               {7.0f, 7.0f},  // below the half semitone under note 0
      {13000.0f, 13000.0f},           {nan, nan},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()},
  };
  EXPECT_NEAR(noteFrequencies[70], 466.16f, 0.01f);
  for (const FrameShape& shape : kFrameShapes) {
    FrameEffectRig rig(shape);
    rig.make<SpectralCherizer>("com.korvane.SpectralCherizer");
    ASSERT_EQ(rig.board.dsp.framesPerBlock, shape.frames);
    // Frame i carries the cases shifted by i bins, each with its own magnitude.
    for (uint32_t i = 0; i < shape.frames; ++i) {
      std::vector<Bin> bins;
      for (uint32_t c = 0; c < std::size(cases); ++c)
        bins.push_back({c + i, cases[c].in, 0.1f * float(c + 1)});
      rig.feeds[0]->setFrame(i, bins);
    }
    rig.cycle();
    for (uint32_t i = 0; i < shape.frames; ++i) {
      for (uint32_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(::testing::Message() << "frame " << i << ", " << cases[c].in << " Hz");
        const float got = rig.frequencyOut(i, c + i);
        if (std::isnan(cases[c].out))
          EXPECT_TRUE(std::isnan(got)) << got;
        else
          EXPECT_EQ(got, cases[c].out);
        EXPECT_EQ(rig.magnitudeOut(i, c + i), 0.1f * float(c + 1));
      }
    }
    EXPECT_EQ(rig.module->getEditorKind(), 2);
    EXPECT_FALSE(rig.module->hasFlags(kFlagPresets));
  }
}

TEST(SpectralCrossFader, EqualPowerMagnitudesAndLinearFrequencies) {
  struct Case {
    double fader;
    float magnitude;  // of inputs 1.0 (first) and 0.5 (second)
    float frequency;  // of 100 Hz (first) and 300 Hz (second)
  };
  const Case cases[] = {
      {0.0, 1.0f, 100.0f},
      {0.5, 0.70710678f * 1.5f, 200.0f},
      {1.0, 0.5f, 300.0f},
      {0.25, float(std::cos(M_PI / 8) + 0.5 * std::sin(M_PI / 8)), 150.0f},
  };
  for (const FrameShape& shape : kFrameShapes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "fader " << c.fader << ", frames " << shape.frames);
      FrameEffectRig rig(shape);
      auto& fader = rig.make<SpectralCrossFader>("com.korvane.SpectralCrossFader", 2);
      setReal(fader, 0, c.fader);
      for (uint32_t i = 0; i < shape.frames; ++i) {
        rig.feeds[0]->setFrame(i, {{i, 100.0f, 1.0f}});
        rig.feeds[1]->setFrame(i, {{i, 300.0f, 0.5f}});
      }
      rig.cycle();
      for (uint32_t i = 0; i < shape.frames; ++i) {
        EXPECT_NEAR(rig.magnitudeOut(i, i), c.magnitude, 1e-6);
        EXPECT_NEAR(rig.frequencyOut(i, i), c.frequency, 1e-4);
        EXPECT_EQ(rig.magnitudeOut(i, i + 1), 0.0f);
      }
    }
  }
  FrameEffectRig rig(kFrameShapes[0]);
  auto& fader = rig.make<SpectralCrossFader>("com.korvane.SpectralCrossFader", 2);
  double value = 0.0;
  fader.getParameter(0)->getValue(value);
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(fader.getParameter(0)->getName(), "Fader");
}

// Loud bins 1..4 with magnitudes 0.1, 0.4, 0.2, 0.3 (ranks 0, 3, 1, 2); the rest silent.
const std::vector<Bin> kLoudBins = {{1, 11.0f, 0.1f}, {2, 22.0f, 0.4f}, {3, 33.0f, 0.2f},
                                    {4, 44.0f, 0.3f}};

// Tied loud bins 1 and 2 (0.3) over bin 3 (0.1): equal magnitudes rank in bin order, in both
// directions, so with one swap the first of the loudest takes the quietest's magnitude.
const std::vector<Bin> kTiedBins = {{1, 11.0f, 0.3f}, {2, 22.0f, 0.3f}, {3, 33.0f, 0.1f},
                                    {4, 44.0f, 0.0f}};

TEST(SpectralInverter, SwapsTheLoudestBinsWithTheQuietestUpToTheLimit) {
  struct Case {
    const std::vector<Bin>* bins;  // bins 1..4
    double ratio;                  // of 256 bins
    float expect[4];
  };
  const Case cases[] = {
      {&kLoudBins, 0.0, {0.1f, 0.4f, 0.2f, 0.3f}},        // no swaps
      {&kLoudBins, 1.0 / 256, {0.1f, 0.1f, 0.2f, 0.3f}},  // the loudest takes the quietest's
      {&kLoudBins, 2.0 / 256, {0.1f, 0.1f, 0.2f, 0.2f}},  // ranks 3 and 2 take ranks 0 and 1
      {&kLoudBins, 1.0, {0.4f, 0.1f, 0.3f, 0.2f}},        // the whole loud list mirrored
      {&kLoudBins, 0.5, {0.4f, 0.1f, 0.3f, 0.2f}},        // a limit past the loud count
      {&kTiedBins, 1.0 / 256, {0.1f, 0.3f, 0.1f, 0.0f}},
      {&kTiedBins, 1.0, {0.3f, 0.1f, 0.3f, 0.0f}},
  };
  for (const FrameShape& shape : kFrameShapes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "ratio " << c.ratio << ", frames " << shape.frames);
      FrameEffectRig rig(shape);
      auto& inverter = rig.make<SpectralInverter>("com.korvane.SpectralInverter");
      setReal(inverter, 0, c.ratio);
      // Frame i has the pattern moved up by 8 i bins.
      for (uint32_t i = 0; i < shape.frames; ++i) {
        std::vector<Bin> bins = *c.bins;
        for (Bin& b : bins) b.bin += 8 * i;
        rig.feeds[0]->setFrame(i, bins);
      }
      rig.cycle();
      for (uint32_t i = 0; i < shape.frames; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
          EXPECT_EQ(rig.magnitudeOut(i, 1 + j + 8 * i), c.expect[j]) << "bin " << 1 + j;
          EXPECT_EQ(rig.frequencyOut(i, 1 + j + 8 * i), 11.0f * float(j + 1));
        }
        EXPECT_EQ(rig.magnitudeOut(i, 0), 0.0f);  // silent bins stay quiet
      }
      float loudest = 0.0f;
      for (const Bin& b : *c.bins) loudest = std::max(loudest, b.magnitude);
      EXPECT_EQ(inverter.peak(), double(loudest));
    }
  }
}

// After one very loud block the threshold stays high: later quiet bins keep their magnitudes,
// only bins above it are swapped; a louder block raises the peak, a quieter one never lowers it.
TEST(SpectralInverter, PeakOnlyGrowsSoLaterQuietMaterialFallsUnderTheThreshold) {
  FrameEffectRig rig(kFrameShapes[0]);
  auto& inverter = rig.make<SpectralInverter>("com.korvane.SpectralInverter");
  setReal(inverter, 0, 1.0);
  setReal(inverter, 1, 0.01);
  rig.feeds[0]->setEveryFrame({{7, 70.0f, 10.0f}});
  rig.cycle();
  EXPECT_EQ(inverter.peak(), 10.0);
  // Threshold 0.1: 0.05 and 0.08 are quiet, 0.2 and 0.3 loud (and swapped).
  rig.feeds[0]->setEveryFrame(
      {{1, 1.0f, 0.05f}, {2, 2.0f, 0.08f}, {3, 3.0f, 0.2f}, {4, 4.0f, 0.3f}});
  rig.cycle();
  EXPECT_EQ(rig.magnitudeOut(0, 1), 0.05f);
  EXPECT_EQ(rig.magnitudeOut(0, 2), 0.08f);
  EXPECT_EQ(rig.magnitudeOut(0, 3), 0.3f);
  EXPECT_EQ(rig.magnitudeOut(0, 4), 0.2f);
  EXPECT_EQ(inverter.peak(), 10.0);
  rig.feeds[0]->setEveryFrame({{7, 70.0f, 12.0f}});
  rig.cycle();
  EXPECT_EQ(inverter.peak(), 12.0);
}

struct SustainFrameRig : FrameEffectRig {
  explicit SustainFrameRig(const FrameShape& shape) : FrameEffectRig(shape) {
    make<SpectralSustain>("com.korvane.SpectralSustain", 1, 2);
    gate = &board.source([this](int64_t i) { return gateAt(i); });
    reset = &board.source([this](int64_t i) { return resetAt(i); });
    Board::connect(*gate, 0, *module, 0);
    Board::connect(*reset, 0, *module, 1);
  }
  SpectralSustain& sustain() { return *static_cast<SpectralSustain*>(module); }
  std::function<double(int64_t)> gateAt = [](int64_t) { return 1.0; };
  std::function<double(int64_t)> resetAt = [](int64_t) { return 0.0; };
  SignalSource* gate = nullptr;
  SignalSource* reset = nullptr;
};

// With the gate high each bin holds its peak and the frequency it had there, decaying by the
// magnitude multiplier per block until the input rises above it; a low gate passes the input.
TEST(SpectralSustain, HoldsPeaksAndDecaysWhileTheGateIsHigh) {
  for (const FrameShape& shape : kFrameShapes) {
    SCOPED_TRACE(::testing::Message() << "frames " << shape.frames);
    SustainFrameRig rig(shape);
    EXPECT_EQ(rig.module->getPorts(kSideInput)[0].name, "Sustain Gate Input");
    EXPECT_EQ(rig.module->getPorts(kSideInput)[1].name, "Reset Trigger Input");
    const float mm = float(0.965);
    struct Step {
      float inMagnitude, inFrequency;
      bool gate;
      float outMagnitude, outFrequency;
    };
    const Step steps[] = {
        {1.0f, 100.0f, true, 1.0f, 100.0f},           // rises: held
        {0.5f, 200.0f, true, 1.0f * mm, 100.0f},      // falls: decays, keeps the peak's Hz
        {0.5f, 200.0f, true, 1.0f * mm * mm, 100.0f},
        {2.0f, 300.0f, true, 2.0f, 300.0f},           // rises above the held peak
        {0.5f, 200.0f, false, 0.5f, 200.0f},          // gate low: the input
    };
    for (const Step& s : steps) {
      rig.gateAt = [g = s.gate](int64_t) { return g ? 1.0 : 0.0; };
      for (uint32_t i = 0; i < shape.frames; ++i)
        rig.feeds[0]->setFrame(i, {{3 + i, s.inFrequency, s.inMagnitude}});
      rig.cycle();
      for (uint32_t i = 0; i < shape.frames; ++i) {
        EXPECT_EQ(rig.magnitudeOut(i, 3 + i), s.outMagnitude) << "in " << s.inMagnitude;
        EXPECT_EQ(rig.frequencyOut(i, 3 + i), s.outFrequency) << "in " << s.inMagnitude;
      }
    }
  }
}

TEST(SpectralSustain, GateNeedsEverySampleAtOneAndResetRestartsFromTheInput) {
  SustainFrameRig rig(kFrameShapes[0]);
  setReal(rig.sustain(), 1, 2.0);  // frequency multiplier
  rig.feeds[0]->setEveryFrame({{5, 100.0f, 1.0f}});
  rig.cycle();
  EXPECT_EQ(rig.frequencyOut(0, 5), 200.0f);
  // One sample short of 1.0: the gate is low for the block and the input passes.
  rig.gateAt = [](int64_t i) { return i % 256 == 100 ? 0.999 : 1.0; };
  rig.feeds[0]->setEveryFrame({{5, 150.0f, 0.25f}});
  rig.cycle();
  EXPECT_EQ(rig.magnitudeOut(0, 5), 0.25f);
  EXPECT_EQ(rig.frequencyOut(0, 5), 150.0f);
  // Held 1.0 again, then a reset sample inside a block with the gate high: every bin restarts
  // from the input in that block.
  rig.gateAt = [](int64_t) { return 1.0; };
  rig.feeds[0]->setEveryFrame({{5, 100.0f, 1.0f}});
  rig.cycle();
  rig.resetAt = [](int64_t i) { return i % 256 == 17 ? 1.0 : 0.0; };
  rig.feeds[0]->setEveryFrame({{5, 120.0f, 0.3f}});
  rig.cycle();
  EXPECT_EQ(rig.magnitudeOut(0, 5), 0.3f);
  EXPECT_EQ(rig.frequencyOut(0, 5), 240.0f);
}

// Held frequencies start at zero, also after a configuration change reallocates them: a bin
// that has not risen shows 0 Hz, never old memory.
TEST(SpectralSustain, BinsThatNeverRoseShowZeroFrequencyAfterEveryAllocation) {
  SustainFrameRig rig(kFrameShapes[0]);
  rig.feeds[0]->setEveryFrame({});
  rig.cycle();
  for (uint32_t j = 0; j < rig.board.dsp.binCount; ++j) {
    ASSERT_EQ(rig.frequencyOut(0, j), 0.0f) << j;
    ASSERT_EQ(rig.magnitudeOut(0, j), 0.0f) << j;
  }
  DSPInfo four(44100, 512, 512, 4, 0, false);
  rig.sustain().preDSPInfoChanged();
  ASSERT_TRUE(rig.sustain().resetDSPInfo(&four));
  for (uint32_t i = 0; i < four.framesPerBlock; ++i)
    for (uint32_t j = 0; j < four.binCount; ++j) ASSERT_EQ(rig.sustain().heldFrequency(i, j), 0.0f);
}

}  // namespace
}  // namespace korvane::testing
