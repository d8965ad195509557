#pragma once
// What the bridges between MIDI and control values share: the base with a MIDI port beside the
// value ports, the event output that keeps the event rule, the per-block message cap, and the
// queue of requests that parameter reactions on other threads hand to the processing thread.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/block_split.h"
#include "model/event_rules.h"
#include "model/handoff.h"
#include "modules/control/control_value.h"
#include "runtime/static_tables.h"

namespace korvane {

// The low eight bits of the integer part of 127 * v + 0.5: the scaled byte of a normalized
// value before any range check (1.01 gives 128, -0.1 gives 244).
inline uint32_t scaledByte(double v) {
  return static_cast<uint32_t>(truncToInt32(127.0 * v + 0.5)) & 0xFFu;
}

// A trigger counts when its integer part (toward zero) is exactly 1.
inline bool triggerOn(double t) { return truncToInt32(t) == 1; }

// Requests made by parameter reactions (GUI, OSC or link threads) that change what processing
// reads: queued without blocking and applied by the processing thread at its next block, so
// processing never sees a table or list half changed.
template <class Request, size_t N = 16>
class RequestQueue {
 public:
  void post(const Request& r) { queue_.push(r); }
  template <class Apply>
  void apply(Apply&& f) {
    Request r;
    while (queue_.pop(r)) f(r);
  }
  bool empty() const { return queue_.empty(); }

 private:
  HandOffQueue<Request, N> queue_;
};

// Splits the block at its MIDI events and calls onEvent(event) for each event and
// onRun(from, length) for each run of samples, in time order.
template <class OnEvent, class OnRun>
void walkBlock(const std::vector<MIDIEvent>& in, std::vector<MIDIBlockSegment>& segments,
               uint32_t n, OnEvent&& onEvent, OnRun&& onRun) {
  splitBlockAtMIDIEvents(in, segments, n, 1, kNoRunLimit);
  uint32_t position = 0;
  for (const MIDIBlockSegment& s : segments) {
    if (s.kind == kSegmentEvent) {
      onEvent(s.event);
      continue;
    }
    const uint32_t length = std::min(uint32_t(s.length), n - position);
    if (length == 0) continue;
    onRun(position, length);
    position += length;
  }
}

class MIDIControlZimble : public ControlValueZimble {
 protected:
  // Value ports of the form's kind plus midiInputs / midiOutputs MIDI ports. Randomize and
  // mutate are off for all of these kinds.
  MIDIControlZimble(std::string_view word, const char* typeName, bool discrete, uint32_t inputs,
                    uint32_t outputs, uint32_t midiInputs, uint32_t midiOutputs)
      : ControlValueZimble(word, typeName, discrete, inputs, outputs) {
    setPortCounts(PortKind::MIDI, midiInputs, midiOutputs);
    clearFlags(kFlagRandomize);
    initStaticTables();  // the note frequencies (built once; normally at start-up)
  }

  // The block events are made for: one sample while the one-value path runs.
  uint32_t eventBlock() const { return oneValue_ ? 1 : blockSize(); }
  // Marks the one-value path for its scope.
  class OneValueScope {
   public:
    explicit OneValueScope(MIDIControlZimble& m) : m_(m) { m_.oneValue_ = true; }
    ~OneValueScope() { m_.oneValue_ = false; }
    OneValueScope(const OneValueScope&) = delete;
    OneValueScope& operator=(const OneValueScope&) = delete;

   private:
    MIDIControlZimble& m_;
  };

  // Appends a message that keeps the event rule: status with its top bit, data bytes clamped
  // into 0..127, offset clamped into the block.
  void emitMIDI(uint32_t port, uint8_t status, int64_t data1, int64_t data2, int64_t offset,
                float tag = 0.0f) {
    MIDIEvent e = makeMIDI(status, data1, data2, offset, eventBlock());
    e.tag = tag;
    midiOutput(port).push_back(e);
  }
  // A discrete value event with its offset clamped into the block.
  void emitValue(uint32_t output, int64_t offset, double value) {
    discreteOutput(output).push_back(makeDiscrete(offset, value, blockSize()));
  }

 private:
  bool oneValue_ = false;

 protected:
  // The messages a creator may write in one block (audio-rate forms).
  int32_t eventsPerBlock() const {
    const DSPInfo* d = getDSPInfo();
    return d != nullptr ? midiEventsPerBlock(d->sampleRate, int(d->bufferSize)) : 1;
  }
};

}  // namespace korvane
