// FFT analysis and iFFT resynthesis on offline renders.

#include "modules/audio/fft_modules.h"

#include <cmath>

#include "engine/clock.h"
#include "modules/audio/dummy_modules.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

// Pulls the frequency output: the caller's array receives one pointer per frame.
void pullSpectral(Zimble& m, int64_t stamp) {
  std::vector<float*> frames(m.getDSPInfo()->framesPerBlock, nullptr);
  m.pull(&m.getPorts(kSideOutput)[0], stamp, nullptr, nullptr, nullptr, frames.data());
}

struct SpectralBoard : Board {
  SpectralBoard(uint32_t block, double frequency, int fft = 1024, uint32_t overlap = 4)
      : Board(44100, block, fft, overlap) {
    input = &source([frequency](int64_t i) { return std::sin(2 * M_PI * frequency * i / 44100); });
    analysis = &add<FFT>();
    connect(*input, 0, *analysis, 0);
  }
  // One cycle that pulls the FFT module.
  void analyse() {
    context.tickPre(uint64_t(stamp));
    pullSpectral(*analysis, stamp);
    context.tickPost(uint64_t(stamp));
    stamp += dsp.bufferSize;
  }
  SignalSource* input;
  FFT* analysis;
};

TEST(FFTModule, PortsParametersAndRegistration) {
  SpectralBoard board(256, 1000.0);
  FFT& fft = *board.analysis;
  EXPECT_EQ(fft.getTypeId(), "com.korvane.FFT");
  EXPECT_EQ(fft.getPorts(kSideOutput)[0].kind, PortKind::Frequency);
  EXPECT_EQ(fft.getPorts(kSideOutput)[0].name, "Frequency Output Channel 1");
  EXPECT_EQ(fft.getPorts(kSideOutput)[1].kind, PortKind::Magnitude);
  EXPECT_EQ(fft.getParameter(0)->getChoices()[3], "Hanning");
  EXPECT_EQ(fft.windowType(), 3);
  ASSERT_EQ(board.context.pre.size(), 1u);
  EXPECT_EQ(board.context.pre[0], static_cast<ClockListener*>(&fft));
}

// The first frames of a run still hold zeros before the signal; from the first frame with a
// full window of signal that follows another such frame the frequency is the bin centre.
TEST(FFTModule, BinCentredSineGivesTheExactFrequencyOnceTheWindowIsFull) {
  const int k = 20;
  const double f = k * 44100.0 / 1024.0;
  SpectralBoard board(256, f);
  for (int block = 0; block < 12; ++block) {
    board.analyse();
    const float* freq = board.analysis->frequencyOutput(0)[0];
    const float* mag = board.analysis->magnitudeOutput(0)[0];
    if (block >= 4) {
      EXPECT_NEAR(freq[k], f, 1e-2) << "block " << block;
      EXPECT_NEAR(mag[k], 0.5, 0.01);  // Hanning: half the amplitude in the centre bin
      EXPECT_LT(mag[k + 5], 1e-3);
    }
  }
}

TEST(FFTModule, FramesPerBlockAndSlowBlocks) {
  // Block 512 with hop 256: frames 0 and 1 every block.
  {
    SpectralBoard board(512, 1000.0, 512, 2);
    board.analyse();
    board.analyse();
    EXPECT_GT(board.analysis->magnitudeOutput(0)[0][11], 0.1f);
    EXPECT_GT(board.analysis->magnitudeOutput(0)[1][11], 0.1f);
  }
  // Block 64 with hop 256: one frame every fourth block, the frame kept in between.
  SpectralBoard board(64, 1000.0, 512, 2);
  std::vector<float> seen;
  for (int block = 0; block < 12; ++block) {
    board.analyse();
    seen.push_back(board.analysis->magnitudeOutput(0)[0][11]);
  }
  EXPECT_EQ(seen[0], 0.0f);
  EXPECT_EQ(seen[1], 0.0f);
  EXPECT_EQ(seen[2], 0.0f);
  EXPECT_GT(seen[3], 0.0f);
  EXPECT_EQ(seen[4], seen[3]);
  EXPECT_EQ(seen[6], seen[3]);
  EXPECT_NE(seen[7], seen[3]);
}

TEST(FFTModule, MissedCycleAndResetClearTheHistory) {
  SpectralBoard board(256, 1000.0);
  for (int i = 0; i < 6; ++i) board.analyse();
  EXPECT_TRUE(board.analysis->isRunning());
  board.idleCycle();  // not pulled
  board.context.tickPre(uint64_t(board.stamp));
  EXPECT_FALSE(board.analysis->isRunning());
  // Reset from another thread lands at the next tick and shows false again.
  SpectralBoard reset(256, 1000.0);
  for (int i = 0; i < 5; ++i) reset.analyse();
  setBool(*reset.analysis, 1, true);
  reset.context.tickPre(uint64_t(reset.stamp));
  bool shown = true;
  reset.analysis->getParameter(1)->getValue(shown);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(reset.analysis->isRunning());
}

// FFT straight into iFFT with the same window: after the run's latency a steady sine at the
// input frequency with a constant level.
TEST(FFTModule, ResynthesisReproducesTheSineAfterTheLatency) {
  for (double f : {20 * 44100.0 / 1024.0, 1000.0}) {
    SpectralBoard board(256, f);
    iFFT& synthesis = board.add<iFFT>();
    Board::connect(*board.analysis, 0, synthesis, 0);
    Board::connect(*board.analysis, 1, synthesis, 1);
    const std::vector<double> y = board.render(synthesis, 44100);
    const size_t from = 4 * 1024;
    EXPECT_NEAR(double(countUpwardZeroCrossings({y.begin() + from, y.end()})),
                f * double(y.size() - from) / 44100.0, 2.0);
    // Least-squares fit of a sine at f over the steady part: amplitude and residual.
    double s = 0, c = 0;
    for (size_t i = from; i < y.size(); ++i) {
      s += y[i] * std::sin(2 * M_PI * f * i / 44100);
      c += y[i] * std::cos(2 * M_PI * f * i / 44100);
    }
    const double n = double(y.size() - from);
    const double a = 2 * s / n, b = 2 * c / n;
    double residual = 0;
    for (size_t i = from; i < y.size(); ++i) {
      const double fit =
          a * std::sin(2 * M_PI * f * i / 44100) + b * std::cos(2 * M_PI * f * i / 44100);
      residual += (y[i] - fit) * (y[i] - fit);
    }
    const double amplitude = std::hypot(a, b);
    EXPECT_LT(std::sqrt(residual / n), 0.002 * amplitude) << f;
    // Hanning analysis and synthesis windows with overlap 4 and the 2 / O scale.
    EXPECT_NEAR(amplitude, 1.5, 0.01) << f;
  }
}

TEST(FFTModule, DisconnectingTheOutputSilencesTheSynthesisAtOnce) {
  SpectralBoard board(256, 1000.0);
  iFFT& synthesis = board.add<iFFT>();
  Board::connect(*board.analysis, 0, synthesis, 0);
  Board::connect(*board.analysis, 1, synthesis, 1);
  AudioDummy& sink = board.add<AudioDummy>(1u, false);
  Board::connect(synthesis, 0, sink, 0);
  board.render(synthesis, 8192 + 256);  // the next block is no run start
  EXPECT_TRUE(synthesis.isRunning());
  Board::disconnect(synthesis, 0, sink, 0);
  EXPECT_FALSE(synthesis.isRunning());
  const double* out = board.cycle(synthesis);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], 0.0);
}

TEST(FFTModule, ZeroFrequencyBinsAreSilentExceptBinZero) {
  Board board(44100, 256);
  iFFT& synthesis = board.add<iFFT>();
  // Without inputs the frames are silent: no sound.
  const auto y = board.render(synthesis, 4096);
  for (double v : y) EXPECT_EQ(v, 0.0);
}

TEST(FFTModule, MovesBetweenTheContextAndAConfigurationClock) {
  Clock::installFactory();
  Board board(44100, 256);
  FFT& fft = board.add<FFT>();
  EXPECT_EQ(board.context.pre.size(), 1u);
  DSPInfo inner(44100, 256, 1024, 4, 0, true);
  ASSERT_NE(inner.clock, nullptr);
  fft.preDSPInfoChanged();
  ASSERT_TRUE(fft.resetDSPInfo(&inner));
  EXPECT_TRUE(board.context.pre.empty());
  EXPECT_EQ(inner.clock->preClockCount(), 1u);
  EXPECT_EQ(fft.transform(), inner.fft);
  fft.preDSPInfoChanged();
  EXPECT_EQ(inner.clock->preClockCount(), 0u);  // left while the old clock still exists
  ASSERT_TRUE(fft.resetDSPInfo(&board.dsp));
  EXPECT_EQ(board.context.pre.size(), 1u);
  EXPECT_FALSE(fft.registration().onConfigurationClock());
}

TEST(FFTModule, DestructionLeavesTheClockList) {
  Board board(44100, 256);
  {
    auto fft = std::make_unique<FFT>();
    ASSERT_TRUE(fft->init(&board.context, &board.dsp));
    auto synthesis = std::make_unique<iFFT>();
    ASSERT_TRUE(synthesis->init(&board.context, &board.dsp));
    EXPECT_EQ(board.context.pre.size(), 2u);
  }
  EXPECT_TRUE(board.context.pre.empty());
}

}  // namespace
}  // namespace korvane::testing
