#pragma once
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start on the monotonic clock, as an
// unsigned 32-bit count that wraps after 2^32 ms (about 49.7 days).
uint32_t millisecondClock();

// High-resolution counter (nanoseconds on the monotonic clock) and its rate.
int64_t highResolutionCounter();
int64_t highResolutionFrequency();

// Processor time-stamp counter; 0 where the processor has none.
uint64_t timeStampCounter();

}  // namespace platform
