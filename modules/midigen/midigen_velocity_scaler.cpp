/*
 * Maps note-on velocities linearly onto a range, multiplies them by an attenuation and removes the
 * notes that end up below 1. parameterChanged prepares the range and attenuation as atomics, and
 * process loads them once per block and applies scaleVelocity to each note-on. Keys of removed
 * notes wait in dropped_ until their note-offs arrive.
 */
#include "modules/midigen/midigen_velocity_scaler.h"

#include <bit>
#include <cmath>
#include <vector>

#include "model/parameter_range.h"
#include "modules/midigen/midigen_note_tools_support.h"

namespace korvane {

MIDIVelocityScaler::MIDIVelocityScaler() : range_(packRange(0, 127.0f)) {
  setTypeId("com.korvane.MidiVelocityScaler");
  setTypeName("Velocity Scaler");
  setName("Velocity Scaler");
  setPortCounts(PortKind::MIDI, 1, 1);
  insertParameter(new Parameter(this, 0, "Lowest Velocity", 0.0, 1, true, "", 0, 0.0, 127.0, 1.0,
                                kScalingLinear, ""));
  insertParameter(new Parameter(this, 1, "Highest Velocity", 127.0, 1, true, "", 0, 0.0, 127.0, 1.0,
                                kScalingLinear, ""));
  insertParameter(new Parameter(this, 2, "Main Attenuation", 1.0, 1, true, "", 3, 0.0, 2.0, 0.01,
                                kScalingLinear, ""));
}

// Puts the bottom in the upper 32 bits and the bits of the span in the lower, so a single atomic
// store replaces both and process can't pair a new bottom with an old span.
uint64_t MIDIVelocityScaler::packRange(int32_t bottom, float span) {
  return (uint64_t(uint32_t(bottom)) << 32) | std::bit_cast<uint32_t>(span);
}

void MIDIVelocityScaler::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  // A change of either end rebuilds the whole pair. The ends may come in any order: 20 and 100, or
  // 100 and 20, both give bottom 20 and span 80.
  if (all || id == 0 || id == 1) {
    const int32_t lo = heldToRange(noteToolParameter<int32_t>(*this, 0, parameter, id, 0), 0, 127);
    const int32_t hi = heldToRange(noteToolParameter<int32_t>(*this, 1, parameter, id, 0), 0, 127);
    range_.store(packRange(lo < hi ? lo : hi, float(lo < hi ? hi - lo : lo - hi)),
                 std::memory_order_relaxed);
  }
  if (all || id == 2) {
    attenuation_.store(noteToolParameter<double>(*this, 2, parameter, id, 1.0),
                       std::memory_order_relaxed);
  }
}

// Every step rounded to single precision, as the curve has always been computed (9, 13, 18,
// ... come out one lower at the defaults); the volatile stores keep the compiler from fusing
// the multiplies and the add.
uint8_t MIDIVelocityScaler::scaleVelocity(uint8_t v, int32_t bottom, float span,
                                          double attenuation) {
  // The factor is close to 1/127, so unit runs from 0 to 1. With bottom 20, span 80 and
  // attenuation 0.5, velocity 64 gives about 60.3, then 30.2, and is sent as 30.
  volatile float unit = float(v & 0x7F) * 0.007874016f;
  volatile float scaled = unit * span;
  const float s = scaled + float(bottom);
  const double w = std::trunc(double(s) * attenuation);
  if (!(w >= 1.0)) return 0;  // 0, below it, or not a number: removed
  // Needed because the attenuation can exceed 1: 127 at a factor of 2 would be 254, beyond a data
  // byte.
  return w > 127.0 ? uint8_t(127) : uint8_t(w);
}

void MIDIVelocityScaler::process() {
  const uint64_t range = range_.load(std::memory_order_relaxed);
  const int32_t bottom = int32_t(uint32_t(range >> 32));
  const float span = std::bit_cast<float>(uint32_t(range));
  const double attenuation = attenuation_.load(std::memory_order_relaxed);
  std::vector<MIDIEvent>& out = midiOutput(0);
  forEachNoteMessage(midiInput(0), out, [&](const MIDIEvent& e, NoteMessage kind, NoteKey key) {
    if (kind == NoteMessage::On) {
      const uint8_t w = scaleVelocity(e.data2, bottom, span, attenuation);
      if (w == 0) {
        // Remembered so that the note-off is removed as well.
        dropped_.insert(key);
        return;
      }
      // The event is copied first and the velocity changed in the copy, so the input stays
      // untouched.
      out.push_back(e);
      out.back().data2 = w;
      return;
    }
    // Note-offs of notes that were sent pass unchanged, velocity byte included.
    if (dropped_.erase(key)) return;
    out.push_back(e);
  });
}

}  // namespace korvane
