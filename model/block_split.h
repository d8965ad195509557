#pragma once
// A block as a timeline: runs of samples up to the next event, the event,
// the next run, and so on; plus small 14-bit MIDI helpers.
//
// The splitters run on the processing thread once per block: they reuse the
// caller's vector (cleared, not freed), allocate only when it must grow and
// never log. Event offsets are held inside the block (0 .. block size - 1)
// and events are put in time order (stable: events sharing an offset keep
// their input order), so the runs always add up to the block size.

#include <cstdint>
#include <vector>

#include "model/records.h"

namespace korvane {

enum BlockSegmentKind : int32_t { kSegmentRun = 0, kSegmentEvent = 1 };

struct MIDIBlockSegment {
  int32_t kind;     // kSegmentRun or kSegmentEvent
  MIDIEvent event;  // all zero for a run; for an event its placed copy
  int32_t length;   // run length in samples; 0 for an event
};

struct DiscreteBlockSegment {
  int32_t kind;
  DiscreteEvent event;  // the empty event (kind 999) for a run
  int32_t length;
};

// The maximum run that callers pass when runs need not be cut.
constexpr uint32_t kNoRunLimit = 999999999;

// Fills out with the timeline of one block. granularity places events on
// multiples of it (rounding down; 0 counts as 1); runs longer than maxRun
// are cut into runs of maxRun (0 counts as no limit). Events carry their
// placed offset.
void splitBlockAtMIDIEvents(const std::vector<MIDIEvent>& in, std::vector<MIDIBlockSegment>& out,
                            uint32_t blockSize, uint32_t granularity, uint32_t maxRun);
void splitBlockAtDiscreteEvents(const std::vector<DiscreteEvent>& in,
                                std::vector<DiscreteBlockSegment>& out, uint32_t blockSize,
                                uint32_t granularity, uint32_t maxRun);

// msb << 7 | lsb.
inline uint16_t packMIDI14Bit(uint8_t lsb, uint8_t msb) {
  return static_cast<uint16_t>((unsigned(msb) << 7) | lsb);
}

// Splits a 14-bit value into two data bytes; values above 16383 are taken
// as 16383, so both bytes stay valid MIDI data.
inline void splitMIDI14Bit(uint16_t value, uint8_t& lsb, uint8_t& msb) {
  if (value > 16383) value = 16383;
  msb = static_cast<uint8_t>(value >> 7);
  lsb = static_cast<uint8_t>(value - msb * 128);
}

// How many MIDI messages a module may create per block: about 1042 a
// second (the bandwidth of a MIDI cable), rounded up, at least 1.
int midiEventsPerBlock(double sampleRate, int blockSize);

}  // namespace korvane
