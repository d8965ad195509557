#pragma once
// Counts the heap allocations made by the calling code between start and stop (the program's
// operator new is replaced in midi_allocation_counter.cpp; every test of this program may use it).

#include <cstdint>

namespace korvane::testing {

class MIDIAllocationCounter {
 public:
  MIDIAllocationCounter();
  void start();
  void stop();
  uint64_t count() const;

 private:
  uint64_t base_ = 0;
  uint64_t counted_ = 0;
  bool running_ = false;
};

}  // namespace korvane::testing
