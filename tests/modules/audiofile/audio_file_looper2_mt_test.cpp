// The Looper's settings changed from another thread while it plays on a sync source: layout,
// stretch and gain settings, loop points and file choices arrive while blocks are processed and
// the idle ticks run; every block is finite, the settings end as the last change left them, and
// every use of the pool files is given back.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>

#include "tests/modules/audiofile/looper_test_support.h"

namespace korvane::testing {
namespace {

float looperMtSample(size_t k) { return 0.25f + float(k % 480) / 960.0f; }

TEST(LooperThreadsTest, SettingsChangedFromAnotherThreadWhileItPlays) {
  REQUIRE_TOOL("sox");
  LooperRig rig;
  const std::string a = rig.file("a.wav", 48000, 24000, looperMtSample, 2);
  const std::string b = rig.file("b.wav", 44100, 9000, looperMtSample, 1);
  {
    AudioFileLooper2& l = rig.board.add<AudioFileLooper2>();
    LooperTransport transport;
    transport.follow(l);
    LooperRig::choose(l, a);

    std::atomic<bool> done{false};
    std::atomic<int> nonFinite{0};
    std::thread player([&] {
      for (int block = 0; block < 3000; ++block) {
        transport.numerator = 3 + block / 500 % 2;  // the source's bar changes too
        transport.prepare(rig.board.dsp.bufferSize, rig.board.dsp.sampleRate);
        rig.board.cycle(l);
        for (uint32_t c = 0; c < 2; ++c) {
          const double* out = l.sampleOutput(c);
          for (uint32_t k = 0; k < rig.board.dsp.bufferSize; ++k)
            if (!std::isfinite(out[k])) nonFinite.fetch_add(1);
        }
      }
      done.store(true);
    });
    int round = 0;
    while (!done.load()) {
      const double r = double(round % 7);
      setReal(l, AudioFileLooper2::kNumerator, r);
      setReal(l, AudioFileLooper2::kDenominator, double(round % 4));
      setReal(l, AudioFileLooper2::kBeats, 1.0 + r);
      setReal(l, AudioFileLooper2::kTempo, 60.0 + 10.0 * r);
      setReal(l, AudioFileLooper2::kInPoint, 100.0 * r);
      setReal(l, AudioFileLooper2::kOutPoint, 5000.0 - 100.0 * r);
      setReal(l, AudioFileLooper2::kMeterAdaptation, double(round % 2));
      setReal(l, AudioFileLooper2::kStretchType, double(round / 3 % 2));
      setReal(l, AudioFileLooper2::kPitchShift, 100.0 * r - 300.0);
      setReal(l, AudioFileLooper2::kGrainSize, 200.0 + 100.0 * r);
      setReal(l, AudioFileLooper2::kMainAmplitude, 0.5 + 0.1 * r);
      setReal(l, AudioFileLooper2::kFileAmplitude, 1.0 - 0.1 * r);
      if (round % 5 == 0) LooperRig::choose(l, round % 10 == 0 ? b : a);
      l.onNonGuiIdle();
      l.onGuiIdle(60.0);
      (void)l.cursorPosition(0);
      l.preSave();
      ++round;
      std::this_thread::yield();
    }
    player.join();
    EXPECT_EQ(nonFinite.load(), 0);
    EXPECT_GT(round, 0);
    // The last changes hold.
    setReal(l, AudioFileLooper2::kBeats, 6.0);
    EXPECT_EQ(l.currentSettings().beats, 6.0);
    rig.board.cycle(l);
  }
  rig.board.modules.clear();
  MediaPool* pool = MediaPool::instance();
  EXPECT_EQ(pool->useCount(pool->pathForName(a)), 0);
  EXPECT_EQ(pool->useCount(pool->pathForName(b)), 0);
}

}  // namespace
}  // namespace korvane::testing
