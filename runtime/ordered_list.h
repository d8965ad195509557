#pragma once
// A list of distinct pointers in the order they were added, whose add, lookup and removal take
// constant time: a removed entry leaves an empty slot (null) so that the rest do not move, and
// the list is closed up, in order, once half of it is empty (amortised over the removals that
// emptied it). Walks skip the empty slots; a walk neither allocates nor locks.

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace korvane {

template <class T>
class OrderedList {
 public:
  // False when `item` is null or already listed.
  bool add(T* item) {
    if (item == nullptr || !index_.emplace(item, slots_.size()).second) return false;
    slots_.push_back(item);
    return true;
  }

  // False when `item` was not listed.
  bool remove(T* item) {
    auto it = index_.find(item);
    if (it == index_.end()) return false;
    slots_[it->second] = nullptr;
    index_.erase(it);
    ++emptySlots_;
    while (!slots_.empty() && slots_.back() == nullptr) {
      slots_.pop_back();
      --emptySlots_;
    }
    if (emptySlots_ * 2 > slots_.size()) closeUp();
    return true;
  }

  bool contains(T* item) const { return index_.count(item) != 0; }
  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }

  // f(item) for every listed item in order.
  template <class F>
  void forEach(F&& f) const {
    for (T* item : slots_)
      if (item != nullptr) f(item);
  }

  // The listed items in order.
  std::vector<T*> items() const {
    std::vector<T*> live;
    live.reserve(index_.size());
    forEach([&live](T* item) { live.push_back(item); });
    return live;
  }

  void clear() {
    slots_.clear();
    index_.clear();
    emptySlots_ = 0;
  }

 private:
  void closeUp() {
    size_t kept = 0;
    for (T* item : slots_) {
      if (item == nullptr) continue;
      index_[item] = kept;
      slots_[kept++] = item;
    }
    slots_.resize(kept);
    emptySlots_ = 0;
  }

  std::vector<T*> slots_;
  std::unordered_map<T*, size_t> index_;  // item -> its slot
  size_t emptySlots_ = 0;
};

}  // namespace korvane
