/*
 * Lets the processing thread change to another ring without locking, allocating or freeing. A
 * preparing thread publishes a ring in pending_; adopt swaps it in and leaves the old one in
 * retired_, which later calls on the preparing side empty. Each slot holds at most one ring, so a
 * full retired_ delays the next adoption.
 */
#include "model/delay_buffer.h"

#include <cstring>

#include "model/dsp_buffers.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// Strictly greater: 8 gives 16. The length must stay below 2^31, or the shift would reach 0 and
// the loop would not end; resize clamps well below that.
uint32_t powerOfTwoAbove(uint32_t length) {
  uint32_t size = 1;
  while (size <= length) size <<= 1;
  return size;
}

}  // namespace

double* DelayBuffer::allocateRing(uint32_t ringSize) {
  const size_t bytes = size_t(ringSize) * sizeof(double);
  void* p = alignedAlloc(bytes);
  if (p) std::memset(p, 0, bytes);
  return static_cast<double*>(p);
}

void DelayBuffer::freeRing(Ring* ring) {
  if (!ring) return;
  alignedFreeIfSet(ring->samples);
  delete ring;
}

void DelayBuffer::install(double* ring, uint32_t ringSize) {
  samples = ring;
  size = ringSize;
  mask = ringSize - 1;
  writeIndex = mask;
}

void DelayBuffer::create(std::unique_ptr<DelayBuffer>& out) {
  // Emptied first, so the caller is left with null when the allocation fails.
  out.reset();
  double* ring = allocateRing(kInitialSize);
  if (!ring) {
    logErrorf("DelayBuffer::create out of memory for %u samples", kInitialSize);
    return;
  }
  std::unique_ptr<DelayBuffer> buffer(new DelayBuffer());
  buffer->install(ring, kInitialSize);
  buffer->targetSize_ = kInitialSize;
  out = std::move(buffer);
}

DelayBuffer::~DelayBuffer() {
  alignedFreeIfSet(samples);
  freeRing(pending_.exchange(nullptr));
  freeRing(retired_.exchange(nullptr));
}

bool DelayBuffer::resize(uint32_t length) {
  std::lock_guard<std::mutex> guard(prepareLock_);
  freeRing(retired_.exchange(nullptr));
  if (targetSize_ > kKeepAbove && length <= targetSize_) return false;
  if (length >= kMaxSize) {
    logErrorf("DelayBuffer::resize length %u clamped to %u", length, kMaxSize - 1);
    length = kMaxSize - 1;
  }
  const uint32_t ringSize = powerOfTwoAbove(length);
  double* ring = allocateRing(ringSize);
  if (!ring) {
    logErrorf("DelayBuffer::resize out of memory for %u samples", ringSize);
    return false;
  }
  // A ring that comes back from the exchange was never adopted, so it can be freed at once.
  freeRing(pending_.exchange(new Ring{ring, ringSize}));
  targetSize_ = ringSize;
  // The processing thread may have taken a ring meanwhile; what it gave
  // back is no longer read by anybody.
  freeRing(retired_.exchange(nullptr));
  return true;
}

void DelayBuffer::requestLength(uint32_t length) {
  uint32_t current = requested_.load(std::memory_order_relaxed);
  // Keeps the largest request: 150000 after 200000 changes nothing. A failed exchange reloads
  // current, so the comparison is repeated with the fresh value.
  while (current < length &&
         !requested_.compare_exchange_weak(current, length, std::memory_order_relaxed)) {
  }
}

bool DelayBuffer::prepareRequested() {
  const uint32_t length = requested_.exchange(0, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> guard(prepareLock_);
    // Runs even without a request, which frees the slot that adopt needs empty.
    freeRing(retired_.exchange(nullptr));
    if (length == 0 || length <= targetSize_) return false;
  }
  // Called after the guard's scope has ended, because resize takes the same non-recursive mutex.
  return resize(length);
}

bool DelayBuffer::adopt() {
  if (pending_.load(std::memory_order_relaxed) == nullptr) return false;
  // The previous ring must be collected first: this thread never frees.
  if (retired_.load(std::memory_order_acquire) != nullptr) return false;
  Ring* ring = pending_.exchange(nullptr, std::memory_order_acq_rel);
  if (!ring) return false;
  double* oldSamples = samples;
  const uint32_t oldSize = size;
  install(ring->samples, ring->size);
  // The Ring object is reused to carry the old memory out, so nothing is allocated here. It must
  // be filled before the release store makes it visible to the thread that frees it.
  ring->samples = oldSamples;
  ring->size = oldSize;
  retired_.store(ring, std::memory_order_release);
  return true;
}

void destroyDelayBuffer(std::unique_ptr<DelayBuffer>& buffer) { buffer.reset(); }

}  // namespace korvane
