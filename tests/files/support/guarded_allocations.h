#pragma once
// While an object of this class lives, each allocation of operator new on the calling thread
// ends where an unreadable page begins (the files tests replace the program's operator new, in
// guarded_allocations.cpp): a read past the end of a buffer faults at once, in every build,
// whatever the allocator or the sanitizer would have put behind it. Allocations whose size is not
// a multiple of 16 (new's alignment) end up to 15 bytes before the page; freed ones stay
// unreadable.

namespace korvane::filetest {

class GuardedAllocations {
 public:
  GuardedAllocations();
  ~GuardedAllocations();
  GuardedAllocations(const GuardedAllocations&) = delete;
  GuardedAllocations& operator=(const GuardedAllocations&) = delete;

  // The allocations made so far under a guard.
  static unsigned long made();
};

}  // namespace korvane::filetest
