#pragma once
// Held notes of a MIDI route, kept in sorted lists whose entries come from a pool allocated off
// the processing thread. Each list (one per input, or one per channel) holds at most one entry
// per (channel, note, tag), ordered by channel, note and tag (not-a-number tags last), with a
// 64-bit value the owner gives its meaning (a mask of outputs, an output number).
//
// Threads: the lists and the processing thread's free list belong to the processing thread,
// which never allocates: a note that finds no free entry is left untracked and counted. topUp,
// called from the non-GUI idle tick, allocates a chunk when the free entries run low and hands
// it over through a hand-off queue; the processing thread adopts handed-over chunks at its next
// block start. reportUntracked (idle tick) logs one error line when notes were left untracked.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/handoff.h"

namespace korvane {

class HeldNotePool {
 public:
  struct Entry {
    Entry* next;
    uint64_t value;
    float tag;
    uint8_t channel;
    uint8_t note;
  };
  struct Sizes {
    size_t initial;    // entries allocated by the constructor
    size_t chunk;      // entries per top-up
    size_t lowWater;   // top up when fewer are free (or on their way); at most chunk
    size_t maxChunks;  // top-ups at most, bounding the memory a route can take
  };

  HeldNotePool(uint32_t lists, const Sizes& sizes);
  ~HeldNotePool();
  HeldNotePool(const HeldNotePool&) = delete;
  HeldNotePool& operator=(const HeldNotePool&) = delete;

  // ---- processing thread ----
  // Takes the chunks the idle tick handed over.
  void adoptChunks();
  // The entry of (channel, note, tag) in list; made with value 0 when missing (added true).
  // Null when no entry could be had: the note is counted as untracked.
  Entry* findOrAdd(uint32_t list, uint8_t channel, uint8_t note, float tag, bool& added);
  // Removes the entry and gives its value; false when there is none.
  bool take(uint32_t list, uint8_t channel, uint8_t note, float tag, uint64_t& value);
  // Clears bits in the entry's value; the entry goes when no bit is left.
  void clearBits(uint32_t list, uint8_t channel, uint8_t note, float tag, uint64_t bits);
  // Calls emit(entry) for every entry of list with bit set, in list order, then clears the bit
  // (the entry goes when no bit is left).
  template <class Emit>
  void closeBit(uint32_t list, uint64_t bit, Emit&& emit) {
    if (list >= lists_) return;
    Entry** link = &heads_[list];
    while (Entry* e = *link) {
      if ((e->value & bit) == 0) {
        link = &e->next;
        continue;
      }
      emit(*e);
      e->value &= ~bit;
      if (e->value == 0) {
        *link = e->next;
        giveBack(e);
      } else {
        link = &e->next;
      }
    }
  }
  void clearAll();
  // Reading a list (processing thread, or tests between blocks).
  const Entry* first(uint32_t list) const { return list < lists_ ? heads_[list] : nullptr; }
  size_t count(uint32_t list) const;

  // ---- off the processing thread (idle tick) ----
  // Allocates a chunk when fewer than the low water mark are free or on their way; gives how
  // many entries it added (0: none needed, or no memory could be had).
  size_t topUp();
  // Logs "<who>: no memory to track held notes, <n> note(s) left untracked" once for the notes
  // left untracked since the last call; true when it logged.
  bool reportUntracked(const std::string& who);
  // Free entries, those handed over and not adopted yet included.
  size_t freeEntries() const {
    return free_.load(std::memory_order_relaxed) + inFlight_.load(std::memory_order_relaxed);
  }
  uint64_t untracked() const { return untracked_.load(std::memory_order_relaxed); }
  // Bytes held by the pool (entries, list heads, chunk table).
  size_t bytes() const;
  // Test seam: top-ups fail as when no memory can be had.
  void failAllocations(bool fail) { failAllocations_ = fail; }

 private:
  Entry** findLink(uint32_t list, uint8_t channel, uint8_t note, float tag, bool& present);
  Entry* takeFree();
  void giveBack(Entry* e);
  void threadChunk(Entry* chunk, size_t count);

  const uint32_t lists_;
  const Sizes sizes_;
  std::unique_ptr<Entry*[]> heads_;
  Entry* freeList_ = nullptr;  // processing thread
  std::atomic<size_t> free_{0};
  std::atomic<size_t> inFlight_{0};  // entries handed over, not adopted yet
  std::atomic<uint64_t> untracked_{0};
  uint64_t reported_ = 0;                          // idle thread
  std::vector<std::unique_ptr<Entry[]>> chunks_;  // idle thread (and construction)
  size_t poolEntries_ = 0;
  HandOffQueue<Entry*, 16> fresh_;
  bool failAllocations_ = false;
};

}  // namespace korvane
