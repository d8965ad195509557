#pragma once
// Parameter ids changed on any thread, collected by the GUI thread on its next idle tick.
//
// One atomic flag per id: marking is a store (no lock, no allocation), so processing, OSC and
// MIDI threads may mark while the GUI thread takes. Ids 0 .. span-1 and -1 .. -15 have flags of
// their own; any other id marks "all" (the taker refreshes everything it shows). The owner sizes
// the flags once, on the GUI thread, before another thread can mark; later marks of ids beyond
// the span count as "all".

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

namespace korvane {

class ChangedParameterFlags {
 public:
  static constexpr size_t kNegativeIds = 16;

  // Room for ids 0 .. span-1; only the first call sizes the flags.
  void reserve(size_t span) {
    if (flags_ != nullptr) return;
    flags_ = std::make_unique<std::atomic<uint8_t>[]>(span);
    for (size_t i = 0; i < span; ++i) flags_[i].store(0, std::memory_order_relaxed);
    span_ = span;
  }

  void mark(int32_t id) noexcept {
    if (id >= 0 && size_t(id) < span_) {
      flags_[size_t(id)].store(1, std::memory_order_release);
    } else if (id < 0 && size_t(-int64_t(id)) < kNegativeIds) {
      negative_[size_t(-int64_t(id))].store(1, std::memory_order_release);
    } else {
      all_.store(true, std::memory_order_release);
    }
    any_.store(true, std::memory_order_release);
  }

  // Moves the marked ids into out and clears them; true when "all" was marked.
  bool take(std::set<int32_t>& out) {
    if (!any_.exchange(false, std::memory_order_acq_rel)) return false;
    const bool all = all_.exchange(false, std::memory_order_acq_rel);
    for (size_t i = 0; i < span_; ++i)
      if (flags_[i].exchange(0, std::memory_order_acq_rel) != 0) out.insert(int32_t(i));
    for (size_t i = 1; i < kNegativeIds; ++i)
      if (negative_[i].exchange(0, std::memory_order_acq_rel) != 0) out.insert(-int32_t(i));
    return all;
  }

 private:
  std::unique_ptr<std::atomic<uint8_t>[]> flags_;
  size_t span_ = 0;
  std::array<std::atomic<uint8_t>, kNegativeIds> negative_{};
  std::atomic<bool> any_{false};
  std::atomic<bool> all_{false};
};

}  // namespace korvane
