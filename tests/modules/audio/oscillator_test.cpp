// Oscillator, BLIT, Pulse and Noise rendered offline and checked numerically.

#include <cmath>
#include <cstring>
#include <functional>
#include <numeric>

#include "model/fft.h"
#include "modules/audio/noise_generator.h"
#include "modules/audio/pulse_generators.h"
#include "modules/audio/tone_generator.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

// Magnitudes of the Hann-windowed spectrum of x (length a power of two), bins 0 .. N/2.
std::vector<double> spectrum(const std::vector<double>& x) {
  const size_t n = x.size();
  FFTReal fft{int32_t(n)};
  std::vector<double> in(n), out(n);
  for (size_t j = 0; j < n; ++j) in[j] = x[j] * (0.5 - 0.5 * std::cos(2 * M_PI * j / n));
  double* scratch = fft.allocScratchDouble();
  fft.doFFT(out.data(), in.data(), scratch);
  alignedFreeIfSet(scratch);
  std::vector<double> mag(n / 2 + 1);
  mag[0] = std::fabs(out[0]);
  mag[n / 2] = std::fabs(out[n / 2]);
  for (size_t k = 1; k < n / 2; ++k) mag[k] = std::hypot(out[k], out[n / 2 + k]);
  return mag;
}

// Level in dB, relative to the fundamental at bin k0, of the strongest bin that is not
// within 3 bins of a harmonic below the Nyquist frequency.
double aliasLevelDb(const std::vector<double>& mag, size_t k0) {
  double worst = 0.0;
  for (size_t k = 4; k < mag.size(); ++k) {
    const size_t nearest = (k + k0 / 2) / k0 * k0;
    const size_t d = k > nearest ? k - nearest : nearest - k;
    if (d <= 3) continue;
    worst = std::max(worst, mag[k]);
  }
  return 20.0 * std::log10(worst / mag[k0]);
}

struct OscillatorBoard : Board {
  OscillatorBoard() : Board(44100, 256) {}
  ToneGenerator& oscillator(double frequency, double amplitude, int wave, bool limited = true) {
    ToneGenerator& osc = add<ToneGenerator>();
    connect(source([frequency](int64_t) { return frequency; }), 0, osc, 0);
    connect(source([amplitude](int64_t) { return amplitude; }), 0, osc, 1);
    setReal(osc, 0, wave);
    setBool(osc, 1, limited);
    return osc;
  }
};

TEST(Oscillator, PortNamesAndParameters) {
  OscillatorBoard board;
  ToneGenerator& osc = board.add<ToneGenerator>();
  EXPECT_EQ(osc.getTypeId(), "com.korvane.Oscillator");
  EXPECT_EQ(osc.getPorts(kSideInput)[0].name, "Frequency Input (Hz) [0, 22050.000000]");
  EXPECT_EQ(osc.getPorts(kSideInput)[3].name, "Phase Offset [0, 1[");
  EXPECT_TRUE(osc.hasFlags(kFlagCombined));
  // "Band Limited" is enabled only for the three band-limited shapes.
  for (int wave = 0; wave < 6; ++wave) {
    setReal(osc, 0, wave);
    EXPECT_EQ(osc.getParameter(1)->isEnabled(), wave >= 1 && wave <= 3) << wave;
  }
}

TEST(Oscillator, SineHasItsFrequencyAndAmplitude) {
  OscillatorBoard board;
  ToneGenerator& osc = board.oscillator(441.0, 0.5, 0);
  const std::vector<double> x = board.render(osc, 44100);
  EXPECT_EQ(countUpwardZeroCrossings(x), 441);
  EXPECT_NEAR(*std::max_element(x.begin(), x.end()), 0.5, 1e-3);
  EXPECT_NEAR(rms(x), 0.5 / std::sqrt(2.0), 1e-3);
  // 5.12 table points per sample, linearly interpolated: close to the exact sine.
  for (size_t i = 0; i < 200; ++i)
    EXPECT_NEAR(x[i], 0.5 * std::sin(2 * M_PI * 441.0 * (i + 1) / 44100), 2e-4);
}

TEST(Oscillator, BandLimitedShapesStayBelowTheAliasLevel) {
  // 93 bins of 44100 / 8192 Hz: about 500.6 Hz, bin-centred.
  const double f = 93.0 * 44100.0 / 8192.0;
  for (int wave : {1, 2, 3}) {
    OscillatorBoard limited;
    const auto a = spectrum(limited.render(limited.oscillator(f, 1.0, wave, true), 8192));
    OscillatorBoard naive;
    const auto b = spectrum(naive.render(naive.oscillator(f, 1.0, wave, false), 8192));
    EXPECT_LT(aliasLevelDb(a, 93), -60.0) << "wave " << wave;
    // The table-read shapes alias far more (the check tells the two apart).
    if (wave != 1) {
      EXPECT_GT(aliasLevelDb(b, 93), -50.0) << "wave " << wave;
    }
  }
}

TEST(Oscillator, SquareCrossfadesTheTwoNearestTables) {
  OscillatorBoard board;
  ToneGenerator& osc = board.oscillator(1000.0, 1.0, 3);
  const std::vector<double> x = board.render(osc, 256);
  // c = 0.5 * 44.1 - 1 = 21.05: rows 21 and 22 mixed 0.95 / 0.05, times the crossfade gain.
  const WaveTableSet* set = waveTableSet(kBandLimitedSquare);
  ASSERT_NE(set, nullptr);
  const double m = 0.25;  // phase after 11.025 samples... use sample 0: phase 0
  (void)m;
  const double expected0 = 1.0599058803578243 * (set->row(21)[0] * 0.95 + set->row(22)[0] * 0.05);
  EXPECT_NEAR(x[0], expected0, 1e-9);
  const double pos = 4096.0 * 1000.0 / 44100.0;  // second sample
  const int k = int(pos);
  auto at = [&](int r) {
    return set->row(r)[k] + (pos - k) * (set->row(r)[k + 1] - set->row(r)[k]);
  };
  EXPECT_NEAR(x[1], 1.0599058803578243 * (at(21) * (1 - 0.05) + at(22) * 0.05), 1e-6);
}

TEST(Oscillator, ResetOffsetNegativeFrequencyAndSilence) {
  OscillatorBoard board;
  ToneGenerator& osc = board.add<ToneGenerator>();
  double resetValue = 0.999;
  Board::connect(board.source([](int64_t) { return 441.0; }), 0, osc, 0);
  Board::connect(board.source([](int64_t) { return 1.0; }), 0, osc, 1);
  Board::connect(board.source([&](int64_t i) { return i % 100 == 50 ? resetValue : 0.0; }), 0, osc,
                 2);
  // 0.999 is no reset: a steady sine.
  std::vector<double> x = board.render(osc, 256);
  EXPECT_NEAR(x[50], std::sin(2 * M_PI * 441.0 * 51 / 44100), 1e-3);
  resetValue = 1.0;
  x = board.render(osc, 256);  // samples 256..511: reset at 350 and 450
  // The reset sample starts from phase 0 and advances before it reads.
  EXPECT_NEAR(x[350 - 256], std::sin(2 * M_PI * 441.0 / 44100), 1e-3);
  EXPECT_NEAR(x[351 - 256], std::sin(2 * M_PI * 441.0 * 2 / 44100), 1e-3);

  // A negative frequency runs the phase backwards and wraps below 512.
  OscillatorBoard back;
  ToneGenerator& rev = back.oscillator(-441.0, 1.0, 0);
  x = back.render(rev, 256);
  EXPECT_NEAR(x[0], -std::sin(2 * M_PI * 441.0 / 44100), 1e-3);
  EXPECT_NEAR(rev.tablePhase(), 512.0 - std::fmod(256 * 5.12, 512.0), 1e-6);

  // Above the Nyquist frequency the table path is silent; so is a band-limited zero amplitude.
  OscillatorBoard high;
  x = high.render(high.oscillator(30000.0, 1.0, 0), 256);
  EXPECT_EQ(*std::max_element(x.begin(), x.end()), 0.0);
  OscillatorBoard quiet;
  x = quiet.render(quiet.oscillator(500.0, 0.0, 2), 256);
  EXPECT_EQ(*std::max_element(x.begin(), x.end()), 0.0);
}

TEST(Oscillator, NoiseIgnoresFrequencyAndNotANumberFrequencyIsSilentOrBounded) {
  OscillatorBoard board;
  const std::vector<double> x = board.render(board.oscillator(0.0, 0.25, 4), 4096);
  EXPECT_LE(*std::max_element(x.begin(), x.end()), 0.25);
  EXPECT_GT(rms(x), 0.1);
  OscillatorBoard nan;
  const auto y = nan.render(nan.oscillator(std::nan(""), 1.0, 0), 512);
  for (double v : y) EXPECT_TRUE(std::isfinite(v));
}

TEST(Oscillator, StopResetsThePhasesAndOneValuePathFollowsTheBlockPath) {
  OscillatorBoard board;
  ToneGenerator& osc = board.oscillator(441.0, 1.0, 0);
  board.render(osc, 300);
  osc.stop();
  EXPECT_EQ(osc.tablePhase(), 0.0);
  // One value at a time (a one-sample adapter group) gives the same sine.
  OscillatorBoard single;
  ToneGenerator& one = single.oscillator(441.0, 1.0, 0);
  std::vector<double> a;
  for (int i = 0; i < 64; ++i) {
    double v = 0.0;
    one.pullEvents(&one.getPorts(kSideOutput)[0], i, &v, nullptr, nullptr);
    a.push_back(v);
  }
  for (int i = 0; i < 64; ++i)
    EXPECT_NEAR(a[size_t(i)], std::sin(2 * M_PI * 441.0 * (i + 1) / 44100), 1e-3);
}

// The block path keeps its per-block choices (reset scan, rows of the last frequency, the
// general phase remainder) out of the per-sample rules, so any block size renders the same bits.
TEST(Oscillator, EveryBlockSizeRendersTheSameSamples) {
  struct Inputs {
    const char* name;
    std::function<double(int64_t)> f, r, o;
  };
  const std::vector<Inputs> cases = {
      {"steady", [](int64_t) { return 441.0; }, [](int64_t) { return 0.0; },
       [](int64_t) { return 0.0; }},
      {"resets in some blocks", [](int64_t) { return 1000.0; },
       [](int64_t i) { return i % 300 == 7 ? 1.0 : 0.0; }, [](int64_t) { return 0.25; }},
      {"frequency steps, offsets far out of range",
       [](int64_t i) { return (i / 37) % 3 == 0 ? 300.0 : -7000.0; }, [](int64_t) { return 0.0; },
       [](int64_t i) { return i % 5 == 0 ? -3.75 : (i % 11 == 0 ? std::nan("") : 0.5); }},
      {"sweep past the Nyquist frequency", [](int64_t i) { return -30000.0 + 20.0 * double(i); },
       [](int64_t i) { return i % 97 == 0 ? 1.0 : 0.0; }, [](int64_t) { return 0.0; }},
      // Every block of 256 holds one other frequency, so only the smaller blocks take the loops
      // for a block of one frequency without offset or reset; zero offsets of either sign, and
      // resets in a few of those blocks.
      {"one frequency in most blocks, forward",
       [](int64_t i) { return i % 200 == 3 ? 443.0 : 441.0; }, [](int64_t) { return 0.0; },
       [](int64_t i) { return i % 2 ? -0.0 : 0.0; }},
      {"one frequency in most blocks, backward",
       [](int64_t i) { return i % 200 == 3 ? -443.0 : -7000.0; },
       [](int64_t i) { return i % 300 == 7 ? 1.0 : 0.0; }, [](int64_t) { return -0.0; }},
  };
  auto render = [](const Inputs& in, int wave, uint32_t block) {
    Board board(44100, block);
    ToneGenerator& osc = board.add<ToneGenerator>();
    setReal(osc, 0, wave);
    Board::connect(board.source(in.f), 0, osc, 0);
    Board::connect(board.source([](int64_t i) { return i % 50 < 5 ? 0.0 : 0.7; }), 0, osc, 1);
    Board::connect(board.source(in.r), 0, osc, 2);
    Board::connect(board.source(in.o), 0, osc, 3);
    return board.render(osc, 3000);
  };
  for (const Inputs& in : cases) {
    for (int wave : {0, 2, 3, 5}) {
      const std::vector<double> whole = render(in, wave, 256);
      for (uint32_t block : {1u, 4u, 64u}) {
        const std::vector<double> x = render(in, wave, block);
        size_t i = 0;
        while (i < x.size() && std::memcmp(&x[i], &whole[i], sizeof(double)) == 0) ++i;
        EXPECT_EQ(i, x.size()) << in.name << ", wave " << wave << ", block " << block
                               << ": first differing sample";
      }
    }
  }
}

// A few micro-hertz put the row index of the band-limited tables beyond an int: the highest row
// is read, not memory before the table.
TEST(Oscillator, MicroHertzBandLimitedShapesReadTheirLastRow) {
  for (int wave : {1, 2, 3}) {
    OscillatorBoard board;
    const std::vector<double> x = board.render(board.oscillator(1e-6, 1.0, wave), 512);
    for (double v : x) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.5) << wave;
  }
}

// ---- BLIT and Pulse ----

TEST(BLIT, TableRowsSumToOne) {
  for (const auto& row : blitTable())
    EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0.0), 1.0, 1e-12);
}

struct BlitBoard : Board {
  BlitBoard(double f, double width, bool withWidth) : Board(44100, 256) {
    blit = &add<BLITGenerator>();
    connect(source([f](int64_t) { return f; }), 0, *blit, 0);
    connect(source([](int64_t) { return 1.0; }), 0, *blit, 1);
    if (withWidth) connect(source([width](int64_t) { return width; }), 0, *blit, 2);
  }
  BLITGenerator* blit;
};

// Impulses as local maxima of magnitude above half.
std::vector<double> impulses(const std::vector<double>& x) {
  std::vector<double> peaks;
  for (size_t i = 1; i + 1 < x.size(); ++i)
    if (std::fabs(x[i]) > 0.3 && std::fabs(x[i]) >= std::fabs(x[i - 1]) &&
        std::fabs(x[i]) > std::fabs(x[i + 1]))
      peaks.push_back(x[i]);
  return peaks;
}

TEST(BLIT, EdgesEveryHalfPeriodWithAlternatingBipolarSigns) {
  BlitBoard board(441.0, 0.5, false);
  std::vector<double> uni, bi;
  for (int b = 0; b < 44100 / 256 + 1; ++b) {
    const double* u = board.cycle(*board.blit, 0);
    uni.insert(uni.end(), u, u + 256);
    const double* v = board.blit->sampleOutput(1);
    bi.insert(bi.end(), v, v + 256);
  }
  uni.resize(44100);
  bi.resize(44100);
  const auto up = impulses(uni);
  EXPECT_NEAR(double(up.size()), 882.0, 1.0);
  for (double p : up) EXPECT_GT(p, 0.0);
  const auto bp = impulses(bi);
  ASSERT_GT(bp.size(), 10u);
  for (size_t i = 1; i < bp.size(); ++i) EXPECT_LT(bp[i] * bp[i - 1], 0.0) << i;
  // Unit area per impulse: the unipolar sum is the edge count.
  EXPECT_NEAR(std::accumulate(uni.begin(), uni.end(), 0.0), 882.0, 2.0);
}

TEST(BLIT, ZeroWidthCancelsTheBipolarTrain) {
  BlitBoard board(441.0, 0.0, true);
  const auto uni = board.render(*board.blit, 4410);
  const double* bi = board.blit->sampleOutput(1);
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(bi[i], 0.0, 1e-12);
  EXPECT_NEAR(double(impulses(uni).size()), 44.0, 1.0);  // one double impulse per period
  EXPECT_NEAR(*std::max_element(uni.begin(), uni.end()), 2.0 * 0.5, 0.6);
}

TEST(BLIT, SilentFrozenWithoutFrequencyAndBoundedAtHugeFrequencies) {
  for (double f : {0.0, -5.0, std::nan("")}) {
    BlitBoard board(f, 0.5, false);
    const auto x = board.render(*board.blit, 512);
    for (double v : x) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(board.blit->timeToNextEdge(), 0.0);
  }
  for (double f : {1e12, std::numeric_limits<double>::infinity(), 22049.0}) {
    BlitBoard board(f, 0.3, true);
    const auto x = board.render(*board.blit, 1024);  // returns: the edge loop ends
    for (double v : x) EXPECT_TRUE(std::isfinite(v)) << f;
  }
}

TEST(Pulse, DirichletKernelCases) {
  struct Case {
    double harmonics;
    int effective;
  };
  for (Case c : {Case{1, 1}, Case{2.7, 2}, Case{5, 5}, Case{0, 0}, Case{-3, 0}}) {
    Board board(44100, 256);
    PulseGenerator& pulse = board.add<PulseGenerator>();
    Board::connect(board.source([](int64_t) { return 441.0; }), 0, pulse, 0);
    Board::connect(board.source([](int64_t) { return 0.8; }), 0, pulse, 1);
    Board::connect(board.source([&](int64_t) { return c.harmonics; }), 0, pulse, 2);
    const auto x = board.render(pulse, 512);
    if (c.effective == 0) {
      for (double v : x) EXPECT_EQ(v, 0.0);
      continue;
    }
    EXPECT_NEAR(x[0], 0.8, 1e-12);  // phase 0: the amplitude itself
    for (size_t i = 3; i < 200; i += 7) {
      double expected = 0.0;
      for (int k = 1; k <= c.effective; ++k) expected += std::cos(2 * M_PI * k * 441.0 * i / 44100);
      EXPECT_NEAR(x[i], 0.8 * expected / c.effective, 5e-3) << c.harmonics << " at " << i;
    }
  }
}

// ---- Noise ----

TEST(Noise, WhiteAndHighPassedTriangularStatistics) {
  Board board(44100, 256);
  NoiseGenerator& white = board.add<NoiseGenerator>(0);
  auto x = board.render(white, 1 << 16);
  double mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
  double var = 0;
  for (double v : x) {
    EXPECT_LE(std::fabs(v), 1.0);
    var += (v - mean) * (v - mean);
  }
  var /= double(x.size());
  EXPECT_NEAR(mean, 0.0, 0.01);
  EXPECT_NEAR(var, 1.0 / 3.0, 0.01);

  NoiseGenerator& tri = board.add<NoiseGenerator>(0);
  setReal(tri, 0, NoiseGenerator::kHPTri);
  x = board.render(tri, 1 << 16);
  mean = std::accumulate(x.begin(), x.end(), 0.0) / double(x.size());
  for (double v : x) EXPECT_LE(std::fabs(v), 1.0);
  EXPECT_NEAR(mean, 0.0, 0.01);
}

TEST(Noise, PinkRowsFollowTheCounterAndTheSpectrumFallsThreeDecibelsPerOctave) {
  std::atomic<int64_t> seed{22222};
  Board board(44100, 256);
  NoiseGenerator& pink = board.add<NoiseGenerator>(0);
  pink.usePinkSeed(&seed);
  setReal(pink, 0, NoiseGenerator::kPink);
  const int expectedRows[] = {0, 1, 0, 2, 0, 1, 0, 3};
  for (int row : expectedRows) {
    pink.nextValue();
    EXPECT_EQ(pink.pinkState()->lastRow, row);
  }
  for (int i = 8; i < 65536; ++i) pink.nextValue();
  EXPECT_EQ(pink.pinkState()->counter, 0u);
  EXPECT_EQ(pink.pinkState()->lastRow, -1);  // the 65536th call updates no row

  // Averaged spectrum of 64 blocks of 4096: the level per octave band drops about 3 dB.
  std::vector<double> power(2049, 0.0);
  for (int b = 0; b < 64; ++b) {
    const auto m = spectrum(board.render(pink, 4096));
    for (size_t k = 0; k < m.size(); ++k) power[k] += m[k] * m[k];
  }
  auto band = [&](size_t lo) {  // mean power over [lo, 2 lo)
    double s = 0;
    for (size_t k = lo; k < 2 * lo; ++k) s += power[k];
    return s / double(lo);
  };
  const double slope = 10.0 * std::log10(band(256) / band(16)) / 4.0;  // dB per octave
  EXPECT_NEAR(slope, -3.0, 1.0);
}

TEST(Noise, TwoPinkModulesShareTheSeed) {
  Board board(44100, 64);
  NoiseGenerator& a = board.add<NoiseGenerator>(0);
  NoiseGenerator& b = board.add<NoiseGenerator>(0);
  setReal(a, 0, 1);
  setReal(b, 0, 1);
  EXPECT_NE(board.render(a, 64), board.render(b, 64));
}

TEST(Noise, TriggerVariantHoldsUntilExactlyOne) {
  Board board(44100, 64);
  NoiseGenerator& held = board.add<NoiseGenerator>(1);
  EXPECT_EQ(held.getTypeId(), "com.korvane.Noise.trigger");
  EXPECT_EQ(held.getPorts(kSideInput)[0].name, "Change value trigger");
  double trigger = 0.999;
  Board::connect(board.source([&](int64_t) { return trigger; }), 0, held, 0);
  auto x = board.render(held, 64);
  for (double v : x) EXPECT_EQ(v, 0.0);
  trigger = 1.0;
  x = board.render(held, 64);
  for (size_t i = 1; i < x.size(); ++i) EXPECT_NE(x[i], x[i - 1]);
}

}  // namespace
}  // namespace korvane::testing
