#pragma once
// Filters by message kind, by system message, by an audio-rate gate and by comparing a value of
// each message with an audio-rate reference. Like the other MIDI filters they copy every event
// unchanged to "Filtered Output" or "Rejected Output" in input order (the Message Filter drops
// records without a status byte); the gate and the comparison read their audio input at each
// event's own sample offset.
//
// Threads: as the other filters, atomic caches stored by parameter reactions and read by
// processing; nothing else is shared.

#include <atomic>
#include <cstdint>

#include "modules/midi/midi_filters.h"

namespace korvane {

// Eight switches, one per channel message kind (note-on and note-off apart) and one for every
// system message.
class MIDIMessageFilter : public MIDISwitchTableFilter {
 public:
  MIDIMessageFilter();
  void process() override;
};

// Fourteen switches, each for one system status byte; everything else is rejected.
class MIDIMiscSysexFilter : public MIDISwitchTableFilter {
 public:
  MIDIMiscSysexFilter();
  void process() override;
  // The switch of a status byte, -1 for a status without one.
  static int32_t switchOf(uint8_t status);
};

// Passes the events whose "Gate Signal" sample is exactly 1.0. No parameters, no editor.
class MIDIGate : public Zimble {
 public:
  MIDIGate();
  void describePorts() override;
  void process() override;
};

// Passes the events whose value (number, value or channel, by "Comparison value") compares with
// the "Value to use for comparison" sample by "Comparison operator".
class MIDIComparisonFilter : public Zimble {
 public:
  enum Operand : int32_t { kNumber = 0, kValue = 1, kChannel = 2 };
  enum Operator : int32_t {
    kLess = 0,
    kLessOrEqual = 1,
    kGreater = 2,
    kGreaterOrEqual = 3,
    kEqual = 4,
    kDifferent = 5,
  };

  MIDIComparisonFilter();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

  // The value an event gives for an operand; false when the event is rejected without a
  // comparison. A record without a status byte gives -1.
  static bool operandOf(const MIDIEvent& e, int32_t operand, double& v);
  // False for an operator outside 0..5.
  static bool holds(int32_t op, double v, double r);

 private:
  std::atomic<int32_t> operand_{0};
  std::atomic<int32_t> operator_{0};
};

}  // namespace korvane
