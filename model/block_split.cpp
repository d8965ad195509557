/*
 * Cuts a block into runs and events inside the caller's vector, without a second buffer. Both
 * public splitters share one template and differ only in the empty segment they pass, which is
 * copied for every run. The template places and sorts the events, counts the segments needed,
 * grows the vector once more and fills it from the back. A separate helper turns a sample rate and
 * block size into a message budget.
 */
#include "model/block_split.h"

#include <cmath>

namespace korvane {

namespace {

// Clamps before rounding down, so the result stays inside the block: offset 12 in a block of 10
// becomes 9, and with granularity 4 ends at 8.
int32_t placeOffset(int32_t offset, uint32_t blockSize, uint32_t granularity) {
  const int64_t last = blockSize > 0 ? int64_t(blockSize) - 1 : 0;
  int64_t o = offset < 0 ? 0 : offset;
  if (o > last) o = last;
  switch (granularity) {
    case 0:
    case 1:
      break;
    case 2:
      o &= ~int64_t(1);
      break;
    case 4:
      o &= ~int64_t(3);
      break;
    default:
      o -= o % granularity;
      break;
  }
  return static_cast<int32_t>(o);
}

// Must agree with writeRunsBackwards on the number of segments, since the vector is sized from
// this count. maxRun must not be 0.
uint32_t runCount(uint32_t gap, uint32_t maxRun) {
  return gap / maxRun + (gap % maxRun > 0 ? 1 : 0);
}

template <class Segment>
Segment makeRun(const Segment& empty, uint32_t length) {
  Segment run = empty;
  run.length = static_cast<int32_t>(length);
  return run;
}

// Writes the runs of one gap backwards, ending just before out[w].
template <class Segment>
void writeRunsBackwards(std::vector<Segment>& out, size_t& w, uint32_t gap, uint32_t maxRun,
                        const Segment& empty) {
  // The remainder goes in first because writing runs backwards, which leaves it last in time: a
  // gap of 10 with maxRun 4 reads 4, 4, 2.
  const uint32_t rest = gap % maxRun;
  if (rest > 0) out[--w] = makeRun(empty, rest);
  for (uint32_t n = gap / maxRun; n > 0; --n) out[--w] = makeRun(empty, maxRun);
}

// Both splitters. Event segments are placed at the front of out, sorted in
// place (insertion sort: stable, no allocation, linear for input that is
// already in order), then spread out from the back with their runs.
template <class Segment, class Event>
void splitBlock(const std::vector<Event>& in, std::vector<Segment>& out, uint32_t blockSize,
                uint32_t granularity, uint32_t maxRun, const Segment& empty) {
  out.clear();
  if (maxRun == 0) maxRun = UINT32_MAX;

  if (in.empty()) {
    if (blockSize >= maxRun) {
      for (uint32_t n = blockSize / maxRun; n > 0; --n) out.push_back(makeRun(empty, maxRun));
      if (blockSize % maxRun > 0) out.push_back(makeRun(empty, blockSize % maxRun));
    } else {
      // Also taken for a block size of 0, so without events the result still holds one run, of
      // length 0.
      out.push_back(makeRun(empty, blockSize));
    }
    return;
  }

  for (const Event& e : in) {
    Segment s = empty;
    s.kind = kSegmentEvent;
    s.event = e;
    s.event.offset = placeOffset(e.offset, blockSize, granularity);
    s.length = 0;
    out.push_back(s);
  }
  const size_t events = out.size();
  for (size_t i = 1; i < events; ++i) {
    if (out[i - 1].event.offset <= out[i].event.offset) continue;
    Segment moving = out[i];
    size_t j = i;
    // The strict comparison keeps events with equal offsets in input order.
    while (j > 0 && out[j - 1].event.offset > moving.event.offset) {
      out[j] = out[j - 1];
      --j;
    }
    out[j] = moving;
  }

  size_t total = events;
  uint32_t prev = 0;
  for (size_t i = 0; i < events; ++i) {
    const uint32_t offset = static_cast<uint32_t>(out[i].event.offset);
    total += runCount(offset - prev, maxRun);
    prev = offset;
  }
  total += runCount(blockSize > prev ? blockSize - prev : 0, maxRun);
  out.resize(total, empty);

  // For a block of 64 with events at 10 and 40 and no cutting, total is 5 and the result reads run
  // 10, event, run 30, event, run 24. Events sharing an offset get no run between them.
  size_t w = total;
  uint32_t next = blockSize;
  for (size_t i = events; i-- > 0;) {
    const uint32_t offset = static_cast<uint32_t>(out[i].event.offset);
    writeRunsBackwards(out, w, next > offset ? next - offset : 0, maxRun, empty);
    --w;
    // The target index is never below i, so events not yet moved, which lie before i, are not
    // overwritten.
    if (w != i) out[w] = out[i];
    next = offset;
  }
  writeRunsBackwards(out, w, next, maxRun, empty);
}

MIDIBlockSegment emptyMIDISegment() {
  MIDIBlockSegment s{};
  s.kind = kSegmentRun;
  s.length = 0;
  return s;
}

DiscreteBlockSegment emptyDiscreteSegment() {
  DiscreteBlockSegment s{};
  s.kind = kSegmentRun;
  s.length = 0;
  return s;
}

}  // namespace

void splitBlockAtMIDIEvents(const std::vector<MIDIEvent>& in, std::vector<MIDIBlockSegment>& out,
                            uint32_t blockSize, uint32_t granularity, uint32_t maxRun) {
  static const MIDIBlockSegment empty = emptyMIDISegment();
  splitBlock(in, out, blockSize, granularity, maxRun, empty);
}

void splitBlockAtDiscreteEvents(const std::vector<DiscreteEvent>& in,
                                std::vector<DiscreteBlockSegment>& out, uint32_t blockSize,
                                uint32_t granularity, uint32_t maxRun) {
  static const DiscreteBlockSegment empty = emptyDiscreteSegment();
  splitBlock(in, out, blockSize, granularity, maxRun, empty);
}

int midiEventsPerBlock(double sampleRate, int blockSize) {
  // The negated comparison also catches a NaN sample rate.
  if (!(sampleRate > 0.0) || blockSize <= 0) return 1;
  // At 48000 Hz and 512 samples there are 93.75 blocks a second, and 1042 / 93.75 = 11.1 gives 12.
  const double n = std::ceil(1042.0 / (sampleRate / blockSize));
  if (!(n >= 1.0)) return 1;
  if (n >= 2147483647.0) return 2147483647;
  return static_cast<int>(n);
}

}  // namespace korvane
