// The level meter and the wave viewer on a running instance: pass-through, meters, capture
// lengths, resizing, the basic variant's gate and clear, refused sizes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "media/audio_data_provider.h"
#include "modules/audio/audio_level_meter.h"
#include "modules/audio/wave_viewer.h"
#include "tests/modules/audio/monitors_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Runs an audio level meter and a wave viewer on a live instance and compares what they output,
// record and log with values worked out by hand. Tests feed an input with a function of the sample
// index, run blocks of 256 samples through cycles and pull the outputs inside the callback. Size
// changes and clear requests wait for an idle tick, so a test sets the parameter, calls nonGuiIdle
// and then reads length, capacity or ring contents. A listener on the viewer's provider shows when
// data is announced.
class LevelMeterTest : public MonitorBoardTest {};

TEST_F(LevelMeterTest, OutputsAreBitIdenticalAndPeaksAbove10001Clip) {
  auto& meter = make<AudioLevelMeter>();
  // Left peaks at 1.0001 exactly (no clip), right just above it; odd values keep every bit.
  feed(meter, 0, [](int64_t i) { return i % 256 == 7 ? -1.0001 : std::sin(0.37 * double(i)) / 3.0; });
  feed(meter, 1, [](int64_t i) { return i % 256 == 9 ? 1.00011 : std::cos(0.11 * double(i)) / 7.0; });
  for (int k = 0; k < 3; ++k) {
    cycles(1, [&](int64_t stamp) {
      for (int c = 0; c < 2; ++c) {
        const double* out = pullBlock(meter, stamp, c);
        // Comparing bytes also catches a changed sign of zero, which == would let through.
        ASSERT_EQ(std::memcmp(out, meter.sampleInput(c), block() * sizeof(double)), 0) << c;
      }
    });
  }
  uint8_t clip = 0;
  float level = 0, hold = 0, peak = 0;
  ASSERT_NE(meter.getMeter(0), nullptr);
  ASSERT_TRUE(meter.getMeter(0)->takeReading(clip, level, hold, peak));
  EXPECT_EQ(clip, 0);
  // The peak keeps its sign: the largest magnitude on the left is the negative sample at 7, 263
  // and 519.
  EXPECT_FLOAT_EQ(peak, -1.0001f);
  ASSERT_NE(meter.getMeter(1), nullptr);
  ASSERT_TRUE(meter.getMeter(1)->takeReading(clip, level, hold, peak));
  EXPECT_EQ(clip, 1);
  EXPECT_EQ(meter.getMeter(2), nullptr);
  EXPECT_EQ(meter.getMeter(100), nullptr);
}

// Counts the provider's events.
class ProviderEvents : public AudioDataProviderListener {
 public:
  void providerEvent(AudioDataProviderEvent& event) override { kinds.push_back(event.kind); }
  std::vector<int32_t> kinds;
};

class WaveViewerTest : public MonitorBoardTest {
 protected:
  // Reads the size parameter, a length in milliseconds: 1000 at 44100 Hz is 44100 samples.
  static double sizeOf(Zimble& m) {
    double v = 0;
    m.getParameter(0)->getValue(v);
    return v;
  }
};

TEST_F(WaveViewerTest, LengthFollowsTheSampleRate) {
  auto& viewer = make<WaveViewer>(2u);
  EXPECT_EQ(viewer.getTypeId(), "com.korvane.WaveViewer_2");
  EXPECT_EQ(viewer.captureLength(), 44100u);
  EXPECT_EQ(viewer.capacity(), 44100u);
  ProviderEvents events;
  viewer.provider()->addListener(&events);
  instance->resetStaticDSP(48000, 0, 0, 0, -1, false);
  EXPECT_EQ(viewer.captureLength(), 48000u);
  EXPECT_EQ(viewer.provider()->frameCount(), 48000u);
  EXPECT_EQ(viewer.provider()->channelCount(), 2u);
  // One resize gives exactly one pair, the warning before the change and the notice after it.
  EXPECT_EQ(events.kinds, (std::vector<int32_t>{kAudioDataWillChange, kAudioDataChanged}));
  // The listener lives on this stack frame, so it has to leave the provider before the test
  // returns.
  viewer.provider()->removeListener(&events);
}

TEST_F(WaveViewerTest, CapturesTheNewestSamplesAndPassesThrough) {
  auto& viewer = make<WaveViewer>(1u);
  setAsEditor(viewer, 0, 10.0);  // 441 samples
  nonGuiIdle();
  ASSERT_EQ(viewer.captureLength(), 441u);
  feed(viewer, 0, [](int64_t i) { return double(i); });
  cycles(5, [&](int64_t stamp) {
    const double* out = pullBlock(viewer, stamp, 0);
    for (uint32_t j = 0; j < block(); ++j) ASSERT_EQ(out[j], double(stamp + j));
  });
  // 1280 samples into a ring of 441: sample i sits at i mod 441.
  const double* ring = viewer.channelBuffer(0);
  for (uint32_t j = 0; j < 441; ++j) {
    // Finds the last sample index below 1280 that maps to slot j. Slot 397 holds 1279, the very
    // last sample; slot 398 holds 839, the oldest one still in the ring.
    int64_t newest = 1279 - ((1279 - j) % 441 + 441) % 441;
    ASSERT_EQ(ring[j], double(newest)) << j;
  }
  ProviderEvents events;
  viewer.provider()->addListener(&events);
  nonGuiIdle();
  EXPECT_EQ(events.kinds.size(), 2u) << "new samples are announced on the idle tick";
  viewer.provider()->removeListener(&events);
}

TEST_F(WaveViewerTest, ShrinkingKeepsTheBlockAndGrowingClearsIt) {
  auto& viewer = make<WaveViewer>(2u);
  feed(viewer, 0, [](int64_t) { return 1.0; });
  cycles(170, [&](int64_t stamp) { pullBlock(viewer, stamp, 0); });  // 43520 samples
  const uint32_t pos = viewer.writePosition();
  // The write position must lie beyond the coming length of 22050, otherwise the reset to 0
  // checked below would prove little.
  ASSERT_GT(pos, 22050u);
  setAsEditor(viewer, 0, 500.0);
  EXPECT_EQ(viewer.captureLength(), 44100u) << "applied on the idle tick";
  nonGuiIdle();
  EXPECT_EQ(viewer.captureLength(), 22050u);
  // Shrinking changes the length in use but not the allocation, so growing back to 1000 ms needs
  // no new memory and keeps the samples.
  EXPECT_EQ(viewer.capacity(), 44100u);
  EXPECT_EQ(viewer.writePosition(), 0u);
  EXPECT_EQ(viewer.channelBuffer(0)[100], 1.0);
  setAsEditor(viewer, 0, 1000.0);  // not above the largest so far
  nonGuiIdle();
  EXPECT_EQ(viewer.capacity(), 44100u);
  EXPECT_EQ(viewer.channelBuffer(0)[100], 1.0);
  // 2000 ms is 88200 samples, above the capacity of 44100, so both channels get new storage that
  // starts at zero.
  setAsEditor(viewer, 0, 2000.0);
  nonGuiIdle();
  EXPECT_EQ(viewer.captureLength(), 88200u);
  EXPECT_EQ(viewer.capacity(), 88200u);
  for (unsigned c = 0; c < 2; ++c)
    for (uint32_t j = 0; j < 88200; ++j) ASSERT_EQ(viewer.channelBuffer(c)[j], 0.0) << c << " " << j;
}

TEST_F(WaveViewerTest, BasicGateRecordsOnlyAtExactlyOneAndRestartsOnEachOpening) {
  auto& viewer = make<WaveViewer>(1u, true);
  EXPECT_EQ(viewer.getTypeId(), "com.korvane.BasicWaveViewer_1");
  EXPECT_EQ(viewer.getPorts(kSideInput)[1].name, "Capture Gate");
  EXPECT_EQ(viewer.getPorts(kSideInput)[2].name, "Clear Contents Trigger");
  setAsEditor(viewer, 0, 10.0);  // 441 samples
  nonGuiIdle();
  // The offset of 1000 keeps every recorded value away from 0, so an untouched slot cannot pass
  // for a sample.
  feed(viewer, 0, [](int64_t i) { return 1000.0 + double(i); });
  // Blocks 0-1: gate 0.999; block 2: open for 300 samples from sample 512; block 3 closed;
  // block 4 open from 1024 for the whole block and block 5 (512 samples > 441: wraps).
  feed(viewer, 1, [](int64_t i) {
    if (i < 512) return 0.999;
    if (i < 812) return 1.0;
    if (i < 1024) return 0.0;
    return 1.0;
  });
  std::vector<double> clear(0);
  feed(viewer, 2, [](int64_t) { return 0.0; });
  cycles(2, [&](int64_t stamp) { pullBlock(viewer, stamp, 0); });
  for (uint32_t j = 0; j < 441; ++j) ASSERT_EQ(viewer.channelBuffer(0)[j], 0.0) << j;
  // Samples 512 to 811 are recorded across the block border at 768. The recording must carry on
  // there and not restart, which leaves 300 samples from slot 0 on.
  cycles(2, [&](int64_t stamp) { pullBlock(viewer, stamp, 0); });
  EXPECT_EQ(viewer.channelBuffer(0)[0], 1512.0);
  EXPECT_EQ(viewer.channelBuffer(0)[299], 1811.0);
  EXPECT_EQ(viewer.writePosition(), 300u);
  cycles(2, [&](int64_t stamp) { pullBlock(viewer, stamp, 0); });
  // The opening at 1024 restarted at 0; 512 samples wrapped at 441.
  EXPECT_EQ(viewer.channelBuffer(0)[0], 1000.0 + 1024.0 + 441.0);
  EXPECT_EQ(viewer.channelBuffer(0)[70], 1000.0 + 1024.0 + 511.0);
  EXPECT_EQ(viewer.channelBuffer(0)[71], 1000.0 + 1024.0 + 71.0);
  // 512 - 441 = 71. Carrying on from position 300 would have ended at (300 + 512) mod 441 = 371.
  EXPECT_EQ(viewer.writePosition(), 71u);
}

TEST_F(WaveViewerTest, ClearTriggerEmptiesOnTheIdleTickWithNothingElsePending) {
  auto& viewer = make<WaveViewer>(1u, true);
  setAsEditor(viewer, 0, 10.0);
  nonGuiIdle();
  feed(viewer, 0, [](int64_t) { return 0.5; });
  // The gate closes at 512, so the block that holds the trigger at 700 records nothing and the
  // clear has to cause the idle work by itself.
  feed(viewer, 1, [](int64_t i) { return i < 512 ? 1.0 : 0.0; });
  feed(viewer, 2, [](int64_t i) { return i == 300 ? 0.999 : i == 700 ? 1.0 : 0.0; });
  cycles(2, [&](int64_t stamp) { pullBlock(viewer, stamp, 0); });
  nonGuiIdle();  // the new samples are announced; 0.999 asked for nothing
  nonGuiIdle();
  EXPECT_EQ(viewer.channelBuffer(0)[10], 0.5);
  cycles(1, [&](int64_t stamp) { pullBlock(viewer, stamp, 0); });  // trigger at 700, gate closed
  // The audio block merely notes the request; the contents stay until the idle tick.
  EXPECT_EQ(viewer.channelBuffer(0)[10], 0.5);
  nonGuiIdle();
  for (uint32_t j = 0; j < 441; ++j) ASSERT_EQ(viewer.channelBuffer(0)[j], 0.0) << j;
}

TEST_F(WaveViewerTest, RefusedSizesKeepTheBuffersAndSetTheParameterBack) {
  auto& viewer = make<WaveViewer>(10u);
  setAsEditor(viewer, 0, 500.0);
  nonGuiIdle();
  ASSERT_EQ(viewer.captureLength(), 22050u);
  // The same address after a refusal shows that the old block was kept, not replaced by an equal
  // one.
  const double* before = viewer.channelBuffer(0);
  // One refused size, the text its log line must contain and the limits in force while it is
  // tried.
  struct Case {
    const char* what;
    double size;
    const char* reason;
    int allocations;  // channel allocations allowed, -1 unlimited
    size_t ceiling;   // bytes, 0 the machine's memory
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {Case{"NaN", nan, "not a number", -1, 0},
                        Case{"infinite", inf, "not a number", -1, 0},
                        Case{"negative", -1.0, "out of range", -1, 0},
                        Case{"zero", 0.0, "out of range", -1, 0},
                        Case{"above the range", 360000.01, "out of range", -1, 0},
                        Case{"failed allocation", 2000.0, "out of memory", 0, 0},
                        Case{"more than the machine", 360000.0, "more memory", -1, 64u << 20}}) {
    SCOPED_TRACE(c.what);
    testenv::CapturedLog log;
    Zimble::limitChannelAllocations(c.allocations);
    WaveViewer::setMemoryCeiling(c.ceiling);
    setAsEditor(viewer, 0, c.size);
    nonGuiIdle();
    // Both limits are static and would reach into the next case, so they are lifted before the
    // checks.
    Zimble::limitChannelAllocations(-1);
    WaveViewer::setMemoryCeiling(0);
    EXPECT_EQ(viewer.channelBuffer(0), before);
    EXPECT_EQ(viewer.capacity(), 44100u);
    // The value returns to the 1000 ms of the allocation, not to the 500 ms in use before the
    // refusal.
    EXPECT_EQ(sizeOf(viewer), 1000.0) << "back to the allocated size";
    const std::string text = log.text();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    size_t lines = 0;
    for (size_t at = text.find("refused"); at != std::string::npos; at = text.find("refused", at + 1))
      ++lines;
    EXPECT_EQ(lines, 1u) << text;
    nonGuiIdle();  // the set-back value is applied without a second error
    EXPECT_EQ(viewer.captureLength(), 44100u);
    EXPECT_EQ(log.text().find("refused", log.text().find("refused") + 1), std::string::npos);
    // Every case starts from 500 ms in use over 1000 ms allocated, which keeps those two outcomes
    // apart.
    setAsEditor(viewer, 0, 500.0);
    nonGuiIdle();
  }
}

}  // namespace
}  // namespace korvane::testing
