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

}  // namespace testenv
