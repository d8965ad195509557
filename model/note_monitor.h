#pragma once
// Bookkeeping of sounding notes, so that a module can close them when its
// routing changes or it stops.
//
// A held note is keyed by note number and the tag of its note-on; the same
// note with two tags is two entries, the same (note, tag) twice is one.
// Each set is a sorted array with room for every note number reserved up
// front, so tracking does not allocate on the processing thread in normal
// use. One monitor belongs to one module and its processing thread; no lock.

#include <cstdint>
#include <vector>

#include "model/records.h"

namespace korvane {

class MIDINoteMonitor {
 public:
  struct HeldNote {
    uint8_t note;
    float tag;
  };

  // perChannel: one set per MIDI channel (16), else one set for all.
  explicit MIDINoteMonitor(bool perChannel);
  virtual ~MIDINoteMonitor();
  MIDINoteMonitor(const MIDINoteMonitor&) = delete;
  MIDINoteMonitor& operator=(const MIDINoteMonitor&) = delete;

  void trackEvents(const std::vector<MIDIEvent>& events);
  void trackEvent(const MIDIEvent& event);
  // statusKind 0x90 or 0x80 (channel bits are ignored); the set is chosen
  // by channel, and a channel with no set of its own is ignored.
  void trackMessage(uint8_t statusKind, uint8_t note, uint8_t velocity, float tag, uint8_t channel);

  // Appends a note-off (0x90 | set index, velocity 0) at offset for every
  // held note, set by set in note-then-tag order, and empties the sets.
  // Gives the set count.
  int closeAllNotes(std::vector<MIDIEvent>& out, int32_t offset);
  // The same for one channel's set; nothing when there is no such set.
  void closeChannelNotes(std::vector<MIDIEvent>& out, int32_t offset, uint8_t channel);
  void clearAll();
  void clearChannel(uint8_t channel);

  int getSetCount() const { return setCount_; }
  // The held notes of one set in order (empty for a channel with no set).
  const std::vector<HeldNote>& heldNotes(uint8_t channel) const;

 private:
  void track(uint8_t status, uint8_t data1, uint8_t data2, float tag, uint8_t set);
  void closeSet(std::vector<MIDIEvent>& out, int32_t offset, uint8_t set);

  uint8_t setCount_;
  std::vector<std::vector<HeldNote>> sets_;
};

}  // namespace korvane
