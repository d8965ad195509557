#include "model/note_monitor.h"

#include <algorithm>

namespace korvane {

namespace {

constexpr size_t kReservedPerSet = 128;

// Ordinary float order, with not-a-number tags after all others and equal
// among themselves, so that a NaN tag cannot break the sorted sets.
bool tagLess(float a, float b) {
  const bool aNan = a != a;
  const bool bNan = b != b;
  if (aNan || bNan) return !aNan && bNan;
  return a < b;
}

bool heldLess(const MIDINoteMonitor::HeldNote& a, const MIDINoteMonitor::HeldNote& b) {
  if (a.note != b.note) return a.note < b.note;
  return tagLess(a.tag, b.tag);
}

bool sameHeld(const MIDINoteMonitor::HeldNote& a, const MIDINoteMonitor::HeldNote& b) {
  return !heldLess(a, b) && !heldLess(b, a);
}

const std::vector<MIDINoteMonitor::HeldNote> kNoNotes;

}  // namespace

MIDINoteMonitor::MIDINoteMonitor(bool perChannel)
    : setCount_(perChannel ? 16 : 1), sets_(setCount_) {
  for (std::vector<HeldNote>& set : sets_) set.reserve(kReservedPerSet);
}

MIDINoteMonitor::~MIDINoteMonitor() = default;

void MIDINoteMonitor::track(uint8_t status, uint8_t data1, uint8_t data2, float tag, uint8_t set) {
  const uint8_t kind = status & 0xF0;
  const bool noteOn = kind == 0x90 && (data2 & 0x7F) > 0;
  const bool noteOff = kind == 0x80 || (kind == 0x90 && (data2 & 0x7F) == 0);
  if (!noteOn && !noteOff) return;
  std::vector<HeldNote>& held = sets_[set];
  const HeldNote key{static_cast<uint8_t>(data1 & 0x7F), tag};
  auto it = std::lower_bound(held.begin(), held.end(), key, heldLess);
  const bool present = it != held.end() && sameHeld(*it, key);
  if (noteOn) {
    if (!present) held.insert(it, key);
  } else if (present) {
    held.erase(it);
  }
}

void MIDINoteMonitor::trackEvent(const MIDIEvent& event) {
  const uint8_t set = setCount_ == 16 ? (event.status & 0x0F) : 0;
  track(event.status, event.data1, event.data2, event.tag, set);
}

void MIDINoteMonitor::trackEvents(const std::vector<MIDIEvent>& events) {
  for (const MIDIEvent& event : events) trackEvent(event);
}

void MIDINoteMonitor::trackMessage(uint8_t statusKind, uint8_t note, uint8_t velocity, float tag,
                                   uint8_t channel) {
  uint8_t set = 0;
  if (setCount_ == 16) {
    if (channel >= 16) return;
    set = channel;
  }
  track(statusKind, note, velocity, tag, set);
}

void MIDINoteMonitor::closeSet(std::vector<MIDIEvent>& out, int32_t offset, uint8_t set) {
  for (const HeldNote& held : sets_[set]) {
    MIDIEvent off{};
    off.status = static_cast<uint8_t>(0x90 | set);
    off.data1 = held.note;
    off.data2 = 0;
    off.data3 = 0;
    off.offset = offset;
    off.timeStamp = 0;
    off.tag = held.tag;
    off.reserved1 = 0;
    off.reserved2 = 0;
    out.push_back(off);
  }
  sets_[set].clear();
}

int MIDINoteMonitor::closeAllNotes(std::vector<MIDIEvent>& out, int32_t offset) {
  for (uint8_t set = 0; set < setCount_; ++set) closeSet(out, offset, set);
  return setCount_;
}

void MIDINoteMonitor::closeChannelNotes(std::vector<MIDIEvent>& out, int32_t offset,
                                        uint8_t channel) {
  if (channel < setCount_) closeSet(out, offset, channel);
}

void MIDINoteMonitor::clearAll() {
  for (std::vector<HeldNote>& set : sets_) set.clear();
}

void MIDINoteMonitor::clearChannel(uint8_t channel) {
  if (channel < setCount_) sets_[channel].clear();
}

const std::vector<MIDINoteMonitor::HeldNote>& MIDINoteMonitor::heldNotes(uint8_t channel) const {
  return channel < setCount_ ? sets_[channel] : kNoNotes;
}

}  // namespace korvane
