#include "modules/audio/mixer_straight_out.h"

#include "runtime/text.h"

namespace korvane {

MixerStraightOut::MixerStraightOut(uint32_t strips) : Mixer(strips, 1, false, false, false) {
  setPortCounts(PortKind::Sample, strips_, strips_);
  setTypeId("com.korvane.MultiGain" + uintToString(strips_));
  setTypeName("Multi Gain " + uintToString(strips_));
}

void MixerStraightOut::applyStripName(uint32_t strip, const std::string& name) {
  Mixer::applyStripName(strip, name);
  setPortName(kSideOutput, strip, name);
}

void MixerStraightOut::process() {
  DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp->bufferSize;
  // The main gain (hidden "Main Volume") stays at its ramp value but is never applied.
  const uint32_t ramped = beginRamp(block);
  const double* current = ramp_.currents();
  if (ramped > 0) {
    // Strip by strip, each factor walking in a register through the additions step() makes.
    for (uint32_t k = 0; k < strips_; ++k) {
      const double* in = sampleInput(k);
      double* out = sampleOutput(k);
      double g = current[k];
      const double increment = ramp_.increment(k);
      for (uint32_t s = 0; s < ramped; ++s, g += increment) out[s] = g * in[s];
    }
    ramp_.advance(ramped);
  }
  ramp_.endBlock();
  if (ramped < block) {
    const uint32_t n = block - ramped;
    for (uint32_t k = 0; k < strips_; ++k) {
      const double* in = sampleInput(k);
      double* out = sampleOutput(k);
      const bool vector = ramped == 0 && vectorPathAllowed(dsp, block, {in, out});
      scaleBlock(in + ramped, out + ramped, current[k], n, vector);
    }
  }
  updateMeters(strips_);
}

}  // namespace korvane
