#pragma once
// Program-change tools: the transposers (an offset from a parameter or from a sample input at
// each event's offset, wrapped by 128 or dropped outside 0..127), the filter (program changes
// to "Filtered Output" by a switch per program), the remapper (a table of 128 programs), and
// the creator and extractor that turn values into program changes and back, each at audio
// rate and as discrete events.
//
// They are built on the MIDI family's transposer, switch-table filter and remapper bases and
// on the control family's MIDI creator and extractor bases, so program numbers are masked to
// 7 bits before any table is read, and every created program number is limited to 0..127.

#include <atomic>
#include <cstdint>

#include "modules/control/midi_message_creators.h"
#include "modules/control/midi_value_extractors.h"
#include "modules/midi/midi_filters.h"
#include "modules/midi/midi_remappers.h"
#include "modules/midi/midi_transposers.h"

namespace korvane {

// "Offset" (id 0) and "Wrap Around" (id 1).
class MIDIPCTransposer : public MIDITransposerBase {
 public:
  MIDIPCTransposer();
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  void offsetsAt(int32_t at, int32_t& number, int32_t& value) const override;

 private:
  std::atomic<int32_t> offset_{0};
};

// The amount from Sample input 0 at each program change's offset; "Wrap Around" (id 0).
class MIDIBasicPCTransposer : public MIDITransposerBase {
 public:
  MIDIBasicPCTransposer();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  void offsetsAt(int32_t at, int32_t& number, int32_t& value) const override;
};

// Program p passes to "Filtered Output" when switch p (id p) is on; programs of 128 or more are
// rejected; other messages go by id 128.
class MIDIPCFilter : public MIDISwitchTableFilter {
 public:
  MIDIPCFilter();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override { return createFilterGUI(parentWindow); }
};

// Program p becomes entry p (ids 0..127, identity at first).
class MIDIPCRemapperMulti : public MIDIRemapperBase {
 public:
  MIDIPCRemapperMulti();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override {
    return createTableGUI(parentWindow, 0);
  }
};

// A program change on channel 1 at each trigger sample or slot, or, with "Auto-detect value
// changes in inputs", whenever the program number changes.
class MIDIProgramChangeCreator : public MIDISingleCreator {
 public:
  explicit MIDIProgramChangeCreator(int discrete = 0);
  void describePorts() override;

  int32_t lastSent() const { return last_; }

 protected:
  void step(const double* x, bool trigger, int32_t offset, bool capped) override;
  void refill() override { last_ = -1; }

 private:
  int32_t last_ = -1;  // the last program sent, -1 for none
};

// The program number of the program changes received: held from each one's sample on at audio
// rate, one event per program change in the discrete form.
class MIDIProgramChangeExtractor : public MIDIValueExtractor {
 public:
  explicit MIDIProgramChangeExtractor(int discrete = 0);
  void describePorts() override;

 protected:
  int take(const MIDIEvent& e) override;
};

}  // namespace korvane
