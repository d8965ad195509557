#include "modules/midigen/hid_record_queue.h"

#include <new>

namespace korvane {

HIDRecordQueue::HIDRecordQueue() { grow(kFirstReserve); }

HIDRecordQueue::~HIDRecordQueue() = default;

bool HIDRecordQueue::grow(size_t count) {
  if (refuseGrowth_.load(std::memory_order_relaxed)) return false;
  std::unique_ptr<HIDRecord[]> chunk(new (std::nothrow) HIDRecord[count]);
  if (!chunk) return false;
  for (size_t i = 0; i + 1 < count; ++i) chunk[i].next = &chunk[i + 1];
  HIDRecord* first = &chunk[0];
  HIDRecord* last = &chunk[count - 1];
  {
    std::lock_guard<std::mutex> hold(chunksMutex_);
    chunks_.push_back(std::move(chunk));
    capacity_ += count;
  }
  pushChain(free_, first, last);
  freeCount_.fetch_add(count, std::memory_order_relaxed);
  return true;
}

size_t HIDRecordQueue::capacity() {
  std::lock_guard<std::mutex> hold(chunksMutex_);
  return capacity_;
}

void HIDRecordQueue::pushChain(std::atomic<HIDRecord*>& list, HIDRecord* first, HIDRecord* last) {
  HIDRecord* head = list.load(std::memory_order_relaxed);
  do {
    last->next = head;
  } while (!list.compare_exchange_weak(head, first, std::memory_order_release,
                                       std::memory_order_relaxed));
}

HIDRecord* HIDRecordQueue::popFree() {
  // Only one producer pops at a time and nobody else pops, so the head cannot come back to the
  // one read here while its next is stale.
  HIDRecord* head = free_.load(std::memory_order_acquire);
  while (head != nullptr &&
         !free_.compare_exchange_weak(head, head->next, std::memory_order_acquire,
                                      std::memory_order_acquire)) {
  }
  if (head != nullptr) freeCount_.fetch_sub(1, std::memory_order_relaxed);
  return head;
}

bool HIDRecordQueue::push(const HIDRecord& record) {
  HIDRecord* node = popFree();
  if (node == nullptr) {
    // A burst beyond what the idle tick keeps free: the producer is no processing thread.
    if (!grow(kFirstReserve)) return false;
    node = popFree();
    if (node == nullptr) return false;
  }
  *node = record;
  pushChain(pending_, node, node);
  return true;
}

HIDRecord* HIDRecordQueue::takeAll() {
  HIDRecord* newest = pending_.exchange(nullptr, std::memory_order_acquire);
  HIDRecord* oldest = nullptr;
  while (newest != nullptr) {
    HIDRecord* next = newest->next;
    newest->next = oldest;
    oldest = newest;
    newest = next;
  }
  return oldest;
}

void HIDRecordQueue::recycle(HIDRecord* chain) {
  if (chain == nullptr) return;
  HIDRecord* last = chain;
  size_t count = 1;
  while (last->next != nullptr) {
    last = last->next;
    ++count;
  }
  pushChain(free_, chain, last);
  freeCount_.fetch_add(count, std::memory_order_relaxed);
}

void HIDRecordQueue::topUp() {
  if (freeCount() < kLowWater) grow(kFirstReserve);
}

}  // namespace korvane
