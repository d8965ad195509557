#pragma once
// Gain: a stereo signal times one ramped amplitude factor ("Amplitude", shown in dB). The
// unlimited kind reaches +100 dB with a user range ending at +15 dB.

#include "model/zimble.h"
#include "modules/audio/gain_ramp.h"

namespace korvane {

class Gain : public Zimble {
 public:
  // false: "com.korvane.Gain"; true: "com.korvane.GainUnlimited".
  explicit Gain(bool unlimited = false);

  void initialize() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;
  const GainRamp& ramp() const { return ramp_; }

 private:
  GainRamp ramp_{1};
};

}  // namespace korvane
