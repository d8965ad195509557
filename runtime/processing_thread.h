#pragma once
// Whether the calling thread is a processing thread (audio callback, timer or
// offline cycle, DSP worker): one that must never block on a lock, allocate
// or wait for a file. Set for a scope by the code that runs a cycle; the log
// and the hand-off of locked changes ask it.

namespace korvane {

namespace processing_thread_detail {
inline thread_local int processingDepth = 0;
}

inline bool onProcessingThread() { return processing_thread_detail::processingDepth > 0; }

// Marks the calling thread as a processing thread while the object lives.
class ProcessingThreadScope {
 public:
  ProcessingThreadScope() { ++processing_thread_detail::processingDepth; }
  ~ProcessingThreadScope() { --processing_thread_detail::processingDepth; }
  ProcessingThreadScope(const ProcessingThreadScope&) = delete;
  ProcessingThreadScope& operator=(const ProcessingThreadScope&) = delete;
};

// Holds a lock for a scope: waits for it on other threads, only tries it on a processing thread
// (which must never block); held() says whether it was taken.
template <typename Lock>
class ProcessingAwareHold {
 public:
  explicit ProcessingAwareHold(Lock& lock)
      : lock_(lock), held_(onProcessingThread() ? lock.tryLock() : lock.lock()) {}
  ~ProcessingAwareHold() {
    if (held_) lock_.unlock();
  }
  ProcessingAwareHold(const ProcessingAwareHold&) = delete;
  ProcessingAwareHold& operator=(const ProcessingAwareHold&) = delete;
  bool held() const { return held_; }

 private:
  Lock& lock_;
  const bool held_;
};

}  // namespace korvane
