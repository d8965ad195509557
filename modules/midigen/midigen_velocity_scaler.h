#pragma once
// The velocity scaler: note-on velocities mapped linearly into ["Lowest Velocity",
// "Highest Velocity"] in single precision and scaled by "Main Attenuation"; a note-on that
// scales to 0 is removed together with the note-off that ends it (keyed by note number and
// detune). Everything else passes unchanged.
//
// Threads: parameterChanged (any thread) stores the bottom and span as one word and the
// attenuation as another; process reads both once per block. The dropped set belongs to
// process and has its room reserved up front.

#include <atomic>
#include <cstdint>

#include "model/zimble.h"
#include "modules/midigen/midigen_note_key_table.h"

namespace korvane {

class MIDIVelocityScaler : public Zimble {
 public:
  static constexpr size_t kKeyRoom = 2048;

  MIDIVelocityScaler();
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // The scaled velocity of velocity v (1..127): 0 when the note-on is to be removed.
  static uint8_t scaleVelocity(uint8_t v, int32_t bottom, float span, double attenuation);

  size_t droppedCount() const { return dropped_.size(); }

 private:
  static uint64_t packRange(int32_t bottom, float span);

  std::atomic<uint64_t> range_;  // bottom in the high word, the span's float bits in the low
  std::atomic<double> attenuation_{1.0};
  NoteKeySet dropped_{kKeyRoom};
};

}  // namespace korvane
