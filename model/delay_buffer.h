#pragma once
// Circular sample memory of the variable-delay modules.
//
// A power-of-two ring of doubles addressed through a mask. The ring is
// written downwards: the newest sample goes to the write index, then the
// write index becomes (write index - 1) & mask; the sample written d steps
// before the newest is at (w + d) & mask, w being the newest sample's index.
// Interpolating readers touch w + d - 1 .. w + d + 2 and so need a size of
// at least d + 2.
//
// Growing never allocates on the processing thread: a larger ring is built
// on another thread (resize, or prepareRequested after the processing thread
// asked with requestLength) and the processing thread takes it with adopt,
// which only swaps pointers. Until then readers keep their delay inside the
// current ring (clampDelay). A taken ring starts silent. Rings are limited
// to kMaxSize samples; longer requests are clamped with a log line.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace korvane {

class DelayBuffer {
 public:
  static constexpr uint32_t kInitialSize = 131072;  // above 65536
  static constexpr uint32_t kKeepAbove = 4194304;   // 2^22: larger rings never shrink
  static constexpr uint32_t kMaxSize = 16777216;    // 2^24 samples (128 MiB)

  // Fields in their traditional order; the processing thread owns them.
  double* samples = nullptr;  // size doubles, 32-byte aligned, owned
  uint32_t writeIndex = 0;
  uint32_t mask = 0;
  uint32_t size = 0;

  // A ring of kInitialSize silent samples, write index at the top.
  static void create(std::unique_ptr<DelayBuffer>& out);
  ~DelayBuffer();
  DelayBuffer(const DelayBuffer&) = delete;
  DelayBuffer& operator=(const DelayBuffer&) = delete;

  // Not on the processing thread. Prepares a silent ring of the smallest
  // power of two greater than length (1 for length 0) and hands it over for
  // the next adopt. A ring above 2^22 is kept when the length fits into it;
  // a length that needs more than kMaxSize is clamped (logged). Gives false
  // when nothing was prepared (kept, or out of memory, which is logged).
  bool resize(uint32_t length);

  // Processing thread: asks for a ring of at least length; lock-free, never
  // allocates. The request is served by the next prepareRequested.
  void requestLength(uint32_t length);
  // Not on the processing thread: serves a pending request with resize.
  bool prepareRequested();

  // Processing thread, e.g. once per block: takes a prepared ring (the old
  // one is freed later off this thread). Gives true when it took one.
  bool adopt();

  // Processing-thread helpers for the access rule above.
  void write(double x) {
    samples[writeIndex] = x;
    writeIndex = (writeIndex - 1) & mask;
  }
  // The sample written d steps before the newest one.
  double read(uint32_t d) const { return samples[(writeIndex + 1 + d) & mask]; }
  // The largest delay an interpolating reader may use in this ring.
  uint32_t clampDelay(uint32_t d) const {
    const uint32_t top = size > 3 ? size - 3 : 0;
    return d < top ? d : top;
  }

 private:
  struct Ring {
    double* samples;
    uint32_t size;
  };

  DelayBuffer() = default;
  static double* allocateRing(uint32_t size);
  static void freeRing(Ring* ring);
  void install(double* ring, uint32_t ringSize);

  // Handover between the preparing thread and the processing thread.
  std::atomic<Ring*> pending_{nullptr};
  std::atomic<Ring*> retired_{nullptr};
  std::atomic<uint32_t> requested_{0};
  // Preparing side: serialises resize calls and remembers the size of the
  // ring last prepared (what the processing thread has or will have).
  std::mutex prepareLock_;
  uint32_t targetSize_ = 0;
};

// Frees the ring and the object; nothing when it is null.
void destroyDelayBuffer(std::unique_ptr<DelayBuffer>& buffer);

}  // namespace korvane
