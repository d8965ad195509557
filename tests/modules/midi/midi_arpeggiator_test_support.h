#pragma once
// The arpeggiator's rig: the small board of the MIDI time tests with the arpeggiator pulled block
// by block, parameters set as the editor sets them, and every event collected with its absolute
// sample position.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "modules/midi/midi_arpeggiator.h"
#include "tests/modules/midi/midi_time_test_support.h"

namespace korvane::testing {

struct ArpHeard {
  int64_t at;  // absolute sample position: block index x block size + offset
  MIDIEvent event;
  bool isNoteOn() const { return (event.status & 0xF0) == 0x90 && event.data2 > 0; }
  bool isNoteOff() const {
    return (event.status & 0xF0) == 0x80 || ((event.status & 0xF0) == 0x90 && event.data2 == 0);
  }
};

class ArpeggiatorRig {
 public:
  ArpeggiatorRig(int32_t variant, uint32_t block, int32_t rate)
      : rig(block, rate), arp(rig.add<ZimbleArpeggiator>(variant)) {
    if (variant == 0) {
      rig.connect(rig.source(), kTimeRigMidiOut, arp, 0);
    } else {
      rig.connect(rig.source(), 0, arp, 0);
      rig.connect(rig.source(), kTimeRigMidiOut, arp, 1);
    }
  }
  // As the editor sets a value: stored, then announced (the module's reaction included).
  void set(int32_t id, double v) {
    Parameter* p = arp.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    arp.setParameterDouble(p, v);
    arp.fireParameterUpdate(p, true);
  }
  void setFlag(int32_t id, bool v) {
    Parameter* p = arp.getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    arp.setParameterBool(p, v);
    arp.fireParameterUpdate(p, true);
  }
  // Input for the block `blocks` from now.
  void at(size_t blocksFromNow, std::vector<MIDIEvent> events) {
    rig.events[0][rig.blockIndex() + blocksFromNow] = std::move(events);
  }
  // Runs blocks and keeps what comes out; every block's events must lie inside it, in order.
  std::vector<ArpHeard> run(uint32_t blocks) {
    std::vector<ArpHeard> got;
    for (uint32_t b = 0; b < blocks; ++b) {
      const int64_t start = int64_t(rig.blockIndex()) * rig.block();
      rig.run(arp);
      int32_t last = 0;
      for (const MIDIEvent& e : rig.midi[0]) {
        EXPECT_GE(e.offset, last) << "block " << rig.blockIndex() - 1;
        EXPECT_LT(e.offset, int32_t(rig.block())) << "block " << rig.blockIndex() - 1;
        last = e.offset;
        got.push_back({start + e.offset, e});
      }
    }
    heard.insert(heard.end(), got.begin(), got.end());
    return got;
  }
  static std::vector<int> noteOnNumbers(const std::vector<ArpHeard>& got) {
    std::vector<int> notes;
    for (const ArpHeard& h : got)
      if (h.isNoteOn()) notes.push_back(h.event.data1);
    return notes;
  }
  static std::vector<int64_t> noteOnTimes(const std::vector<ArpHeard>& got) {
    std::vector<int64_t> times;
    for (const ArpHeard& h : got)
      if (h.isNoteOn()) times.push_back(h.at);
    return times;
  }
  // The notes (channel x 128 + note) a note-on started and no note-off ended since.
  static std::set<int> soundingAfter(const std::vector<ArpHeard>& got) {
    std::set<int> sounding;
    for (const ArpHeard& h : got) {
      const int key = (h.event.status & 0x0F) * 128 + h.event.data1;
      if (h.isNoteOn()) sounding.insert(key);
      if (h.isNoteOff()) sounding.erase(key);
    }
    return sounding;
  }

  SwitchRig rig;
  ZimbleArpeggiator& arp;
  std::vector<ArpHeard> heard;
};

inline MIDIEvent arpKey(uint8_t note, int32_t offset, uint8_t velocity = 100,
                        uint8_t channel = 0) {
  return MIDIEvent::make(uint8_t(0x90 | channel), note, velocity, offset);
}
inline MIDIEvent arpRelease(uint8_t note, int32_t offset, uint8_t channel = 0) {
  return MIDIEvent::make(uint8_t(0x80 | channel), note, 0, offset);
}

}  // namespace korvane::testing
