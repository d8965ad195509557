#pragma once
// Mono Mixer (mono strips) and Stereo Mixer (stereo strips): N strips panned onto one stereo
// pair by the equal-power law (left cos θ, right sin θ), with a main volume.

#include <string>

#include "modules/audio/mixer.h"

namespace korvane {

class MixerStereoOut : public Mixer {
 public:
  // channels 1: "com.korvane.MonoMixer" + N; 2: "com.korvane.StereoMixer" + N.
  MixerStereoOut(uint32_t strips, uint32_t channels);

  void process() override;
  void panGains(uint32_t strip) override;
  void panText(double value, std::string& out) override;

 protected:
  void defaultPortNames() override;
};

}  // namespace korvane
