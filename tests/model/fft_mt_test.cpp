#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "model/dsp_buffers.h"
#include "model/fft.h"

namespace korvane {
namespace {

// One table object serves several threads at once, each with its own
// scratch buffer, and every thread gets the single-threaded result.
TEST(FFTRealThreads, SharedTablesGiveTheSameResultOnEveryThread) {
  constexpr int kN = 2048;
  FFTReal fft(kN);
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(kN);
  for (double& v : x) v = dist(gen);

  std::vector<double> expected(kN), scratch(kN);
  fft.doFFT(expected.data(), x.data(), scratch.data());

  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      double* s = fft.allocScratchDouble();
      std::vector<double> f(kN), y(kN);
      for (int round = 0; round < 200; ++round) {
        fft.doFFT(f.data(), x.data(), s);
        if (f != expected) ++mismatches;
        fft.doIFFT(f.data(), y.data(), s);
      }
      alignedFreeIfSet(s);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// The cycle's thread ticks while the GUI thread adds and removes listeners.
TEST(FFTSyncThreads, TickWhileListenersComeAndGo) {
  FFTSync sync(1024, 2, 256);  // a frame every second block
  struct Counter : FFTSyncListener {
    void frameTick(uint64_t) override { ticks.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<int> ticks{0};
  };
  Counter steady, visitor;
  sync.addListener(&steady);

  std::atomic<bool> stop{false};
  std::atomic<bool> churning{false};
  std::thread driver([&] {
    while (!churning) std::this_thread::yield();  // tick only once the churn runs
    uint64_t stamp = 0;
    for (int i = 0; i < 20000; ++i, stamp += 256) sync.tick(stamp, false);
    stop = true;
  });
  int churns = 0;
  while (!stop) {
    sync.addListener(&visitor);
    EXPECT_TRUE(sync.removeListener(&visitor));
    ++churns;
    churning = true;
  }
  driver.join();
  EXPECT_EQ(steady.ticks.load(), 10000);
  EXPECT_GT(churns, 0);
}

}  // namespace
}  // namespace korvane
