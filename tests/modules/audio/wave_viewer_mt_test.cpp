// The wave viewer resized and cleared on one thread while another processes: the processing
// side never waits, and its outputs always equal its inputs.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "modules/audio/wave_viewer.h"
#include "runtime/processing_thread.h"
#include "tests/modules/audio/monitors_test_support.h"

namespace korvane::testing {
namespace {

class WaveViewerThreadsTest : public MonitorBoardTest {};

TEST_F(WaveViewerThreadsTest, ResizeAndClearWhileProcessingKeepOutputsEqualToInputs) {
  for (bool basic : {false, true}) {
    SCOPED_TRACE(basic ? "basic" : "normal");
    auto& viewer = make<WaveViewer>(2u, basic);
    feed(viewer, 0, [](int64_t i) { return double(i % 1000) * 0.001; });
    feed(viewer, 1, [](int64_t i) { return -double(i % 777); });
    if (basic) {
      feed(viewer, 2, [](int64_t i) { return (i / 300) % 2 ? 1.0 : 0.0; });
      feed(viewer, 3, [](int64_t i) { return i % 5000 == 17 ? 1.0 : 0.0; });
    }
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> blocksRun{0};
    std::thread audio([&] {
      ProcessingThreadScope processing;
      const uint32_t n = block();
      while (!done.load(std::memory_order_acquire)) {
        cycles(1, [&](int64_t stamp) {
          for (int c = 0; c < 2; ++c) {
            const double* out = pullBlock(viewer, stamp, c);
            const double* in = viewer.sampleInput(uint32_t(c));
            for (uint32_t j = 0; j < n; ++j)
              if (out[j] != in[j]) mismatches.fetch_add(1, std::memory_order_relaxed);
          }
        });
        blocksRun.fetch_add(1, std::memory_order_relaxed);
      }
    });
    const double sizes[] = {5.0, 200.0, 1.0, 1500.0, 40.0, 3000.0, 0.5};
    for (int step = 0; step < 40; ++step) {
      setAsEditor(viewer, 0, sizes[step % 7]);
      nonGuiIdle();  // applies the size (growing reallocates under the lock)
      nonGuiIdle();  // announces data, or carries out a clear
      guiIdle();
    }
    done.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_GT(blocksRun.load(), 40);
    dropModules();
  }
}

// Nothing pulls the viewer: it captures in its post-clock tick on the driver's thread while the
// main thread resizes it and announces its data; the tick never waits and the newest block ends
// up in the buffer.
TEST_F(WaveViewerThreadsTest, CapturingOnItsOwnAfterTheCycleWhileResizedNeverWaits) {
  auto& viewer = make<WaveViewer>(1u);
  feed(viewer, 0, [](int64_t i) { return double(i % 1000) * 0.001 + 0.5; });
  std::atomic<bool> done{false};
  std::atomic<int> blocksRun{0};
  std::thread audio([&] {
    ProcessingThreadScope processing;
    while (!done.load(std::memory_order_acquire)) {
      cycles(1);
      blocksRun.fetch_add(1, std::memory_order_relaxed);
    }
  });
  const double sizes[] = {5.0, 200.0, 1.0, 1500.0, 40.0};
  for (int step = 0; step < 25; ++step) {
    setAsEditor(viewer, 0, sizes[step % 5]);
    nonGuiIdle();
    nonGuiIdle();
    guiIdle();
  }
  done.store(true, std::memory_order_release);
  audio.join();
  EXPECT_GT(blocksRun.load(), 25);
  cycles(1);
  ASSERT_GT(viewer.writePosition(), 0u);
  EXPECT_GE(viewer.channelBuffer(0)[viewer.writePosition() - 1], 0.5) << "nothing captured";
}

}  // namespace
}  // namespace korvane::testing
