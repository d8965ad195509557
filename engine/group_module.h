#pragma once
// What groups and their connectors share: they need the cycle stamp they are being evaluated
// for inside their process (the module base does not hand it down), and both take their port
// counts in one order.

#include <cstdint>
#include <vector>

#include "model/zimble.h"

namespace korvane {

class GroupModule : public Zimble {
 public:
  // The stamp of the evaluation in progress (or the last one). Every evaluation claims its
  // stamp first, so this holds however the evaluation was reached: a worker's round runs its
  // modules' processing without any entry point of theirs.
  int64_t evaluatedStamp() const { return claimedStamp(); }

 protected:
  // Counts in the order audio in, audio out, MIDI in, MIDI out, discrete in, discrete out,
  // frequency in, frequency out, magnitude in, magnitude out.
  void setAllPortCounts(uint32_t audioIn, uint32_t audioOut, uint32_t midiIn, uint32_t midiOut,
                        uint32_t discreteIn, uint32_t discreteOut, uint32_t frequencyIn,
                        uint32_t frequencyOut, uint32_t magnitudeIn, uint32_t magnitudeOut) {
    setPortCounts(PortKind::Sample, audioIn, audioOut);
    setPortCounts(PortKind::MIDI, midiIn, midiOut);
    setPortCounts(PortKind::Discrete, discreteIn, discreteOut);
    setPortCounts(PortKind::Frequency, frequencyIn, frequencyOut);
    setPortCounts(PortKind::Magnitude, magnitudeIn, magnitudeOut);
  }
};

}  // namespace korvane
