// The memory buffers' lock "BAB" between the processing thread and the idle thread: a busy lock
// gives a silent block with the sample count still shown, and resizes and clears on the idle
// thread while blocks are processed keep every read inside the memory.

#include <atomic>
#include <thread>

#include "modules/audiofile/basic_audio_buffer.h"
#include "modules/audiofile/basic_audio_buffer2.h"
#include "tests/modules/audiofile/memory_buffer_test_support.h"

namespace korvane::testing {
namespace {

// Holds the lock from another thread (it is recursive for its holder) while `body` runs.
template <class Body>
void whileBufferLockHeld(Mutex& lock, Body body) {
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    lock.lock();
    held = true;
    while (!release) std::this_thread::yield();
    lock.unlock();
  });
  while (!held) std::this_thread::yield();
  body();
  release = true;
  holder.join();
}

TEST(BasicAudioBuffersThreads, BusyLockGivesSilenceAndTheSampleCount) {
  MemoryBufferRig rig(16, 48000);
  BasicAudioBuffer& plain = rig.add<BasicAudioBuffer>();
  rig.feed(plain, BasicAudioBuffer::kAudioIn, [](int64_t) { return 0.5; });
  rig.feedHeld(plain, BasicAudioBuffer::kPlayGate, 1.0);
  rig.feedHeld(plain, BasicAudioBuffer::kRecordGate, 1.0);
  setReal(plain, BasicAudioBuffer::kInterpolation, 0);
  rig.run(plain, 16);
  whileBufferLockHeld(plain.dataLock(), [&] {
    const auto out = rig.run(plain, 16);
    for (double v : out[0]) EXPECT_EQ(v, 0.0);
    for (double v : out[1]) EXPECT_EQ(v, 240000.0);  // 5000 ms at 48 kHz
  });
  EXPECT_EQ(rig.run(plain, 16)[0][0], 0.5);

  BasicAudioBuffer2& ex = rig.add<BasicAudioBuffer2>(2u, true);
  rig.feed(ex, 0, [](int64_t) { return 0.25; });
  rig.feedHeld(ex, 2, 1.0);
  rig.feedHeld(ex, 4, 1.0);
  setReal(ex, BasicAudioBuffer2::kInterpolation, 0);
  rig.run(ex, 16);
  whileBufferLockHeld(ex.dataLock(), [&] {
    const auto out = rig.run(ex, 16);
    for (double v : out[0]) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(out[2][0], 240000.0);
    EXPECT_EQ(out[4][0], 239999.0);  // the loop out point is still shown
    EXPECT_EQ(ex.dataProvider()->cursorPosition(0), 0.0f);
  });
  EXPECT_EQ(rig.run(ex, 16)[0][0], 0.25);
}

TEST(BasicAudioBuffersThreads, IdleResizeAndClearDuringProcessing) {
  MemoryBufferRig rig(64, 48000);
  BasicAudioBuffer& mono = rig.add<BasicAudioBuffer>();
  BasicAudioBuffer2& plain = rig.add<BasicAudioBuffer2>(2u, false);
  int64_t n = 0;
  rig.feed(mono, BasicAudioBuffer::kAudioIn, [](int64_t i) { return double(i % 7); });
  rig.feed(mono, BasicAudioBuffer::kPlayPosition, [](int64_t i) { return double(i % 2000); });
  rig.feed(mono, BasicAudioBuffer::kRecordPosition,
           [](int64_t i) { return double((i * 7) % 3000); });
  rig.feedHeld(mono, BasicAudioBuffer::kPlayGate, 1.0);
  rig.feedHeld(mono, BasicAudioBuffer::kRecordGate, 1.0);
  rig.feed(mono, BasicAudioBuffer::kClearTrigger,
           [](int64_t i) { return i % 1000 == 0 ? 1.0 : 0.0; });
  rig.feed(plain, 0, [](int64_t i) { return double(i % 5); });
  rig.feedHeld(plain, 2, 1.0);
  rig.feed(plain, 3, [](int64_t i) { return i % 3 == 0 ? -7.5 : 3.25; });
  rig.feedHeld(plain, 4, 1.0);
  rig.feed(plain, 5, [](int64_t i) { return i % 1500 == 0 ? 1.0 : 0.0; });
  std::atomic<bool> stop{false};
  std::thread idle([&] {
    // Sizes that shrink within and grow beyond the allocation, applied by the idle tick.
    const double sizes[] = {10.0, 50.0, 20.0, 80.0, 5.0};
    for (int round = 0; !stop; ++round) {
      const double ms = sizes[round % 5];
      setReal(mono, BasicAudioBuffer::kSizeMs, ms);
      setReal(plain, BasicAudioBuffer2::kSizeMs, ms);
      rig.context.tickIdle();
      std::this_thread::yield();
    }
  });
  // Two blocks at once: the mono buffer's and the plain buffer's (their own pulls).
  for (int block = 0; block < 600; ++block) {
    const auto a = rig.run(mono, 64);
    const auto b = rig.run(plain, 64);
    for (double v : a[0]) ASSERT_TRUE(v >= 0.0 && v < 7.0) << v;
    for (double v : b[0]) ASSERT_TRUE(std::isfinite(v)) << v;
    n += 2;
  }
  stop = true;
  idle.join();
  EXPECT_EQ(n, 1200);
  EXPECT_GE(plain.sampleCount(), 2);
  EXPECT_GE(plain.playPosition(), 0.0);
}

}  // namespace
}  // namespace korvane::testing
