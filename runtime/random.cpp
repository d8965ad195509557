#include "runtime/random.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace korvane {

void MersenneTwister::twist() {
  for (int i = 0; i < kStateWords; ++i) {
    const uint32_t y = (words_[i] & 0x80000000u) | (words_[(i + 1) % kStateWords] & 0x7FFFFFFFu);
    words_[i] = words_[(i + 397) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
  }
  index_ = 0;
}

uint32_t MersenneTwister::next() {
  if (index_ >= kStateWords) twist();
  uint32_t y = words_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

namespace {

// The shared generator behind a spin lock. The critical section is at most
// one regeneration of the state (a few microseconds); a waiter spins
// briefly and then yields, so a holder preempted mid-draw cannot starve it.
class SharedGenerator {
 public:
  uint32_t next() {
    lock();
    const uint32_t v = mt_.next();
    unlock();
    return v;
  }
  void seed(uint32_t s) {
    lock();
    mt_.seed32(s);
    unlock();
  }

 private:
  void lock() {
    int spins = 0;
    while (busy_.test_and_set(std::memory_order_acquire)) {
      while (busy_.test(std::memory_order_relaxed)) {
        if (++spins < 64) {
#if defined(__x86_64__) || defined(__i386__)
          _mm_pause();
#endif
        } else {
          std::this_thread::yield();
        }
      }
    }
  }
  void unlock() { busy_.clear(std::memory_order_release); }

  std::atomic_flag busy_;
  MersenneTwister mt_;
};

// Constant-initialised and trivially destructible: usable from any static
// initialiser and until the very end of the process, with no allocation.
constinit SharedGenerator gGenerator;

SharedGenerator& sharedGenerator() { return gGenerator; }

}  // namespace

void seedRandom(uint32_t seed) { sharedGenerator().seed(seed); }
uint32_t randomUInt32() { return sharedGenerator().next(); }

double random01() { return unit01(randomUInt32()); }
float random01f() { return float(random01()); }
double random11() { return unit11(randomUInt32()); }
float random11f() { return float(random11()); }

double elapsedMilliseconds() {
  static const double frequency = double(platform::highResolutionFrequency());
  return double(platform::highResolutionCounter()) / frequency * 1000.0;
}

void sleepMilliseconds(int32_t milliseconds) {
  if (milliseconds <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace korvane
