#include <algorithm>
#include <tuple>

#include "model/event_rules.h"
#include "model/zimble.h"
#include "runtime/log.h"

namespace korvane {

namespace {

bool earlier(const DiscreteEvent& a, const DiscreteEvent& b) {
  const auto key = [](const DiscreteEvent& e) {
    return std::make_tuple(static_cast<uint32_t>(e.offset), static_cast<uint32_t>(e.inputIndex),
                           static_cast<uint32_t>(e.arrival));
  };
  return key(a) < key(b);
}

DiscreteSet emptySet(int32_t offset) {
  DiscreteSet set;
  set.entries.fill(-1);
  set.entries[63] = offset;
  return set;
}

}  // namespace

// Builds the merged time-ordered list of all discrete input events and the sets of events
// that share one offset. A set holds, per input, the first of its events at that offset from
// the set's start on; the next set starts at the first event that clashed, so every event
// lands in some set.
void Zimble::mergeDiscreteInputs() {
  mergedDiscrete_.clear();
  discreteSets_.clear();
  const uint32_t inputs = built_[toInt(PortKind::Discrete)][0];
  if (inputs > static_cast<uint32_t>(DiscreteSet::kMaxInputs) && !mergeOverflowLogged_) {
    mergeOverflowLogged_ = true;
    logErrorf(
        "mergeDiscreteInputs: %s has %u discrete inputs; only the first %d take part in the "
        "simultaneous-event sets",
        name.c_str(), inputs, DiscreteSet::kMaxInputs);
  }
  for (uint32_t i = 0; i < inputs; ++i) {
    int32_t j = 0;
    for (const DiscreteEvent& e : discreteIn_[i]) {
      mergedDiscrete_.push_back(e);
      mergedDiscrete_.back().inputIndex = static_cast<int32_t>(i);
      mergedDiscrete_.back().arrival = j++;
    }
  }
  stableSortInPlace(mergedDiscrete_, earlier);

  // Every event stays in the merged list; a set has room for the first 63 inputs only.
  const size_t count = mergedDiscrete_.size();
  auto inSet = [](const DiscreteEvent& e) { return e.inputIndex < DiscreteSet::kMaxInputs; };
  size_t i = 0;
  while (i < count) {
    const DiscreteEvent& first = mergedDiscrete_[i];
    if (!inSet(first)) {
      ++i;
      continue;
    }
    DiscreteSet set = emptySet(first.offset);
    set.entries[first.inputIndex] = first.arrival;
    size_t firstClash = 0;
    size_t k = i + 1;
    for (; k < count && mergedDiscrete_[k].offset == first.offset; ++k) {
      const DiscreteEvent& e = mergedDiscrete_[k];
      if (!inSet(e)) continue;
      if (set.entries[e.inputIndex] != -1) {
        if (firstClash == 0) firstClash = k;
      } else {
        set.entries[e.inputIndex] = e.arrival;
      }
    }
    discreteSets_.push_back(set);
    i = firstClash != 0 ? firstClash : k;
  }
}

}  // namespace korvane
