#include "engine/timers.h"

#include <chrono>
#include <cmath>
#include <exception>

#include "engine/device_manager.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "model/handoff.h"
#include "model/worker_pool.h"
#include "platform/cpu.h"
#include "runtime/log.h"
#include "runtime/sysinfo.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

std::atomic<uint32_t> gSettleMs{250};
std::atomic<float> gLoadFactor{1000.0f};
std::atomic<bool> gCrashLatch{false};

class SteadyCycleClock : public CycleClock {
 public:
  double now() override {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  }
  void sleepUntil(double time) override {
    using namespace std::chrono;
    std::this_thread::sleep_until(
        steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(time))));
  }
};

// Waits until flag is false, at most limitMs.
void waitUntilClear(const std::atomic<bool>& flag, uint32_t limitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (flag.load() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace

CycleClock& systemCycleClock() {
  static SteadyCycleClock clock;
  return clock;
}

// ---- CycleDeadlines ----------------------------------------------------------------------------

void CycleDeadlines::start(double startTime, double blockDuration) {
  origin_ = startTime;
  block_ = blockDuration > 0.0 ? blockDuration : 0.001;
  lastWake_ = startTime;
  run_ = 0;
  dropped_ = 0;
}

double CycleDeadlines::wakeTime() const {
  const double next = nextDeadline();
  const double earliest = lastWake_ + kMinWakeInterval;
  return next > earliest ? next : earliest;
}

uint32_t CycleDeadlines::due(double now) {
  lastWake_ = now;
  if (now < nextDeadline()) return 0;
  const double behind = now - nextDeadline();
  if (behind > kMaxLagSeconds) {
    // A stall (debugger, suspended machine): give up the missed blocks rather
    // than run them in one rush.
    const uint64_t skip = uint64_t(std::floor(behind / block_));
    origin_ += double(skip) * block_;
    dropped_ += skip;
  }
  // Deadline k (k = run_ + 1, ...) is origin_ + k * block_; all with deadline <= now are due.
  const double passed = std::floor((now - origin_) / block_);
  uint64_t count = passed > double(run_) ? uint64_t(passed) - run_ : 0;
  if (count > kMaxBurst) count = kMaxBurst;
  run_ += count;
  return uint32_t(count);
}

// ---- Timer ---------------------------------------------------------------------------------

void Timer::setSettleMilliseconds(uint32_t ms) { gSettleMs.store(ms); }
uint32_t Timer::settleMilliseconds() { return gSettleMs.load(); }

void Timer::settle() {
  const uint32_t ms = gSettleMs.load();
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- SysTimer ------------------------------------------------------------------------------

SysTimer::SysTimer(CycleClock* clock) : clock_(clock ? clock : &systemCycleClock()) {
  logInfo("SysTimer created");
}

SysTimer::~SysTimer() {
  quit_.store(true);
  if (thread_.joinable()) thread_.join();
}

float SysTimer::loadFactor() { return gLoadFactor.load(); }
bool SysTimer::crashLatched() { return gCrashLatch.load(); }

uint32_t SysTimer::periodForBlock(uint32_t blockSize, double sampleRate, bool& sub1ms) {
  const double ms = sampleRate > 0.0 ? double(blockSize) * (1.0 / sampleRate) * 1000.0 : 0.0;
  uint32_t period = uint32_t(ms);
  sub1ms = period == 0;
  return sub1ms ? 1 : period;
}

bool SysTimer::startTimer(ZimbleContext* context) {
  setContext(context);
  DSPInfo* dsp = context ? context->getDSPInfo() : nullptr;
  auto* instance = dynamic_cast<ZimbleInstance*>(context);
  logInfo("SysTimer::startTimer in");
  if (dsp == nullptr || instance == nullptr) {
    logError("SysTimer::startTimer without a running board");
    return false;
  }
  bool sub1ms = false;
  periodMs_ = periodForBlock(dsp->bufferSize, dsp->sampleRate, sub1ms);
  if (sub1ms) {
    logInfo("sub 1ms, defaulting to 1ms");
    gLoadFactor.store(1000.0f);
  } else {
    gLoadFactor.store(float(1000.0 / double(periodMs_)));
  }
  if (running_.load()) return false;
  logInfof("SysTimer started with %u ms", periodMs_);
  // The monotonic clock has no device capabilities to ask: its range is 1 ms to 1000 s.
  constexpr uint32_t kMinPeriod = 1, kMaxPeriod = 1000000;
  resolution_ = periodMs_ < kMinPeriod ? kMinPeriod : periodMs_;
  if (resolution_ > kMaxPeriod) resolution_ = kMaxPeriod;
  logInfof("timeGetDevCaps:%u:%u:%u:%u", kMinPeriod, periodMs_, kMaxPeriod, resolution_);

  if (thread_.joinable()) thread_.join();
  quit_.store(false);
  cycles_.store(0);
  dropped_.store(0);
  gCrashLatch.store(false);
  running_.store(true);
  const double blockDuration = dsp->bufferDuration;
  try {
    thread_ = std::thread([this, blockDuration] { threadBody(blockDuration); });
  } catch (const std::exception& e) {
    running_.store(false);
    logErrorf("SysTimer::startTimer: no timer thread (%s)", e.what());
    return false;
  }
  logInfo("SysTimer::startTimer out");
  settle();
  return true;
}

bool SysTimer::stopTimer() {
  if (!running_.load()) return false;
  quit_.store(true);
  if (thread_.joinable()) thread_.join();
  running_.store(false);
  logInfo("SysTimer stopped!");
  settle();
  return true;
}

void SysTimer::threadBody(double blockDuration) {
  auto* instance = dynamic_cast<ZimbleInstance*>(getContext());
  enableRealTimeScheduling();
  // The workers run what the blocks hand them (DSP rounds, the MIDI output the blocks queued) at
  // the timer thread's scheduling, as under an audio device's callback.
  DSPWorkerThreadPool::instance()->syncThreadPriority();
  CycleDeadlines deadlines;
  deadlines.start(clock_->now(), blockDuration);
  while (!quit_.load(std::memory_order_acquire)) {
    clock_->sleepUntil(deadlines.wakeTime());
    if (quit_.load(std::memory_order_acquire)) break;
    const uint32_t n = deadlines.due(clock_->now());
    for (uint32_t i = 0; i < n; ++i) runCycle(instance);
    cycles_.fetch_add(n, std::memory_order_acq_rel);
    dropped_.store(deadlines.droppedBlocks(), std::memory_order_release);
  }
}

void SysTimer::runCycle(ZimbleInstance* instance) {
  ProcessingThreadScope processing;
  if (instance == nullptr || gCrashLatch.load(std::memory_order_acquire)) return;
  DeviceManager* dm = DeviceManager::instance();
  const double start = nowSeconds();
  if (instance->tryLockGraph()) {
    try {
      dm->beginCycle(instance);
      DSPWorkerThreadPool::instance()->startCycle(dm->getCycleStamp(instance));
      dm->endCycle(instance);
    } catch (const std::exception& e) {
      dm->abortCycle(instance);
      if (!gCrashLatch.exchange(true)) instance->pushEvent(Audio_Crash, nullptr);
      logErrorf("std::exception in timer traversal: %s", e.what());
    } catch (...) {
      dm->abortCycle(instance);
      if (!gCrashLatch.exchange(true)) instance->pushEvent(Audio_Crash, nullptr);
      logError("std::exception in timer traversal: unknown exception");
    }
    instance->unlockGraph();
  } else {
    dm->noteSkippedBlock(instance);
  }
  const double load = (nowSeconds() - start) * double(gLoadFactor.load(std::memory_order_relaxed));
  if (load >= dm->getCpuOverloadThreshold()) dm->flagCpuOverload(instance);
  dm->setLoadValue0(instance, float(load));
}

// ---- OfflineTimer ----------------------------------------------------------------------------

namespace {
// How often a stopped render thread looks for the quit (a start wakes it at once).
constexpr uint32_t kStoppedWaitMs = 20;
}  // namespace

OfflineTimer::OfflineTimer() {
  setPriority(60);
  if (!start()) logError("OfflineTimer: the render thread did not start");
}

OfflineTimer::~OfflineTimer() = default;

bool OfflineTimer::startTimer(ZimbleContext* context) {
  setContext(context);
  instance_.store(dynamic_cast<ZimbleInstance*>(context), std::memory_order_release);
  running_.store(true);
  if (Condition* wake = wake_.load()) wake->signal();
  settle();
  return true;
}

bool OfflineTimer::stopTimer() {
  running_.store(false);
  // The cycle in progress ends before the caller goes on (it may delete the board).
  waitUntilClear(inCycle_, 5000);
  settle();
  return true;
}

void OfflineTimer::dispose() {
  running_.store(false);
  quit_.store(true);
}

uint32_t OfflineTimer::Entry() {
  auto* wake = new Condition("Offline");
  wake_.store(wake);
  const bool singleProcessor =
      physicalProcessorCount() == 1 && platform::onlineProcessorCount() == 1;
  for (;;) {
    if (quit_.load()) break;
    if (running_.load()) {
      inCycle_.store(true);
      if (running_.load()) runCycle(instance_.load(std::memory_order_acquire));
      inCycle_.store(false);
      if (singleProcessor) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        std::this_thread::yield();
      }
    } else {
      if (quit_.load()) break;
      // Stopped, the thread sleeps until a start signals it (the condition keeps a signal given
      // before the wait) or the quit is due. A successful wait hands over the condition's lock.
      if (wake->waitTimeout(kStoppedWaitMs)) wake->unlock();
    }
  }
  wake_.store(nullptr);
  delete wake;
  return 0;
}

void OfflineTimer::runCycle(ZimbleInstance* instance) {
  ProcessingThreadScope processing;
  if (instance == nullptr) return;
  DeviceManager* dm = DeviceManager::instance();
  // The lock comes first: a skipped block must not tick sources and sync a
  // second time for the same stamp, nor leave the floating-point mode changed.
  if (!instance->tryLockGraph()) {
    dm->noteSkippedBlock(instance);
    return;
  }
  // Offline nothing is late: readers and workers wait for what they read, and the block ends
  // when every worker's round is over (the same samples on every render).
  CompleteWaitScope completeWaits;
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  try {
    dm->beginCycle(instance);
    pool->startCycle(dm->getCycleStamp(instance), true);
    dm->endCycle(instance);
  } catch (const std::exception& e) {
    dm->abortCycle(instance);
    logErrorf("OfflineTimer: exception in cycle: %s", e.what());
  } catch (...) {
    dm->abortCycle(instance);
    logError("OfflineTimer: unknown exception in cycle");
  }
  pool->finishCycle();
  instance->unlockGraph();
}

}  // namespace korvane
