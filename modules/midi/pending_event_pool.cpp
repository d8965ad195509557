#include "modules/midi/pending_event_pool.h"

#include <algorithm>

#include "runtime/log.h"

namespace korvane {

namespace {

// Room for the free-list link, and every block aligned as the heap aligns.
size_t roundedBlockBytes(size_t bytes) {
  constexpr size_t align = alignof(std::max_align_t);
  bytes = std::max(bytes, sizeof(void*));
  return (bytes + align - 1) / align * align;
}

}  // namespace

PendingNodePool::PendingNodePool(const Sizes& sizes)
    : sizes_{std::max<size_t>(sizes.initial, 1), std::max<size_t>(sizes.chunk, 1),
             std::min(sizes.lowWater, std::max<size_t>(sizes.chunk, 1)), sizes.maxChunks,
             roundedBlockBytes(sizes.blockBytes)} {
  chunks_.reserve(std::min<size_t>(sizes_.maxChunks, 256) + 1);
  chunks_.emplace_back(new std::byte[sizes_.initial * sizes_.blockBytes]);
  threadChunk(chunks_.back().get(), sizes_.initial);
}

PendingNodePool::~PendingNodePool() = default;

void PendingNodePool::threadChunk(std::byte* chunk, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    auto* block = reinterpret_cast<FreeBlock*>(chunk + k * sizes_.blockBytes);
    block->next = freeList_;
    freeList_ = block;
  }
  freeCount_ += count;
  freeShared_.fetch_add(count, std::memory_order_relaxed);
}

void PendingNodePool::adoptChunks() {
  std::byte* chunk = nullptr;
  while (fresh_.pop(chunk)) {
    threadChunk(chunk, sizes_.chunk);
    inFlight_.fetch_sub(sizes_.chunk, std::memory_order_relaxed);
  }
}

void* PendingNodePool::take() {
  FreeBlock* block = freeList_;
  if (block == nullptr) return nullptr;
  freeList_ = block->next;
  --freeCount_;
  freeShared_.fetch_sub(1, std::memory_order_relaxed);
  return block;
}

void PendingNodePool::giveBack(void* p) {
  auto* block = static_cast<FreeBlock*>(p);
  block->next = freeList_;
  freeList_ = block;
  ++freeCount_;
  freeShared_.fetch_add(1, std::memory_order_relaxed);
}

size_t PendingNodePool::topUp() {
  if (freeBlocks() >= sizes_.lowWater + keptBack_.load(std::memory_order_relaxed)) return 0;
  if (failAllocations_.load(std::memory_order_relaxed) || chunks_.size() > sizes_.maxChunks) {
    return 0;
  }
  std::unique_ptr<std::byte[]> chunk(new (std::nothrow) std::byte[sizes_.chunk * sizes_.blockBytes]);
  if (!chunk) return 0;
  inFlight_.fetch_add(sizes_.chunk, std::memory_order_relaxed);
  if (!fresh_.push(chunk.get())) {
    // Sixteen chunks wait already (processing stopped); this one is not needed.
    inFlight_.fetch_sub(sizes_.chunk, std::memory_order_relaxed);
    return 0;
  }
  chunks_.push_back(std::move(chunk));
  return sizes_.chunk;
}

bool PendingNodePool::reportDropped(const std::string& who, uint32_t everyTicks,
                                    const char* what) {
  if (ticksSinceReport_ < everyTicks) ++ticksSinceReport_;
  const uint64_t lost = dropped();
  if (lost == reported_ || ticksSinceReport_ < everyTicks) return false;
  logErrorf("%s: no memory for %s, %llu event(s) dropped", who.c_str(), what,
            static_cast<unsigned long long>(lost - reported_));
  reported_ = lost;
  ticksSinceReport_ = 0;
  return true;
}

bool PendingNoteOffReserve::admit(const MIDIEvent& e, size_t nodes, size_t freeBlocks) {
  const size_t index = size_t(e.status & 0x0Fu) * 128u + (e.data1 & 0x7Fu);
  if (isPendingNoteOff(e) && counts_[index] > 0) {
    if (freeBlocks < 1) return false;  // cannot happen while owed <= free
    --counts_[index];
    --owed_;
    tellPool();
    return true;
  }
  if (isPendingNoteOn(e)) {
    if (freeBlocks < owed_ + nodes + 1) return false;
    ++counts_[index];
    ++owed_;
    tellPool();
    return true;
  }
  return freeBlocks >= owed_ + nodes;
}

void PendingNoteOffReserve::clear() {
  std::fill(counts_.get(), counts_.get() + 16 * 128, 0u);
  owed_ = 0;
  tellPool();
}

}  // namespace korvane
