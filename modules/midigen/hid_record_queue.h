#pragma once
// The changes a HID device thread hands to processing: producers push records onto a lock-free
// list that processing takes whole, without waiting; the records come from a free list that
// grows off the processing thread (from the idle tick, or by the producer itself when a burst
// empties it), so processing never allocates and nothing is lost while memory can be had.
//
// Producers must be serialised by their caller (one producer pops the free list at a time);
// takeAll, recycle and topUp may run on any thread at any time.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace korvane {

// One element change, with the element's fields copied so that the record does not depend on
// the device staying in the layer's list.
struct HIDRecord {
  int32_t kind = 0;
  int32_t number = 0;
  int32_t maximum = 0;
  bool absolute = false;
  uint32_t timeStamp = 0;
  int32_t value = 0;
  HIDRecord* next = nullptr;
};

class HIDRecordQueue {
 public:
  static constexpr size_t kFirstReserve = 512;
  static constexpr size_t kLowWater = 256;  // topUp adds a chunk below this many free records

  HIDRecordQueue();
  ~HIDRecordQueue();
  HIDRecordQueue(const HIDRecordQueue&) = delete;
  HIDRecordQueue& operator=(const HIDRecordQueue&) = delete;

  // Producer: appends a copy; false when no record could be had (memory exhausted).
  bool push(const HIDRecord& record);
  // Consumer: every record pushed so far, oldest first, as a chain ended by null; hand the chain
  // back with recycle.
  HIDRecord* takeAll();
  void recycle(HIDRecord* chain);
  // Drops every pending record.
  void clear() { recycle(takeAll()); }
  // Off the processing thread: grows the free list when it runs low.
  void topUp();

  size_t freeCount() const { return freeCount_.load(std::memory_order_relaxed); }
  size_t capacity();
  // Test seam: further chunks fail (as when memory is exhausted) while on.
  void refuseGrowth(bool refuse) { refuseGrowth_.store(refuse, std::memory_order_relaxed); }

 private:
  bool grow(size_t count);
  HIDRecord* popFree();
  void pushChain(std::atomic<HIDRecord*>& list, HIDRecord* first, HIDRecord* last);

  std::atomic<HIDRecord*> pending_{nullptr};  // newest first
  std::atomic<HIDRecord*> free_{nullptr};
  std::atomic<size_t> freeCount_{0};
  std::atomic<bool> refuseGrowth_{false};
  std::mutex chunksMutex_;  // never taken by processing
  std::vector<std::unique_ptr<HIDRecord[]>> chunks_;
  size_t capacity_ = 0;  // guarded by chunksMutex_
};

}  // namespace korvane
