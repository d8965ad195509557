#pragma once
// Pan (one signal onto a stereo pair, equal power), the continuous surround panner (one signal
// onto five outputs by angle) and the stereo squeezer (narrows a pair towards mono).

#include <atomic>
#include <string>

#include "model/zimble.h"
#include "modules/audio/gain_ramp.h"

namespace korvane {

// One input scaled into `outputs` outputs by ramped factors (one factor per output).
class RampedSplitter : public Zimble {
 public:
  void process() override;
  void processOneValue() override;
  void initialize() override;
  void dspSettingsChanged() override;
  const GainRamp& ramp() const { return ramp_; }

 protected:
  explicit RampedSplitter(uint32_t outputs);
  GainRamp ramp_;
};

class Pan : public RampedSplitter {
 public:
  Pan();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  // "Left Signal", "Both Signals", "Right Signal" at exactly 0, π/4, π/2; else 2θ/(π/2) − 1.
  void formatValue(Parameter* parameter, std::string& out) override;
};

class CSP5 : public RampedSplitter {
 public:
  CSP5();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void describePorts() override;
};

class StereoSqueezer : public Zimble {
 public:
  StereoSqueezer();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;

 private:
  std::atomic<double> direct_{0.0};
  std::atomic<double> cross_{0.0};
};

// The text "Left Signal", "Both Signals", "Right Signal" for a position of exactly 0, π/4 or
// π/2, else 2x/(π/2) − 1 written by formatDouble (shared by Pan and the crossfaders).
void positionText(double x, std::string& out);
// The display text of a module whose parameter 0 is such a position: positionText for it, the
// module base's formatting for every other parameter.
void formatPositionParameter(Zimble& module, Parameter* parameter, std::string& out);

}  // namespace korvane
