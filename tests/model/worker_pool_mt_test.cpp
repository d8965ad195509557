#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/worker_pool.h"
#include "platform/cpu.h"
#include "platform/thread.h"
#include "tests/support/test_env.h"
#include "tests/support/eventually.h"

using korvane::DSPWorkerThread;
using korvane::DSPWorkerThreadPool;
using korvane::UnderrunCounter;
using korvane::WaitClock;
using korvane::WorkerTask;
using korvane::WorkerThreadBase;
using korvane::WorkUnit;
using namespace std::chrono_literals;

namespace {

// Lies below every stamp in use. Zero would not do, because the first cycle has stamp 0 and would
// look finished before it ran.
constexpr int64_t kNever = INT64_MIN;

// A module stand-in: a chain of one-pole stages whose output depends on every
// earlier block, so a skipped, repeated or reordered evaluation shows in the
// result. Optionally blocks inside processCycle until released.
class ChainTask : public WorkerTask {
 public:
  explicit ChainTask(std::string name, int stages = 100)
      : name_(std::move(name)), state_(size_t(stages), 0.0) {}

  // The entry count rises before the stall, so a test that sees it knows the worker is inside the
  // round. Thread id and floating-point mode are read here because both belong to the thread that
  // runs the task.
  void processCycle(int64_t stamp) override {
    evaluatingThread.store(korvane::currentThreadId());
    fpControl.store(platform::readFpControl());
    entered.fetch_add(1);
    if (stall.load()) {
      std::unique_lock<std::mutex> lock(stallMutex_);
      // The condition is checked again after each wake-up, so a spurious one does not let the task
      // continue.
      stallCv_.wait(lock, [&] { return !stall.load(); });
    }
    double x = double(stamp % 977) * 1e-3;
    // Each stage moves a quarter of the way to its input and feeds the next. With all states at 0,
    // stamp 64 gives x = 0.064, so the first stage becomes 0.016 and the second 0.004.
    for (double& s : state_) {
      s += 0.25 * (x - s);
      x = s;
    }
    outputs.push_back(x);
    stamps.push_back(stamp);
    // Comes after both vectors have grown. The release store makes those writes visible to a
    // thread that reads the stamp with acquire order, so the vectors need no lock.
    completed.store(stamp, std::memory_order_release);
  }
  void setProcessedOffThread(bool offThread) override { processedOffThread.store(offThread); }
  void setWorkerIndex(int32_t index) override { workerIndex.store(index); }
  std::string workerTaskName() const override { return name_; }
  std::string workerTaskUID() const override { return "uid-" + name_; }

  void release() {
    {
      // The flag changes under the mutex. Otherwise the task could test it, miss the notification
      // and then sleep for good.
      std::lock_guard<std::mutex> lock(stallMutex_);
      stall.store(false);
    }
    stallCv_.notify_all();
  }

  // These members are atomic because the test thread reads them while a worker may be writing.
  std::atomic<bool> processedOffThread{false};
  std::atomic<int32_t> workerIndex{-1};
  std::atomic<int64_t> completed{kNever};
  std::atomic<int> entered{0};
  std::atomic<uint32_t> evaluatingThread{0};
  std::atomic<uint32_t> fpControl{0};
  std::atomic<bool> stall{false};
  // Written by the evaluating thread; read once completed shows the stamp.
  std::vector<double> outputs;
  std::vector<int64_t> stamps;

 private:
  std::string name_;
  std::vector<double> state_;
  std::mutex stallMutex_;
  std::condition_variable stallCv_;
};

// Returns a point in time and not a duration, so several waits can share one limit.
WaitClock::time_point in(std::chrono::milliseconds ms) { return WaitClock::now() + ms; }

using testenv::eventually;

// One core is left out of the count and the result is kept between 0 and 15: 8 cores give 7
// workers, while 17 would give 16 and are cut to 15.
TEST(WorkerPoolSize, OneWorkerPerPhysicalCoreMinusOneBetweenZeroAndFifteen) {
  const std::vector<std::pair<int64_t, uint32_t>> cases = {
      {-1, 0}, {0, 0}, {1, 0}, {2, 1}, {3, 2}, {8, 7}, {16, 15}, {17, 15}, {32, 15}};
  for (const auto& [cores, workers] : cases) {
    EXPECT_EQ(DSPWorkerThreadPool::workerCountForCores(cores), workers) << cores << " cores";
  }
}

TEST(WorkerPoolSize, StartCreatesTheWorkersOnceAndLimitsTheCount) {
  // The count covers the whole process, so the test compares against the value at its start.
  const int baseline = WorkerThreadBase::liveCount();
  {
    DSPWorkerThreadPool pool(1.0);
    EXPECT_TRUE(pool.start(40));
    EXPECT_EQ(pool.getWorkerCount(), 15u);
    EXPECT_NE(pool.getWorker(14), nullptr);
    EXPECT_EQ(pool.getWorker(15), nullptr);
    EXPECT_EQ(pool.getWorkUnitThread()->getIndex(), 15u);
    EXPECT_FALSE(pool.start(2));
    EXPECT_EQ(pool.getWorkerCount(), 15u);
    // The 15 workers plus the thread for work units, which takes the index after the last worker.
    // The refused second start adds none.
    EXPECT_EQ(WorkerThreadBase::liveCount(), baseline + 16);
  }
  // The destructor waited for every thread and freed every worker.
  EXPECT_EQ(WorkerThreadBase::liveCount(), baseline);
}

TEST(WorkerPoolAssign, AnyWorkerPrefersIdleWorkersThenTheFirst) {
  testenv::CapturedLog log;
  ChainTask a("a"), b("b"), c("c"), d("d");
  {
    DSPWorkerThreadPool pool(1.0);
    pool.start(2);
    // Both workers are idle at first, so a goes to 0 and b to 1. When c arrives neither is idle
    // and it falls back to the first. Index 7 names no worker, so d is refused and its state stays
    // untouched.
    EXPECT_EQ(pool.assignWorker(&a, DSPWorkerThreadPool::kAnyWorker), 0);
    EXPECT_EQ(pool.assignWorker(&b, DSPWorkerThreadPool::kAnyWorker), 1);
    EXPECT_EQ(pool.assignWorker(&c, DSPWorkerThreadPool::kAnyWorker), 0);
    EXPECT_EQ(pool.assignWorker(&d, 7), -1);
    EXPECT_TRUE(a.processedOffThread && b.processedOffThread && c.processedOffThread);
    EXPECT_EQ(a.workerIndex, 0);
    EXPECT_EQ(b.workerIndex, 1);
    EXPECT_FALSE(d.processedOffThread);
    EXPECT_EQ(d.workerIndex, -1);
    EXPECT_TRUE(pool.canAssign());

    pool.unassignWorker(0, &a);
    EXPECT_FALSE(a.processedOffThread);
    EXPECT_EQ(a.workerIndex, -1);
    EXPECT_TRUE(pool.getWorker(0)->hasWork());  // c is still there

    // Taking everything off the workers also resets each task's own flag and index, as a single
    // removal does.
    pool.clearAllWorkers();
    EXPECT_FALSE(pool.getWorker(0)->hasWork());
    EXPECT_FALSE(pool.getWorker(1)->hasWork());
    EXPECT_EQ(b.workerIndex, -1);
    EXPECT_FALSE(c.processedOffThread);
  }
  const std::string text = log.text();
  EXPECT_NE(text.find("assignWorker -1 case"), std::string::npos);
  EXPECT_NE(text.find("Adding a to worker thread 0"), std::string::npos);
  EXPECT_NE(text.find("Adding b to worker thread 1"), std::string::npos);
  EXPECT_NE(text.find("E:0x"), std::string::npos);
  EXPECT_NE(text.find("could not assign d to 7"), std::string::npos);
  EXPECT_NE(text.find("Removing a from worker thread 0"), std::string::npos);
}

TEST(WorkerPoolAssign, WithoutWorkersNothingIsAssignedButWorkUnitsStillRun) {
  testenv::CapturedLog log;
  ChainTask a("a");
  struct Unit : WorkUnit {
    std::atomic<int> runs{0};
    void run() override { runs.fetch_add(1); }
  } unit;
  {
    DSPWorkerThreadPool pool(1.0);
    // A pool without workers still starts the thread for work units, which is why the unit below
    // gets to run.
    pool.start(0);
    EXPECT_EQ(pool.assignWorker(&a, DSPWorkerThreadPool::kAnyWorker), -1);
    EXPECT_EQ(pool.assignWorker(&a, 0), -1);
    EXPECT_FALSE(pool.canAssign());
    pool.addWorkUnit(&unit);
    pool.kickWorker(64);
    EXPECT_TRUE(eventually([&] { return unit.runs.load() == 1; }));
  }
  const std::string text = log.text();
  EXPECT_NE(text.find("assignWorker -1 case nothing done!"), std::string::npos);
  EXPECT_NE(text.find("could not assign a to -1"), std::string::npos);
  EXPECT_NE(text.find("could not assign a to 0"), std::string::npos);
}

TEST(WorkerPoolAssign, CollectAssignmentsMapsEachUidToItsFirstWorker) {
  ChainTask a("a"), b("b"), c("c");
  DSPWorkerThreadPool pool(1.0);
  pool.start(3);
  pool.assignWorker(&a, 1);
  pool.assignWorker(&b, 1);
  pool.assignWorker(&c, 0);
  pool.assignWorker(&c, 2);  // no duplicate check: the first index wins
  std::map<std::string, uint32_t> assignments;
  pool.getAssignments(assignments);
  const std::map<std::string, uint32_t> expected = {{"uid-a", 1}, {"uid-b", 1}, {"uid-c", 0}};
  EXPECT_EQ(assignments, expected);
  pool.clearAllWorkers();
}

// Runs blocks through chains the way a driver does: start the workers, wait
// for every chain with the shared deadline, read the outputs.
TEST(WorkerPoolCycle, WorkerEvaluatedChainsMatchSingleThreadEvaluation) {
  constexpr int kChains = 6;
  constexpr int kBlocks = 200;
  std::vector<std::unique_ptr<ChainTask>> inline_, threaded;
  for (int i = 0; i < kChains; ++i) {
    inline_.push_back(std::make_unique<ChainTask>("i" + std::to_string(i)));
    threaded.push_back(std::make_unique<ChainTask>("t" + std::to_string(i)));
  }
  UnderrunCounter underruns("test chain");
  const uint32_t testThread = korvane::currentThreadId();
  {
    DSPWorkerThreadPool pool(1.0);
    pool.start(3);
    // Chains 0..4 on workers 0,1,2,0,1; chain 5 stays on this thread.
    for (int i = 0; i < kChains - 1; ++i) pool.assignWorker(threaded[i].get(), uint32_t(i % 3));
    for (int block = 0; block < kBlocks; ++block) {
      const int64_t stamp = int64_t(block) * 64;
      for (auto& chain : inline_) chain->processCycle(stamp);
      // The workers start first, and this thread then evaluates its own chain while they are busy.
      pool.startCycle(uint64_t(stamp));
      threaded[kChains - 1]->processCycle(stamp);
      // One deadline covers all the chains of a block, so late workers cost at most 2 seconds
      // together and not 2 seconds each.
      const auto deadline = in(2s);
      for (int i = 0; i < kChains - 1; ++i) {
        if (!korvane::waitForStamp(threaded[i]->completed, stamp, deadline)) underruns.record();
      }
    }
    pool.clearAllWorkers();
  }
  EXPECT_EQ(underruns.count(), 0u);
  for (int i = 0; i < kChains; ++i) {
    // Exact comparison is valid because both sides do the same arithmetic in the same order. The
    // smallest values, near 0.064 * 0.25^100 or about 2^-204, are far above the denormal range, so
    // the workers' flushing changes nothing.
    EXPECT_EQ(threaded[i]->outputs, inline_[i]->outputs) << "chain " << i;
    EXPECT_EQ(threaded[i]->stamps.size(), size_t(kBlocks));
  }
  EXPECT_NE(threaded[0]->evaluatingThread.load(), testThread);
  EXPECT_NE(threaded[0]->evaluatingThread.load(), threaded[1]->evaluatingThread.load());
}

TEST(WorkerPoolCycle, WorkersFlushDenormalsWhileTheyProcess) {
  if (!platform::cpuFeatures().sse2) GTEST_SKIP() << "no SSE2";
  ChainTask a("a");
  DSPWorkerThreadPool pool(1.0);
  pool.start(1);
  pool.assignWorker(&a, 0);
  pool.startCycle(0);
  ASSERT_TRUE(korvane::waitForStamp(a.completed, 0, in(5s)));
  // The value was stored from inside processCycle, since the mode belongs to a thread and reading
  // it here would show the test thread's. Masking and comparing with the same constant requires
  // all of its bits to be set.
  EXPECT_EQ(a.fpControl.load() & platform::kFlushDenormalsBits, platform::kFlushDenormalsBits);
  pool.clearAllWorkers();
}

TEST(WorkerPoolCycle, RemovingTheLastModuleIdlesTheWorker) {
  ChainTask a("a");
  DSPWorkerThreadPool pool(1.0);
  pool.start(1);
  DSPWorkerThread* worker = pool.getWorker(0);
  pool.setTiming(48000, 256, 1);
  pool.assignWorker(&a, 0);
  pool.startCycle(0);
  ASSERT_TRUE(korvane::waitForStamp(a.completed, 0, in(5s)));
  // The task publishes its stamp while the round is still going on. The load covers the whole
  // round, so the test has to wait for the round count before reading it.
  ASSERT_TRUE(eventually([&] { return worker->roundsCompleted() == 1; }));
  EXPECT_GT(worker->getLastLoad(), 0.0f);

  pool.unassignWorker(0, &a);
  EXPECT_FALSE(worker->hasWork());
  EXPECT_EQ(worker->getLastLoad(), 0.0f);
  EXPECT_EQ(worker->getSmoothedLoad(), 0.0f);
  pool.startCycle(64);
  // The absence of a round cannot be waited for, so the test allows time for a wrong one to show.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(worker->roundsCompleted(), 1u);
  EXPECT_EQ(a.entered.load(), 1);
}

// A task that takes itself off its worker inside a round, first in the list, in a round that
// runs the recorded plan: the tasks after it still run once in that round and in every later
// one, and it never runs again.
TEST(WorkerPoolCycle, ATaskThatLeavesItsWorkerInsideARoundLeavesTheOthersToRun) {
  struct Leaving : ChainTask {
    Leaving() : ChainTask("leaving") {}
    void processCycle(int64_t stamp) override {
      ChainTask::processCycle(stamp);
      // The fourth entry is cycle 3. The call comes from the worker's own thread in the middle of
      // the round, so it must not wait for that round to end as a removal from another thread
      // does.
      if (entered.load() == 4) pool->unassignWorker(0, this);
    }
    DSPWorkerThreadPool* pool = nullptr;
  };
  Leaving leaving;
  ChainTask b("b"), c("c");
  DSPWorkerThreadPool pool(1.0);  // gone before the tasks
  pool.start(1);
  pool.setTiming(48000, 64, 1);
  leaving.pool = &pool;
  pool.assignWorker(&leaving, 0);
  pool.assignWorker(&b, 0);
  pool.assignWorker(&c, 0);
  constexpr int kCycles = 8;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    pool.startCycle(uint64_t(cycle) * 64);
    // Finishing each round before the next is requested keeps two requests from merging into one,
    // so the entry counts below are exact.
    ASSERT_EQ(pool.awaitRounds(), 0u) << cycle;
  }
  EXPECT_EQ(leaving.entered.load(), 4);
  EXPECT_EQ(pool.getWorker(0)->moduleCount(), 2u);
  for (ChainTask* t : {&b, &c}) {
    EXPECT_EQ(t->entered.load(), kCycles) << t->workerTaskName();
    EXPECT_EQ(t->stamps.size(), size_t(kCycles)) << t->workerTaskName();
  }
}

TEST(WorkerPoolCycle, AModuleTakenOutOfItsGroupIsDroppedButTheWorkerKeepsWork) {
  testenv::CapturedLog log;
  ChainTask a("a");
  {
    DSPWorkerThreadPool pool(1.0);
    pool.start(1);
    pool.assignWorker(&a, 0);
    DSPWorkerThread* worker = pool.getWorker(0);
    worker->groupEvent(0, &a);  // an addition: ignored
    EXPECT_EQ(worker->moduleCount(), 1u);
    worker->groupEvent(1, &a);
    EXPECT_EQ(worker->moduleCount(), 0u);
    // Unlike unassignWorker, this path leaves the worker marked as having work even with an empty
    // list, so the next cycle still runs a round, just without the module.
    EXPECT_TRUE(worker->hasWork());
    pool.startCycle(0);
    EXPECT_TRUE(eventually([&] { return worker->roundsCompleted() == 1; }));
    EXPECT_EQ(a.entered.load(), 0);
  }
  EXPECT_NE(log.text().find("zimble deleted: Removing a from worker thread 0"), std::string::npos);
}

TEST(WorkerPoolCycle, LoadIsTheRoundTimeAsAFractionOfTheBlock) {
  // A round of 2.6667 ms at 48000 Hz and 256 samples is half a block.
  struct Busy : ChainTask {
    Busy() : ChainTask("busy") {}
    void processCycle(int64_t stamp) override {
      const auto until = WaitClock::now() + std::chrono::microseconds(2667);
      // Spins until the time has passed, so the round cannot be shorter than 2667 microseconds.
      while (WaitClock::now() < until) {
      }
      ChainTask::processCycle(stamp);
    }
  } busy;
  DSPWorkerThreadPool pool(0.45);
  pool.start(2);
  // The load is relative to this timing: 256 samples at 48000 Hz last 5.333 ms, of which 2.667 ms
  // is just over one half.
  pool.setTiming(48000, 256, 1);
  pool.assignWorker(&busy, 1);
  EXPECT_FALSE(pool.isOverloaded());
  pool.startCycle(0);
  ASSERT_TRUE(korvane::waitForStamp(busy.completed, 0, in(5s)));
  ASSERT_TRUE(eventually([&] { return pool.getWorker(1)->roundsCompleted() == 1; }));
  const float last = pool.getWorker(1)->getLastLoad();
  // The round lasts at least half a block; a loaded machine only stretches it.
  EXPECT_GE(last, 0.5f);
  std::vector<float> loads = {9.0f};
  pool.collectLoads(loads);
  ASSERT_EQ(loads.size(), 3u);
  EXPECT_EQ(loads[1], 0.0f);
  // collectLoads appends after the 9.0 already there, so index 2 is worker 1. It reports the
  // smoothed load, which moves only about 5 percent toward a new value: a first round at 0.5 shows
  // as 0.025. The overload check that follows cannot rest on that small figure.
  EXPECT_NEAR(loads[2], 0.04999f * last, 1e-4f);
  EXPECT_TRUE(pool.isOverloaded());  // 0.5 >= 0.45
  pool.clearAllWorkers();
}

// ---- a stalled worker --------------------------------------------------------------------------

TEST(WorkerPoolStall, AReaderGivesUpAtTheDeadlineAndCountsOneLoggedUnderrun) {
  testenv::CapturedLog log;
  ChainTask a("a");
  a.stall = true;
  UnderrunCounter underruns("Stalled chain");
  {
    DSPWorkerThreadPool pool(1.0);
    pool.start(1);
    pool.assignWorker(&a, 0);
    pool.startCycle(0);
    // The worker must be inside the task before the waits are timed, so that each one really runs
    // into its deadline.
    ASSERT_TRUE(eventually([&] { return a.entered.load() == 1; }));
    for (int cycle = 0; cycle < 3; ++cycle) {
      const auto begin = WaitClock::now();
      // Half of a 10 ms block.
      const bool done =
          korvane::waitForStamp(a.completed, 0, korvane::cycleWaitDeadline(begin, 0.010));
      const auto waited = WaitClock::now() - begin;
      EXPECT_FALSE(done);
      // The deadline is half the block length, 5 ms of 10 ms. The upper bound is wide so that a
      // busy machine does not fail the test.
      EXPECT_GE(waited, 5ms);
      EXPECT_LT(waited, 500ms);
      if (!done) underruns.record();
    }
    EXPECT_EQ(underruns.count(), 3u);
    a.release();
    EXPECT_TRUE(korvane::waitForStamp(a.completed, 0, in(5s)));
    pool.clearAllWorkers();
  }
  const std::string text = log.text();
  const std::string line = "Stalled chain underrun";
  const size_t first = text.find(line);
  EXPECT_NE(first, std::string::npos);
  // A second search from just past the first hit finds nothing: three underruns were counted but
  // only one was written to the log.
  EXPECT_EQ(text.find(line, first + 1), std::string::npos);
}

TEST(WorkerPoolStall, ACycleRequestedDuringALateRoundRunsRightAfterIt) {
  ChainTask a("a");
  a.stall = true;
  DSPWorkerThreadPool pool(1.0);
  pool.start(1);
  pool.assignWorker(&a, 0);
  pool.startCycle(0);
  ASSERT_TRUE(eventually([&] { return a.entered.load() == 1; }));
  // The worker is still held in round 0, so this request has to be remembered and not lost. The
  // stamps 0 and 64 at the end show that each cycle ran once and in order.
  pool.startCycle(64);
  a.release();
  ASSERT_TRUE(korvane::waitForStamp(a.completed, 64, in(5s)));
  // Removal waits for a running round, so the vector is no longer being written when it is
  // compared.
  pool.clearAllWorkers();
  EXPECT_EQ(a.stamps, (std::vector<int64_t>{0, 64}));
}

TEST(WorkerPoolStall, RemovingAModuleWaitsForTheRoundThatRunsIt) {
  auto a = std::make_unique<ChainTask>("a");
  a->stall = true;
  DSPWorkerThreadPool pool(1.0);
  pool.start(1);
  pool.assignWorker(a.get(), 0);
  pool.startCycle(0);
  ASSERT_TRUE(eventually([&] { return a->entered.load() == 1; }));
  // The removal blocks, so it runs on another thread and leaves this one free to observe the wait
  // and release the task.
  auto removal = std::async(std::launch::async, [&] { pool.unassignWorker(0, a.get()); });
  EXPECT_EQ(removal.wait_for(50ms), std::future_status::timeout);
  a->release();
  removal.get();
  // The stamp was published before the removal returned, which shows that the round was waited for
  // and not cut off.
  EXPECT_EQ(a->completed.load(), 0);
  a.reset();  // deleted as soon as the removal returned
  // A cycle after the deletion would reach freed memory if the worker still held the module.
  pool.startCycle(64);
  std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(pool.getWorker(0)->hasWork());
}

TEST(WorkerPoolStall, DestroyingThePoolNeverHangsOnAStalledWorker) {
  testenv::CapturedLog log;
  const int baseline = WorkerThreadBase::liveCount();
  ChainTask a("a");
  a.stall = true;
  // Allocated by hand so that the destructor runs at a chosen moment and can be timed.
  auto* pool = new DSPWorkerThreadPool(1.0);
  pool->start(1);
  pool->assignWorker(&a, 0);
  pool->startCycle(0);
  ASSERT_TRUE(eventually([&] { return a.entered.load() == 1; }));
  const auto begin = WaitClock::now();
  delete pool;
  const auto took = WaitClock::now() - begin;
  // The destructor waits up to its limit for the stalled worker and then gives up. The margins
  // allow for clock differences and a slow machine.
  EXPECT_GE(took, DSPWorkerThreadPool::kJoinLimit - 100ms);
  EXPECT_LT(took, DSPWorkerThreadPool::kJoinLimit + 2s);
  EXPECT_EQ(WorkerThreadBase::liveCount(), baseline + 1);  // the stalled worker
  // The orphaned worker still uses the local task, so the test must let it go and wait for its end
  // before returning.
  a.release();
  // The orphaned worker finishes its round, ends and frees itself.
  EXPECT_TRUE(eventually([&] { return WorkerThreadBase::liveCount() == baseline; }));
  EXPECT_NE(log.text().find("0 DSPWorkerThread did not end in time"), std::string::npos);
}

// ---- priorities ---------------------------------------------------------------------------------

TEST(WorkerPoolPriority, WorkersTakeTheSchedulingOfTheSyncingThread) {
  ChainTask a("a");
  struct Unit : WorkUnit {
    // 99 lies outside the range of nice values and so means that the unit has not run yet.
    std::atomic<int> nice{99};
    void run() override { nice.store(platform::currentThreadNice()); }
  } unit;
  std::atomic<int> workerNice{99};
  struct NiceProbe : ChainTask {
    std::atomic<int>* out;
    explicit NiceProbe(std::atomic<int>* o) : ChainTask("probe"), out(o) {}
    void processCycle(int64_t stamp) override {
      out->store(platform::currentThreadNice());
      ChainTask::processCycle(stamp);
    }
  } probe(&workerNice);
  DSPWorkerThreadPool pool(1.0);
  pool.start(1);
  pool.assignWorker(&probe, 0);
  // A driver thread at a lower level than ours (lowering needs no privilege).
  std::thread driver([&] {
    int error = 0;
    // A failed ASSERT inside the lambda leaves only the lambda; the test function itself goes on
    // to the join.
    ASSERT_TRUE(platform::setCurrentThreadLevel(platform::ThreadLevel::BelowNormal, error));
    // Comes before the cycle and the work units are started, so both kinds of thread already have
    // the new level when they record it.
    pool.syncThreadPriority();
    pool.startCycle(0);
    pool.addWorkUnit(&unit);
    pool.runWorkUnits(0);
  });
  driver.join();
  ASSERT_TRUE(korvane::waitForStamp(probe.completed, 0, in(5s)));
  ASSERT_TRUE(eventually([&] { return unit.nice.load() != 99; }));
  const int expected = platform::niceValueForLevel(platform::ThreadLevel::BelowNormal);
  EXPECT_EQ(workerNice.load(), expected);
  EXPECT_EQ(unit.nice.load(), expected);
  pool.clearAllWorkers();
}

// ---- work units ---------------------------------------------------------------------------------

struct CountingUnit : WorkUnit {
  std::atomic<int> runs{0};
  void run() override { runs.fetch_add(1); }
};

TEST(WorkerPoolUnits, AUnitRunsOncePerQueuingAfterTheCycle) {
  CountingUnit once, twice;
  DSPWorkerThreadPool pool(1.0);
  pool.start(1);
  korvane::WorkerThread* thread = pool.getWorkUnitThread();
  pool.addWorkUnit(&once);
  pool.addWorkUnit(&twice);
  // Queuing a unit twice makes two entries, and each entry is good for one run.
  pool.addWorkUnit(&twice);
  pool.runWorkUnits(0);
  ASSERT_TRUE(eventually([&] { return thread->roundsCompleted() == 1; }));
  EXPECT_EQ(once.runs.load(), 1);
  EXPECT_EQ(twice.runs.load(), 2);
  EXPECT_FALSE(thread->hasWork());
  // Not queued again: the next cycles do not run them.
  pool.runWorkUnits(64);
  pool.runWorkUnits(128);
  std::this_thread::sleep_for(20ms);
  // With nothing queued the later calls do not even count as rounds, so the number stays at 1.
  EXPECT_EQ(thread->roundsCompleted(), 1u);
  EXPECT_EQ(once.runs.load(), 1);
}

TEST(WorkerPoolUnits, AUnitQueuedDuringARoundRunsInTheNextRound) {
  struct Requeue : WorkUnit {
    korvane::DSPWorkerThreadPool* pool = nullptr;
    std::atomic<int> runs{0};
    void run() override {
      // Only the first run queues the unit again, which limits the test to two runs. The count of
      // 1 after the first round shows that the new entry waited for the next one.
      if (runs.fetch_add(1) == 0) pool->addWorkUnit(this);
    }
  } unit;
  DSPWorkerThreadPool pool(1.0);
  unit.pool = &pool;
  pool.start(0);
  pool.addWorkUnit(&unit);
  pool.runWorkUnits(0);
  ASSERT_TRUE(eventually([&] { return pool.getWorkUnitThread()->roundsCompleted() == 1; }));
  EXPECT_EQ(unit.runs.load(), 1);
  EXPECT_TRUE(pool.getWorkUnitThread()->hasWork());
  pool.runWorkUnits(64);
  ASSERT_TRUE(eventually([&] { return unit.runs.load() == 2; }));
}

// A gate unit blocks the round; the units behind it are removed and deleted
// meanwhile. None of them may run afterwards, and removing the running unit
// itself returns only once its run is over.
TEST(WorkerPoolUnits, RemovedUnitsNeverRunAfterTheirOwnerDeletedThem) {
  struct Gate : WorkUnit {
    std::promise<void> entered;
    std::shared_future<void> open;
    std::atomic<bool> finished{false};
    void run() override {
      entered.set_value();
      open.wait();
      // The pause between opening and finishing exposes a removal that returns too early: it would
      // still read finished as false.
      std::this_thread::sleep_for(5ms);
      finished.store(true);
    }
  } gate;
  std::promise<void> opener;
  gate.open = opener.get_future().share();
  auto* behind = new CountingUnit;
  CountingUnit kept;
  DSPWorkerThreadPool pool(1.0);
  pool.start(0);
  pool.addWorkUnit(&gate);
  pool.addWorkUnit(behind);
  pool.addWorkUnit(behind);
  pool.addWorkUnit(&kept);
  pool.runWorkUnits(0);
  // From here on the round is held in the gate, so the units queued behind it are certain not to
  // have started.
  gate.entered.get_future().wait();

  pool.removeWorkUnit(behind);  // queued twice: both entries go
  delete behind;
  auto removal = std::async(std::launch::async, [&] {
    pool.removeWorkUnit(&gate);
    return gate.finished.load();
  });
  EXPECT_EQ(removal.wait_for(30ms), std::future_status::timeout);
  opener.set_value();
  EXPECT_TRUE(removal.get());  // returned after run had finished
  ASSERT_TRUE(eventually([&] { return pool.getWorkUnitThread()->roundsCompleted() == 1; }));
  // The kept unit was last in the queue and still ran once, so taking out the two entries before
  // it did not disturb the rest.
  EXPECT_EQ(kept.runs.load(), 1);
}

TEST(WorkerPoolUnits, AUnitMayRemoveAndDeleteItselfWhileRunning) {
  struct SelfDeleting : WorkUnit {
    DSPWorkerThreadPool* pool;
    std::atomic<int>* ran;
    SelfDeleting(DSPWorkerThreadPool* p, std::atomic<int>* r) : pool(p), ran(r) {}
    void run() override {
      ran->fetch_add(1);
      // The entry has to be gone before the object is, and nothing may touch the unit after run
      // returns. The counter lives outside the unit so that it can still be read.
      pool->removeWorkUnit(this);  // on the worker: must not wait for itself
      delete this;
    }
  };
  std::atomic<int> ran{0};
  DSPWorkerThreadPool pool(1.0);
  pool.start(0);
  pool.addWorkUnit(new SelfDeleting(&pool, &ran));
  pool.runWorkUnits(0);
  ASSERT_TRUE(eventually([&] { return pool.getWorkUnitThread()->roundsCompleted() == 1; }));
  EXPECT_EQ(ran.load(), 1);
}

TEST(WorkerPoolUnits, UnitsAddedAndRemovedFromManyThreadsWhileRoundsRun) {
  constexpr int kUnits = 8;
  std::vector<std::unique_ptr<CountingUnit>> units;
  for (int i = 0; i < kUnits; ++i) units.push_back(std::make_unique<CountingUnit>());
  DSPWorkerThreadPool pool(1.0);
  pool.start(0);
  std::atomic<bool> stop{false};
  std::thread driver([&] {
    for (uint64_t stamp = 0; !stop.load(); stamp += 64) {
      pool.runWorkUnits(stamp);
      std::this_thread::sleep_for(100us);
    }
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < 300; ++i) {
        // The shifted start makes the producers meet on the same units: producer 0 at step 1 and
        // producer 1 at step 0 both use unit 1.
        CountingUnit* unit = units[size_t((i + p) % kUnits)].get();
        pool.addWorkUnit(unit);
        if (i % 3 == 0) pool.removeWorkUnit(unit);
      }
    });
  }
  for (auto& t : producers) t.join();
  stop = true;
  driver.join();
  // Removal also waits for a run in progress, so the counters no longer change when they are added
  // up.
  for (auto& unit : units) pool.removeWorkUnit(unit.get());
  int total = 0;
  for (auto& unit : units) total += unit->runs.load();
  // Three producers queue 300 entries each and an entry runs at most once, so 900 is the ceiling.
  // How many the removals took out first depends on timing, so no exact number can be expected.
  EXPECT_LE(total, 900);
}

}  // namespace
