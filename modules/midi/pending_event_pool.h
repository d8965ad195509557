#pragma once
// Nodes for the ordered stores of the MIDI modules that hold events back (delays, quantizer):
// fixed-size blocks from chunks allocated off the processing thread, handed to std::map /
// std::multimap / std::set through PendingNodeAllocator, so that inserting a pending event on
// the processing thread never calls the heap.
//
// Threads: the free list belongs to the processing thread. topUp (non-GUI idle tick) allocates
// a chunk when the free blocks run low and hands it over through a hand-off queue; the
// processing thread adopts handed-over chunks at its next block start. A store must ask
// `available` (or PendingNoteOffReserve::admit) before inserting: the allocator throws
// std::bad_alloc on an empty pool, which callers never let happen.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "model/handoff.h"
#include "model/records.h"

namespace korvane {

class PendingNodePool {
 public:
  static constexpr size_t kBlockBytes = 96;  // a tree node of (double, MIDIEvent) and smaller
  struct Sizes {
    size_t initial = 1024;   // blocks allocated by the constructor
    size_t chunk = 1024;     // blocks per top-up
    size_t lowWater = 512;   // top up when fewer are free (or on their way); at most chunk
    size_t maxChunks = 256;  // top-ups at most, bounding the memory a module can take
    size_t blockBytes = kBlockBytes;  // bytes a block, for stores of larger nodes
  };

  PendingNodePool() : PendingNodePool(Sizes{}) {}
  explicit PendingNodePool(const Sizes& sizes);
  ~PendingNodePool();
  PendingNodePool(const PendingNodePool&) = delete;
  PendingNodePool& operator=(const PendingNodePool&) = delete;

  // ---- processing thread ----
  void adoptChunks();
  void* take();  // null when no block is free
  void giveBack(void* block);
  size_t available() const { return freeCount_; }
  size_t blockBytes() const { return sizes_.blockBytes; }
  // An event the store could not take: counted for reportDropped.
  void countDrop() { dropped_.fetch_add(1, std::memory_order_relaxed); }

  // ---- off the processing thread (idle tick) ----
  // Allocates a chunk when fewer than the low water mark are free or on their way; gives how
  // many blocks it added (0: none needed, or no memory could be had).
  size_t topUp();
  // Logs "<who>: no memory for <what>, <n> event(s) dropped" for the events dropped
  // since the last line, at most once every `everyTicks` calls; true when it logged.
  // `what` names the dropped items in that line.
  bool reportDropped(const std::string& who, uint32_t everyTicks = 10,
                     const char* what = "pending events");
  size_t freeBlocks() const {
    return freeShared_.load(std::memory_order_relaxed) + inFlight_.load(std::memory_order_relaxed);
  }
  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
  // Blocks a note-off reserve keeps back from the free ones (processing thread): a top-up
  // counts only the free blocks beyond them, so a store holding many open notes still grows.
  void keepBack(size_t blocks) { keptBack_.store(blocks, std::memory_order_relaxed); }
  // Test seam: top-ups fail as when no memory can be had.
  void failAllocations(bool fail) { failAllocations_.store(fail, std::memory_order_relaxed); }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  void threadChunk(std::byte* chunk, size_t count);

  const Sizes sizes_;
  FreeBlock* freeList_ = nullptr;  // processing thread
  size_t freeCount_ = 0;           // processing thread
  std::atomic<size_t> freeShared_{0};
  std::atomic<size_t> inFlight_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<size_t> keptBack_{0};
  std::atomic<bool> failAllocations_{false};
  uint64_t reported_ = 0;  // idle thread
  uint32_t ticksSinceReport_ = 0;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;  // idle thread (and construction)
  HandOffQueue<std::byte*, 16> fresh_;
};

template <class T>
class PendingNodeAllocator {
 public:
  using value_type = T;
  explicit PendingNodeAllocator(PendingNodePool& pool) : pool_(&pool) {}
  template <class U>
  PendingNodeAllocator(const PendingNodeAllocator<U>& other) : pool_(other.pool()) {}

  T* allocate(size_t n) {
    static_assert(sizeof(T) <= PendingNodePool::kBlockBytes, "node larger than a pool block");
    static_assert(alignof(T) <= alignof(std::max_align_t), "node alignment above the pool's");
    void* p = n == 1 ? pool_->take() : nullptr;
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { pool_->giveBack(p); }
  PendingNodePool* pool() const { return pool_; }
  template <class U>
  bool operator==(const PendingNodeAllocator<U>& o) const {
    return pool_ == o.pool();
  }

 private:
  PendingNodePool* pool_;
};

// Keeps back, from the free blocks, one for the note-off of every note-on a store let through,
// so that a short pool drops new notes and other messages but never the note-off of a note
// that went out. Processing thread only.
class PendingNoteOffReserve {
 public:
  // pool: the pool the stores take their blocks from; it is told how many this reserve keeps
  // back.
  explicit PendingNoteOffReserve(PendingNodePool& pool)
      : counts_(new uint32_t[16 * 128]()), pool_(pool) {}
  // Whether an event may take `nodes` blocks now (a note-off takes one), given `freeBlocks`
  // free. Counts an admitted note-on and settles an admitted note-off.
  bool admit(const MIDIEvent& e, size_t nodes, size_t freeBlocks);
  // Whether a block can be spared without touching the reserve.
  bool canSpare(size_t freeBlocks) const { return freeBlocks > owed_; }
  void clear();
  size_t owed() const { return owed_; }

 private:
  void tellPool() { pool_.keepBack(owed_); }
  std::unique_ptr<uint32_t[]> counts_;  // per (channel, note): note-ons let through, not closed
  size_t owed_ = 0;
  PendingNodePool& pool_;
};

inline bool isPendingNoteOff(const MIDIEvent& e) {
  const uint8_t kind = e.status & 0xF0u;
  return kind == 0x80u || (kind == 0x90u && (e.data2 & 0x7Fu) == 0);
}
inline bool isPendingNoteOn(const MIDIEvent& e) {
  return (e.status & 0xF0u) == 0x90u && (e.data2 & 0x7Fu) != 0;
}

}  // namespace korvane
