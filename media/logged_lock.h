#pragma once
// A scoped lock that writes its failure text as an error line, so that the
// guarded work can be skipped when the lock could not be taken.

#include "runtime/log.h"
#include "runtime/threads.h"

namespace korvane {

class LoggedLock : public MutexLocker {
 public:
  LoggedLock(Mutex& mutex, const char* failure) : MutexLocker(mutex) {
    if (!locked()) logError(failure);
  }
  explicit operator bool() const { return locked(); }
};

}  // namespace korvane
