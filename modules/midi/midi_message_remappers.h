#pragma once
// Message remappers: the Multi Message Remapper turns each of the six kinds of channel message
// into another kind (or leaves it as it is), and Message To Pitchbend turns one data byte of one
// kind into a pitch bend through a 128-entry table. Messages not converted are not passed on;
// system messages never pass.
//
// Conversions to notes restart the note at each new value: a velocity-0 note-on one sample
// before the new note-on (at the block start: the two at 0 and 1). Offsets are kept inside the
// block and never fall behind the event sent before them, so a one-sample block gets both at 0,
// in order.
//
// Threads: targets, source and table entries are relaxed atomics written by parameter reactions;
// the held program-change note belongs to processing.

#include <array>
#include <atomic>
#include <cstdint>

#include "modules/midi/midi_remappers.h"

namespace korvane {

// 7 bits to a 14-bit pitch-bend value: v x 129 (0 -> 0, 64 -> 8256, 127 -> 16383).
uint16_t sevenBitsToBend(uint8_t v);
// A 14-bit pitch-bend value to 7 bits: rounded b / 129 (8192 -> 64).
uint8_t bendToSevenBits(uint16_t bend);

// Appends built events to one output with offsets inside the block and never before the event
// appended before them.
class MessageRemapWriter {
 public:
  void begin(std::vector<MIDIEvent>& out, int32_t blockSize) {
    out_ = &out;
    block_ = blockSize;
    last_ = 0;
  }
  void add(uint8_t kind, uint8_t channel, uint8_t data1, uint8_t data2, int64_t offset);
  void pass(const MIDIEvent& e);
  // A note restarted: with velocity, a velocity-0 note-on one sample before (0 and 1 at the
  // block start); a velocity of 0 only ends it.
  void retrigger(uint8_t channel, uint8_t note, uint8_t velocity, int32_t offset);
  void bend(uint8_t channel, uint16_t value, int32_t offset);

 private:
  int32_t place(int64_t offset);
  std::vector<MIDIEvent>* out_ = nullptr;
  int32_t block_ = 1;
  int32_t last_ = 0;
};

class MIDIMessageRemapper : public MIDIRemapZimble {
 public:
  enum Kind : int32_t { kNote = 0, kCC, kAftertouch, kProgram, kPitchbend, kPressure, kKinds };

  MIDIMessageRemapper();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  int32_t target(int32_t kind) const { return targets_[size_t(kind)].load(); }

 private:
  void loadTarget(int32_t kind, Parameter* given);
  // A note, key pressure or control change with its two bytes (a, b), by target.
  void convertPair(const MIDIEvent& e, int32_t target, Kind kind, uint8_t a, uint8_t b);
  void convertProgram(const MIDIEvent& e, uint8_t q);

  std::array<std::atomic<int32_t>, kKinds> targets_{};
  std::array<int32_t, kKinds> choiceCounts_{};
  int32_t programNote_ = -1;
  MessageRemapWriter writer_;
};

class MIDIMessageRemapperToPitchbend : public MIDIRemapZimble {
 public:
  MIDIMessageRemapperToPitchbend();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  int16_t entry(int32_t k) const { return table_[size_t(k)].load(); }
  int32_t source() const { return source_.load(); }

 private:
  void loadEntry(int32_t k, Parameter* given);

  std::atomic<int32_t> source_{0};
  std::array<std::atomic<int16_t>, 128> table_{};
};

}  // namespace korvane
