#pragma once
// The note tools' rig: the pulled MIDI board of the control family's bridge tests, whose every
// recorded MIDI output is checked block by block against the event rule (offset inside the
// block, valid bytes, offsets in order) after each run, and setters that change a parameter
// as the editor does (store, then fire its update to the module).

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/modules/control/midi_test_support.h"
#include "tests/modules/midi/midi_file_test_support.h"

namespace korvane::testing {

class NoteToolBoard : public MIDIBoard {
 public:
  using MIDIBoard::MIDIBoard;

  void run(size_t cycles) {
    MIDIBoard::run(cycles);
    const uint32_t block = dsp->bufferSize;
    for (const std::vector<Timed>& output : sink->midi_) {
      std::map<int64_t, std::vector<MIDIEvent>> byBlock;
      for (const Timed& t : output) {
        EXPECT_EQ(t.at % block, t.event.offset);
        byBlock[t.at / block].push_back(t.event);
      }
      for (const auto& [index, events] : byBlock) expectEventRule(events, block);
    }
  }
  // The recorded MIDI of every output, as compact messages.
  std::vector<std::vector<Msg>> allOutputs() const {
    std::vector<std::vector<Msg>> all;
    for (const std::vector<Timed>& output : sink->midi_) all.push_back(messages(output));
    return all;
  }
  // Forgets what the sink recorded so far.
  void clearRecorded() {
    for (std::vector<Timed>& output : sink->midi_) output.clear();
    for (auto& events : sink->events_) events.clear();
    for (auto& column : sink->samples_) column.clear();
  }
};

inline void setAsEditor(Zimble& m, int32_t id, double value) {
  Parameter* p = m.getParameter(id);
  ASSERT_NE(p, nullptr) << id;
  m.setParameterDouble(p, value);
  m.fireParameterUpdate(p, true);
}

// A note message with its detune.
struct Note {
  int64_t at;
  int status, data1, data2;
  float detune;
  bool operator==(const Note&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Note& n) {
  return os << "{" << n.at << ": " << std::hex << n.status << std::dec << " " << n.data1 << " "
            << n.data2 << " " << n.detune << "c}";
}
inline std::vector<Note> notes(const std::vector<Timed>& v) {
  std::vector<Note> out;
  for (const Timed& t : v)
    out.push_back({t.at, t.event.status, t.event.data1, t.event.data2, t.event.tag});
  return out;
}

}  // namespace korvane::testing
