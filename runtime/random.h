#pragma once
// The process-wide random generator (MT19937) with its uniform helpers, and
// a few small timing and sizing helpers.
//
// Every draw and every seeding is indivisible: a short spin lock guards the
// generator for the few dozen instructions of a draw (a state regeneration
// every 624 draws included). It never allocates, never makes a system call
// while held, and is safe to call per sample from an audio thread.

#include <cstdint>

namespace korvane {

// The reference MT19937 generator; not synchronised (the shared one below
// wraps one of these).
class MersenneTwister {
 public:
  static constexpr int kStateWords = 624;

  constexpr explicit MersenneTwister(uint32_t seed = 5489u) { seed32(seed); }
  constexpr void seed32(uint32_t seed) {
    words_[0] = seed;
    for (int i = 1; i < kStateWords; ++i) {
      const uint32_t prev = words_[i - 1];
      words_[i] = 1812433253u * (prev ^ (prev >> 30)) + uint32_t(i);
    }
    index_ = kStateWords;  // the next draw regenerates the whole state
  }
  uint32_t next();

 private:
  void twist();

  uint32_t words_[kStateWords] = {};
  int32_t index_ = kStateWords;
};

// A generator of 15-bit values (0..32767, the range of the C library's rand) that each owner
// keeps for itself: no lock and no shared state, so it is safe on any thread that owns it, and a
// seed makes its sequence repeatable. A linear congruential step; the high bits are returned.
class Random15 {
 public:
  static constexpr int32_t kMax = 32767;
  constexpr explicit Random15(uint32_t seed = 1u) : state_(seed) {}
  constexpr void seed(uint32_t seed) { state_ = seed; }
  constexpr int32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return int32_t((state_ >> 16) & 0x7FFFu);
  }

 private:
  uint32_t state_;
};

// Seeds the shared generator (start-up, first audio callback).
void seedRandom(uint32_t seed);
// Next output of the shared generator.
uint32_t randomUInt32();

// The generator output mapped to [0, 1] and [-1, 1], both ends included.
constexpr double unit01(uint32_t u) { return double(u) * (1.0 / 4294967295.0); }
constexpr double unit11(uint32_t u) { return double(u) * (2.0 / 4294967295.0) - 1.0; }

double random01();
float random01f();
double random11();
float random11f();

// Milliseconds of the monotonic high-resolution counter; no defined epoch,
// use differences.
double elapsedMilliseconds();
// Suspends the calling thread; values below 1 only yield the processor.
void sleepMilliseconds(int32_t milliseconds);

// zlib's compressBound for n bytes: n + n/4096 + n/16384 + n/2^25 + 13.
constexpr uint32_t compressedSizeBound(uint32_t n) {
  return n + (n >> 12) + (n >> 14) + (n >> 25) + 13u;
}

}  // namespace korvane
