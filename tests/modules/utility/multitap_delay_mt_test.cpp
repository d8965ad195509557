// Multi-tap Delay across threads: resizes and clears from the idle (GUI) and OSC threads while
// another thread processes blocks give whole silent blocks or the signal, never a freed ring;
// a busy "ZMTD" silences the block (and the one-value step) without writing the input.

#include <atomic>
#include <thread>

#include "tests/modules/utility/multitap_delay_test_support.h"

namespace korvane::filetest {
namespace {

using MultitapThreadsTest = MultitapBoardTest;

// Holds the delay's data lock on a thread of its own until released.
class MultitapLockHolder {
 public:
  explicit MultitapLockHolder(MultitapDelay& d)
      : thread_([this, &d] {
          d.dataLock().lock();
          held_ = true;
          while (!release_.load()) std::this_thread::yield();
          d.dataLock().unlock();
        }) {
    while (!held_.load()) std::this_thread::yield();
  }
  ~MultitapLockHolder() {
    release_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> held_{false}, release_{false};
  std::thread thread_;
};

TEST_F(MultitapThreadsTest, ResizeAndClearFromOtherThreadsWhileBlocksRun) {
  MultitapFeed feed;
  feed.audio = MultitapFeed::constant(1.0);
  feed.delays[0] = MultitapFeed::constant(0);
  feed.delays[1] = MultitapFeed::constant(0.5);
  feed.delays[2] = MultitapFeed::constant(0);
  feed.delays[3] = MultitapFeed::constant(0);
  MultitapDelay& d = makeDelay(feed);
  setAndAnnounce(d, MultitapDelay::kSizeMs, 1);
  idleTick();
  std::atomic<bool> done{false};
  std::atomic<int> blocks{0}, silent{0}, bad{0};
  std::thread audio([&] {
    int64_t at = 1 << 20;
    while (!done.load()) {
      const double* tap1 = pullOut(d, at, 0);
      const double* tap2 = pullOut(d, at, 1);
      at += kGroupBlockSize;
      // A constant 1 at delay 0 gives 1; at 0.5 (linear) 1 or, next to a new ring, 0.5; a busy
      // lock or a pending clear gives 0.
      for (uint32_t k = 0; k < kGroupBlockSize; ++k) {
        if (tap1[k] != 0.0 && tap1[k] != 1.0) ++bad;
        if (tap2[k] != 0.0 && tap2[k] != 0.5 && tap2[k] != 1.0) ++bad;
      }
      if (tap1[0] == 0.0) ++silent;
      ++blocks;
    }
  });
  std::thread osc([&] {
    const std::string address = "/board/Multi-tap Delay/";
    for (int i = 0; i < 200 && !done.load(); ++i) {
      const OSCCommandArgument size{.kind = OSCCommandArgument::kInt,
                                    .intValue = 1 + i % 50,
                                    .floatValue = 0,
                                    .stringValue = {}};
      d.executeOSCCommand(address + "delay_size_set", {size});
      d.executeOSCCommand(address + "delay_clear", {});
    }
  });
  // The GUI thread: its idle ticks, immediate clearing toggled, until some blocks ran.
  for (int i = 0; i < 300 || blocks.load() < 8; ++i) {
    if (i % 3 == 0) setImmediate(d, i % 2 == 0);
    if (i % 5 == 0) setAndAnnounce(d, MultitapDelay::kSizeMs, double(1 + i % 40));
    idleTick();
  }
  done = true;
  osc.join();
  audio.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(blocks.load(), 0);
  RecordProperty("silent_blocks", silent.load());
  // Settled: the last size applied, no clear left, the signal back.
  setImmediate(d, false);
  setAndAnnounce(d, MultitapDelay::kSizeMs, 1000);
  idleTick();
  idleTick();
  EXPECT_FALSE(d.clearPending());
  EXPECT_EQ(d.ringLength(), 65536u);
  stamp = int64_t(1) << 40;
  const MultitapTaps y = renderTaps(d, 64);
  EXPECT_EQ(y[0][0], 1.0);
}

TEST_F(MultitapThreadsTest, BusyLockSilencesTheBlockWithoutWritingIt) {
  MultitapFeed feed;  // the ramp
  feed.delays[0] = MultitapFeed::constant(double(kGroupBlockSize));
  feed.delays[1] = MultitapFeed::constant(0);
  MultitapDelay& d = makeDelay(feed);
  renderTaps(d, 64);  // samples 0..63 written
  {
    MultitapLockHolder hold(d);
    const MultitapTaps y = renderTaps(d, 64);  // samples 64..127: busy
    for (uint32_t k = 0; k < kGroupBlockSize; ++k) ASSERT_TRUE(y[0][k] == 0.0 && y[1][k] == 0.0);
    // The one-value step of a cycle whose lock could not be taken outputs 0.
    d.lockForCycle();
    d.processOneValue();
    d.unlockAfterCycle();
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(d.outputValue(k), 0.0);
  }
  // One block later the tap reads the block before the busy one: 64..127 never went in.
  const MultitapTaps y = renderTaps(d, 64);
  EXPECT_EQ(y[0][0], 1.0);    // sample 0
  EXPECT_EQ(y[1][0], 129.0);  // sample 128
}

}  // namespace
}  // namespace korvane::filetest
