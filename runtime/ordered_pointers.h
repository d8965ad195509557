#pragma once
// Pointers kept in the order they were added, each once, added and removed in constant time:
// a removal leaves a hole (null) that a compaction closes once the holes are half the list, so
// that lists every module of a board joins and leaves (listeners of a source) stay linear in the
// board. Not locked: the owner guards it.

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace korvane {

template <typename T>
class OrderedPointers {
 public:
  // False when the pointer was listed already (or is null).
  bool add(T* entry) {
    if (entry == nullptr || !slots_.emplace(entry, entries_.size()).second) return false;
    entries_.push_back(entry);
    return true;
  }
  // False when the pointer was not listed.
  bool remove(T* entry) {
    auto it = slots_.find(entry);
    if (it == slots_.end()) return false;
    entries_[it->second] = nullptr;
    slots_.erase(it);
    ++holes_;
    while (!entries_.empty() && entries_.back() == nullptr) {
      entries_.pop_back();
      --holes_;
    }
    if (holes_ * 2 > entries_.size()) compact();
    return true;
  }
  bool contains(T* entry) const { return slots_.count(entry) != 0; }
  size_t size() const { return slots_.size(); }
  bool empty() const { return slots_.empty(); }
  void clear() {
    entries_.clear();
    slots_.clear();
    holes_ = 0;
  }
  // Calls f on each entry in order; allocates nothing (a processing thread may walk it).
  template <typename F>
  void forEach(F f) const {
    for (T* entry : entries_) {
      if (entry != nullptr) f(entry);
    }
  }
  // The entries in their order, holes left out.
  std::vector<T*> listed() const {
    std::vector<T*> out;
    out.reserve(slots_.size());
    for (T* entry : entries_) {
      if (entry != nullptr) out.push_back(entry);
    }
    return out;
  }

 private:
  // Closes the holes up, keeping the order; amortised over the removals that made them.
  void compact() {
    size_t kept = 0;
    for (T* entry : entries_) {
      if (entry == nullptr) continue;
      slots_[entry] = kept;
      entries_[kept++] = entry;
    }
    entries_.resize(kept);
    holes_ = 0;
  }

  std::vector<T*> entries_;
  std::unordered_map<T*, size_t> slots_;  // entry -> its index in entries_
  size_t holes_ = 0;
};

}  // namespace korvane
