#pragma once
// Crossfaders (two stereo inputs A and B blended into one stereo output) and fader-crosses (one
// stereo input sent to two stereo outputs A and B), sharing one table of nine gain curves. The
// parameter-driven kinds ramp every change; the basic kinds read the position from an audio
// input, sample by sample.

#include <atomic>
#include <string>

#include "model/zimble.h"
#include "modules/audio/gain_ramp.h"

namespace korvane {

// "Cos/Sin", "Linear/Linear", "Cos/Linear", "Linear/Sin", "Pow/Pow", "Pow/Linear", "Pow/Sin",
// "Cos/Pow", "Linear/Pow".
inline constexpr int kCrossfadeCurveCount = 9;
extern const char* const kCrossfadeCurveNames[kCrossfadeCurveCount];

// Gains A and B of curve `curve` (clamped to 0 .. 8) at position t (0 .. 1, not clamped) with
// θ = t·π/2. With cosineEndsAtZero the cosine gain of "Cos/Sin" is exactly 0 at the far end.
struct CrossfadeGains {
  double a;
  double b;
};
CrossfadeGains crossfadeGains(int curve, double t, double theta, bool cosineEndsAtZero);
// The gains of a "Fader" angle x (0 .. π/2): θ = x, t = x/(π/2); "Cos/Sin" ends on exactly 0.
CrossfadeGains faderGains(int curve, double x);

// The parameter-driven kinds: "Fader" (id 0) and "Crossfade Type" (id 1), gains ramped.
class RampedCrossfade : public Zimble {
 public:
  void initialize() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void formatValue(Parameter* parameter, std::string& out) override;
  const GainRamp& ramp() const { return ramp_; }

 protected:
  RampedCrossfade();
  GainRamp ramp_{2};
  std::atomic<int> curve_{0};
};

class CrossFader : public RampedCrossfade {
 public:
  CrossFader();
  void process() override;
  void processOneValue() override;
};

class FrossCader : public RampedCrossfade {
 public:
  FrossCader();
  void process() override;
  void processOneValue() override;
};

// The basic kinds: "Crossfade Type" (id 0) only; position from the "Fade value [0,1]" input.
class BasicCrossfade : public Zimble {
 public:
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  BasicCrossfade();
  std::atomic<int> curve_{0};
};

class BasicCrossFader : public BasicCrossfade {
 public:
  BasicCrossFader();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
};

class BasicFrossCader : public BasicCrossfade {
 public:
  BasicFrossCader();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
};

}  // namespace korvane
