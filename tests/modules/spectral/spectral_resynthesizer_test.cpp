// The Spectral Resynthesizer on hand-made frames: the oscillator tables, increments and the
// silence threshold, the one-hop lag after a synchronisation, the resets, and the frequency of
// a 440 Hz frame stream.

#include "modules/spectral/spectral_resynthesizer.h"

#include <cmath>
#include <string>
#include <vector>

#include "tests/modules/spectral/spectral_synthesis_test_support.h"

namespace korvane::testing {
namespace {

constexpr double kResynthRate = 44100.0;

// The frequency whose increment at 44.1 kHz is `increment`.
float resynthFrequencyOf(double increment) { return float(increment * kResynthRate / 65536.0); }

// Entry j of wave table w as the oscillator tables are defined (the noise table has no formula).
double resynthWaveEntry(int w, uint32_t j) {
  j &= 0xFFFF;
  switch (w) {
    case 0: return double(float(std::sin(double(j) * 2.0 * M_PI / 65536.0)));
    case 1: {
      const uint32_t h = j & 0x7FFF;
      const double up = h <= 16384 ? double(h) / 16384.0 : 1.0 - double(h - 16384) / 16384.0;
      return j < 32768 ? up : -up;
    }
    case 2: return 1.0 - double(j) / 32768.0;
    case 3: return j < 32768 ? 1.0 : -1.0;
    case 5: return double(j) / 65536.0;
    default: return 0.0;
  }
}

struct ResynthRig {
  ResynthRig(uint32_t block, int fft, uint32_t overlap, SynthesisFrameSource::Fill fill)
      : board(block, fft, overlap) {
    frames = &board.make<SynthesisFrameSource>(std::move(fill));
    synth = &board.make<SpectralResynthesizer>();
    Board::connect(*frames, 0, *synth, 0);
    Board::connect(*frames, 1, *synth, 1);
  }
  SynthesisBoard board;
  SynthesisFrameSource* frames;
  SpectralResynthesizer* synth;
};

// One bin playing: with overlap 1 and the rectangular window the first block (the block size
// equals the FFT size) is the synthesized frame itself.
TEST(SpectralResynthesizer, EachWaveTypePlaysItsTable) {
  constexpr uint32_t kBin = 5;
  constexpr float kMagnitude = 0.25f;
  constexpr int kIncrement = 1237;
  for (int wave = 0; wave < 6; ++wave) {
    SCOPED_TRACE(wave);
    ResynthRig rig(1024, 1024, 1, [](uint32_t, int64_t, float* m, float* f) {
      m[kBin] = kMagnitude;
      f[kBin] = resynthFrequencyOf(kIncrement);
    });
    setReal(*rig.synth, SpectralResynthesizer::kWaveType, wave);
    setReal(*rig.synth, SpectralResynthesizer::kWindowType, kWindowRectangular);
    const double* out = rig.board.cycleSamples(*rig.synth);
    ASSERT_EQ(rig.synth->increment(kBin), kIncrement);
    for (uint32_t k = 0; k < 1024; ++k) {
      const uint32_t phase = (k + 1) * kIncrement;
      if (wave == 4) {
        ASSERT_EQ(out[k], double(kMagnitude * waveTables65536[4][phase & 0xFFFF])) << k;
        ASSERT_GE(out[k], -kMagnitude);
        ASSERT_LT(out[k], kMagnitude);
      } else {
        ASSERT_NEAR(out[k], double(kMagnitude) * resynthWaveEntry(wave, phase), 1e-7) << k;
      }
    }
    EXPECT_EQ(rig.synth->phase(kBin), uint16_t(1024 * kIncrement));
  }
}

// Frequencies past the Nyquist frequency and negative ones wrap in the 16-bit phase space.
TEST(SpectralResynthesizer, IncrementOf49152PlaysLikeMinus16384) {
  std::vector<std::vector<double>> outputs;
  for (const double increment : {49152.0, -16384.0}) {
    ResynthRig rig(256, 1024, 4, [increment](uint32_t, int64_t, float* m, float* f) {
      m[10] = 0.5f;
      f[10] = resynthFrequencyOf(increment);
    });
    outputs.push_back(rig.board.renderSamples(*rig.synth, 8192));
    EXPECT_EQ(rig.synth->increment(10), -16384);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_GT(rms(outputs[0]), 0.1);
}

// The test is made in double precision: the float nearest 4e-5 lies just below it.
TEST(SpectralResynthesizer, SilenceThresholdIsExactlyFourTimesTenToTheMinusFive) {
  const float nearest = float(4e-5);
  ASSERT_LT(double(nearest), 4e-5);
  const struct {
    float magnitude;
    bool plays;
  } cases[] = {{nearest, false}, {std::nextafter(nearest, 1.0f), true}, {0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(double(c.magnitude));
    ResynthRig rig(256, 1024, 4, [&c](uint32_t, int64_t, float* m, float*) { m[20] = c.magnitude; });
    const std::vector<double> out = rig.board.renderSamples(*rig.synth, 4096);
    EXPECT_EQ(rms(out) > 0.0, c.plays);
    EXPECT_EQ(rig.synth->increment(20), c.plays ? 1280 : 0);  // bin 20's centre frequency
  }
}

// A bin without a frequency takes the values of the bin below: with every frequency 0 all bins
// play bin 0 (the square table gives 1.0 at phase 0).
TEST(SpectralResynthesizer, ZeroFrequenciesCarryBinZeroUpward) {
  ResynthRig rig(1024, 1024, 1, [](uint32_t, int64_t, float* m, float* f) {
    for (uint32_t j = 0; j < 512; ++j) f[j] = 0.0f;
    f[3] = std::nanf("");
    m[0] = 0.01f;
  });
  setReal(*rig.synth, SpectralResynthesizer::kWaveType, 3);
  setReal(*rig.synth, SpectralResynthesizer::kWindowType, kWindowRectangular);
  const double* out = rig.board.cycleSamples(*rig.synth);
  double expected = 0.0;
  for (int j = 0; j < 512; ++j) expected += double(0.01f);
  for (uint32_t k = 0; k < 1024; ++k) ASSERT_EQ(out[k], expected) << k;
}

// After the synchronisation at stamp 0 the first hop of frame 0 (window times oscillator) comes
// out one hop later, also when blocks are smaller than the hop.
TEST(SpectralResynthesizer, FirstSamplesAppearOneHopAfterTheSync) {
  constexpr uint32_t kN = 1024, kHop = 256, kBin = 7;
  constexpr float kMagnitude = 0.5f;
  constexpr int kIncrement = 700;
  for (const uint32_t block : {256u, 64u}) {
    SCOPED_TRACE(block);
    ResynthRig rig(block, kN, 4, [](uint32_t, int64_t, float* m, float* f) {
      m[kBin] = kMagnitude;
      f[kBin] = resynthFrequencyOf(kIncrement);
    });
    const std::vector<double> out = rig.board.renderSamples(*rig.synth, 2 * kHop);
    const float* window = rig.board.dsp.windowsFloat[kWindowHanning];
    for (uint32_t j = 0; j < kHop; ++j) {
      ASSERT_EQ(out[j], 0.0) << j;
      const double oscillator = double(kMagnitude * waveTables65536[0][((j + 1) * kIncrement) & 0xFFFF]);
      ASSERT_EQ(out[kHop + j], double(window[j]) * oscillator) << j;
    }
  }
}

// Frames of a 440 Hz partial come out at 440 Hz: the strongest frequency between 300 and 600 Hz
// (1 Hz steps) of one second of steady output.
TEST(SpectralResynthesizer, FramesOfA440HzSinePlay440Hz) {
  ResynthRig rig(256, 1024, 4, [](uint32_t, int64_t, float* m, float* f) {
    m[10] = 0.4f;
    f[10] = 440.0f;
  });
  const std::vector<double> y = rig.board.renderSamples(*rig.synth, 44100 + 4096);
  auto power = [&](double hz) {
    double s = 0, c = 0;
    for (size_t i = 4096; i < y.size(); ++i) {
      s += y[i] * std::sin(2 * M_PI * hz * double(i) / kResynthRate);
      c += y[i] * std::cos(2 * M_PI * hz * double(i) / kResynthRate);
    }
    return s * s + c * c;
  };
  double best = 0, bestHz = 0;
  for (double hz = 300; hz <= 600; hz += 1.0)
    if (const double p = power(hz); p > best) best = p, bestHz = hz;
  EXPECT_EQ(bestHz, 440.0);
}

TEST(SpectralResynthesizer, MissedCycleAndDisconnectionsReset) {
  ResynthRig rig(256, 1024, 4, [](uint32_t, int64_t, float* m, float*) { m[10] = 0.5f; });
  rig.board.renderSamples(*rig.synth, 4096);
  ASSERT_TRUE(rig.synth->isRunning());
  rig.board.skipCycle();
  rig.board.events.tickPre(uint64_t(rig.board.stamp));
  EXPECT_FALSE(rig.synth->isRunning());
  EXPECT_EQ(rig.synth->phase(10), 0);

  // The Magnitude cable goes while Frequency keeps its own: no reset; then the last one: reset.
  ResynthRig wired(256, 1024, 4, [](uint32_t, int64_t, float* m, float*) { m[10] = 0.5f; });
  wired.board.renderSamples(*wired.synth, 4096);
  Board::disconnect(*wired.frames, 1, *wired.synth, 1);
  EXPECT_TRUE(wired.synth->isRunning());
  Board::disconnect(*wired.frames, 0, *wired.synth, 0);
  EXPECT_FALSE(wired.synth->isRunning());
  // Without inputs: the silent frame, no oscillator runs.
  const std::vector<double> out = wired.board.renderSamples(*wired.synth, 4096);
  EXPECT_EQ(rms(out), 0.0);
}

// A smaller FFT size after a larger one: the indexes of the old configuration are gone, so the
// next block that would synthesize (not a synchronisation) stays inside the new buffers.
TEST(SpectralResynthesizer, ConfigurationChangeResetsIndexesAndFlags) {
  DSPInfo smaller(44100, 256, 512, 2, 0, false);  // outlives the modules that take it
  ResynthRig rig(256, 4096, 2, [](uint32_t, int64_t, float* m, float*) { m[10] = 0.5f; });
  rig.board.renderSamples(*rig.synth, 4096 + 3 * 256);
  ASSERT_TRUE(rig.synth->isRunning());
  ASSERT_GT(rig.synth->readIndex(), 512u);
  rig.synth->preDSPInfoChanged();
  rig.frames->preDSPInfoChanged();
  ASSERT_TRUE(rig.frames->resetDSPInfo(&smaller));
  ASSERT_TRUE(rig.synth->resetDSPInfo(&smaller));
  EXPECT_FALSE(rig.synth->isRunning());
  EXPECT_EQ(rig.synth->readIndex(), 0u);
  EXPECT_EQ(rig.board.events.pre.size(), 1u);
  rig.board.stamp = 256;  // a hop boundary, not a multiple of the FFT size
  const std::vector<double> out = rig.board.renderSamples(*rig.synth, 2048);
  EXPECT_GT(rms(out), 0.0);
}

}  // namespace
}  // namespace korvane::testing
