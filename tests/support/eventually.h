#pragma once
// Polling for a condition another thread makes true.

#include <chrono>
#include <thread>

namespace testenv {

// True as soon as done() holds, false when it still does not after limit (wall time).
template <class Cond>
bool eventually(Cond done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// True as soon as done() holds; false when progress() has not moved for `stall` (wall time) before
// that. For work whose pace follows the machine's load (an offline render on busy processors):
// a slow machine only makes it take longer, a standstill fails.
template <class Cond, class Progress>
bool eventuallyWhileProgressing(Cond done, Progress progress,
                                std::chrono::milliseconds stall = std::chrono::seconds(20)) {
  auto last = progress();
  auto movedAt = std::chrono::steady_clock::now();
  while (!done()) {
    const auto now = std::chrono::steady_clock::now();
    if (const auto seen = progress(); seen != last) {
      last = seen;
      movedAt = now;
    } else if (now - movedAt > stall) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testenv
