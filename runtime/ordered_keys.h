#pragma once
// Distinct keys in the order they were added, whose add, lookup and removal take constant time:
// a removed key leaves an empty slot so that the rest do not move. The keys are read in order
// through keys(), which first closes the empty slots up (once after any number of removals), and
// the list closes up by itself once half of it is empty, so removals and reads in any mix cost
// time linear in what they touch. Not thread-safe: the owner locks.

#include <cstddef>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace korvane {

template <class K, class Hash = std::hash<K>>
class OrderedKeys {
 public:
  // False when the key is already listed.
  bool add(const K& key) {
    if (!index_.emplace(key, slots_.size()).second) return false;
    slots_.push_back(key);
    live_.push_back(true);
    return true;
  }

  // False when the key was not listed.
  bool remove(const K& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    slots_[it->second] = K();
    live_[it->second] = false;
    index_.erase(it);
    ++emptySlots_;
    while (!live_.empty() && !live_.back()) {
      slots_.pop_back();
      live_.pop_back();
      --emptySlots_;
    }
    if (emptySlots_ * 2 > slots_.size()) closeUp();
    return true;
  }

  bool contains(const K& key) const { return index_.count(key) != 0; }
  size_t size() const { return index_.size(); }
  bool empty() const { return index_.empty(); }

  // The keys in the order they came; valid until the next add or remove.
  const std::vector<K>& keys() const {
    if (emptySlots_ != 0) closeUp();
    return slots_;
  }

  void clear() {
    slots_.clear();
    live_.clear();
    index_.clear();
    emptySlots_ = 0;
  }

 private:
  void closeUp() const {
    size_t kept = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (!live_[i]) continue;
      if (kept != i) {
        slots_[kept] = std::move(slots_[i]);
        index_[slots_[kept]] = kept;
      }
      ++kept;
    }
    slots_.resize(kept);
    live_.assign(kept, true);
    emptySlots_ = 0;
  }

  // Closing up is no change of the list's content: it may happen on a read.
  mutable std::vector<K> slots_;
  mutable std::vector<bool> live_;
  mutable std::unordered_map<K, size_t, Hash> index_;  // key -> its slot
  mutable size_t emptySlots_ = 0;
};

}  // namespace korvane
