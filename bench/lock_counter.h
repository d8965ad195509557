#pragma once
// Counts the blocking mutex locks taken on processing threads (inside a processing scope: a
// module's evaluation, a worker's round) by interposing pthread_mutex_lock, which std::mutex and
// the runtime's locks end in. A benchmark program that reports them includes this header in its
// one source file; countedProcessingLocks() before and after a measured loop gives the count.
// Try-locks are not counted: a processing thread may try a lock, never wait for one.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "runtime/processing_thread.h"

namespace korvane::bench {

inline std::atomic<uint64_t> processingLockCount{0};

inline uint64_t countedProcessingLocks() {
  return processingLockCount.load(std::memory_order_relaxed);
}

}  // namespace korvane::bench

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (korvane::onProcessingThread())
    korvane::bench::processingLockCount.fetch_add(1, std::memory_order_relaxed);
  return real(mutex);
}
