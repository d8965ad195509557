#include "modules/midigen/note_latch_shuffler.h"

#include <algorithm>
#include <cstdlib>

#include "model/event_rules.h"
#include "model/parameter.h"
#include "model/parameter_range.h"

namespace korvane {

// ---------------------------------------------------------------- latch

MIDINoteLatch::MIDINoteLatch() {
  setTypeId("com.korvane.MIDINoteLatch");
  setTypeName("Note Latch");
  setPortCounts(PortKind::MIDI, 1, 1);
  setEditorKind(2);
  setFlags(kDefaultFlags & ~(kFlagRandomize | kFlagPresets));
}

void MIDINoteLatch::initialize() {
  latched_.fill(0);
  channel_.fill(0);
}

void MIDINoteLatch::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (const MIDIEvent& e : midiInput(0)) {
    const uint8_t kind = e.status & 0xF0;
    if (kind == 0x90 && dataIndex(e.data2) != 0) {
      const uint8_t note = dataIndex(e.data1);
      const uint8_t channel = e.status & 0x0F;
      if (latched_[note] == 0) {
        out.push_back(e);
        latched_[note] = 1;
        channel_[note] = channel;
      } else {
        // The release goes on the channel of this press, not of the one that latched.
        MIDIEvent release = e;
        release.status = channelStatus(0x90, channel);
        release.data1 = note;
        release.data2 = 0;
        out.push_back(release);
        latched_[note] = 0;
        channel_[note] = 0;
      }
    } else if (kind == 0xB0 && dataIndex(e.data1) == 123) {
      for (uint8_t note = 0; note < 128; ++note) {
        if (latched_[note] == 0) continue;
        out.push_back(MIDIEvent::make(channelStatus(0x90, channel_[note]), note, 0, e.offset));
        latched_[note] = 0;
        channel_[note] = 0;
      }
    }
    // Releases, other controllers and every other message are dropped.
  }
}

// ---------------------------------------------------------------- shuffler

MIDINoteShuffler::MIDINoteShuffler() : random_(randomUInt32()) {
  setTypeId("com.korvane.MidiNoteShuffler");
  setTypeName("Note Shuffler");
  setPortCounts(PortKind::MIDI, 1, 1);
  insertParameter(new Parameter(this, kLowestId, "Lowest Note", 0.0, 1, true, "", 0, 0.0, 127.0,
                                1.0, kScalingLinear, ""));
  insertParameter(new Parameter(this, kHighestId, "Highest Note", 127.0, 1, true, "", 0, 0.0, 127.0,
                                1.0, kScalingLinear, ""));
  assignment_.fill(kUnassigned);
}

void MIDINoteShuffler::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != kLowestId && id != kHighestId) return;
  int32_t limits[2] = {0, 127};
  for (int32_t i = 0; i < 2; ++i) {
    if (Parameter* p = getParameter(i)) p->getValue(limits[i]);
    limits[i] = std::clamp(limits[i], 0, 127);
  }
  // The limits are a pair in either order.
  const uint32_t bottom = uint32_t(std::min(limits[0], limits[1]));
  const uint32_t span = uint32_t(std::abs(limits[1] - limits[0]));
  limits_.store((bottom << 8) | span, std::memory_order_relaxed);
}

void MIDINoteShuffler::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (const MIDIEvent& in : midiInput(0)) {
    MIDIEvent e = in;
    const uint8_t kind = e.status & 0xF0;
    const uint8_t key = dataIndex(e.data1);
    if (kind == 0x90 && dataIndex(e.data2) != 0) {
      const uint32_t limits = limits_.load(std::memory_order_relaxed);
      const int32_t bottom = int32_t(limits >> 8);
      const int32_t span = int32_t(limits & 0xFF);
      // A draw in [0, 1) times the span never reaches the span, so the note stays below the top
      // limit (at most 126).
      const double u = double(random_.next()) / double(Random15::kMax + 1);
      const uint8_t note = uint8_t(bottom + int32_t(u * double(span)));
      e.data1 = note;
      assignment_[key] = note;
    } else if (kind == 0x80 || kind == 0x90) {
      const uint8_t sent = assignment_[key];
      e.data1 = sent == kUnassigned ? key : sent;
    }
    out.push_back(e);
  }
}

}  // namespace korvane
