#include "runtime/threads.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/thread.h"
#include "runtime/log.h"

namespace korvane {

namespace {

std::chrono::steady_clock::time_point deadlineAfter(uint32_t milliseconds) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

}  // namespace

// ---- Mutex ----------------------------------------------------------------------

Mutex::Mutex(const char* name) : name_(name ? name : "") {}
Mutex::~Mutex() = default;

bool Mutex::isValid() { return valid_; }

bool Mutex::lock() {
  mutex_.lock();
  return true;
}

bool Mutex::tryLock() { return mutex_.try_lock(); }

bool Mutex::unlock() {
  mutex_.unlock();
  return true;
}

// ---- MutexOLD ---------------------------------------------------------------------

MutexOLD::MutexOLD(const char* name) : name_(name ? name : "") {}
MutexOLD::~MutexOLD() = default;

bool MutexOLD::isValid() { return valid_; }

void MutexOLD::takeByCaller() {
  owner_ = std::this_thread::get_id();
  ++depth_;
}

bool MutexOLD::releaseByCaller() {
  if (!ownedByCaller()) return false;
  if (--depth_ == 0) {
    owner_ = std::thread::id();
    changed_.notify_all();
  }
  return true;
}

bool MutexOLD::lock() {
  std::unique_lock<std::mutex> lk(state_);
  changed_.wait(lk, [this] { return freeForCaller(); });
  takeByCaller();
  return true;
}

bool MutexOLD::tryLock() {
  std::lock_guard<std::mutex> lk(state_);
  if (!freeForCaller()) return false;
  takeByCaller();
  return true;
}

bool MutexOLD::unlock() {
  {
    std::lock_guard<std::mutex> lk(state_);
    if (releaseByCaller()) return true;
  }
  logErrorf("ReleaseMutex failed with %d for %s", EPERM, name_.c_str());
  return false;
}

// ---- Condition --------------------------------------------------------------------

Condition::Condition(const char* name) : MutexOLD(name) {}
Condition::~Condition() = default;

bool Condition::waitUntil(const std::chrono::steady_clock::time_point* deadline) {
  std::unique_lock<std::mutex> lk(state_);
  releaseByCaller();  // the caller need not hold the lock
  const uint64_t seen = broadcasts_;
  const auto ready = [&] { return (signalled_ || broadcasts_ != seen) && freeForCaller(); };
  ++waiters_;
  noteIdle();
  const bool ok =
      deadline ? changed_.wait_until(lk, *deadline, ready) : (changed_.wait(lk, ready), true);
  --waiters_;
  if (ok) {
    takeByCaller();
    signalled_ = false;
  }
  noteIdle();
  return ok;  // on false a signal that could not be taken stays for the next wait
}

// Under the lock. The exchange is a read-modify-write, so a waiter that takes the signal also
// sees what the signallers whose calls changed nothing stored before them.
void Condition::noteIdle() {
  idleSignalled_.exchange(signalled_ && waiters_ == 0 ? 1 : 0, std::memory_order_acq_rel);
}

bool Condition::changesNothing() {
  return idleSignalled_.fetch_or(0, std::memory_order_acq_rel) != 0;
}

bool Condition::wait() { return waitUntil(nullptr); }

uint32_t Condition::waitingThreads() {
  std::lock_guard<std::mutex> lk(state_);
  return waiters_;
}

bool Condition::waitTimeout(uint32_t milliseconds) {
  const auto deadline = deadlineAfter(milliseconds);
  return waitUntil(&deadline);
}

bool Condition::signal() {
  if (changesNothing()) return true;
  std::lock_guard<std::mutex> lk(state_);
  signalled_ = true;
  if (waiters_ > 0) changed_.notify_all();
  noteIdle();
  return true;
}

bool Condition::broadcast() {
  if (changesNothing()) return true;
  std::lock_guard<std::mutex> lk(state_);
  if (waiters_ == 0) {
    signalled_ = true;
  } else {
    ++broadcasts_;
    changed_.notify_all();
  }
  noteIdle();
  return true;
}

// ---- Semaphore --------------------------------------------------------------------

Semaphore::Semaphore(const char* name, uint64_t initialCount, uint64_t maximumCount)
    : Condition(name), count_(initialCount), maximum_(maximumCount) {}
Semaphore::~Semaphore() = default;

bool Semaphore::take(const std::chrono::steady_clock::time_point* deadline) {
  MutexOLD::lock();
  while (count_ == 0) {
    // A failed or timed-out wait leaves the lock not held.
    if (!waitUntil(deadline)) return false;
  }
  --count_;
  // Units left over: let the next waiter try too (the signalled state holds
  // one wake-up, however many units were posted).
  if (count_ > 0) signal();
  MutexOLD::unlock();
  return true;
}

bool Semaphore::wait() { return take(nullptr); }

bool Semaphore::waitTimeout(uint32_t milliseconds) {
  const auto deadline = deadlineAfter(milliseconds);
  return take(&deadline);
}

bool Semaphore::tryWait() {
  MutexLocker locker(*this);
  if (count_ == 0) return false;
  --count_;
  return true;
}

bool Semaphore::post() {
  MutexLocker locker(*this);
  if (maximum_ != 0 && count_ == maximum_) return false;
  ++count_;
  signal();
  return true;
}

uint64_t Semaphore::count() {
  MutexLocker locker(*this);
  return count_;
}

// ---- threads ----------------------------------------------------------------------

bool applyThreadPriority(int32_t priority) {
  const platform::ThreadLevel level = platform::threadLevelForPriority(priority);
  int error = 0;
  if (platform::setCurrentThreadLevel(level, error)) return true;
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
    logError("SetThreadPriority failed");
    logInfof(
        "Thread priority %d (nice %d) not applied: %s; raising a thread's priority needs "
        "CAP_SYS_NICE or a higher RLIMIT_NICE",
        int(priority), platform::niceValueForLevel(level), std::strerror(error));
  }
  return false;
}

bool enableRealTimeScheduling(int realTimePriority) {
  int error = 0;
  if (platform::setCurrentThreadRealTime(realTimePriority, error)) return true;
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) {
    logErrorf(
        "Real-time scheduling (SCHED_FIFO %d) not available: %s (RLIMIT_RTPRIO allows %d); "
        "processing threads keep normal scheduling",
        realTimePriority, std::strerror(error), platform::realTimePriorityLimit());
  }
  return false;
}

struct ThreadDetached::Launch {
  ThreadDetached* self = nullptr;
  std::mutex m;
  std::condition_variable cv;
  uint32_t threadId = 0;
  bool haveId = false;  // the new thread has reported its id
  bool go = false;      // start has finished with the object
};

ThreadDetached::ThreadDetached() = default;
ThreadDetached::~ThreadDetached() = default;

bool ThreadDetached::start() {
  if (started_) return false;
  auto launch = std::make_shared<Launch>();
  launch->self = this;
  auto* arg = new std::shared_ptr<Launch>(launch);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t handle;
  const int rc = pthread_create(&handle, &attr, &ThreadDetached::run, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    logError("CreateThread failed");
    return false;
  }
  started_ = true;
  // The new thread waits until the object's fields are filled, so that it
  // cannot end and delete the object while start still writes to it.
  std::unique_lock<std::mutex> lk(launch->m);
  launch->cv.wait(lk, [&] { return launch->haveId; });
  threadId_ = launch->threadId;
  launch->go = true;
  launch->cv.notify_all();
  return true;
}

void* ThreadDetached::run(void* arg) {
  std::shared_ptr<Launch> launch = std::move(*static_cast<std::shared_ptr<Launch>*>(arg));
  delete static_cast<std::shared_ptr<Launch>*>(arg);
  ThreadDetached* self = launch->self;
  {
    std::unique_lock<std::mutex> lk(launch->m);
    launch->threadId = platform::currentThreadId();
    launch->haveId = true;
    launch->cv.notify_all();
    launch->cv.wait(lk, [&] { return launch->go; });
  }
  launch.reset();
  if (!self->keepCreatorScheduling_) applyThreadPriority(self->priority_);
  const uint32_t result = self->Entry();
  self->onExit();
  delete self;
  return reinterpret_cast<void*>(uintptr_t(result));
}

}  // namespace korvane
