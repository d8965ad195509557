// The media pool used from several threads at once: process steps counting
// uses (some given back through the hand-off list) and looking files up while
// the GUI thread loads and unloads.

#include <atomic>
#include <thread>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "support/media_test_support.h"

using namespace korvane;
using media_test::TempDir;

namespace {

std::string makeWav(const TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  KxAudioFile f(path);
  EXPECT_TRUE(f.openForWrite(8000, 16, 1, 0));
  const float frames[64] = {0.25f};
  f.writeFloatFrames(frames, 64);
  return path;
}

}  // namespace

TEST(MediaPoolThreads, ProcessStepsAndGuiThreadShareThePool) {
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(makeWav(dir, "f" + std::to_string(i) + ".wav"));
  MediaPool* pool = MediaPool::instance();
  std::atomic<bool> stop{false};
  std::atomic<int> used{0};

  std::thread process([&] {
    while (!stop) {
      for (unsigned i = 0; i < 4; ++i) {
        std::string held;
        if (KxAudioFile* f = pool->acquireAudioFileAt(i, held)) {
          if (f->frameCount() == 64) ++used;
          pool->removeRef(held);
        }
        const std::string& p = paths[i];
        if (MediaFile* f = pool->acquire(p)) {
          // Held: the GUI thread cannot free it until the count drops.
          auto* audio = dynamic_cast<KxAudioFile*>(f);
          if (audio && audio->channelData(0)[0] == 0.25) ++used;
          // Every other use goes back through the hand-off list, as the processing thread
          // gives it back.
          const int slot = i % 2 == 0 ? pool->reserveRelease() : -1;
          if (slot >= 0)
            pool->completeRelease(slot, f);
          else
            pool->removeRef(p);
        }
      }
    }
  });
  for (int round = 0; round < 200; ++round) {
    for (const auto& p : paths) pool->load(p);
    std::vector<std::string> names;
    pool->getAllFileNames(names);
    for (const auto& p : paths) (void)pool->nameForPath(p);
    pool->unloadAll();
  }
  stop = true;
  process.join();
  pool->unloadAll();
  EXPECT_GT(used.load(), 0);
  for (const auto& p : paths) EXPECT_EQ(pool->useCount(p), 0);
}

TEST(MediaPoolThreads, TwoThreadsLoadingOnePathKeepOneFile) {
  TempDir dir;
  const std::string path = makeWav(dir, "same.wav");
  MediaPool* pool = MediaPool::instance();
  for (int round = 0; round < 20; ++round) {
    int results[2] = {-1, -1};
    std::thread a([&] { results[0] = pool->load(path); });
    std::thread b([&] { results[1] = pool->load(path); });
    a.join();
    b.join();
    EXPECT_EQ(std::min(results[0], results[1]), MediaPool::kLoaded);
    EXPECT_EQ(std::max(results[0], results[1]), MediaPool::kAlreadyLoaded);
    std::vector<std::string> names;
    pool->getFileNames(kMediaAudio, names);
    EXPECT_EQ(names.size(), 1u);
    EXPECT_TRUE(pool->unload(path));
  }
}
