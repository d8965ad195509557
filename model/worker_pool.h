#pragma once
// The DSP worker threads, the generic worker thread and the bounded wait of a
// reader whose module another thread evaluates.
//
// A module (usually a group carrying its inner board) can be assigned to a DSP
// worker; the worker then evaluates it once per cycle, in parallel with the
// driving thread (audio callback, bridge, timer or offline render), which
// picks the outputs up in its second pass. The generic worker runs queued
// WorkUnits once after the cycle in which they were queued (MIDI output
// sending, plug-in host work).
//
// Threads and locks: per DSP worker the wake condition "DSPWT" and the list
// lock "DSWTM", which the worker holds for its whole round, so assigning or
// removing a module waits until the running round is over and never changes
// the list under it. The generic worker has "WT" and "WTM"; "WTM" is held
// only to take, add or remove units, never while a unit runs, and removing a
// unit waits until that unit is no longer running, so its owner may delete
// it as soon as removeWorkUnit returns. Requests from other threads are
// atomics followed by a signal; the driving thread never blocks on a worker.
// The pool's destructor asks every thread to end and waits for it (bounded:
// a thread stuck in a module past the limit is left to end and clean up on
// its own, with an error line).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/evaluation_plan.h"
#include "platform/thread.h"
#include "runtime/singleton.h"
#include "runtime/threads.h"

namespace korvane {

// ---- bounded wait for another thread's evaluation ---------------------------------------

using WaitClock = std::chrono::steady_clock;

// Spins for a short while, then yields, until ready() holds or the deadline
// passes; true when ready. Never sleeps, locks or allocates, so processing
// threads may use it. ready is tested once more at the deadline.
template <class Ready>
bool waitBounded(Ready&& ready, WaitClock::time_point deadline);

// Waits until stamp holds wanted (acquire order, so whatever the writer stored
// before its release store of the stamp is visible), up to the deadline. On
// false the worker may still be writing the outputs: the reader hands out
// silence (or a copy published before the stamp) and records an underrun.
bool waitForStamp(const std::atomic<int64_t>& stamp, int64_t wanted,
                  WaitClock::time_point deadline);

// The point by which readers of a cycle give up on workers: fraction of the
// block duration after cycleStart. One deadline per cycle, shared by every
// reader, so several late modules do not add up their waits.
WaitClock::time_point cycleWaitDeadline(WaitClock::time_point cycleStart, double blockSeconds,
                                        double fraction = 0.5);

// Counts waits that ran out. The first one writes "<what> underrun: ..." once
// per counter; later ones only count (no log line in steady state).
class UnderrunCounter {
 public:
  explicit UnderrunCounter(const char* what) : what_(what) {}
  void record();
  uint64_t count() const { return count_.load(std::memory_order_relaxed); }
  void reset() { count_.store(0, std::memory_order_relaxed); }

 private:
  const char* what_;
  std::atomic<uint64_t> count_{0};
  std::atomic<bool> logged_{false};
};

// ---- what the workers run ----------------------------------------------------------------

class DSPWorkerThread;

// The most DSP workers a pool has.
inline constexpr uint32_t kMaxDSPWorkers = 15;

// A module as a DSP worker sees it; the module base implements it.
class WorkerTask {
 public:
  virtual ~WorkerTask() = default;
  // Evaluates the module for the cycle at stamp, unconditionally, on the
  // calling worker thread (flush-to-zero and denormals-are-zero are on).
  virtual void processCycle(int64_t stamp) = 0;
  // Assignment bookkeeping of the module.
  virtual void setProcessedOffThread(bool offThread) = 0;
  virtual void setWorkerIndex(int32_t index) = 0;
  // The display name for log lines and the UID text of stored assignments.
  virtual std::string workerTaskName() const = 0;
  virtual std::string workerTaskUID() const = 0;
  // Called when a worker takes the module: a module inside a group registers
  // the worker with the group, which later reports the module's removal
  // through DSPWorkerThread::groupEvent.
  virtual void watchForRemoval(DSPWorkerThread& worker) { (void)worker; }

  // True when some worker's list holds the task.
  bool onAnyWorker() const;
  // A worker whose list holds the task and that has a round asked for or running: it is going
  // to reach the task (its list does not change during a round). Null when there is none.
  const DSPWorkerThread* ownerInRound() const;
  // True on a DSP worker thread during its round.
  static bool onWorkerRound();
  // The calling worker's count of evaluations in its rounds (null off a worker's round): a
  // reader waiting for one of its modules sees it move while the worker gets on.
  static std::atomic<uint64_t>* roundProgress();
  // Takes the task off every worker that holds it; when a round of such a worker is running,
  // waits until it is over, so no worker touches the task again once this returns. Every way
  // a module leaves the graph goes through here before the module is changed or deleted. Not
  // from a processing thread.
  void leaveWorker();

 private:
  friend class DSPWorkerThread;
  // By worker index, the workers whose lists hold the task (nothing stops a module from being
  // added to two); written by each worker under its list lock.
  std::atomic<DSPWorkerThread*> workers_[kMaxDSPWorkers] = {};
};

// Marks the calling thread's cycle as one whose readers wait until the modules other threads
// evaluate are done (offline rendering: nothing is late, and every render of a board gives the
// same samples). Without it a reader waits at most half a block and takes silence, so a late
// worker cannot make a real-time driver miss its deadline. Scopes nest.
class CompleteWaitScope {
 public:
  // Such a wait goes on as long as a thread of the offline cycles computes (a module busy for
  // seconds, a loaded machine that runs the workers late): it ends once every one of them has
  // been waiting for kLimit (a cable loop that runs across threads, which nothing else breaks),
  // and after kMaxWait in any case.
  static constexpr std::chrono::seconds kLimit{2};
  static constexpr std::chrono::seconds kMaxWait{30};

  explicit CompleteWaitScope(bool on = true);
  ~CompleteWaitScope();
  CompleteWaitScope(const CompleteWaitScope&) = delete;
  CompleteWaitScope& operator=(const CompleteWaitScope&) = delete;
  static bool active();

 private:
  bool previous_;
  bool counted_;
};

// Waits until ready() holds as waitBounded does, for as long as CompleteWaitScope describes (and
// past a millisecond sleeping between its looks: offline rendering only); a caller under such a
// scope counts as waiting meanwhile. stall: how long every thread of the offline cycles must
// have been waiting before this wait ends. True when ready.
template <class Ready>
bool waitWhileComputing(Ready&& ready, WaitClock::duration stall = CompleteWaitScope::kLimit);

// A job for the generic worker thread. Its owner removes it
// (DSPWorkerThreadPool::removeWorkUnit) before deleting it.
class WorkUnit {
 public:
  virtual ~WorkUnit() = default;
  virtual void run() = 0;
};

// ---- worker threads ------------------------------------------------------------------------

// What both kinds of worker share: the thread, its wake condition, exit and
// priority requests, and the joinable end.
class WorkerThreadBase {
 public:
  virtual ~WorkerThreadBase();
  WorkerThreadBase(const WorkerThreadBase&) = delete;
  WorkerThreadBase& operator=(const WorkerThreadBase&) = delete;

  // Starts the thread; false when already started or when it cannot be
  // created (logged by the thread base; the object stays usable and idle).
  bool start();
  bool isStarted() const { return latch_ != nullptr; }

  // The thread takes the given scheduling at its next wake-up; where the
  // system refuses, it tries real-time scheduling instead.
  void requestPriority(const platform::ThreadSchedule& schedule);
  void requestExit();

  uint32_t getIndex() const { return index_; }
  // Kernel id of the worker thread, 0 before it runs.
  uint32_t threadId() const { return threadId_.load(std::memory_order_acquire); }

  // Worker objects alive in the process (for shutdown checks).
  static int liveCount() { return liveCount_.load(std::memory_order_acquire); }

 protected:
  // After each round the thread keeps looking for the next request for
  // spinAfterRound before it sleeps: cycles that follow each other closely
  // (offline rendering, small blocks) then skip the wake-up latency.
  WorkerThreadBase(const char* conditionName, const char* kindName, uint32_t index,
                   std::chrono::microseconds spinAfterRound = std::chrono::microseconds(0));

  // Handles the pending request of the derived worker (called after each
  // wake-up that is not an exit).
  virtual void serviceRequest() = 0;
  virtual bool requestPending() const { return false; }
  // Wakes the thread.
  void wake() { wakeCondition_.signal(); }
  bool onWorkerThread() const;
  bool flushDenormals() const { return flushDenormals_; }
  // The request slot's "nothing pending"; no cycle uses this stamp (INT64_MIN).
  static constexpr uint64_t kNoStamp = 0x8000000000000000ull;

 private:
  friend class DSPWorkerThreadPool;
  struct ExitLatch;
  class Runner;

  uint32_t body();
  void applyRequestedPriority();
  // After requestExit: waits until the body has returned or the deadline
  // passes. True when it returned (the object may then be deleted); false
  // when the thread still runs, in which case the thread deletes the object
  // itself when it ends and the caller must forget it.
  bool joinOrOrphan(WaitClock::time_point deadline);

  Condition wakeCondition_;
  const char* kindName_;
  uint32_t index_;
  std::chrono::microseconds spinAfterRound_;
  bool flushDenormals_;
  std::atomic<bool> exitRequested_{false};
  std::atomic<bool> priorityChanged_{false};
  std::atomic<uint64_t> requestedSchedule_{0};  // packed ThreadSchedule
  bool realTimeFallback_ = false;               // worker thread only
  std::atomic<uint32_t> threadId_{0};
  std::shared_ptr<ExitLatch> latch_;
  static std::atomic<int> liveCount_;
};

// A DSP worker: evaluates its modules, in assignment order, once per
// requested cycle.
class DSPWorkerThread : public WorkerThreadBase {
 public:
  // How long a worker looks for the next cycle before it sleeps.
  static constexpr std::chrono::microseconds kSpinAfterRound{50};

  explicit DSPWorkerThread(uint32_t index);
  ~DSPWorkerThread() override;

  void addGroup(WorkerTask* module);
  // As addGroup, logged as "Setting".
  void setGroup(WorkerTask* module);
  // False when the module is not in the list.
  bool removeGroup(WorkerTask* module);
  void clearGroups();
  // Kind 1: the module was taken out of its group (before its deletion).
  void groupEvent(int kind, WorkerTask* module);

  void setTiming(double sampleRate, double blockSize, int framesPerBlock);
  // Asks for a round at stamp. A request made while a round runs is kept and
  // served right after it; a newer request replaces an unserved older one.
  // completeWaits: the round runs under a CompleteWaitScope (offline cycles).
  void requestCycle(uint64_t stamp, bool completeWaits = false);
  // The request alone, without waking the thread (a spinning one finds it by itself).
  void postCycle(uint64_t stamp, bool completeWaits);
  // Waits until no request is pending and no round runs (or the thread never
  // started); false when the deadline passed first.
  bool awaitRound(WaitClock::time_point deadline) const;
  // The same for as long as the offline cycles' threads compute (see CompleteWaitScope), with
  // twice kLimit as the stall: a round's own waits end first, so it is over by then.
  bool awaitOfflineRound() const;

  bool hasWork() const { return hasWork_.load(std::memory_order_acquire); }
  float getSmoothedLoad() const { return float(smoothedLoad_.load(std::memory_order_relaxed)); }
  float getLastLoad() const { return float(lastLoad_.load(std::memory_order_relaxed)); }
  // When the last round began and ended (both the epoch before the first round).
  WaitClock::time_point lastRoundBegin() const {
    return WaitClock::time_point(WaitClock::duration(roundBegin_.load(std::memory_order_acquire)));
  }
  WaitClock::time_point lastRoundEnd() const {
    return WaitClock::time_point(WaitClock::duration(roundEnd_.load(std::memory_order_acquire)));
  }
  double getWeight() const { return weight_; }
  // Rounds finished since construction.
  uint64_t roundsCompleted() const { return rounds_.load(std::memory_order_acquire); }
  bool requestPending() const override {
    return pendingStamp_.load(std::memory_order_acquire) != kNoStamp;
  }
  // A round asked for and not yet over (false when the thread never started).
  bool roundUnderway() const {
    return isStarted() && (requestPending() || inRound_.load(std::memory_order_acquire));
  }
  uint64_t progress() const { return progress_.load(std::memory_order_relaxed); }

  // Appends the UID text of every module with this worker's index; a UID
  // already present keeps its first index.
  void collectAssignments(std::map<std::string, uint32_t>& out);
  size_t moduleCount();

 protected:
  void serviceRequest() override;

 private:
  void add(WorkerTask* module, const char* verb);
  // No request pending and no round running (or the thread never started).
  bool roundOver() const;
  void resetLoads();
  // After an entry of module left the list: the module forgets this worker once none is left.
  void forgetUnlisted(WorkerTask* module);

  std::atomic<bool> hasWork_{false};
  std::atomic<uint64_t> pendingStamp_;
  std::atomic<bool> pendingCompleteWaits_{false};
  // An offline round asked for and not yet taken: counted with the computing threads.
  std::atomic<bool> pendingCounted_{false};
  std::atomic<bool> inRound_{false};
  std::atomic<double> tickScale_{0};  // block fractions per nanosecond
  std::atomic<double> smoothedLoad_{0};
  std::atomic<double> lastLoad_{0};
  std::atomic<WaitClock::rep> roundBegin_{0};
  std::atomic<WaitClock::rep> roundEnd_{0};
  std::atomic<uint64_t> rounds_{0};
  // Written by the worker at every step of its round, read by waiting readers now and then:
  // on a line of its own.
  alignas(64) std::atomic<uint64_t> progress_{0};
  const double weight_ = 1.0;
  std::vector<WorkerTask*> modules_;  // guarded by listLock_
  // The order in which the module base evaluates the round (kept between rounds, recorded anew
  // when the graph or the list changes) and the list's version, which every change of the list
  // raises; both guarded by listLock_.
  EvaluationPlan roundPlan_;
  uint64_t listVersion_ = 1;
  Mutex listLock_;
};

// The generic worker: runs the queued work units after each cycle.
class WorkerThread : public WorkerThreadBase {
 public:
  explicit WorkerThread(uint32_t index);
  ~WorkerThread() override;

  void addWorkUnit(WorkUnit* unit);
  // Takes every entry of unit out of the queue and out of a round that has
  // not reached it yet; when unit is running on the worker, waits until its
  // run returns (except when called from inside a unit, on the worker).
  void removeWorkUnit(WorkUnit* unit);
  // Empties the queue and the rest of a running round, waiting as above.
  void clearWorkUnits();
  // Wakes the worker for the queued units; nothing when the queue is empty.
  void requestRun(uint64_t stamp);

  bool hasWork() const { return hasWork_.load(std::memory_order_acquire); }
  uint64_t roundsCompleted() const { return rounds_.load(std::memory_order_acquire); }

 protected:
  void serviceRequest() override;

 private:
  void waitUntilNotRunning(WorkUnit* unit);  // null: any unit

  std::atomic<bool> hasWork_{false};
  std::atomic<uint64_t> pendingStamp_;
  std::atomic<uint64_t> rounds_{0};
  std::vector<WorkUnit*> workUnits_;  // queued; guarded by queueLock_
  std::vector<WorkUnit*> running_;    // the round in progress; guarded by queueLock_
  Mutex queueLock_;
  // The unit being run, and the hand-shake with removers waiting for it.
  WorkUnit* current_ = nullptr;  // guarded by runMutex_
  std::mutex runMutex_;
  std::condition_variable runDone_;
};

// ---- the pool ------------------------------------------------------------------------------

class DSPWorkerThreadPool : public Singleton<DSPWorkerThreadPool> {
 public:
  static constexpr uint32_t kMaxWorkers = kMaxDSPWorkers;
  static constexpr uint32_t kAnyWorker = 0xFFFFFFFFu;
  // How long the destructor waits for the threads to end, in all.
  static constexpr std::chrono::milliseconds kJoinLimit{2000};

  // Workers for a machine: one per physical core minus one, none below two
  // cores, at most 15.
  static uint32_t workerCountForCores(int64_t physicalCores);

  // The overload threshold (fraction of the block) comes from the installed
  // source (the device manager's), else 1.0.
  DSPWorkerThreadPool();
  explicit DSPWorkerThreadPool(double overloadThreshold);
  // Asks every thread to end and waits for it (see kJoinLimit).
  ~DSPWorkerThreadPool() override;

  static void setOverloadThresholdSource(double (*source)());

  // Creates and starts DSP workers 0 .. count-1 (count limited to 15), then
  // the generic worker with index count. Once only: false on a second call.
  bool start(uint32_t count);
  bool createWorkers(uint32_t count) { return start(count); }
  // start with workerCountForCores of the detected physical cores.
  bool startForThisMachine();

  // Index n, or kAnyWorker for the first idle worker (else the first of
  // greatest weight). The assigned index, or -1 with an error line.
  int32_t assignWorker(WorkerTask* module, uint32_t index);
  void unassignWorker(uint32_t index, WorkerTask* module);
  void clearAllWorkers();
  void collectAssignments(std::map<std::string, uint32_t>& out);
  void getAssignments(std::map<std::string, uint32_t>& out) { collectAssignments(out); }

  // Wakes every worker with work for the cycle at stamp; never blocks.
  // completeWaits: the workers' rounds wait for what they read as the calling
  // thread does under a CompleteWaitScope (the offline driver).
  void startCycle(uint64_t stamp, bool completeWaits = false);
  // The offline driver's cycle end: returns once every worker's round is over (awaitRounds), so
  // a worker's module that no reader asked for is done within its block too, no round is merged
  // into a later one, and the next cycle never evaluates a module a late round still reads.
  void finishCycle();
  // Returns once every worker's round is over (awaitOfflineRound): after the driver stopped,
  // before the modules stop and clear the buffers those rounds write. The workers that were
  // still late.
  uint32_t awaitRounds();
  // Every worker takes the calling thread's scheduling.
  void syncThreadPriority();
  void setTiming(double sampleRate, double blockSize, int framesPerBlock);
  void collectLoads(std::vector<float>& loads);
  // Each worker's last round: when it began and ended.
  void collectRoundTimes(std::vector<std::pair<WaitClock::time_point, WaitClock::time_point>>& out);
  bool isOverloaded();
  bool canAssign();
  uint32_t getWorkerCount() const { return workerCount_; }
  double getOverloadThreshold() const { return overloadThreshold_; }

  void addWorkUnit(WorkUnit* unit);
  void removeWorkUnit(WorkUnit* unit);
  // Runs the queued units on the generic worker (after the cycle at stamp).
  void runWorkUnits(uint64_t stamp);
  void kickWorker(uint64_t stamp) { runWorkUnits(stamp); }

  // Null when the worker does not exist.
  DSPWorkerThread* getWorker(uint32_t index);
  WorkerThread* getWorkUnitThread() { return workUnitThread_; }

 private:
  uint32_t workerCount_ = 0;
  std::map<uint32_t, DSPWorkerThread*> workers_;  // owned; fixed after start
  WorkerThread* workUnitThread_;                  // owned
  double overloadThreshold_;
  bool started_ = false;
  static std::atomic<double (*)()> thresholdSource_;
};

// ---- template definitions ------------------------------------------------------------------

namespace detail {
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}
void yieldThread();
// A short sleep (tens of microseconds).
void pauseThread();
// Threads of offline cycles (under a CompleteWaitScope, or asked for a round of one) that are not
// waiting for another thread's evaluation.
std::atomic<int>& offlineComputing();
}  // namespace detail

template <class Ready>
bool waitBounded(Ready&& ready, WaitClock::time_point deadline) {
  if (ready()) return true;
  // Spin first: a worker that is about to finish is usually a few
  // microseconds away, and yielding costs a system call.
  constexpr int kSpins = 4096;
  for (int i = 1; i <= kSpins; ++i) {
    detail::cpuRelax();
    if (ready()) return true;
    if ((i & 63) == 0 && WaitClock::now() >= deadline) return ready();
  }
  while (WaitClock::now() < deadline) {
    detail::yieldThread();
    if (ready()) return true;
  }
  return ready();
}

template <class Ready>
bool waitWhileComputing(Ready&& ready, WaitClock::duration stall) {
  if (ready()) return true;
  constexpr int kSpins = 4096;
  for (int i = 0; i < kSpins; ++i) {
    detail::cpuRelax();
    if (ready()) return true;
  }
  std::atomic<int>& computing = detail::offlineComputing();
  const bool counted = CompleteWaitScope::active();
  if (counted) computing.fetch_sub(1, std::memory_order_acq_rel);
  const auto start = WaitClock::now();
  auto stalledSince = start;
  bool stalled = false, got = false;
  for (;;) {
    // Past a millisecond the awaited thread computes a long while or does not run: sleeping
    // leaves the processors to the threads that compute (on a machine with fewer processors
    // than threads, the yielding waiters would take most of their time).
    if (WaitClock::now() - start < std::chrono::milliseconds(1))
      detail::yieldThread();
    else
      detail::pauseThread();
    if (ready()) {
      got = true;
      break;
    }
    const auto now = WaitClock::now();
    if (now - start >= CompleteWaitScope::kMaxWait) break;
    if (computing.load(std::memory_order_acquire) > 0) {
      stalled = false;
    } else if (!stalled) {
      stalled = true;
      stalledSince = now;
    } else if (now - stalledSince >= stall) {
      break;
    }
  }
  if (counted) computing.fetch_add(1, std::memory_order_acq_rel);
  return got || ready();
}

}  // namespace korvane
