/*
 * Strips with one or two channels share one equal-power pan law, whose cosine and sine become the
 * left and right ramp targets that mixPanned applies in process.
 */
#include "modules/audio/mixer_stereo_out.h"

#include <cmath>

#include "modules/audio/angles.h"
#include "runtime/text.h"

namespace korvane {

MixerStereoOut::MixerStereoOut(uint32_t strips, uint32_t channels)
    : Mixer(strips, channels, true, true, true) {
  setPanFactorsPerStrip(2);
  setPortCounts(PortKind::Sample, strips_ * channels_, 2);
  const std::string number = uintToString(strips_);
  // Only a count of exactly two selects the stereo identity; any other is labelled mono.
  if (channels_ == 2) {
    setTypeId("com.korvane.StereoMixer" + number);
    setTypeName("Stereo Mixer " + number);
  } else {
    setTypeId("com.korvane.MonoMixer" + number);
    setTypeName("Mono Mixer " + number);
  }
}

void MixerStereoOut::defaultPortNames() {
  for (uint32_t k = 0; k < strips_; ++k) {
    const std::string base = "Channel Strip " + uintToString(k + 1);
    if (channels_ == 2) {
      setPortName(kSideInput, 2 * k, base + "Left");
      setPortName(kSideInput, 2 * k + 1, base + "Right");
    } else {
      setPortName(kSideInput, k, base);
    }
  }
  setPortName(kSideOutput, 0, "Mix Left");
  setPortName(kSideOutput, 1, "Mix Right");
}

void MixerStereoOut::panGains(uint32_t strip) {
  const double angle = panAngle(strip);
  // The squares of the two gains add up to 1 at any angle; at π/4 both are about 0.707.
  setPanTarget(strip, 0, std::cos(angle));
  setPanTarget(strip, 1, std::sin(angle));
}

void MixerStereoOut::panText(double value, std::string& out) {
  // Zero is exact in floating point, while π/4 and π/2 are rounded, hence their tolerance.
  if (value == 0.0) {
    out = "Left";
  } else if (value >= kQuarterPi - 1e-6 && value <= kQuarterPi + 1e-6) {
    out = "Center";
  } else if (value >= kHalfPi - 1e-6) {
    out = "Right";
  } else {
    formatDouble(out, value, false);
  }
}

void MixerStereoOut::process() { mixPanned(); }

}  // namespace korvane
