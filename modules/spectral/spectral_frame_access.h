#pragma once
// The shape of the spectral frames a module works on and its frame pointers by port kind.

#include <cstdint>

#include "model/zimble.h"

namespace korvane {

// Bins of one frame and frames per block of the module's DSP configuration (0 without one).
inline uint32_t spectralBins(const Zimble& m) {
  return m.getDSPInfo() != nullptr ? m.getDSPInfo()->binCount : 0;
}
inline uint32_t spectralFramesPerBlock(const Zimble& m) {
  return m.getDSPInfo() != nullptr ? m.getDSPInfo()->framesPerBlock : 0;
}

// The frame pointers of input or output `index` of the kind (Frequency or Magnitude).
inline float* const* spectralInputFrames(const Zimble& m, PortKind kind, uint32_t index) {
  return kind == PortKind::Frequency ? m.frequencyInput(index) : m.magnitudeInput(index);
}
inline float* const* spectralOutputFrames(const Zimble& m, PortKind kind, uint32_t index) {
  return kind == PortKind::Frequency ? m.frequencyOutput(index) : m.magnitudeOutput(index);
}

}  // namespace korvane
