#pragma once
// While an object of this class lives, each allocation of operator new on the calling thread (of
// at least the given size) ends where an unreadable page begins: a read past the end of a buffer
// faults at once, in every build, whatever the allocator or the sanitizer would have put behind
// it (a buffer of a multiple of 16 bytes ends right at the page, others up to 15 bytes before
// it; a new allocation and those bytes hold no NUL, so a scan past what was written reaches the
// page). A program that uses it compiles guarded_allocations.cpp once, which replaces its operator
// new (every other allocation is malloc's). Freed guarded allocations stay unreadable.

#include <cstddef>

namespace testenv {

class GuardedAllocations {
 public:
  explicit GuardedAllocations(std::size_t minimumSize = 0);
  ~GuardedAllocations();
  GuardedAllocations(const GuardedAllocations&) = delete;
  GuardedAllocations& operator=(const GuardedAllocations&) = delete;

  // The allocations made so far under a guard.
  static unsigned long made();

 private:
  std::size_t outerMinimum_;
};

}  // namespace testenv
