/*
 * Brings a block's events back under the offset and byte rule in place, without allocating.
 */
#include "model/event_rules.h"

namespace korvane {

int enforceEventRule(std::vector<MIDIEvent>& events, int64_t blockSize) {
  int touched = 0;
  size_t kept = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    MIDIEvent e = events[i];
    if (keepsEventRule(e, blockSize)) {
      if (kept != i) events[kept] = e;
      ++kept;
      continue;
    }
    ++touched;
    // A dropped event counts as touched too: good, bad status, good leaves two events, the last
    // moved to index 1, and returns 1.
    if (!repairMIDI(e, blockSize)) continue;
    events[kept++] = e;
  }
  events.resize(kept);
  return touched;
}

int enforceEventRule(std::vector<DiscreteEvent>& events, int64_t blockSize) {
  int touched = 0;
  for (DiscreteEvent& e : events) {
    if (isValidOffset(e.offset, blockSize)) continue;
    e.offset = clampOffset(e.offset, blockSize);
    ++touched;
  }
  return touched;
}

}  // namespace korvane
