#pragma once
// Multi Gain: N independent gain channels, strip k scaling input k into output k (volume and
// mute only; no pan, solo or main volume).

#include <string>

#include "modules/audio/mixer.h"

namespace korvane {

class MixerStraightOut : public Mixer {
 public:
  // "com.korvane.MultiGain" + N.
  explicit MixerStraightOut(uint32_t strips);

  void process() override;
  bool hasOutputPerStrip() override { return true; }
  void panGains(uint32_t) override {}
  void panText(double, std::string&) override {}

 protected:
  void applyStripName(uint32_t strip, const std::string& name) override;
};

}  // namespace korvane
