#pragma once
// Sounding notes keyed by (note number, detune), kept in a sorted table whose room is reserved
// when it is made, so processing finds, adds and removes keys without allocating. Keys are
// ordered by note number, then detune, and compared exactly; -0 and +0 cents are one detune and
// a NaN detune is one key of its own, so the order stays strict for any bit pattern.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace korvane {

struct NoteKey {
  uint8_t note = 0;
  float detune = 0.0f;
};

// The value a key carries; Empty for a plain set.
struct NoKeyValue {};

template <class Value = NoKeyValue>
class NoteKeyTable {
 public:
  explicit NoteKeyTable(size_t capacity) { entries_.reserve(capacity); }

  // The value recorded for key, or null.
  const Value* find(const NoteKey& key) const {
    const auto it = lower(key);
    return it != entries_.end() && it->order == orderOf(key) ? &it->value : nullptr;
  }
  bool contains(const NoteKey& key) const { return find(key) != nullptr; }
  // Adds key with value; a key already present keeps its value. False when the table is full
  // (nothing added; counted in refused()).
  bool insert(const NoteKey& key, const Value& value = Value{}) {
    const uint64_t order = orderOf(key);
    const auto it = lower(key);
    if (it != entries_.end() && it->order == order) return true;
    if (entries_.size() == entries_.capacity()) {
      ++refused_;
      return false;
    }
    entries_.insert(it, Entry{order, value});
    return true;
  }
  // Removes key; false when it was not there.
  bool erase(const NoteKey& key) {
    const auto it = lower(key);
    if (it == entries_.end() || it->order != orderOf(key)) return false;
    entries_.erase(it);
    return true;
  }
  size_t size() const { return entries_.size(); }
  size_t capacity() const { return entries_.capacity(); }
  uint64_t refused() const { return refused_; }

 private:
  struct Entry {
    uint64_t order;  // note in the high word, the detune's ordered bits in the low one
    Value value;
  };

  // A total order of floats that keeps their numeric order: -0 becomes +0, negative patterns
  // are inverted and positive ones get the top bit.
  static uint64_t orderOf(const NoteKey& key) {
    float d = key.detune == 0.0f ? 0.0f : key.detune;
    uint32_t bits = std::bit_cast<uint32_t>(d);
    bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return (uint64_t(key.note) << 32) | bits;
  }
  typename std::vector<Entry>::const_iterator lower(const NoteKey& key) const {
    const uint64_t order = orderOf(key);
    return std::lower_bound(entries_.begin(), entries_.end(), order,
                            [](const Entry& e, uint64_t o) { return e.order < o; });
  }
  typename std::vector<Entry>::iterator lower(const NoteKey& key) {
    const uint64_t order = orderOf(key);
    return std::lower_bound(entries_.begin(), entries_.end(), order,
                            [](const Entry& e, uint64_t o) { return e.order < o; });
  }

  std::vector<Entry> entries_;
  uint64_t refused_ = 0;
};

using NoteKeySet = NoteKeyTable<NoKeyValue>;

}  // namespace korvane
