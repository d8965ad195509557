#pragma once
// A list of pointers that one processing thread walks every cycle without a lock, while any
// other thread adds and removes entries. Changes are made under the list's lock on the writers'
// copy, which is then published as a new walked copy; the writer waits (it is never a processing
// thread in steady state) until no walk is in progress before it frees the copy it replaced, so
// once add or remove has returned no walk sees the old list. A change made from inside a walk
// on the walking thread frees the replaced copy when that walk ends instead of waiting for it.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "runtime/threads.h"

namespace korvane {

template <typename T>
class TickedList {
 public:
  explicit TickedList(const char* lockName) : lock_(lockName) {}
  ~TickedList() {
    delete walked_.load(std::memory_order_acquire);
    delete retired_;
  }
  TickedList(const TickedList&) = delete;
  TickedList& operator=(const TickedList&) = delete;

  void add(T* entry) {
    MutexLocker lock(lock_);
    entries_.push_back(entry);
    publish();
  }
  // Removes the first equal entry; false when absent.
  bool remove(T* entry) {
    MutexLocker lock(lock_);
    auto it = std::find(entries_.begin(), entries_.end(), entry);
    if (it == entries_.end()) return false;
    entries_.erase(it);
    publish();
    return true;
  }
  size_t size() {
    MutexLocker lock(lock_);
    return entries_.size();
  }

  // Calls f(entry) for every entry in list order, without taking the lock. An exception out of
  // f ends the walk (and leaves it).
  template <typename F>
  void walk(F&& f) {
    Walk walk(*this);
    if (const std::vector<T*>* list = walked_.load(std::memory_order_seq_cst))
      for (T* entry : *list) f(entry);
  }

 private:
  // A walk in progress on this thread, for its scope.
  class Walk {
   public:
    explicit Walk(TickedList& list) : list_(list), outer_(walker_) {
      list_.walking_.fetch_add(1, std::memory_order_seq_cst);
      walker_ = &list_;
    }
    ~Walk() {
      walker_ = outer_;
      list_.walking_.fetch_sub(1, std::memory_order_seq_cst);
      if (list_.retiredPending_.load(std::memory_order_acquire)) {
        MutexLocker lock(list_.lock_);
        delete list_.retired_;
        list_.retired_ = nullptr;
        list_.retiredPending_.store(false, std::memory_order_release);
      }
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

   private:
    TickedList& list_;
    TickedList* outer_;
  };

  // Under lock_: the writers' copy becomes the walked one.
  void publish() {
    auto* fresh = new std::vector<T*>(entries_);
    std::vector<T*>* old = walked_.exchange(fresh, std::memory_order_seq_cst);
    if (old == nullptr) return;
    if (walker_ == this) {  // inside this list's walk: it still reads the old copy
      delete retired_;
      retired_ = old;
      retiredPending_.store(true, std::memory_order_release);
      return;
    }
    while (walking_.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    delete old;
  }

  Mutex lock_;
  std::vector<T*> entries_;  // under lock_
  std::atomic<std::vector<T*>*> walked_{nullptr};
  std::atomic<int> walking_{0};
  std::vector<T*>* retired_ = nullptr;  // under lock_
  std::atomic<bool> retiredPending_{false};
  static inline thread_local TickedList* walker_ = nullptr;
};

}  // namespace korvane
