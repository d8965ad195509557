#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <thread>

#include "model/zimble.h"
#include "zimble_test_support.h"

namespace korvane::testing {
namespace {

using Ports = TestModule::Ports;
class ZimbleThreadsTest : public ModuleFixture {};

TEST_F(ZimbleThreadsTest, TwoThreadsPullingOneModuleEvaluateItOncePerStamp) {
  // A long block, so the bounded wait outlasts a thread preempted on a loaded machine: this
  // checks that the readers share one evaluation, not the deadline.
  dsp.bufferDuration = 2.0;
  TestModule& shared = make(Ports{.sampleOut = 1}, [](TestModule& m) {
    m.fill(0, static_cast<double>(m.processed.load()));
  });
  TestModule& left = make(Ports{.sampleIn = 1, .sampleOut = 1});
  TestModule& right = make(Ports{.sampleIn = 1, .sampleOut = 1});
  connect(shared, 0, left, 0);
  connect(shared, 0, right, 0);

  constexpr int kBlocks = 500;
  std::barrier sync(2);
  std::atomic<int> wrong{0};
  auto run = [&](TestModule& reader) {
    for (int b = 0; b < kBlocks; ++b) {
      sync.arrive_and_wait();
      pullSample(reader, int64_t{b} * 256);
      // The reader sees the whole block of this stamp, never a previous or partial one.
      if (reader.sampleInput(0)[0] != b + 1 || reader.sampleInput(0)[255] != b + 1) ++wrong;
      sync.arrive_and_wait();
    }
  };
  std::thread t1(run, std::ref(left));
  std::thread t2(run, std::ref(right));
  t1.join();
  t2.join();
  EXPECT_EQ(shared.processed.load(), kBlocks);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(shared.outputWaitUnderruns(), 0u);
}

TEST_F(ZimbleThreadsTest, StalledEvaluationIsWaitedForOnlyUntilTheDeadline) {
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  TestModule& slow = make(Ports{.sampleOut = 1}, [&](TestModule& m) {
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m.fill(0, 1.0);
  });
  std::thread stalled([&] { pullSample(slow, 0); });
  while (!entered) std::this_thread::yield();

  const auto t0 = std::chrono::steady_clock::now();
  const double* out = pullSample(slow, 0);
  const auto waited = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(out, dsp.silentBuffer);  // never the block being written
  EXPECT_EQ(slow.outputWaitUnderruns(), 1u);
  EXPECT_LT(waited, std::chrono::milliseconds(200));
  EXPECT_EQ(slow.processed.load(), 1) << "the reader must not evaluate a held module";

  release = true;
  stalled.join();
  EXPECT_EQ(pullSample(slow, 0)[0], 1.0);
}

TEST_F(ZimbleThreadsTest, WorkerEvaluatedModuleIsReadInTheSecondPass) {
  TestModule& worked = make(Ports{.sampleOut = 1}, [](TestModule& m) { m.fill(0, 3.0); });
  TestModule& local = make(Ports{.sampleOut = 1}, [](TestModule& m) { m.fill(0, 1.0); });
  TestModule& sink = make(Ports{.sampleIn = 1, .sampleOut = 1}, [](TestModule& m) {
    for (uint32_t k = 0; k < 256; ++k) m.sampleOutput(0)[k] = m.sampleInput(0)[k];
  });
  connect(worked, 0, sink, 0);
  connect(local, 0, sink, 0);
  worked.setProcessedOffThread(true);
  for (int b = 0; b < 200; ++b) {
    const int64_t stamp = int64_t{b} * 256;
    std::thread worker([&] { worked.processCycle(stamp); });
    const double* out = pullSample(sink, stamp);
    worker.join();
    ASSERT_EQ(out[0] == 4.0 || out[0] == 1.0, true) << out[0];  // 1.0 only after an underrun
  }
  EXPECT_EQ(worked.processed.load(), 200) << "only the worker evaluates its module";
}

// Four chains of three modules summed by one sink: evaluated on one thread, then with the
// chain ends assigned to two DSP workers. Both boards give the same output.
TEST_F(ZimbleThreadsTest, WorkerEvaluatedChainsMatchSingleThreadOutput) {
  struct Board {
    TestModule* sink = nullptr;
    std::vector<TestModule*> chainEnds;
  };
  // Sources depend only on the block number, so a block a late worker dropped
  // does not shift the threaded board's later output.
  std::atomic<int> currentBlock{0};
  auto build = [this, &currentBlock](Board& board) {
    board.sink = &make(Ports{.sampleIn = 1, .sampleOut = 1}, [](TestModule& m) {
      for (uint32_t k = 0; k < 256; ++k) m.sampleOutput(0)[k] = m.sampleInput(0)[k];
    });
    for (int c = 0; c < 4; ++c) {
      Zimble* previous = &make(Ports{.sampleOut = 1}, [c, &currentBlock](TestModule& m) {
        const int block = currentBlock.load();
        for (uint32_t k = 0; k < 256; ++k)
          m.sampleOutput(0)[k] = (c + 1) * 0.001 * double(k) + block;
      });
      for (int step = 0; step < 3; ++step) {
        TestModule& next = make(Ports{.sampleIn = 1, .sampleOut = 1}, [step](TestModule& m) {
          for (uint32_t k = 0; k < 256; ++k)
            m.sampleOutput(0)[k] = m.sampleInput(0)[k] * (1.0 + 0.25 * step) - 0.5;
        });
        connect(*previous, 0, next, 0);
        previous = &next;
      }
      connect(*previous, 0, *board.sink, 0);
      board.chainEnds.push_back(static_cast<TestModule*>(previous));
    }
  };
  Board single, threaded;
  build(single);
  build(threaded);

  DSPWorkerThreadPool pool(1.0);
  ASSERT_TRUE(pool.start(2));
  pool.setTiming(44100, 256, int(dsp.framesPerBlock));
  for (int c = 0; c < 4; ++c) pool.assignWorker(threaded.chainEnds[c], c % 2);

  int matched = 0;
  for (int b = 0; b < 200; ++b) {
    const int64_t stamp = int64_t{b} * 256;
    currentBlock.store(b);
    const uint64_t underrunsBefore =
        threaded.sink->outputWaitUnderruns() + threaded.chainEnds[0]->outputWaitUnderruns() +
        threaded.chainEnds[1]->outputWaitUnderruns() +
        threaded.chainEnds[2]->outputWaitUnderruns() + threaded.chainEnds[3]->outputWaitUnderruns();
    pool.startCycle(uint64_t(stamp));
    const double* expected = pullSample(*single.sink, stamp);
    const double* got = pullSample(*threaded.sink, stamp);
    uint64_t underruns = 0;
    for (TestModule* end : threaded.chainEnds) underruns += end->outputWaitUnderruns();
    underruns += threaded.sink->outputWaitUnderruns();
    if (underruns != underrunsBefore) continue;  // a late worker on a loaded machine
    ASSERT_EQ(std::memcmp(expected, got, 256 * sizeof(double)), 0) << "block " << b;
    ++matched;
  }
  pool.clearAllWorkers();
  EXPECT_GT(matched, 0);
}

TEST_F(ZimbleThreadsTest, ModeChangesFromAnotherThreadAreTakenUpAtBlockStart) {
  TestModule& src = make(Ports{.sampleOut = 1}, [](TestModule& m) { m.fill(0, 1.0); });
  TestModule& mod = make(Ports{.sampleIn = 1, .sampleOut = 1}, [](TestModule& m) {
    for (uint32_t k = 0; k < 256; ++k) m.sampleOutput(0)[k] = 2.0 * m.sampleInput(0)[k];
  });
  connect(src, 0, mod, 0);
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    for (int i = 0; !stop; ++i) mod.setMode(i % 3, false);
  });
  for (int b = 0; b < 300; ++b) {
    const double* out = pullSample(mod, int64_t{b} * 256);
    ASSERT_GE(out[100], 0.0);
    ASSERT_LE(out[100], 2.0);
  }
  stop = true;
  gui.join();
  mod.setMode(kModeProcessing, false);
  pullSample(mod, 300 * 256);
  pullSample(mod, 301 * 256);
  EXPECT_EQ(pullSample(mod, 302 * 256)[5], 2.0);
}

TEST_F(ZimbleThreadsTest, RegistryLookupsRaceWithCreationAndDestruction) {
  std::atomic<bool> stop{false};
  std::string known;
  auto keeper = std::make_unique<TestModule>(Ports{});
  known = keeper->getUID();
  std::thread reader([&] {
    while (!stop) {
      ASSERT_EQ(Zimble::findByUID(known), keeper.get());
      (void)Zimble::uidRegistry().size();
    }
  });
  for (int i = 0; i < 300; ++i) TestModule temp(Ports{});
  stop = true;
  reader.join();
}

}  // namespace
}  // namespace korvane::testing
