// Basic Audio Buffer: interpolated reads at the memory's edges, gates at exactly 1.0, record
// positions truncated toward zero, clearing, and "Size in ms" applied on the idle tick.

#include "modules/audiofile/basic_audio_buffer.h"

#include <cmath>
#include <limits>

#include "tests/modules/audiofile/memory_buffer_test_support.h"

namespace korvane::testing {
namespace {

// 1 ms at 48 kHz: 48 samples, recorded with the ramp k + 1 at construction. The audio input is
// `input` (the ramp of the sample index when unset), the record position the sample index while
// `recordByIndex`, else the held value.
struct BasicBufferRig : MemoryBufferRig {
  BasicBufferRig() : MemoryBufferRig(16, 48000) {
    buffer = &add<BasicAudioBuffer>();
    feed(*buffer, BasicAudioBuffer::kAudioIn,
         [this](int64_t i) { return std::isnan(input) ? double((i - origin) % 48 + 1) : input; });
    for (uint32_t in : {BasicAudioBuffer::kPlayPosition, BasicAudioBuffer::kPlayGate,
                        BasicAudioBuffer::kRecordGate, BasicAudioBuffer::kClearTrigger})
      feedHeld(*buffer, in);
    feed(*buffer, BasicAudioBuffer::kRecordPosition,
         [this](int64_t i) { return recordByIndex ? double(i - origin) : recordAt; });
    setReal(*buffer, BasicAudioBuffer::kSizeMs, 1.0);
    context.tickIdle();
    recordRamp(48);
  }
  // Records `count` samples of the ramp at positions 0, 1, ...
  void recordRamp(size_t count) {
    origin = stamp;
    recordByIndex = true;
    held[BasicAudioBuffer::kRecordGate] = 1.0;
    run(*buffer, count);
    held[BasicAudioBuffer::kRecordGate] = 0.0;
    recordByIndex = false;
  }
  // One block with the play inputs held; gives its first output sample.
  double readAt(double position, double gate = 1.0) {
    held[BasicAudioBuffer::kPlayPosition] = position;
    held[BasicAudioBuffer::kPlayGate] = gate;
    return run(*buffer, 16)[0][0];
  }
  BasicAudioBuffer* buffer;
  int64_t origin = 0;
  bool recordByIndex = false;
  double recordAt = -1.0;
  double input = std::nan("");
};

class BasicAudioBufferTest : public ::testing::Test {
 protected:
  BasicBufferRig rig;
};

TEST_F(BasicAudioBufferTest, InterpolatedReadsAtTheEdgesOfTheMemory) {
  ASSERT_EQ(rig.buffer->sampleCount(), 48);
  EXPECT_EQ(rig.buffer->sampleAt(47), 48.0);
  EXPECT_EQ(rig.buffer->sampleAt(48), 1.0);  // guard entry N copies sample 0
  struct Case {
    int mode;
    double position;
    double expected;
  } cases[] = {
      {0, 5.9, 6.0},      // truncation
      {1, 5.5, 7.0},      // rounding up at .5
      {1, 47.5, 1.0},     // from N - 0.5 the guard copy of sample 0
      {2, 47.75, 12.75},  // linear between the last sample and sample 0
      {2, 10.25, 11.25},  // linear on the ramp
      {3, 10.5, 11.5},    // the splines reproduce a ramp
      {4, 10.5, 11.5},   {5, 10.5, 11.5},        {4, 0.3, 2.0},  // hermite below 1 reads at 1.0
      {4, 1.0, 2.0},     {3, 0.0, 2.0},                          // so does spline4
      {5, 0.3, 3.0},                      // the 6-point spline below 2 reads at 2.0
      {5, 1.7, 3.0},     {0, -0.1, 0.0},  // outside 0 .. N - 1: silence
      {0, 48.0, 0.0},    {0, std::nan(""), 0.0},
  };
  for (const Case& c : cases) {
    setReal(*rig.buffer, BasicAudioBuffer::kInterpolation, c.mode);
    EXPECT_NEAR(rig.readAt(c.position), c.expected, 1e-6)
        << "mode " << c.mode << " position " << c.position;
  }
  // The 4-point reads at the last sample reach into the guard entries (1, 2, 3 after 48).
  setReal(*rig.buffer, BasicAudioBuffer::kInterpolation, 4);
  EXPECT_NEAR(
      rig.readAt(47.5),
      48.0 + 0.5 * (0.5 * (1.0 - 47.0) + 0.5 * ((47.0 - 2.5 * 48.0 + 2.0 * 1.0 - 0.5 * 2.0) +
                                                0.5 * (1.5 * (48.0 - 1.0) + 0.5 * (2.0 - 47.0)))),
      1e-9);
}

TEST_F(BasicAudioBufferTest, GatesActOnlyAtExactlyOne) {
  setReal(*rig.buffer, BasicAudioBuffer::kInterpolation, 0);
  EXPECT_EQ(rig.readAt(3.0, 1.0), 4.0);
  EXPECT_EQ(rig.readAt(3.0, 0.999), 0.0);
  EXPECT_EQ(rig.readAt(3.0, 1.001), 0.0);
  // A record gate of 2.0 records nothing.
  rig.recordAt = 3.0;
  rig.input = -5.0;
  rig.held[BasicAudioBuffer::kRecordGate] = 2.0;
  rig.run(*rig.buffer, 16);
  EXPECT_EQ(rig.buffer->sampleAt(3), 4.0);
}

TEST_F(BasicAudioBufferTest, RecordPositionsTruncateTowardZero) {
  struct Case {
    double position;
    int32_t written;  // -1: nothing
  } cases[] = {{-0.5, 0}, {-1.0, -1}, {48.0, -1}, {6.9, 6}, {47.99, 47}, {std::nan(""), -1}};
  int marker = 100;
  for (const Case& c : cases) {
    std::vector<double> before;
    for (int k = 0; k < 55; ++k) before.push_back(rig.buffer->sampleAt(k));
    rig.recordAt = c.position;
    rig.input = double(++marker);
    rig.held[BasicAudioBuffer::kRecordGate] = 1.0;
    rig.run(*rig.buffer, 16);
    rig.held[BasicAudioBuffer::kRecordGate] = 0.0;
    for (int k = 0; k < 55; ++k) {
      // Writing sample k <= 6 also writes its guard copy N + k.
      const bool written =
          c.written >= 0 && (k == c.written || (c.written <= 6 && k == 48 + c.written));
      EXPECT_EQ(rig.buffer->sampleAt(k), written ? double(marker) : before[size_t(k)])
          << "position " << c.position << " entry " << k;
    }
  }
}

TEST_F(BasicAudioBufferTest, ClearWaitsForTheIdleTickUnlessImmediate) {
  setReal(*rig.buffer, BasicAudioBuffer::kInterpolation, 0);
  rig.held[BasicAudioBuffer::kClearTrigger] = 1.0;
  EXPECT_EQ(rig.readAt(3.0), 4.0);  // the trigger silences from the next sample on
  rig.held[BasicAudioBuffer::kClearTrigger] = 0.0;
  EXPECT_TRUE(rig.buffer->clearPending());
  EXPECT_EQ(rig.readAt(3.0), 0.0);
  EXPECT_EQ(rig.buffer->sampleAt(3), 4.0);  // still there until the idle tick
  rig.context.tickIdle();
  EXPECT_FALSE(rig.buffer->clearPending());
  for (int k = 0; k < 55; ++k) EXPECT_EQ(rig.buffer->sampleAt(k), 0.0) << k;

  // Immediate: zeroed in the sample, playback goes on with the cleared memory.
  rig.recordRamp(48);
  EXPECT_EQ(rig.buffer->sampleAt(3), 4.0);
  setBool(*rig.buffer, BasicAudioBuffer::kImmediateClearing, true);
  rig.held[BasicAudioBuffer::kClearTrigger] = 1.0;
  rig.readAt(3.0);
  rig.held[BasicAudioBuffer::kClearTrigger] = 0.0;
  EXPECT_FALSE(rig.buffer->clearPending());
  EXPECT_EQ(rig.buffer->sampleAt(3), 0.0);
  EXPECT_EQ(rig.buffer->sampleAt(50), 0.0);
}

TEST_F(BasicAudioBufferTest, SizeChangesOnTheIdleTick) {
  // Sizes outside 1 to 360000 ms are set back to the size in force.
  setReal(*rig.buffer, BasicAudioBuffer::kSizeMs, 0.5);  // below the minimum of 1
  rig.context.tickIdle();
  EXPECT_EQ(rig.buffer->sampleCount(), 48);  // set back to the size in force
  double v = 0;
  rig.buffer->getParameter(BasicAudioBuffer::kSizeMs)->getValue(v);
  EXPECT_EQ(v, 1.0);
  setReal(*rig.buffer, BasicAudioBuffer::kSizeMs, 400000.0);
  rig.context.tickIdle();
  rig.buffer->getParameter(BasicAudioBuffer::kSizeMs)->getValue(v);
  EXPECT_EQ(v, 1.0);
  EXPECT_EQ(rig.buffer->sampleCount(), 48);

  // Within the first allocation (5000 ms) only N changes; above it the memory is cleared.
  setReal(*rig.buffer, BasicAudioBuffer::kSizeMs, 2.0);
  EXPECT_EQ(rig.buffer->sampleCount(), 48);
  EXPECT_TRUE(rig.buffer->resizePending());
  rig.context.tickIdle();
  EXPECT_EQ(rig.buffer->sampleCount(), 96);
  EXPECT_EQ(rig.buffer->sampleAt(5), 6.0);
  EXPECT_EQ(rig.buffer->allocatedLength(), 5000.0);
  setReal(*rig.buffer, BasicAudioBuffer::kSizeMs, 6000.0);
  rig.context.tickIdle();
  EXPECT_EQ(rig.buffer->sampleCount(), 288000);
  EXPECT_EQ(rig.buffer->sampleAt(5), 0.0);
  EXPECT_EQ(rig.buffer->allocatedLength(), 6000.0);
}

TEST_F(BasicAudioBufferTest, LoweringTheSizeKeepsTheSamplesBelowTheNewCount) {
  setReal(*rig.buffer, BasicAudioBuffer::kSizeMs, 2.0);
  rig.context.tickIdle();
  rig.recordRamp(96);
  EXPECT_EQ(rig.buffer->sampleAt(60), 13.0);
  setReal(*rig.buffer, BasicAudioBuffer::kSizeMs, 1.0);
  rig.context.tickIdle();
  EXPECT_EQ(rig.buffer->sampleCount(), 48);
  EXPECT_EQ(rig.buffer->allocatedLength(), 5000.0);
  EXPECT_EQ(rig.buffer->sampleAt(10), 11.0);
  EXPECT_EQ(rig.buffer->getPorts(kSideOutput)[1].name, "Number of samples in buffer");
  EXPECT_EQ(rig.run(*rig.buffer, 16)[1][0], 48.0);
}

}  // namespace
}  // namespace korvane::testing
