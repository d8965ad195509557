// The Spectral File Looper while its file changes on another thread: blocks render (some cycles
// skipped, so the idle tick may take a change), a third thread runs the idle tick. Every block
// shows zeros or a frame of one of the files, and every use count comes out right.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media/media_pool.h"
#include "modules/spectral/spectral_file_looper.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/spectral/spectral_file_looper_test_support.h"

namespace korvane::testing {
namespace {

TEST(SpectralFileLooperThreads, FileChangesWhilePlayingAndIdleTicking) {
  media_test::TempDir dir;
  MediaPool* pool = MediaPool::instance();
  const std::string a = dir.file("a.pv"), b = dir.file("b.pv");
  writeLooperTestFile(a, 512, {1, 2});
  writeLooperTestFile(b, 512, {5});
  ASSERT_EQ(pool->load(a), MediaPool::kLoaded);
  ASSERT_EQ(pool->load(b), MediaPool::kLoaded);
  const std::string names[] = {pool->nameForPath(a), pool->nameForPath(b), "        None"};
  {
    SynthesisBoard board(128, 512, 2);
    auto& looper = board.make<SpectralFileLooper>();
    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::thread render([&] {
      for (int block = 0; block < 6000; ++block) {
        if (block % 97 < 3) {
          board.skipCycle();
          continue;
        }
        board.cycleFrames(looper);
        const float v = looper.magnitudeOutput(0)[0][0];
        if (v != 0.0f && v != 1.0f && v != 2.0f && v != 5.0f) unexpected.fetch_add(1);
      }
      done.store(true);
    });
    std::thread idle([&] {
      while (!done.load()) {
        board.events.tickIdle();
        std::this_thread::yield();
      }
    });
    for (int change = 0; !done.load(); ++change) {
      setSynthesisText(looper, SpectralFileLooper::kPVOCFile, names[change % 3]);
      std::this_thread::yield();
    }
    render.join();
    idle.join();
    EXPECT_EQ(unexpected.load(), 0);
    setSynthesisText(looper, SpectralFileLooper::kPVOCFile, names[0]);
    board.cycleFrames(looper);
    EXPECT_EQ(pool->useCount(a), 1);
    EXPECT_EQ(pool->useCount(b), 0);
  }
  EXPECT_EQ(pool->useCount(a), 0);
  EXPECT_TRUE(pool->unload(a));
  EXPECT_TRUE(pool->unload(b));
}

}  // namespace
}  // namespace korvane::testing
