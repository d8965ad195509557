/*
 * Checks the aligned allocation helpers, the level meter, the MIDI activity flags, the wave tables
 * with their oscillators, and the region read head. Meter and flag tests push blocks in through
 * update, then read the fields or drain them with takeReading or take. The wave tables are shared
 * by the whole process, so the tests that use them start by building or freeing them, and
 * newWaveOscillator builds them when they are gone.
 */
#include "model/dsp_buffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace korvane {
namespace {

bool aligned32(const void* p) { return reinterpret_cast<uintptr_t>(p) % 32 == 0; }

TEST(AlignedBlocks, AlignedThroughAllocAndRealloc) {
  for (size_t bytes :
       {size_t{0}, size_t{1}, size_t{8}, size_t{33}, size_t{4096}, size_t{1} << 20}) {
    void* p = alignedAlloc(bytes);
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_TRUE(aligned32(p)) << bytes;
    alignedFree(p);
  }
  auto* p = static_cast<uint8_t*>(alignedAlloc(100));
  for (int i = 0; i < 100; ++i) p[i] = static_cast<uint8_t>(i);
  // Grows, shrinks and grows again. Only the first 40 bytes are compared because the step down to
  // 40 drops the rest of the original 100.
  for (size_t size : {size_t{5000}, size_t{40}, size_t{1} << 16}) {
    p = static_cast<uint8_t*>(alignedRealloc(p, size));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(aligned32(p));
    for (int i = 0; i < 40; ++i) ASSERT_EQ(p[i], i) << size;
  }
  alignedFreeIfSet(p);
  alignedFreeIfSet(nullptr);
  void* fresh = alignedRealloc(nullptr, 64);
  EXPECT_TRUE(aligned32(fresh));
  alignedFree(fresh);
}

std::vector<double> block(size_t n, double v) { return std::vector<double>(n, v); }

TEST(LevelMeter, LevelHalvesEveryTenthOfASecond) {
  LevelMeter m;
  const double sr = 48000, t = 256 / sr;
  m.update(block(256, 1.0).data(), 256, sr, t);
  EXPECT_FLOAT_EQ(m.level, 1.0f);
  // Halving every 0.1 s means 0.5^(10 * 256 / 48000) per block: the exponent is 0.0533 and the
  // factor 0.9637.
  const float decay = static_cast<float>(std::pow(0.5, 2560.0 / 48000.0));
  EXPECT_NEAR(decay, 0.9637, 1e-4);
  float expected = 1.0f;
  const std::vector<double> silence = block(256, 0.0);
  // 75 blocks are 19200 samples, four halvings, hence 1/16. The running product in float gathers
  // rounding block by block, as a single pow would not.
  for (int i = 0; i < 75; ++i) {  // 0.4 s
    m.update(silence.data(), 256, sr, t);
    expected *= decay;
  }
  EXPECT_FLOAT_EQ(m.level, expected);
  EXPECT_NEAR(m.level, 1.0 / 16.0, 1e-4);
  EXPECT_FLOAT_EQ(m.maxLevel, 1.0f);
}

TEST(LevelMeter, PeakSignAndClipThreshold) {
  LevelMeter m;
  const std::vector<double> x = {0.1, -0.8, 0.8, 0.3};
  m.update(x.data(), x.size(), 48000, 0.001);
  EXPECT_FLOAT_EQ(m.peakSample, -0.8f);  // the first of equal magnitudes
  EXPECT_EQ(m.clipped, 0);
  struct Case {
    double peak;
    uint8_t clipped;
  };
  // The threshold sits a little above full scale: 1.0 and 1.00005 pass, 1.0002 counts with either
  // sign. A new meter per case keeps an earlier clip out of the next.
  for (const Case& c : {Case{1.00005, 0}, Case{1.0002, 1}, Case{-1.0002, 1}, Case{1.0, 0}}) {
    LevelMeter meter;
    const double v[2] = {0.0, c.peak};
    meter.update(v, 2, 48000, 0.001);
    EXPECT_EQ(meter.clipped, c.clipped) << c.peak;
  }
  // Peaks beyond the float range keep the level finite.
  LevelMeter huge;
  const double big = 1e300;
  huge.update(&big, 1, 48000, 0.001);
  EXPECT_TRUE(std::isfinite(huge.level));
}

TEST(LevelMeter, HoldLastsOneSecondOfSignal) {
  LevelMeter m;
  const double sr = 48000, t = 256 / sr;  // 5.33 ms blocks
  m.update(block(256, 0.9).data(), 256, sr, t);
  EXPECT_FLOAT_EQ(m.hold, 0.9f);
  const std::vector<double> quiet = block(256, 0.1);
  // Starts at 1 for the loud block. 1 / t is 187.5, so the hold clears in block 188; the cap of
  // 1000 ends the loop if it never does.
  int blocks = 1;
  while (m.hold != 0.0f && blocks < 1000) {
    m.update(quiet.data(), 256, sr, t);
    ++blocks;
  }
  // The block in which the time since the peak reaches one second clears it.
  EXPECT_EQ(blocks, static_cast<int>(std::ceil(1.0 / t - 1e-9)));
  m.update(quiet.data(), 256, sr, t);
  EXPECT_FLOAT_EQ(m.hold, 0.1f);  // the next signal sets it again
}

TEST(LevelMeter, ReadingTakesWhatIsNewOnly) {
  LevelMeter m;
  uint8_t clip = 7;
  float level = -1, hold = -1, peak = -1;
  EXPECT_FALSE(m.takeReading(clip, level, hold, peak));
  EXPECT_EQ(clip, 7);  // untouched
  const double x[2] = {0.5, 1.5};
  m.update(x, 2, 48000, 0.001);
  ASSERT_TRUE(m.takeReading(clip, level, hold, peak));
  EXPECT_EQ(clip, 1);
  EXPECT_FLOAT_EQ(level, 1.5f);
  EXPECT_FLOAT_EQ(hold, 1.5f);
  EXPECT_FLOAT_EQ(peak, 1.5f);
  EXPECT_EQ(m.clipped, 0);
  EXPECT_EQ(m.maxLevel, 0.0f);
  EXPECT_FLOAT_EQ(m.level, 1.5f);  // level and hold go on
  EXPECT_FALSE(m.takeReading(clip, level, hold, peak));
}

TEST(MIDIActivityFlags, ChannelsOfEachMessageKind) {
  struct Case {
    uint8_t status;
    int channelIndex;
  };
  // The low four bits pick the slot for 0x80 to 0xEF. System messages and bytes without the top
  // bit carry no channel and land in slot 0.
  for (const Case& c : {Case{0x99, 9}, Case{0x80, 0}, Case{0xEF, 15}, Case{0xF8, 0}, Case{0xF0, 0},
                        Case{0x45, 0}}) {
    MIDIActivityFlags flags;
    flags.init();
    flags.update({MIDIEvent::make(c.status, 1, 2, 0)});
    uint8_t out[16];
    ASSERT_TRUE(flags.take(out));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], i == c.channelIndex ? 1 : 0) << int(c.status);
    EXPECT_FALSE(flags.take(out));
  }
  MIDIActivityFlags flags;
  flags.init();
  flags.update({});
  uint8_t out[16];
  // An update without events still leaves something to take, and the 5s show that take writes all
  // 16 zeros.
  std::memset(out, 5, sizeof(out));
  ASSERT_TRUE(flags.take(out));
  for (uint8_t v : out) EXPECT_EQ(v, 0);
}

TEST(WaveTables, RowsAddOneHarmonicEach) {
  buildWaveTables();
  const WaveTableSet* square = waveTableSet(kBandLimitedSquare);
  const WaveTableSet* saw = waveTableSet(kBandLimitedSaw);
  const WaveTableSet* tri = waveTableSet(kBandLimitedTriangle);
  ASSERT_TRUE(square && saw && tri);
  EXPECT_EQ(square->rows, 400);
  EXPECT_EQ(square->columns, 4096);
  // Row r holds harmonics 1 to r + 1. Square adds sin(hw) / h for odd h, saw sin(hw) / (2h) for
  // each h, triangle cos(hw) / (h * h) for odd h.
  for (int k = 0; k < 4096; k += 37) {
    const double w = 2.0 * M_PI * k / 4096;
    EXPECT_NEAR(square->row(0)[k], std::sin(w), 1e-14) << k;
    EXPECT_EQ(square->row(1)[k], square->row(0)[k]);  // even harmonics are absent
    EXPECT_NEAR(square->row(2)[k], std::sin(w) + std::sin(3 * w) / 3, 1e-14) << k;
    EXPECT_NEAR(saw->row(1)[k], 0.5 * std::sin(w) + 0.25 * std::sin(2 * w), 1e-14) << k;
    EXPECT_NEAR(tri->row(2)[k], std::cos(w) + std::cos(3 * w) / 9, 1e-14) << k;
  }
  // The last row against the plain series.
  double sum = 0.0;
  const int k = 123;
  for (int h = 1; h <= 400; h += 2) sum += std::sin(h * 2.0 * M_PI * k / 4096) / h;
  EXPECT_NEAR(square->row(399)[k], sum, 1e-12);

  buildWaveTables();  // a second call keeps the tables
  // Oscillators keep a pointer to their table set, so a repeated build must not move it.
  EXPECT_EQ(waveTableSet(kBandLimitedSquare), square);
}

TEST(WaveTables, OscillatorsRebuildAfterFree) {
  freeWaveTables();
  EXPECT_EQ(waveTableSet(kBandLimitedSquare), nullptr);
  EXPECT_EQ(newWaveOscillator(3), nullptr);
  EXPECT_EQ(newWaveOscillator(-1), nullptr);
  WaveOscillator* tri = newWaveOscillator(kBandLimitedTriangle);  // builds the tables again
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->table, waveTableSet(kBandLimitedTriangle));
  // The triangle is a cosine series, which crosses zero upwards three quarters through its cycle;
  // the sine-based saw does so at 0.
  EXPECT_EQ(tri->phase, 0.75);
  EXPECT_EQ(tri->gain, tri->firstRowGain);
  WaveOscillator* saw = newWaveOscillator(kBandLimitedSaw);
  ASSERT_NE(saw, nullptr);
  EXPECT_EQ(saw->phase, 0.0);
  EXPECT_EQ(saw->firstRowGain, 1.0);
  freeWaveOscillator(tri);
  freeWaveOscillator(saw);
}

TEST(RegionReadHead, FadeFallsToOnePercentInSixMilliseconds) {
  for (double sr : {44100.0, 48000.0, 96000.0}) {
    RegionReadHead* head = newRegionReadHead(sr);
    ASSERT_NE(head, nullptr);
    // At 48000 Hz, 6 ms are 288 samples, so the coefficient is about 0.984: multiplied 288 times
    // it leaves 0.01.
    EXPECT_NEAR(std::pow(static_cast<double>(head->fadeCoefficient), 0.006 * sr), 0.01, 1e-4);
    EXPECT_EQ(head->windowStart, -400.0);
    EXPECT_EQ(head->firstRun, 1);
    EXPECT_DOUBLE_EQ(head->windowPhaseStep * head->windowLength, M_PI);
    delete head;
  }
}

}  // namespace
}  // namespace korvane
