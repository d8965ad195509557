#pragma once
// MIDI filters: one MIDI stream split into "Filtered Output" and "Rejected Output". Every event
// leaves unchanged (all 32 bytes) on exactly one of the two, in input order.
//
// The per-number filters hold one switch per note, controller or channel; the events of their
// kind go by the switch of their number, the others by an option ("Send non-... to rejected
// output"). The range filters pass one kind of message whose tested data byte lies between two
// inclusive bounds; everything else is rejected. No filter tracks held notes: a note-off goes by
// the settings in force when it arrives.
//
// Threads: parameter reactions (any thread) store the switches and bounds into atomic caches
// that processing reads with plain relaxed loads; the two bounds travel as one word, so
// processing never sees half a change. Processing touches no parameter and allocates only by
// output growth.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "model/zimble.h"

namespace korvane {

// Names the two outputs of a filter "Filtered Output" and "Rejected Output".
void nameMIDIFilterOutputs(Zimble& module);

class ContainedGUI;
class MIDISwitchTableFilter;

// Builds the on/off grid panel of the six per-number filters (installed by the editor panels);
// without it the generic editor shows.
using MIDIFilterEditorFactory = ContainedGUI* (*)(MIDISwitchTableFilter* module, void* parentWindow);
void setMIDIFilterEditorFactory(MIDIFilterEditorFactory factory);

// A filter with a table of on/off switches (ids 0 .. count - 1) and optionally one more switch
// (id count) that sends the messages of other kinds to "Rejected Output". The message filters
// use the table without the option.
class MIDISwitchTableFilter : public Zimble {
 public:
  static constexpr uint32_t kMaxSwitches = 128;

  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  uint32_t switchCount() const { return count_; }
  // -1 for a filter without the option.
  int32_t optionId() const { return hasOption_ ? int32_t(count_) : -1; }

 protected:
  MIDISwitchTableFilter(const std::string& typeId, const std::string& typeName, uint32_t count,
                        bool hasOption);
  // Creates switch id `id`; an empty display name leaves the name shown.
  void addSwitch(int32_t id, const std::string& name, const std::string& displayName, bool on);

  bool selected(uint32_t k) const { return table_[k].load(std::memory_order_relaxed) != 0; }
  bool othersRejected() const { return option_.load(std::memory_order_relaxed) != 0; }
  // One event to output 0 (filtered) or 1 (rejected).
  void route(const MIDIEvent& e, bool pass) { midiOutput(pass ? 0 : 1).push_back(e); }
  // The routing of the per-number filters: events of the kind by switch k, others by the option.
  void routeByNumber(const MIDIEvent& e, bool ofKind, uint32_t k) {
    route(e, ofKind ? selected(k) : !othersRejected());
  }

 private:
  void load(int32_t id, Parameter* given);

 protected:
  // The grid panel when one is installed, else the generic editor.
  ContainedGUI* createFilterGUI(void* parentWindow);

 private:
  const uint32_t count_;
  const bool hasOption_;
  std::array<std::atomic<uint8_t>, kMaxSwitches> table_{};
  std::atomic<uint8_t> option_{0};
};

// One switch per note; note-on and note-off (velocity-0 note-ons included) go by their note.
class MIDINoteFilter : public MIDISwitchTableFilter {
 public:
  MIDINoteFilter();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override { return createFilterGUI(parentWindow); }
};

// One switch per controller.
class MIDICCFilter : public MIDISwitchTableFilter {
 public:
  MIDICCFilter();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override { return createFilterGUI(parentWindow); }
};

// One switch per poly key pressure note.
class MIDIAftertouchFilter : public MIDISwitchTableFilter {
 public:
  MIDIAftertouchFilter();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override { return createFilterGUI(parentWindow); }
};

// One switch per channel: every record goes by the low four bits of its status byte, system
// messages included (a clock byte 0xF8 follows "Channel 9").
class MIDIChannelFilter : public MIDISwitchTableFilter {
 public:
  MIDIChannelFilter();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override { return createFilterGUI(parentWindow); }
};

// One switch per channel for channel pressure messages.
class MIDIChannelPressureFilter : public MIDISwitchTableFilter {
 public:
  MIDIChannelPressureFilter();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override { return createFilterGUI(parentWindow); }
};

// Passes the messages of its kind whose tested data byte v keeps min <= v <= max, where min and
// max are the smaller and larger of "Min Value" (id 0) and "Max Value" (id 1).
class MIDIRangeFilter : public Zimble {
 public:
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

  int32_t lowBound() const { return int32_t(bounds_.load(std::memory_order_relaxed) >> 32); }
  int32_t highBound() const { return int32_t(uint32_t(bounds_.load(std::memory_order_relaxed))); }

 protected:
  // Messages with status high nibble kindA or kindB pass the test on data byte 1 or 2.
  MIDIRangeFilter(const std::string& typeId, const std::string& typeName, uint8_t kindA,
                  uint8_t kindB, int testedByte);

 private:
  static int64_t packBounds(int32_t low, int32_t high) {
    return int64_t((uint64_t(uint32_t(low)) << 32) | uint64_t(uint32_t(high)));
  }

  const uint8_t kindA_;
  const uint8_t kindB_;
  const int testedByte_;
  std::atomic<int64_t> bounds_{packBounds(0, 127)};
};

// Note-offs and note-ons by velocity (note-off release velocities too).
class MIDINoteVelocityFilter : public MIDIRangeFilter {
 public:
  MIDINoteVelocityFilter();
};

// Control changes by value, channel mode controllers 120..127 included.
class MIDICCValueFilter : public MIDIRangeFilter {
 public:
  MIDICCValueFilter();
};

// Poly key pressure by pressure.
class MIDIAftertouchPressureFilter : public MIDIRangeFilter {
 public:
  MIDIAftertouchPressureFilter();
};

// Channel pressure by pressure (data byte 1).
class MIDIChannelPressurePressureFilter : public MIDIRangeFilter {
 public:
  MIDIChannelPressurePressureFilter();
};

}  // namespace korvane
