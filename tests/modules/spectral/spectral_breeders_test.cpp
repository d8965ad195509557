// Breeders, buffers and variables on hand-made frames: ratios and random weights, the buffer's
// capacity, capture and playback positions and its zeroed storage, the variables' fill.

#include <cmath>
#include <string>
#include <vector>

#include "modules/spectral/spectral_breeders.h"
#include "tests/modules/spectral/spectral_frames_test_support.h"

namespace korvane::testing {
namespace {

TEST(SpectralBreeder, RatioMixesTheInputs) {
  for (const char* id : {"com.korvane.FrequencyBreeder", "com.korvane.MagnitudeBreeder"}) {
    SCOPED_TRACE(id);
    SpectralFrameBench bench(512, 512, 4);
    Zimble& breeder = bench.make(id);
    const PortKind kind = std::string(id).find("Frequency") != std::string::npos
                              ? PortKind::Frequency
                              : PortKind::Magnitude;
    SpectralFeed& feed = kind == PortKind::Frequency ? bench.feed(2, 0) : bench.feed(0, 2);
    SpectralFrameBench::connect(feed, 0, breeder, 0);
    SpectralFrameBench::connect(feed, 1, breeder, 1);
    for (uint32_t f = 0; f < bench.frames(); ++f) {
      feed.setFrame(kind, 0, f, [f](uint32_t k) { return 4.0f * float(k) + float(f); });
      feed.setFrame(kind, 1, f, [f](uint32_t k) { return 100.0f - float(k) - 10.0f * float(f); });
    }
    for (double ratio : {0.25, 1.0, 0.0, 0.5}) {
      setReal(breeder, 0, ratio);
      bench.cycle(breeder);
      for (uint32_t f = 0; f < bench.frames(); ++f) {
        for (uint32_t k = 0; k < bench.bins(); ++k) {
          const float a = 4.0f * float(k) + float(f), b = 100.0f - float(k) - 10.0f * float(f);
          ASSERT_FLOAT_EQ(spectralOut(breeder, kind, 0, f)[k],
                          float((1.0 - ratio) * b + ratio * a))
              << "ratio " << ratio << " bin " << k << " frame " << f;
        }
      }
    }
  }
}

// Inputs 1 and 0: the output is the weight drawn for the bin.
TEST(SpectralBreeder, CrazyGeneticsDrawsAWeightPerBinAndBlock) {
  SpectralFrameBench bench(512, 512, 4);
  Zimble& breeder = bench.make("com.korvane.MagnitudeBreeder");
  SpectralFeed& feed = bench.feed(0, 1);
  SpectralFrameBench::connect(feed, 0, breeder, 0);
  feed.set(PortKind::Magnitude, 0, {1.0f});
  setBool(breeder, 1, true);
  std::vector<float> previous;
  for (int block = 0; block < 3; ++block) {
    bench.cycle(breeder);
    std::vector<float> now;
    for (uint32_t f = 0; f < bench.frames(); ++f)
      now.insert(now.end(), spectralOut(breeder, PortKind::Magnitude, 0, f),
                 spectralOut(breeder, PortKind::Magnitude, 0, f) + bench.bins());
    double sum = 0.0;
    for (float w : now) {
      ASSERT_GE(w, 0.0f);
      ASSERT_LE(w, 1.0f);
      sum += w;
    }
    EXPECT_NEAR(sum / double(now.size()), 0.5, 0.05);  // 1024 uniform draws
    EXPECT_NE(now[0], now[1]);
    if (!previous.empty()) { EXPECT_NE(now, previous); }
    previous = now;
  }
}

TEST(SpectralBuffer, CapacityIsTheBlocksOfFiveSeconds) {
  EXPECT_EQ(SpectralBuffer::capacityFor(44100.0, 256), 861);
  EXPECT_EQ(SpectralBuffer::capacityFor(48000.0, 512), 468);
  SpectralFrameBench bench(256, 512, 2);
  auto& buffer = dynamic_cast<SpectralBuffer&>(bench.make("com.korvane.FrequencyBuffer"));
  EXPECT_EQ(buffer.capacity(), 861);
  EXPECT_EQ(buffer.length(), 861);
  setReal(buffer, 1, 2.5);
  EXPECT_EQ(buffer.length(), 430);
  setReal(buffer, 1, 0.0);
  EXPECT_EQ(buffer.length(), 0);
}

// A buffer fed by frames whose bins hold the feed's block number (and 1000 x the frame slot).
struct BufferRig {
  explicit BufferRig(const std::string& id, uint32_t block = 256, uint32_t overlap = 2)
      : bench(block, 512, overlap),
        buffer(dynamic_cast<SpectralBuffer&>(bench.make(id))),
        kind(id.find("Frequency") != std::string::npos ? PortKind::Frequency
                                                        : PortKind::Magnitude),
        feed(kind == PortKind::Frequency ? bench.feed(1, 0) : bench.feed(0, 1)) {
    SpectralFrameBench::connect(feed, 0, buffer, 0);
  }
  // One block fed with `mark`; what the output shows in frame slot 0 (checked the same in every
  // bin, each slot f offset by 1000 f).
  float block(float mark) {
    for (uint32_t f = 0; f < bench.frames(); ++f)
      feed.setFrame(kind, 0, f, {mark + 1000.0f * float(f)});
    bench.cycle(buffer);
    const float shown = spectralOut(buffer, kind)[0];
    for (uint32_t f = 0; f < bench.frames(); ++f) {
      const float want = shown == 0.0f && f > 0 ? 0.0f : shown + 1000.0f * float(f);
      for (uint32_t k = 0; k < bench.bins(); ++k)
        EXPECT_EQ(spectralOut(buffer, kind, 0, f)[k], want) << "frame " << f << " bin " << k;
    }
    return shown;
  }
  void mode(int32_t m) { setReal(buffer, 0, m); }

  SpectralFrameBench bench;
  SpectralBuffer& buffer;
  PortKind kind;
  SpectralFeed& feed;
};

TEST(SpectralBuffer, CaptureWrapsAfterTheLengthAndPlaybackReplaysFromEntryZero) {
  for (const char* id : {"com.korvane.FrequencyBuffer", "com.korvane.MagnitudeBuffer"}) {
    SCOPED_TRACE(id);
    BufferRig rig(id);
    setReal(rig.buffer, 1, 2.5);  // L = 430
    rig.mode(SpectralBuffer::kCapture);
    // Capture passes its input; the position runs 0 ... 429, then entry 0 is written again.
    for (int b = 0; b < 430; ++b) {
      EXPECT_EQ(rig.buffer.position(), b);
      ASSERT_EQ(rig.block(float(b + 1)), float(b + 1));
    }
    EXPECT_EQ(rig.buffer.position(), 430);
    rig.block(5000.0f);  // entry 0 again
    EXPECT_EQ(rig.buffer.position(), 1);
    // Playback starts at entry 0: 5000, then what the first pass left (2, 3, ...).
    rig.mode(SpectralBuffer::kPlayback);
    EXPECT_EQ(rig.block(-1.0f), 5000.0f);
    for (int b = 1; b < 430; ++b) ASSERT_EQ(rig.block(-1.0f), float(b + 1)) << b;
    EXPECT_EQ(rig.block(-1.0f), 5000.0f);  // wrapped
  }
}

TEST(SpectralBuffer, ShortCaptureThenPlaybackPlaysOnIntoNeverCapturedZeroedEntries) {
  BufferRig rig("com.korvane.MagnitudeBuffer");
  rig.mode(SpectralBuffer::kCapture);
  for (int b = 0; b < 100; ++b) rig.block(float(b + 1));
  rig.mode(SpectralBuffer::kPlayback);
  for (int b = 0; b < 100; ++b) ASSERT_EQ(rig.block(-1.0f), float(b + 1)) << b;
  // Entries 100 ... 860 were never captured: silence, not what the memory held before.
  for (int b = 100; b < 861; ++b) ASSERT_EQ(rig.block(-1.0f), 0.0f) << b;
  EXPECT_EQ(rig.block(-1.0f), 1.0f);
}

TEST(SpectralBuffer, ModeChangesRestartAtEntryZeroAndBypassDoesNotAdvance) {
  BufferRig rig("com.korvane.FrequencyBuffer");
  rig.mode(SpectralBuffer::kCapture);
  for (int b = 0; b < 10; ++b) rig.block(float(b + 1));
  rig.mode(SpectralBuffer::kBypass);
  EXPECT_EQ(rig.block(77.0f), 77.0f);
  EXPECT_EQ(rig.block(78.0f), 78.0f);
  EXPECT_EQ(rig.buffer.position(), 0);
  rig.mode(SpectralBuffer::kCapture);  // again from entry 0
  rig.block(500.0f);
  rig.block(501.0f);
  rig.mode(SpectralBuffer::kPlayback);
  EXPECT_EQ(rig.block(-1.0f), 500.0f);
  EXPECT_EQ(rig.block(-1.0f), 501.0f);
  EXPECT_EQ(rig.block(-1.0f), 3.0f);
  // "Buffer Size" 0: every block uses entry 0 alone.
  setReal(rig.buffer, 1, 0.0);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(rig.block(-1.0f), 500.0f);
  rig.mode(SpectralBuffer::kCapture);
  rig.block(9.0f);
  rig.block(10.0f);
  rig.mode(SpectralBuffer::kPlayback);
  EXPECT_EQ(rig.block(-1.0f), 10.0f);
}

// Playback from storage never captured, after creation and after a settings change (which
// replaces the storage for the new block count): silence, not what the memory held before.
TEST(SpectralBuffer, StorageIsSilentWhenAllocatedAndRenewedBySettingsChanges) {
  BufferRig rig("com.korvane.MagnitudeBuffer");
  rig.mode(SpectralBuffer::kPlayback);
  for (int b = 0; b < 8; ++b) ASSERT_EQ(rig.block(-1.0f), 0.0f) << b;
  rig.mode(SpectralBuffer::kCapture);
  for (int b = 0; b < 8; ++b) rig.block(float(b + 1));
  // A buffer without a cable on the new settings: what it plays is its fresh storage.
  SpectralFrameBench bench;
  auto& buffer = dynamic_cast<SpectralBuffer&>(bench.make("com.korvane.FrequencyBuffer"));
  DSPInfo other(48000, 256, 1024, 2, 0, false);
  buffer.preDSPInfoChanged();
  ASSERT_TRUE(buffer.resetDSPInfo(&other));
  EXPECT_EQ(buffer.capacity(), 468);
  EXPECT_EQ(buffer.length(), 468);
  EXPECT_EQ(buffer.position(), 0);
  setReal(buffer, 0, SpectralBuffer::kPlayback);
  std::vector<float*> frames(other.framesPerBlock, nullptr);
  for (int b = 0; b < 8; ++b) {
    buffer.pull(&buffer.getPorts(kSideOutput)[0], 256 * b, nullptr, nullptr, nullptr,
                frames.data());
    for (uint32_t k = 0; k < other.binCount; ++k)
      ASSERT_EQ(buffer.frequencyOutput(0)[0][k], 0.0f) << b << " bin " << k;
  }
  buffer.preDSPInfoChanged();
  ASSERT_TRUE(buffer.resetDSPInfo(&bench.dsp));  // back before `other` goes
}

// Four frames per block: each frame slot has entries of its own.
TEST(SpectralBuffer, EveryFrameSlotIsStoredOnItsOwn) {
  BufferRig rig("com.korvane.FrequencyBuffer", 512, 4);
  ASSERT_EQ(rig.bench.frames(), 4u);
  EXPECT_EQ(rig.buffer.capacity(), 861);
  rig.mode(SpectralBuffer::kCapture);
  for (int b = 0; b < 5; ++b) rig.block(float(b + 1));
  rig.mode(SpectralBuffer::kPlayback);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(rig.block(-1.0f), float(b + 1));  // slots checked inside
}

TEST(SpectralVariable, FillsEveryBinAndWritesOnlyWhenTheValueChanges) {
  for (const char* id : {"com.korvane.FrequencyVariable", "com.korvane.MagnitudeVariable"}) {
    SCOPED_TRACE(id);
    SpectralFrameBench bench(512, 512, 4);
    Zimble& variable = bench.make(id);
    const bool frequency = std::string(id).find("Frequency") != std::string::npos;
    const PortKind kind = frequency ? PortKind::Frequency : PortKind::Magnitude;
    Parameter* value = variable.getParameter(0);
    EXPECT_EQ(value->getRangeMin(), 0.0);
    EXPECT_EQ(value->getRangeMax(), frequency ? 10000.0 : 1.0);
    EXPECT_EQ(value->getMax(), 3.4028234663852886e38);
    EXPECT_EQ(value->getMin(), -3.4028234663852886e38);
    auto expectFilled = [&](float want, float bin9) {
      for (uint32_t f = 0; f < bench.frames(); ++f)
        for (uint32_t k = 0; k < bench.bins(); ++k)
          ASSERT_EQ(spectralOut(variable, kind, 0, f)[k], k == 9 && f == 0 ? bin9 : want) << k;
    };
    setReal(variable, 0, frequency ? 440.0 : 0.5);
    bench.cycle(variable);
    const float v = frequency ? 440.0f : 0.5f;
    expectFilled(v, v);
    // Unchanged value: the frames are not written again (a mark in bin 9 stays).
    const_cast<float*>(spectralOut(variable, kind))[9] = -3.0f;
    bench.cycle(variable);
    expectFilled(v, -3.0f);
    // 0.1 is no 32-bit float: written at every block.
    setReal(variable, 0, 0.1);
    bench.cycle(variable);
    const_cast<float*>(spectralOut(variable, kind))[9] = -3.0f;
    bench.cycle(variable);
    expectFilled(0.1f, 0.1f);
    // After a stop the cleared frames get the value again.
    setReal(variable, 0, 0.5);
    bench.cycle(variable);
    variable.stop();
    EXPECT_EQ(spectralOut(variable, kind)[0], 0.0f);
    bench.cycle(variable);
    expectFilled(0.5f, 0.5f);
  }
}

}  // namespace
}  // namespace korvane::testing
