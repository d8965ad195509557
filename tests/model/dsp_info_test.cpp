/*
 * Checks how DSPInfo replaces settings it does not accept, what it derives from the ones it keeps,
 * and how it owns its FFT and clock. Most objects come from make, which also catches the log
 * written during construction, so fields and log lines can be compared for the same input. The
 * clock factory is process-wide: the test that installs one clears it again, after the object made
 * with it has been destroyed.
 */
#include "model/dsp_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/fft.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

// The third flag is off while the others are on, so that a mix-up of its place shows.
const CpuFeatureFlags kAllFlags{true, true, false, true};

std::unique_ptr<DSPInfo> make(int32_t rate, uint32_t block, int32_t fft, uint32_t overlap,
                              std::string* log = nullptr, bool withFFTAndClock = false) {
  // The capture ends with this call, so log holds the lines of this one construction and replaces
  // what it held before.
  testenv::CapturedLog capture;
  auto info = std::make_unique<DSPInfo>(rate, block, fft, overlap, 0, withFFTAndClock, kAllFlags);
  if (log) *log = capture.text();
  return info;
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(DSPInfo, SettingsOutsideTheirListsAreReplaced) {
  struct Case {
    int32_t rate;
    uint32_t block;
    int32_t fft;
    uint32_t overlap;
    double rateUsed;
    uint32_t blockUsed, fftUsed, overlapUsed;
    const char* line;  // expected block-size line, or "" for none
  };
  // An unlisted rate becomes 44100, an unlisted overlap 2, an unlisted FFT size 512. An unlisted
  // block size goes up to the next power of two and is held to 32 to 4096, so 300 gives 512 and
  // 65535 gives 4096, though 65536 itself is listed. Last, the FFT size is raised to the block
  // size: with a block of 1000 it goes from 512 to 1024, and a listed 32 becomes 256.
  const Case cases[] = {
      {44101, 256, 512, 2, 44100, 256, 512, 2, ""},
      {400, 256, 512, 2, 400, 256, 512, 2, ""},
      {0, 256, 512, 2, 44100, 256, 512, 2, ""},
      {-48000, 256, 512, 2, 44100, 256, 512, 2, ""},
      {768000, 65536, 512, 2, 768000, 65536, 65536, 2, ""},
      {48000, 65535, 512, 2, 48000, 4096, 4096, 2, "DSPInfo buffersize:65535 NOT a native size"},
      {48000, 0, 512, 2, 48000, 32, 512, 2, "DSPInfo buffersize:0 NOT a native size"},
      {48000, static_cast<uint32_t>(-5), 512, 2, 48000, 32, 512, 2,
       "DSPInfo buffersize:-5 NOT a native size"},
      {48000, 31, 512, 2, 48000, 32, 512, 2, "DSPInfo buffersize:31 NOT a native size"},
      {48000, 300, 512, 2, 48000, 512, 512, 2, "DSPInfo buffersize:300 NOT a native size"},
      {48000, 1000, 512, 2, 48000, 1024, 1024, 2, "DSPInfo buffersize:1000 NOT a native size"},
      {48000, 4097, 512, 2, 48000, 4096, 4096, 2, "DSPInfo buffersize:4097 NOT a native size"},
      {48000, 1024, 128, 2, 48000, 1024, 1024, 2, ""},
      {48000, 256, 100, 2, 48000, 256, 512, 2, ""},
      {48000, 256, 262144, 2, 48000, 256, 512, 2, ""},
      {48000, 256, 16, 2, 48000, 256, 512, 2, ""},
      {48000, 256, 131072, 0, 48000, 256, 131072, 2, ""},
      {48000, 256, 32, 3, 48000, 256, 256, 2, ""},
      {48000, 256, 512, 128, 48000, 256, 512, 128, ""},
  };
  for (const Case& c : cases) {
    std::string log;
    auto info = make(c.rate, c.block, c.fft, c.overlap, &log);
    const std::string what = std::to_string(c.rate) + "/" + std::to_string(int32_t(c.block)) + "/" +
                             std::to_string(c.fft) + "/" + std::to_string(c.overlap);
    EXPECT_EQ(info->sampleRate, c.rateUsed) << what;
    EXPECT_EQ(info->bufferSize, c.blockUsed) << what;
    EXPECT_EQ(info->fftSize, c.fftUsed) << what;
    EXPECT_EQ(info->binCount, c.fftUsed / 2) << what;
    EXPECT_EQ(info->fftOverlap, c.overlapUsed) << what;
    EXPECT_EQ(contains(log, "NOT a native size"), c.line[0] != '\0') << what;
    if (c.line[0]) { EXPECT_TRUE(contains(log, std::string("I:0x")) && contains(log, c.line)) << log; }
    // The newline ends the number, so 512 cannot match the start of 5120.
    EXPECT_TRUE(contains(log, "Using FFTSize: " + std::to_string(c.fftUsed) + "\n")) << log;
  }
}

TEST(DSPInfo, LogsTheValuesInUseInOrder) {
  std::string log;
  make(44100, 256, 512, 4, &log);
  const size_t a = log.find(":Using SampleRate: 44100\n");
  const size_t b = log.find(":Using BufferSize: 256\n");
  const size_t c = log.find(":Using FFTSize: 512\n");
  const size_t d = log.find(":Using FFTOverlap: 4\n");
  ASSERT_NE(a, std::string::npos) << log;
  // npos is the largest size_t, so a rising order with d found means that b and c were found as
  // well.
  EXPECT_TRUE(a < b && b < c && c < d && d != std::string::npos) << log;
}

TEST(DSPInfo, DerivedValues) {
  auto info = make(48000, 256, 1024, 2);
  EXPECT_DOUBLE_EQ(info->samplePeriod, 1.0 / 48000);
  EXPECT_DOUBLE_EQ(info->samplesPerMs, 48.0);
  EXPECT_EQ(info->sampleRateInt, 48000u);
  EXPECT_EQ(info->bufferBytes, 2048u);
  EXPECT_DOUBLE_EQ(info->bufferDuration, 256.0 / 48000);
  EXPECT_DOUBLE_EQ(info->bufferSizeInverse, 1.0 / 256);
  EXPECT_EQ(info->nyquistFloat, 24000.0f);
  EXPECT_EQ(info->frameBytes, 512u * 4);
  EXPECT_FLOAT_EQ(info->tableStep512Float, 512.0f / 48000);
  EXPECT_DOUBLE_EQ(info->tableStep512, 512.0 / 48000);
  EXPECT_FLOAT_EQ(info->tableStep65536Float, 65536.0f / 48000);

  struct Frames {
    uint32_t block;
    int32_t fft;
    uint32_t overlap, expected;
  };
  // The hop is the FFT size in use over the overlap, and the result is block over hop, at least 1.
  // For 4096/512/8 the FFT is raised to 4096, the hop is 512 and 8 frames fit; for 256/4096/4 the
  // hop of 1024 exceeds the block, giving 1.
  for (const Frames& f : {Frames{256, 512, 2, 1}, Frames{1024, 1024, 4, 4}, Frames{256, 4096, 4, 1},
                          Frames{4096, 512, 8, 8}, Frames{8192, 1024, 2, 2}}) {
    EXPECT_EQ(make(48000, f.block, f.fft, f.overlap)->framesPerBlock, f.expected)
        << f.block << "/" << f.fft << "/" << f.overlap;
  }
}

TEST(DSPInfo, ProcessorFlagsOffBelowFourSamples) {
  std::string log;
  auto small = make(48000, 2, 512, 2, &log);
  EXPECT_EQ(small->bufferSize, 2u);
  EXPECT_FALSE(contains(log, "NOT a native size"));
  EXPECT_TRUE(contains(log, "DSPInfo buffersize is less than 4, turning off vector availability"));
  for (uint8_t flag : {small->hasSSE, small->hasSSE2, small->cpuFlag3, small->hasAVX,
                       small->vectorAvailable, small->hasSSECopy}) {
    EXPECT_EQ(flag, 0);
  }
  auto big = make(48000, 4, 512, 2, &log);
  EXPECT_FALSE(contains(log, "less than 4"));
  EXPECT_EQ(big->hasSSE, 1);
  EXPECT_EQ(big->hasSSE2, 1);
  EXPECT_EQ(big->cpuFlag3, 0);
  EXPECT_EQ(big->hasAVX, 1);
  EXPECT_EQ(big->vectorAvailable, 1);
  EXPECT_EQ(big->hasSSECopy, 1);
  testenv::CapturedLog quiet;
  // Built directly because make passes kAllFlags. Without the last flag vectorAvailable goes off,
  // while hasSSECopy stays on.
  const DSPInfo noAvx(48000, 256, 512, 2, 0, false, CpuFeatureFlags{true, true, false, false});
  EXPECT_EQ(noAvx.vectorAvailable, 0);
  EXPECT_EQ(noAvx.hasSSECopy, 1);
}

TEST(DSPInfo, FadeRamp) {
  struct Case {
    int32_t rate;
    uint32_t length;
  };
  // 6 ms of samples, rounded down: 44100 gives 264.6 and so 264, 400 gives 2.4 and so 2.
  for (const Case& c : {Case{48000, 288}, Case{44100, 264}, Case{400, 2}, Case{96000, 576}}) {
    auto info = make(c.rate, 256, 512, 2);
    ASSERT_EQ(info->fadeLength, c.length) << c.rate;
    EXPECT_EQ(info->fadeTable[0], 0.0);
    const double n = c.length;
    // Entry k is sin(k / n * pi / 2), so the ramp starts at 0 and ends one step short of 1.
    EXPECT_DOUBLE_EQ(info->fadeTable[c.length - 1], std::sin((n - 1) / n * M_PI / 2)) << c.rate;
    EXPECT_LT(info->fadeTable[c.length - 1], 1.0);
    for (uint32_t k = 1; k < c.length; ++k) ASSERT_GT(info->fadeTable[k], info->fadeTable[k - 1]);
  }
}

TEST(DSPInfo, Windows) {
  auto info = make(44100, 256, 512, 2);
  const double* bd = info->windowsDouble[kWindowBartlett];
  const float* bf = info->windowsFloat[kWindowBartlett];
  for (int j : {0, 1, 2, 100, 255, 256, 257, 511}) {
    // Multiples of 1/256 are exact in float and double, so equality holds without a tolerance. The
    // peak is at 256 and the table ends one step before the second 0.
    const double expected = 1.0 - std::abs(j - 256) / 256.0;
    EXPECT_EQ(bd[j], expected) << j;
    EXPECT_EQ(bf[j], static_cast<float>(expected)) << j;
  }
  EXPECT_EQ(bd[0], 0.0);
  EXPECT_EQ(bd[256], 1.0);
  EXPECT_EQ(bd[511], 1.0 / 256);

  // The Hanning window divides by a + 1, so its ends stay above 0.
  const double* hann = info->windowsDouble[kWindowHanning];
  EXPECT_GT(hann[0], 0.0);
  EXPECT_DOUBLE_EQ(hann[0], 0.5 * (1 + std::cos(-256 * M_PI / 257)));
  EXPECT_EQ(hann[256], 1.0);
  // 0.54 - 0.46 at the edge; the Blackman edge, 0.42 - 0.5 + 0.08, is 0 only up to rounding.
  EXPECT_DOUBLE_EQ(info->windowsDouble[kWindowHamming][0], 0.08);
  EXPECT_NEAR(info->windowsDouble[kWindowBlackman][0], 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(info->windowsDouble[kWindowBlackman][256], 1.0);
  for (int j = 0; j < 512; ++j) {
    EXPECT_EQ(info->windowsDouble[kWindowRectangular][j], 1.0);
    for (int w = 0; w < kWindowKindCount; ++w) {
      if (w == kWindowBartlett) continue;
      ASSERT_EQ(info->windowsFloat[w][j], static_cast<float>(info->windowsDouble[w][j]));
    }
  }
  EXPECT_STREQ(kWindowKindNames[kWindowHanning], "Hanning");
}

TEST(DSPInfo, BinTablesAndSilentBuffers) {
  auto info = make(48000, 128, 1024, 4);
  // 1024 / 4. A bin's phase advance per hop is not wrapped: bin 511 has 511 * pi / 2, about 803
  // radians.
  const double hop = 256;
  for (uint32_t i : {0u, 1u, 100u, 511u}) {
    EXPECT_EQ(info->binFrequencies[i], static_cast<float>(i * (48000.0 / 1024)));
    EXPECT_EQ(info->binPhaseAdvance[i], static_cast<float>(i * 2 * M_PI * hop / 1024));
  }
  for (uint32_t i = 0; i < info->bufferSize; ++i) ASSERT_EQ(info->silentBuffer[i], 0.0);
  for (uint32_t i = 0; i < info->binCount; ++i) ASSERT_EQ(info->silentFrame[i], 0.0f);
  for (const void* p :
       {static_cast<const void*>(info->silentBuffer), static_cast<const void*>(info->silentFrame),
        static_cast<const void*>(info->fadeTable), static_cast<const void*>(info->windowsDouble[2]),
        static_cast<const void*>(info->binFrequencies)}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
  }
  EXPECT_EQ(info->fft, nullptr);
  EXPECT_EQ(info->clock, nullptr);
  info->offline = 1;
  EXPECT_EQ(info->offline, 1);
}

// Counters with static storage, as the factory's lambdas capture nothing.
int gClocksMade = 0;
int gClocksDeleted = 0;

TEST(DSPInfo, OwnFFTAndClock) {
  // Its address stands for a clock that the test does not dereference; the deleter checks that it
  // gets the same pointer back.
  static int token;
  setClockFactory({[]() -> Clock* {
                     ++gClocksMade;
                     return reinterpret_cast<Clock*>(&token);
                   },
                   [](Clock* c) {
                     EXPECT_EQ(c, reinterpret_cast<Clock*>(&token));
                     ++gClocksDeleted;
                   }});
  {
    // Scoped so that the destructor, which gives the clock back, has run before the count is read.
    auto info = make(48000, 2048, 512, 2, nullptr, true);
    ASSERT_NE(info->fft, nullptr);
    EXPECT_EQ(info->fft->getLength(), 2048);  // the effective FFT size
    EXPECT_EQ(info->clock, reinterpret_cast<Clock*>(&token));
    EXPECT_EQ(gClocksMade, 1);
    EXPECT_EQ(gClocksDeleted, 0);
  }
  EXPECT_EQ(gClocksDeleted, 1);
  // An empty factory leaves later objects with an FFT but no clock.
  setClockFactory({});
  auto info = make(48000, 256, 512, 2, nullptr, true);
  EXPECT_NE(info->fft, nullptr);
  EXPECT_EQ(info->clock, nullptr);
}

TEST(DSPInfo, NativeLists) {
  // The entry already present shows that the list is appended: 1 + 32 gives 33.
  std::vector<int> rates{-1};
  DSPInfo::listNativeSampleRates(rates);
  ASSERT_EQ(rates.size(), 33u);  // appended
  EXPECT_EQ(rates[1], 3000);
  EXPECT_EQ(rates.back(), 768000);
  for (size_t i = 1; i < rates.size(); ++i) {
    EXPECT_TRUE(DSPInfo::isAcceptedSampleRate(rates[i]));
    if (i > 1) { EXPECT_LT(rates[i - 1], rates[i]); }
  }
  std::vector<int> sizes;
  DSPInfo::listNativeBufferSizes(sizes);
  ASSERT_EQ(sizes.size(), 17u);
  EXPECT_EQ(sizes.front(), 1);
  EXPECT_EQ(sizes.back(), 65536);
}

}  // namespace
}  // namespace korvane
