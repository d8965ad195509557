/*
 * Moves entries between the sorted lists and one free list by relinking pointers, so editing a
 * list neither allocates nor frees memory. findLink does the searching for findOrAdd, take and
 * clearBits and hands them the pointer to patch, whether that is a list head or an entry's next.
 * The storage stays owned by chunks_ until the pool is destroyed, while topUp passes bare chunk
 * pointers through fresh_ to adoptChunks. The relaxed atomics carry only counts between the
 * threads; new entries cross through the queue.
 */
#include "modules/audio/held_note_pool.h"

#include <algorithm>
#include <new>

#include "runtime/log.h"

namespace korvane {

namespace {

// Ordinary float order with not-a-number tags last (and equal to each other).
bool heldNoteTagLess(float a, float b) {
  // Not-a-number is the one float value that differs from itself. Under plain < it would look
  // equal to every tag and break the sort order.
  const bool aNan = a != a;
  const bool bNan = b != b;
  if (aNan || bNan) return !aNan && bNan;
  return a < b;
}

int heldNoteCompare(const HeldNotePool::Entry& e, uint8_t channel, uint8_t note, float tag) {
  if (e.channel != channel) return e.channel < channel ? -1 : 1;
  if (e.note != note) return e.note < note ? -1 : 1;
  if (heldNoteTagLess(e.tag, tag)) return -1;
  if (heldNoteTagLess(tag, e.tag)) return 1;
  return 0;
}

}  // namespace

HeldNotePool::HeldNotePool(uint32_t lists, const Sizes& sizes)
    : lists_(lists),
      sizes_{std::max<size_t>(sizes.initial, 1), std::max<size_t>(sizes.chunk, 1),
             std::min(sizes.lowWater, std::max<size_t>(sizes.chunk, 1)), sizes.maxChunks},
      heads_(new Entry*[lists]()) {
  // One slot more than the top-ups, since the constructor's own chunk sits in the table too.
  chunks_.reserve(std::min<size_t>(sizes_.maxChunks, 64) + 1);
  chunks_.emplace_back(new Entry[sizes_.initial]);
  poolEntries_ = sizes_.initial;
  threadChunk(chunks_.back().get(), sizes_.initial);
}

HeldNotePool::~HeldNotePool() = default;

void HeldNotePool::threadChunk(Entry* chunk, size_t count) {
  for (size_t k = 0; k < count; ++k) {
    chunk[k].next = freeList_;
    freeList_ = &chunk[k];
  }
  free_.fetch_add(count, std::memory_order_relaxed);
}

void HeldNotePool::adoptChunks() {
  Entry* chunk = nullptr;
  while (fresh_.pop(chunk)) {
    // topUp pushes only chunks of sizes_.chunk entries, so that is the length to thread. The
    // constructor's chunk, of sizes_.initial entries, never passes through the queue.
    threadChunk(chunk, sizes_.chunk);
    inFlight_.fetch_sub(sizes_.chunk, std::memory_order_relaxed);
  }
}

HeldNotePool::Entry* HeldNotePool::takeFree() {
  Entry* e = freeList_;
  if (e == nullptr) return nullptr;
  freeList_ = e->next;
  free_.fetch_sub(1, std::memory_order_relaxed);
  return e;
}

void HeldNotePool::giveBack(Entry* e) {
  e->next = freeList_;
  freeList_ = e;
  free_.fetch_add(1, std::memory_order_relaxed);
}

HeldNotePool::Entry** HeldNotePool::findLink(uint32_t list, uint8_t channel, uint8_t note,
                                             float tag, bool& present) {
  Entry** link = &heads_[list];
  int order = -1;
  while (*link != nullptr && (order = heldNoteCompare(**link, channel, note, tag)) < 0) {
    link = &(*link)->next;
  }
  // The null test is needed because order is stale once the loop runs off the end: it still holds
  // the result for the last entry passed, or -1 for an empty list. When nothing matches, link is
  // the spot where an insertion keeps the list sorted.
  present = *link != nullptr && order == 0;
  return link;
}

HeldNotePool::Entry* HeldNotePool::findOrAdd(uint32_t list, uint8_t channel, uint8_t note,
                                             float tag, bool& added) {
  added = false;
  if (list >= lists_) return nullptr;
  bool present = false;
  Entry** link = findLink(list, channel, note, tag, present);
  if (present) return *link;
  // Taking a free entry leaves the lists untouched, so link is still the place to insert.
  Entry* e = takeFree();
  if (e == nullptr) {
    untracked_.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  *e = Entry{*link, 0, tag, channel, note};
  *link = e;
  added = true;
  return e;
}

bool HeldNotePool::take(uint32_t list, uint8_t channel, uint8_t note, float tag,
                        uint64_t& value) {
  if (list >= lists_) return false;
  bool present = false;
  Entry** link = findLink(list, channel, note, tag, present);
  if (!present) return false;
  Entry* e = *link;
  value = e->value;
  *link = e->next;
  // Comes after the unlinking because giveBack overwrites e->next with the head of the free list.
  giveBack(e);
  return true;
}

void HeldNotePool::clearBits(uint32_t list, uint8_t channel, uint8_t note, float tag,
                             uint64_t bits) {
  if (list >= lists_) return;
  bool present = false;
  Entry** link = findLink(list, channel, note, tag, present);
  if (!present) return;
  Entry* e = *link;
  // A value of 6 with bits 2 leaves 4 and the entry stays; clearing 4 next leaves 0 and the entry
  // goes back to the pool.
  e->value &= ~bits;
  if (e->value == 0) {
    *link = e->next;
    giveBack(e);
  }
}

void HeldNotePool::clearAll() {
  for (uint32_t i = 0; i < lists_; ++i) {
    while (Entry* e = heads_[i]) {
      heads_[i] = e->next;
      giveBack(e);
    }
  }
}

size_t HeldNotePool::count(uint32_t list) const {
  size_t n = 0;
  for (const Entry* e = first(list); e != nullptr; e = e->next) ++n;
  return n;
}

size_t HeldNotePool::topUp() {
  if (freeEntries() >= sizes_.lowWater) return 0;
  // chunks_ counts the constructor's chunk as well: with maxChunks 2 the table holds 1, 2, then 3
  // chunks, and the third top-up is refused.
  if (failAllocations_ || chunks_.size() > sizes_.maxChunks) return 0;
  std::unique_ptr<Entry[]> chunk(new (std::nothrow) Entry[sizes_.chunk]);
  if (!chunk) return 0;
  Entry* raw = chunk.get();
  // Counted before the push, because the processing thread may adopt the chunk and subtract it at
  // once, which would wrap the unsigned count below zero.
  inFlight_.fetch_add(sizes_.chunk, std::memory_order_relaxed);
  // After a refused push the local unique_ptr still owns the chunk and frees it on return.
  if (!fresh_.push(raw)) {
    // Sixteen chunks wait already (processing stopped); this one is not needed.
    inFlight_.fetch_sub(sizes_.chunk, std::memory_order_relaxed);
    return 0;
  }
  chunks_.push_back(std::move(chunk));
  poolEntries_ += sizes_.chunk;
  return sizes_.chunk;
}

bool HeldNotePool::reportUntracked(const std::string& who) {
  const uint64_t lost = untracked();
  if (lost == reported_) return false;
  logErrorf("%s: no memory to track held notes, %llu note(s) left untracked", who.c_str(),
            static_cast<unsigned long long>(lost - reported_));
  // Stores the total read above rather than a fresh one, so notes lost in between go into the next
  // report.
  reported_ = lost;
  return true;
}

size_t HeldNotePool::bytes() const {
  return poolEntries_ * sizeof(Entry) + lists_ * sizeof(Entry*) +
         chunks_.capacity() * sizeof(std::unique_ptr<Entry[]>) + sizeof(*this);
}

}  // namespace korvane
