#pragma once
// A bounded multi-producer, multi-consumer queue of fixed records for threads
// that must not block.
//
// HandOffQueue<T, N> holds N records (N a power of two). push and pop never
// allocate and never block: each slot carries a sequence number that
// producers and the consumer advance with atomic operations. A full queue
// refuses the record and counts it as dropped. Records come out in the order
// their producers claimed slots.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace korvane {

template <class T, size_t N>
class HandOffQueue {
  static_assert(N >= 2 && (N & (N - 1)) == 0, "capacity must be a power of two");
  static_assert(std::is_trivially_copyable_v<T>, "records are copied as plain bytes");

 public:
  HandOffQueue() {
    for (size_t i = 0; i < N; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  HandOffQueue(const HandOffQueue&) = delete;
  HandOffQueue& operator=(const HandOffQueue&) = delete;

  static constexpr size_t capacity() { return N; }

  // Appends a copy of record; false (and counted as dropped) when full.
  bool push(const T& record) {
    size_t pos = enqueuePos_.load(std::memory_order_relaxed);
    Cell* cell;
    for (;;) {
      cell = &cells_[pos & (N - 1)];
      const size_t seq = cell->sequence.load(std::memory_order_acquire);
      const intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos);
      if (diff == 0) {
        if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
      } else if (diff < 0) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return false;
      } else {
        pos = enqueuePos_.load(std::memory_order_relaxed);
      }
    }
    cell->value = record;
    cell->sequence.store(pos + 1, std::memory_order_release);
    return true;
  }

  // Takes the oldest published record; false when there is none. A record
  // whose producer has claimed its slot but not yet finished writing it is
  // not visible yet (it and those behind it come with a later pop).
  bool pop(T& out) {
    size_t pos = dequeuePos_.load(std::memory_order_relaxed);
    Cell* cell;
    for (;;) {
      cell = &cells_[pos & (N - 1)];
      const size_t seq = cell->sequence.load(std::memory_order_acquire);
      const intptr_t diff = static_cast<intptr_t>(seq) - static_cast<intptr_t>(pos + 1);
      if (diff == 0) {
        if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
      } else if (diff < 0) {
        return false;
      } else {
        pos = dequeuePos_.load(std::memory_order_relaxed);
      }
    }
    out = cell->value;
    cell->sequence.store(pos + N, std::memory_order_release);
    return true;
  }

  // True when no record has been claimed since the last pop; a record still
  // being written counts as present.
  bool empty() const {
    return enqueuePos_.load(std::memory_order_acquire) ==
           dequeuePos_.load(std::memory_order_acquire);
  }

  // Records refused because the queue was full, since the last call.
  uint64_t takeDropped() { return dropped_.exchange(0, std::memory_order_relaxed); }

 private:
  struct Cell {
    std::atomic<size_t> sequence;
    T value;
  };

  std::array<Cell, N> cells_;
  alignas(64) std::atomic<size_t> enqueuePos_{0};
  alignas(64) std::atomic<size_t> dequeuePos_{0};
  alignas(64) std::atomic<uint64_t> dropped_{0};
};

}  // namespace korvane
