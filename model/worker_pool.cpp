#include "model/worker_pool.h"

#include <algorithm>
#include <thread>

#include "model/handoff.h"
#include "model/zimble.h"
#include "platform/cpu.h"
#include "runtime/log.h"
#include "runtime/sysinfo.h"

namespace korvane {

// ---- bounded wait ------------------------------------------------------------------------

void detail::yieldThread() { std::this_thread::yield(); }

void detail::pauseThread() { std::this_thread::sleep_for(std::chrono::microseconds(50)); }

bool waitForStamp(const std::atomic<int64_t>& stamp, int64_t wanted,
                  WaitClock::time_point deadline) {
  return waitBounded([&] { return stamp.load(std::memory_order_acquire) == wanted; }, deadline);
}

WaitClock::time_point cycleWaitDeadline(WaitClock::time_point cycleStart, double blockSeconds,
                                        double fraction) {
  const double seconds = std::max(0.0, blockSeconds * fraction);
  return cycleStart +
         std::chrono::duration_cast<WaitClock::duration>(std::chrono::duration<double>(seconds));
}

namespace {
thread_local bool tCompleteWaits = false;
}  // namespace

std::atomic<int>& detail::offlineComputing() {
  static std::atomic<int> computing{0};
  return computing;
}

CompleteWaitScope::CompleteWaitScope(bool on)
    : previous_(tCompleteWaits), counted_(on && !tCompleteWaits) {
  tCompleteWaits = previous_ || on;
  if (counted_) detail::offlineComputing().fetch_add(1, std::memory_order_acq_rel);
}

CompleteWaitScope::~CompleteWaitScope() {
  if (counted_) detail::offlineComputing().fetch_sub(1, std::memory_order_acq_rel);
  tCompleteWaits = previous_;
}

bool CompleteWaitScope::active() { return tCompleteWaits; }

bool WorkerTask::onAnyWorker() const {
  for (const auto& slot : workers_)
    if (slot.load(std::memory_order_acquire) != nullptr) return true;
  return false;
}

namespace {
thread_local bool tOnWorkerRound = false;
thread_local std::atomic<uint64_t>* tRoundProgress = nullptr;
// Marks the calling thread's scope as a DSP worker's round.
struct OnWorkerRound {
  explicit OnWorkerRound(std::atomic<uint64_t>& progress) {
    tOnWorkerRound = true;
    tRoundProgress = &progress;
  }
  ~OnWorkerRound() {
    tOnWorkerRound = false;
    tRoundProgress = nullptr;
  }
  OnWorkerRound(const OnWorkerRound&) = delete;
  OnWorkerRound& operator=(const OnWorkerRound&) = delete;
};
}  // namespace

bool WorkerTask::onWorkerRound() { return tOnWorkerRound; }

std::atomic<uint64_t>* WorkerTask::roundProgress() { return tRoundProgress; }

const DSPWorkerThread* WorkerTask::ownerInRound() const {
  for (const auto& slot : workers_)
    if (const DSPWorkerThread* worker = slot.load(std::memory_order_acquire);
        worker != nullptr && worker->roundUnderway())
      return worker;
  return nullptr;
}

void WorkerTask::leaveWorker() {
  for (auto& slot : workers_) {
    DSPWorkerThread* worker = slot.load(std::memory_order_acquire);
    if (worker == nullptr) continue;
    // Every entry: nothing checks for doubles when a module is added.
    while (worker->removeGroup(this)) {
    }
  }
}

void UnderrunCounter::record() {
  count_.fetch_add(1, std::memory_order_relaxed);
  if (!logged_.exchange(true, std::memory_order_relaxed)) {
    logErrorf("%s underrun: a worker thread did not finish its block in time", what_);
  }
}

// ---- worker thread base -----------------------------------------------------------------------

namespace {

// ThreadSchedule in one atomic word: bit 0 real-time, bits 8..15 its
// priority, bits 16..23 the nice value + 128.
uint64_t packSchedule(const platform::ThreadSchedule& s) {
  return uint64_t(s.realTime ? 1 : 0) | (uint64_t(uint8_t(s.realTimePriority)) << 8) |
         (uint64_t(uint8_t(s.nice + 128)) << 16);
}

platform::ThreadSchedule unpackSchedule(uint64_t word) {
  platform::ThreadSchedule s;
  s.realTime = (word & 1) != 0;
  s.realTimePriority = int((word >> 8) & 0xFF);
  s.nice = int((word >> 16) & 0xFF) - 128;
  return s;
}

}  // namespace

std::atomic<int> WorkerThreadBase::liveCount_{0};

// How the owner learns that the body has returned. Shared by the owner and
// the thread, so that either may be the last to let go of it.
struct WorkerThreadBase::ExitLatch {
  enum State { kRunning, kEnded, kOrphaned };
  std::mutex m;
  std::condition_variable cv;
  State state = kRunning;
};

// The thread itself: runs the worker's body, then reports the end. Only its
// own object and the latch are touched after that report.
class WorkerThreadBase::Runner : public ThreadDetached {
 public:
  Runner(WorkerThreadBase* worker, std::shared_ptr<ExitLatch> latch)
      : worker_(worker), latch_(std::move(latch)) {}

  uint32_t Entry() override {
    const uint32_t result = worker_->body();
    bool orphaned;
    {
      std::lock_guard<std::mutex> lock(latch_->m);
      orphaned = latch_->state == ExitLatch::kOrphaned;
      if (!orphaned) {
        latch_->state = ExitLatch::kEnded;
        latch_->cv.notify_all();
      }
    }
    // The owner gave up waiting and forgot the worker: nobody else holds it.
    if (orphaned) delete worker_;
    return result;
  }

 private:
  WorkerThreadBase* worker_;
  std::shared_ptr<ExitLatch> latch_;
};

WorkerThreadBase::WorkerThreadBase(const char* conditionName, const char* kindName, uint32_t index,
                                   std::chrono::microseconds spinAfterRound)
    : wakeCondition_(conditionName),
      kindName_(kindName),
      index_(index),
      spinAfterRound_(spinAfterRound),
      flushDenormals_(platform::cpuFeatures().sse2) {
  liveCount_.fetch_add(1, std::memory_order_acq_rel);
}

WorkerThreadBase::~WorkerThreadBase() { liveCount_.fetch_sub(1, std::memory_order_acq_rel); }

bool WorkerThreadBase::start() {
  if (latch_) return false;
  auto latch = std::make_shared<ExitLatch>();
  auto* runner = new Runner(this, latch);
  // Workers take the driving thread's scheduling later; lowering themselves
  // first could not be undone without privileges.
  runner->setKeepCreatorScheduling(true);
  if (!runner->start()) {
    delete runner;
    return false;
  }
  latch_ = std::move(latch);
  return true;
}

void WorkerThreadBase::requestPriority(const platform::ThreadSchedule& schedule) {
  requestedSchedule_.store(packSchedule(schedule), std::memory_order_relaxed);
  priorityChanged_.store(true, std::memory_order_release);
  wake();
}

void WorkerThreadBase::requestExit() {
  exitRequested_.store(true, std::memory_order_release);
  wake();
}

bool WorkerThreadBase::onWorkerThread() const {
  const uint32_t id = threadId();
  return id != 0 && id == currentThreadId();
}

uint32_t WorkerThreadBase::body() {
  threadId_.store(currentThreadId(), std::memory_order_release);
  logInfof("%u %s in", index_, kindName_);
  const auto anyRequest = [&] {
    return requestPending() || exitRequested_.load(std::memory_order_acquire) ||
           priorityChanged_.load(std::memory_order_acquire);
  };
  bool skipWait = false;
  while (!exitRequested_.load(std::memory_order_acquire)) {
    if (!skipWait) {
      // A signal given while the thread was busy makes this return at once.
      wakeCondition_.wait();
      wakeCondition_.unlock();
    }
    if (exitRequested_.load(std::memory_order_acquire)) break;
    if (priorityChanged_.exchange(false, std::memory_order_acq_rel)) applyRequestedPriority();
    {
      // A round is processing: nothing under it waits for "PPMutex".
      ProcessingThreadScope processing;
      serviceRequest();
    }
    // A request found here leaves the condition signalled; the one extra
    // pass that causes later finds nothing to do.
    skipWait =
        spinAfterRound_.count() > 0 && waitBounded(anyRequest, WaitClock::now() + spinAfterRound_);
  }
  return 0;
}

void WorkerThreadBase::applyRequestedPriority() {
  const platform::ThreadSchedule wanted =
      unpackSchedule(requestedSchedule_.load(std::memory_order_relaxed));
  int error = 0;
  if (platform::applyCurrentThreadSchedule(wanted, error)) {
    realTimeFallback_ = false;
    return;
  }
  // Already raised by an earlier fall-back: keep it rather than drop below
  // the driving thread.
  if (realTimeFallback_) return;
  logInfo("Attempting to use real-time scheduling");
  if (platform::setCurrentThreadRealTime(kAudioRealTimePriority, error)) {
    realTimeFallback_ = true;
  } else {
    logErrorf("sched_setscheduler SCHED_FIFO failed with: %d", error);
  }
}

bool WorkerThreadBase::joinOrOrphan(WaitClock::time_point deadline) {
  if (!latch_) return true;
  std::unique_lock<std::mutex> lock(latch_->m);
  if (latch_->cv.wait_until(lock, deadline, [&] { return latch_->state == ExitLatch::kEnded; })) {
    return true;
  }
  latch_->state = ExitLatch::kOrphaned;
  return false;
}

// ---- DSP worker --------------------------------------------------------------------------------

DSPWorkerThread::DSPWorkerThread(uint32_t index)
    : WorkerThreadBase("DSPWT", "DSPWorkerThread", index, kSpinAfterRound),
      pendingStamp_(kNoStamp),
      listLock_("DSWTM") {
  modules_.reserve(32);
}

DSPWorkerThread::~DSPWorkerThread() {
  // A request it never ran no longer counts as computing.
  if (pendingCounted_.exchange(false, std::memory_order_acq_rel))
    detail::offlineComputing().fetch_sub(1, std::memory_order_acq_rel);
}

void DSPWorkerThread::add(WorkerTask* module, const char* verb) {
  if (!module) return;
  module->setProcessedOffThread(true);
  module->watchForRemoval(*this);
  logInfof("%s%s to worker thread %u", verb, module->workerTaskName().c_str(), getIndex());
  module->setWorkerIndex(int32_t(getIndex()));
  MutexLocker lock(listLock_);
  modules_.push_back(module);
  ++listVersion_;
  if (getIndex() < kMaxDSPWorkers) module->workers_[getIndex()].store(this, std::memory_order_release);
  hasWork_.store(true, std::memory_order_release);
}

void DSPWorkerThread::addGroup(WorkerTask* module) { add(module, "Adding "); }

void DSPWorkerThread::setGroup(WorkerTask* module) { add(module, "Setting "); }

void DSPWorkerThread::forgetUnlisted(WorkerTask* module) {
  if (getIndex() >= kMaxDSPWorkers) return;
  if (std::find(modules_.begin(), modules_.end(), module) == modules_.end())
    module->workers_[getIndex()].store(nullptr, std::memory_order_release);
}

void DSPWorkerThread::resetLoads() {
  smoothedLoad_.store(0, std::memory_order_relaxed);
  lastLoad_.store(0, std::memory_order_relaxed);
}

bool DSPWorkerThread::removeGroup(WorkerTask* module) {
  MutexLocker lock(listLock_);  // waits for a running round
  const auto it = std::find(modules_.begin(), modules_.end(), module);
  if (it == modules_.end() || module == nullptr) return false;
  module->setProcessedOffThread(false);
  logInfof("Removing %s from worker thread %u", module->workerTaskName().c_str(), getIndex());
  module->setWorkerIndex(-1);
  modules_.erase(it);
  ++listVersion_;
  forgetUnlisted(module);
  if (modules_.empty()) {
    resetLoads();
    hasWork_.store(false, std::memory_order_release);
  }
  return true;
}

void DSPWorkerThread::clearGroups() {
  MutexLocker lock(listLock_);
  for (WorkerTask* module : modules_) {
    module->setProcessedOffThread(false);
    module->setWorkerIndex(-1);
    if (getIndex() < kMaxDSPWorkers)
      module->workers_[getIndex()].store(nullptr, std::memory_order_release);
  }
  modules_.clear();
  ++listVersion_;
  resetLoads();
  hasWork_.store(false, std::memory_order_release);
}

void DSPWorkerThread::groupEvent(int kind, WorkerTask* module) {
  if (kind != 1 || module == nullptr) return;
  MutexLocker lock(listLock_);  // the module is not deleted while a round uses it
  const auto it = std::find(modules_.begin(), modules_.end(), module);
  if (it == modules_.end()) return;
  logInfof("zimble deleted: Removing %s from worker thread %u", module->workerTaskName().c_str(),
           getIndex());
  modules_.erase(it);
  ++listVersion_;
  forgetUnlisted(module);
}

void DSPWorkerThread::setTiming(double sampleRate, double blockSize, int framesPerBlock) {
  (void)framesPerBlock;
  logInfof("%u DSPWorkerThread", getIndex());
  resetLoads();
  const bool valid = sampleRate > 0 && blockSize > 0;
  tickScale_.store(valid ? sampleRate / (1e9 * blockSize) : 0.0, std::memory_order_relaxed);
}

void DSPWorkerThread::postCycle(uint64_t stamp, bool completeWaits) {
  // A round asked for counts as computing until the worker runs it: a worker the system has not
  // run yet holds up its readers as one that is evaluating does.
  if (completeWaits && !pendingCounted_.exchange(true, std::memory_order_acq_rel))
    detail::offlineComputing().fetch_add(1, std::memory_order_acq_rel);
  pendingCompleteWaits_.store(completeWaits, std::memory_order_relaxed);
  pendingStamp_.store(stamp, std::memory_order_release);
}

void DSPWorkerThread::requestCycle(uint64_t stamp, bool completeWaits) {
  postCycle(stamp, completeWaits);
  wake();
}

bool DSPWorkerThread::roundOver() const {
  // The request first, then the round: serviceRequest marks the round before it takes the
  // request, so a taken request with no round running means the round is over.
  return !isStarted() || (pendingStamp_.load(std::memory_order_seq_cst) == kNoStamp &&
                          !inRound_.load(std::memory_order_seq_cst));
}

bool DSPWorkerThread::awaitOfflineRound() const {
  return waitWhileComputing([this] { return roundOver(); }, 2 * CompleteWaitScope::kLimit);
}

bool DSPWorkerThread::awaitRound(WaitClock::time_point deadline) const {
  return waitBounded([this] { return roundOver(); }, deadline);
}

void DSPWorkerThread::serviceRequest() {
  // Taking the stamp and the request in one step: a request made during the
  // round stays pending for the next one, and no stamp is served twice.
  inRound_.store(true, std::memory_order_seq_cst);
  const uint64_t stamp = pendingStamp_.exchange(kNoStamp, std::memory_order_seq_cst);
  if (stamp == kNoStamp) {
    inRound_.store(false, std::memory_order_release);
    return;
  }
  const bool completeWaits = pendingCompleteWaits_.load(std::memory_order_relaxed);
  MutexLocker lock(listLock_);
  const auto begin = WaitClock::now();
  {
    CompleteWaitScope waits(completeWaits);
    // Counted by the scope from here: the request's count goes.
    if (pendingCounted_.exchange(false, std::memory_order_acq_rel))
      detail::offlineComputing().fetch_sub(1, std::memory_order_acq_rel);
    platform::ScopedFlushDenormals flush(flushDenormals());
    OnWorkerRound onRound(progress_);
    // The list is evaluated by index: a module that unassigns itself from inside its
    // evaluation shortens it without invalidating the loop.
    Zimble::processRound(modules_, int64_t(stamp), roundPlan_, listVersion_);
  }
  const auto end = WaitClock::now();
  roundBegin_.store(begin.time_since_epoch().count(), std::memory_order_relaxed);
  roundEnd_.store(end.time_since_epoch().count(), std::memory_order_release);
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(end - begin).count();
  const double last = double(elapsed) * tickScale_.load(std::memory_order_relaxed);
  lastLoad_.store(last, std::memory_order_relaxed);
  smoothedLoad_.store(0.95 * smoothedLoad_.load(std::memory_order_relaxed) + 0.04999 * last,
                      std::memory_order_relaxed);
  rounds_.fetch_add(1, std::memory_order_release);
  inRound_.store(false, std::memory_order_seq_cst);
}

void DSPWorkerThread::collectAssignments(std::map<std::string, uint32_t>& out) {
  MutexLocker lock(listLock_);
  for (WorkerTask* module : modules_) out.emplace(module->workerTaskUID(), getIndex());
}

size_t DSPWorkerThread::moduleCount() {
  MutexLocker lock(listLock_);
  return modules_.size();
}

// ---- generic worker ---------------------------------------------------------------------------

WorkerThread::WorkerThread(uint32_t index)
    : WorkerThreadBase("WT", "WorkerThread", index), pendingStamp_(kNoStamp), queueLock_("WTM") {
  workUnits_.reserve(32);
  running_.reserve(32);
}

WorkerThread::~WorkerThread() = default;

void WorkerThread::addWorkUnit(WorkUnit* unit) {
  if (!unit) return;
  MutexLocker lock(queueLock_);
  workUnits_.push_back(unit);
  hasWork_.store(true, std::memory_order_release);
}

void WorkerThread::removeWorkUnit(WorkUnit* unit) {
  if (!unit) return;
  {
    MutexLocker lock(queueLock_);
    // Every entry: the owner deletes the unit next, so none may stay behind.
    workUnits_.erase(std::remove(workUnits_.begin(), workUnits_.end(), unit), workUnits_.end());
    std::replace(running_.begin(), running_.end(), unit, static_cast<WorkUnit*>(nullptr));
    if (workUnits_.empty()) hasWork_.store(false, std::memory_order_release);
  }
  if (!onWorkerThread()) waitUntilNotRunning(unit);
}

void WorkerThread::clearWorkUnits() {
  {
    MutexLocker lock(queueLock_);
    workUnits_.clear();
    std::fill(running_.begin(), running_.end(), nullptr);
    hasWork_.store(false, std::memory_order_release);
  }
  if (!onWorkerThread()) waitUntilNotRunning(nullptr);
}

void WorkerThread::waitUntilNotRunning(WorkUnit* unit) {
  std::unique_lock<std::mutex> lock(runMutex_);
  runDone_.wait(lock, [&] { return current_ == nullptr || (unit != nullptr && current_ != unit); });
}

void WorkerThread::requestRun(uint64_t stamp) {
  if (!hasWork()) return;
  pendingStamp_.store(stamp, std::memory_order_release);
  wake();
}

void WorkerThread::serviceRequest() {
  if (pendingStamp_.exchange(kNoStamp, std::memory_order_acq_rel) == kNoStamp) return;
  {
    // The queue's storage and the round's swap places, so taking the queue
    // allocates nothing.
    MutexLocker lock(queueLock_);
    running_.swap(workUnits_);
    workUnits_.clear();
    hasWork_.store(false, std::memory_order_release);
  }
  {
    platform::ScopedFlushDenormals flush(flushDenormals());
    for (size_t i = 0;; ++i) {
      WorkUnit* unit;
      {
        // Reading the entry and marking it running in one step under the
        // queue lock: a remover either blanks the entry first or sees the
        // unit running and waits for it.
        MutexLocker lock(queueLock_);
        if (i >= running_.size()) {
          running_.clear();
          break;
        }
        unit = running_[i];
        std::lock_guard<std::mutex> guard(runMutex_);
        current_ = unit;
      }
      if (unit) unit->run();
      {
        std::lock_guard<std::mutex> guard(runMutex_);
        current_ = nullptr;
      }
      runDone_.notify_all();
    }
  }
  rounds_.fetch_add(1, std::memory_order_release);
}

// ---- the pool ----------------------------------------------------------------------------------

std::atomic<double (*)()> DSPWorkerThreadPool::thresholdSource_{nullptr};

void DSPWorkerThreadPool::setOverloadThresholdSource(double (*source)()) {
  thresholdSource_.store(source, std::memory_order_release);
}

uint32_t DSPWorkerThreadPool::workerCountForCores(int64_t physicalCores) {
  if (physicalCores < 2) return 0;
  return uint32_t(std::min<int64_t>(physicalCores - 1, kMaxWorkers));
}

DSPWorkerThreadPool::DSPWorkerThreadPool()
    : DSPWorkerThreadPool([] {
        double (*source)() = thresholdSource_.load(std::memory_order_acquire);
        return source ? source() : 1.0;
      }()) {}

DSPWorkerThreadPool::DSPWorkerThreadPool(double overloadThreshold)
    : workUnitThread_(new WorkerThread(0)), overloadThreshold_(overloadThreshold) {}

DSPWorkerThreadPool::~DSPWorkerThreadPool() {
  for (auto& entry : workers_) entry.second->requestExit();
  workUnitThread_->requestExit();
  const auto deadline = WaitClock::now() + kJoinLimit;
  auto finish = [&](WorkerThreadBase* worker) {
    if (worker->joinOrOrphan(deadline)) {
      // Modules that outlive the pool must not point at a deleted worker.
      if (auto* dsp = dynamic_cast<DSPWorkerThread*>(worker)) dsp->clearGroups();
      delete worker;
    } else {
      logErrorf("%u %s did not end in time; it ends on its own", worker->getIndex(),
                worker->kindName_);
    }
  };
  for (auto& entry : workers_) finish(entry.second);
  finish(workUnitThread_);
  workers_.clear();
}

bool DSPWorkerThreadPool::start(uint32_t count) {
  if (started_) return false;
  started_ = true;
  workerCount_ = std::min(count, kMaxWorkers);
  bool ok = true;
  for (uint32_t i = 0; i < workerCount_; ++i) {
    auto* worker = new DSPWorkerThread(i);
    workers_[i] = worker;
    ok = worker->start() && ok;
  }
  workUnitThread_->index_ = workerCount_;
  return workUnitThread_->start() && ok;
}

bool DSPWorkerThreadPool::startForThisMachine() {
  return start(workerCountForCores(physicalProcessorCount()));
}

DSPWorkerThread* DSPWorkerThreadPool::getWorker(uint32_t index) {
  const auto it = workers_.find(index);
  return it == workers_.end() ? nullptr : it->second;
}

int32_t DSPWorkerThreadPool::assignWorker(WorkerTask* module, uint32_t index) {
  if (!module) return -1;
  if (index != kAnyWorker) {
    if (DSPWorkerThread* worker = getWorker(index)) {
      worker->addGroup(module);
      return int32_t(index);
    }
    logErrorf("could not assign %s to %d", module->workerTaskName().c_str(), int32_t(index));
    return -1;
  }
  logInfo("assignWorker -1 case");
  DSPWorkerThread* chosen = nullptr;
  for (auto& entry : workers_) {
    if (!entry.second->hasWork()) {
      chosen = entry.second;
      break;
    }
  }
  if (!chosen) {
    double best = 0;
    for (auto& entry : workers_) {
      if (entry.second->getWeight() > best) {
        best = entry.second->getWeight();
        chosen = entry.second;
      }
    }
  }
  if (!chosen) {
    logError("assignWorker -1 case nothing done!");
    logErrorf("could not assign %s to %d", module->workerTaskName().c_str(), -1);
    return -1;
  }
  chosen->addGroup(module);
  return int32_t(chosen->getIndex());
}

void DSPWorkerThreadPool::unassignWorker(uint32_t index, WorkerTask* module) {
  DSPWorkerThread* worker = getWorker(index);
  if (worker && worker->hasWork()) worker->removeGroup(module);
}

void DSPWorkerThreadPool::clearAllWorkers() {
  for (auto& entry : workers_) {
    if (entry.second->hasWork()) entry.second->clearGroups();
  }
}

void DSPWorkerThreadPool::collectAssignments(std::map<std::string, uint32_t>& out) {
  for (auto& entry : workers_) entry.second->collectAssignments(out);
}

void DSPWorkerThreadPool::startCycle(uint64_t stamp, bool completeWaits) {
  // Every request is stored before any worker is woken. A wake is a locked instruction, which
  // waits until the stores before it have taken their lines from the workers' cores: one such
  // wait then covers all the requests' trips between cores, not one trip a worker in turn.
  DSPWorkerThread* posted[kMaxWorkers];
  uint32_t count = 0;
  for (auto& entry : workers_) {
    if (!entry.second->hasWork()) continue;
    entry.second->postCycle(stamp, completeWaits);
    posted[count++] = entry.second;
  }
  for (uint32_t i = 0; i < count; ++i) posted[i]->wake();
}

uint32_t DSPWorkerThreadPool::awaitRounds() {
  uint32_t late = 0;
  for (auto& entry : workers_) {
    if (!entry.second->awaitOfflineRound()) ++late;
  }
  return late;
}

void DSPWorkerThreadPool::finishCycle() {
  static UnderrunCounter late("Offline worker round");
  for (uint32_t n = awaitRounds(); n > 0; --n) late.record();
}

void DSPWorkerThreadPool::syncThreadPriority() {
  const platform::ThreadSchedule schedule = platform::currentThreadSchedule();
  for (auto& entry : workers_) entry.second->requestPriority(schedule);
  workUnitThread_->requestPriority(schedule);
}

void DSPWorkerThreadPool::setTiming(double sampleRate, double blockSize, int framesPerBlock) {
  for (auto& entry : workers_) entry.second->setTiming(sampleRate, blockSize, framesPerBlock);
}

void DSPWorkerThreadPool::collectLoads(std::vector<float>& loads) {
  for (auto& entry : workers_) loads.push_back(entry.second->getSmoothedLoad());
}

void DSPWorkerThreadPool::collectRoundTimes(
    std::vector<std::pair<WaitClock::time_point, WaitClock::time_point>>& out) {
  for (auto& entry : workers_)
    out.emplace_back(entry.second->lastRoundBegin(), entry.second->lastRoundEnd());
}

bool DSPWorkerThreadPool::isOverloaded() {
  for (auto& entry : workers_) {
    if (double(entry.second->getLastLoad()) >= overloadThreshold_) return true;
  }
  return false;
}

bool DSPWorkerThreadPool::canAssign() {
  for (auto& entry : workers_) {
    if (!entry.second->hasWork() || entry.second->getWeight() > 0) return true;
  }
  return false;
}

void DSPWorkerThreadPool::addWorkUnit(WorkUnit* unit) { workUnitThread_->addWorkUnit(unit); }

void DSPWorkerThreadPool::removeWorkUnit(WorkUnit* unit) { workUnitThread_->removeWorkUnit(unit); }

void DSPWorkerThreadPool::runWorkUnits(uint64_t stamp) { workUnitThread_->requestRun(stamp); }

}  // namespace korvane
