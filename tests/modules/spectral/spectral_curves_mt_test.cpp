// The panels draw and clear curves on their thread while the drawn-curve modules process on
// another: every output stays one the curves in play can give, and nothing races.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "runtime/processing_thread.h"
#include "spectral_curves_support.h"

namespace korvane::testing {
namespace {

TEST(DrawnCurveThreads, SetBinValueAndClearCurvesWhileModulesProcess) {
  // Inputs: magnitude 0.5 in every bin (channel 2: 1.0), frequency = frame number.
  const auto half = [](int64_t, int32_t) { return 0.5f; };
  const auto frame = [](int64_t f, int32_t) { return float(f % 1000); };
  CurveBoard eq("com.korvane.SpectralGraphEditor", 44100, 256, 512, 2);
  CurveBoard analyzer("com.korvane.SpectralGraphAnalyzer_2", 44100, 256, 512, 2);
  CurveBoard delay("com.korvane.SpectralBinDelay2", 44100, 256, 512, 2);
  CurveBoard graph("com.korvane.SpectralGraph", 44100, 256, 512, 2);
  eq.feed(frame, half);
  analyzer.feed(frame, half, 2);
  delay.feed(frame, half);

  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> blocks{0};
  auto expect = [&bad](bool ok) {
    if (!ok) bad.fetch_add(1, std::memory_order_relaxed);
  };
  std::thread audio([&] {
    ProcessingThreadScope processing;
    while (!done.load(std::memory_order_acquire)) {
      eq.cycle();
      analyzer.cycle();
      delay.cycle();
      graph.cycle();
      for (uint32_t j = 0; j < 256; ++j) {
        const float gained = eq.magnitudeOut(0, 0, j);  // gains 0, 1 or 2 on 0.5
        expect(gained == 0.0f || gained == 0.5f || gained == 1.0f);
        expect(analyzer.magnitudeOut(0, 0, j) == 0.5f && analyzer.magnitudeOut(1, 0, j) == 1.0f);
        const float delayed = delay.magnitudeOut(0, 0, j);  // silence or an earlier frame
        expect(delayed == 0.0f || delayed == 0.5f);
        const float drawn = graph.magnitudeOut(0, 0, j);
        expect(drawn == 0.0f || drawn == 0.25f || drawn == 0.75f);
      }
      blocks.fetch_add(1);
    }
  });
  // The drawing starts once the audio thread runs, and goes on for at least 60 rounds and until
  // blocks have run beside it (or ten seconds passed on a machine too loaded to run them).
  while (blocks.load() == 0) std::this_thread::yield();
  const int started = blocks.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int round = 0; round < 60 || (blocks.load() < started + 20 &&
                                     std::chrono::steady_clock::now() < deadline);
       ++round) {
    for (int32_t j = 0; j < 256; ++j) {
      eq.module->setBinValue(j, float((j + round) % 3));
      delay.module->setBinValue(j, float((j * 37 + round * 11) % 5000));
      graph.module->setBinValue(j, (j + round) % 2 ? 0.25f : 0.75f);
    }
    for (int32_t j = 0; j < 512; ++j) (void)analyzer.module->binValue(j);
    eq.module->clearCurves();
    analyzer.module->clearCurves();
    graph.module->clearCurves();
  }
  // A few blocks after the last clear, then stop.
  const int cleared = blocks.load();
  while (blocks.load() < cleared + 3) std::this_thread::yield();
  done.store(true, std::memory_order_release);
  audio.join();
  EXPECT_GT(cleared, started);
  EXPECT_EQ(bad.load(), 0);
  // Peaks are collected again after the last clear.
  EXPECT_EQ(analyzer.module->binValue(256 + 3), 1.0f);
  EXPECT_EQ(eq.module->binValue(256 + 3), 0.5f);
}

}  // namespace
}  // namespace korvane::testing
