#pragma once
// Locks, conditions, semaphores and the base of the program's own threads.
//
// Every lock and condition has a name used only in its error log lines.
//
//  Mutex      the everyday re-entrant lock; lock cannot fail.
//  MutexOLD   a re-entrant lock that reports misuse (unlock by a thread that
//             does not hold it) as a failure with an error line.
//  Condition  a MutexOLD with a sticky signalled state: a signal set while no
//             thread waits is kept for the next wait (once; a second signal
//             adds nothing). wait releases the condition's own lock (if the
//             caller holds it), waits until the state is set and the lock is
//             free, takes the lock and clears the state, all in one step: of
//             several waiters one proceeds per signal. broadcast lets every
//             thread waiting at that moment proceed, one after the other as
//             the lock becomes free. A caller need not hold the lock before
//             wait; after a successful wait it holds it.
//  Semaphore  a counting semaphore on the condition, with an optional maximum.
//  MutexLocker the scoped lock of any of these classes.
//  ThreadDetached the base of long-running threads: the object is created on
//             the heap, started once, and deletes itself on its own thread
//             after Entry and onExit.
//
// signal, broadcast and post may be called from a processing thread: they
// only hold an internal lock for a few instructions and never wait for a
// user of the condition.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/thread.h"

namespace korvane {

class Mutex {
 public:
  explicit Mutex(const char* name);
  virtual ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  virtual bool isValid();
  virtual bool lock();  // always true
  virtual bool tryLock();
  virtual bool unlock();  // always true

  const std::string& name() const { return name_; }

 private:
  std::string name_;
  bool valid_ = true;
  std::recursive_mutex mutex_;
};

class MutexOLD {
 public:
  explicit MutexOLD(const char* name);
  virtual ~MutexOLD();
  MutexOLD(const MutexOLD&) = delete;
  MutexOLD& operator=(const MutexOLD&) = delete;

  virtual bool isValid();
  virtual bool lock();
  virtual bool tryLock();
  // False with "ReleaseMutex failed with <code> for <name>" when the calling
  // thread does not hold the lock.
  virtual bool unlock();

  const std::string& name() const { return name_; }

 protected:
  // The state below is guarded by state_. The lock is held by owner_ depth_
  // times; waiters on it and on the condition sleep on changed_.
  bool ownedByCaller() const { return depth_ > 0 && owner_ == std::this_thread::get_id(); }
  bool freeForCaller() const { return depth_ == 0 || owner_ == std::this_thread::get_id(); }
  void takeByCaller();
  // Releases one level; false when the caller does not hold the lock.
  bool releaseByCaller();

  std::mutex state_;
  std::condition_variable changed_;

 private:
  std::string name_;
  bool valid_ = true;
  std::thread::id owner_;
  uint32_t depth_ = 0;
};

class Condition : public MutexOLD {
 public:
  explicit Condition(const char* name);
  ~Condition() override;

  // True when signalled; the caller then holds the lock.
  virtual bool wait();
  // False on timeout (not logged): the lock is not taken.
  virtual bool waitTimeout(uint32_t milliseconds);
  virtual bool signal();
  // Lets every thread waiting now proceed; with no waiter it acts as signal.
  virtual bool broadcast();
  // Signalled with no waiter, as last seen (a plain read: no ordering with the signallers). A
  // signal or broadcast would then change nothing but that ordering.
  bool standsSignalled() const { return idleSignalled_.load(std::memory_order_acquire) != 0; }
  // The threads inside wait or waitTimeout now.
  uint32_t waitingThreads();

 protected:
  // wait with an optional deadline (null: none).
  bool waitUntil(const std::chrono::steady_clock::time_point* deadline);

 private:
  void noteIdle();
  // Signalled with no waiter: a signal or broadcast then changes nothing and takes no lock (a
  // module's done condition, broadcast after every evaluation, stays so while nobody waits).
  bool changesNothing();

  bool signalled_ = false;
  uint32_t waiters_ = 0;
  uint64_t broadcasts_ = 0;  // broadcasts so far; a waiter proceeds when it changed
  // On a cache line of its own: modules on different threads broadcast their done conditions
  // every cycle, and conditions made one after another would otherwise share lines.
  alignas(64) std::atomic<uint8_t> idleSignalled_{0};
};

class Semaphore : public Condition {
 public:
  // maximumCount 0: no maximum.
  Semaphore(const char* name, uint64_t initialCount, uint64_t maximumCount);
  ~Semaphore() override;

  // Takes one unit, waiting as long as needed. (The condition's own wait and
  // waitTimeout stay reachable as Condition::wait and Condition::waitTimeout.)
  bool wait() override;
  // Takes one unit only if one is available; never waits.
  virtual bool tryWait();
  // Takes one unit within the given time overall; false on timeout.
  bool waitTimeout(uint32_t milliseconds) override;
  // Returns one unit; false (nothing changed) at the maximum.
  virtual bool post();

  uint64_t count();

 private:
  bool take(const std::chrono::steady_clock::time_point* deadline);

  uint64_t count_;
  uint64_t maximum_;
};

// Locks for its scope; unlocks at the end only when the lock call succeeded.
class MutexLocker {
 public:
  explicit MutexLocker(Mutex& m) : mutex_(&m), locked_(m.lock()) {}
  explicit MutexLocker(MutexOLD& m) : old_(&m), locked_(m.lock()) {}
  ~MutexLocker() {
    if (!locked_) return;
    if (mutex_) mutex_->unlock();
    if (old_) old_->unlock();
  }
  MutexLocker(const MutexLocker&) = delete;
  MutexLocker& operator=(const MutexLocker&) = delete;

  bool locked() const { return locked_; }

 private:
  Mutex* mutex_ = nullptr;
  MutexOLD* old_ = nullptr;
  bool locked_;
};

// Tries the lock for its scope; unlocks at the end (or at release) only when it was taken.
class MutexTryLocker {
 public:
  explicit MutexTryLocker(Mutex& m) : mutex_(m), locked_(m.tryLock()) {}
  ~MutexTryLocker() { release(); }
  MutexTryLocker(const MutexTryLocker&) = delete;
  MutexTryLocker& operator=(const MutexTryLocker&) = delete;

  bool locked() const { return locked_; }
  void release() {
    if (!locked_) return;
    locked_ = false;
    mutex_.unlock();
  }

 private:
  Mutex& mutex_;
  bool locked_;
};

// The calling thread's system (kernel) id.
inline uint32_t currentThreadId() { return platform::currentThreadId(); }

class ThreadDetached {
 public:
  ThreadDetached();
  virtual ~ThreadDetached();
  ThreadDetached(const ThreadDetached&) = delete;
  ThreadDetached& operator=(const ThreadDetached&) = delete;

  virtual void onExit() {}
  // The thread body; its result is the thread's exit code.
  virtual uint32_t Entry() = 0;

  // Priority 0..100 applied by the new thread to itself before Entry.
  void setPriority(int32_t priority) { priority_ = priority; }
  int32_t getPriority() const { return priority_; }
  // The new thread keeps its creator's scheduling instead of applying its
  // priority: for threads that set their own scheduling in Entry (the system
  // does not let a thread raise its priority again once it has lowered it).
  void setKeepCreatorScheduling(bool keep) { keepCreatorScheduling_ = keep; }
  // Filled by start (the new thread's kernel id).
  uint32_t getThreadId() const { return threadId_; }

  // False when already started, or when the thread cannot be created
  // ("CreateThread failed"; it may be started again then). When start
  // returns true the thread may already have ended and deleted the object.
  bool start();

 private:
  struct Launch;
  static void* run(void* launch);

  int32_t priority_ = 0;
  bool keepCreatorScheduling_ = false;
  bool started_ = false;
  uint32_t threadId_ = 0;
};

// Applies priority (0..100) to the calling thread. On failure writes
// "SetThreadPriority failed" (and the reason) once per process.
bool applyThreadPriority(int32_t priority);

// Real-time scheduling for processing threads (audio, DSP workers, the generic
// worker). Where the system does not allow it, writes why once per process and
// gives false; the thread keeps its scheduling.
inline constexpr int kAudioRealTimePriority = 70;
bool enableRealTimeScheduling(int realTimePriority = kAudioRealTimePriority);

}  // namespace korvane
