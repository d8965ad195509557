#pragma once
// A block of work on a processing thread while an ordinary thread (an edit on the GUI thread,
// an editor opening) holds the parameter lock: lookups in the parameter tables fail there, and
// changes the processing thread fires wait in the hand-off.

#include <atomic>
#include <thread>

#include "model/parameter_lock.h"
#include "runtime/processing_thread.h"

namespace korvane::testing {

// Runs `work` on a processing thread of its own while another thread holds the lock; returns
// once both threads ended (the lock free again).
template <class Work>
void onProcessingThreadWhileParameterLockBusy(Work work) {
  std::atomic<bool> held{false}, release{false};
  std::thread editor([&] {
    ParameterLock lock;
    held.store(true);
    while (!release.load()) std::this_thread::yield();
  });
  while (!held.load()) std::this_thread::yield();
  std::thread processing([&] {
    ProcessingThreadScope scope;
    work();
  });
  processing.join();
  release.store(true);
  editor.join();
}

}  // namespace korvane::testing
