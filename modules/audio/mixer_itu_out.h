#pragma once
// Mono ITU Mixer: N mono strips panned onto five surround outputs (Ls, Lf, C, Rf, Rs) by the
// five-output pan law, with volume, mute, solo and main volume. The same law drives the
// continuous surround panner.

#include <string>

#include "modules/audio/mixer.h"

namespace korvane {

// Output order of the five-output law.
enum SurroundOutput : uint32_t {
  kSurroundLs = 0,
  kSurroundLf = 1,
  kSurroundC = 2,
  kSurroundRf = 3,
  kSurroundRs = 4,
};

// Gains of the five outputs for the direction b in radians (0 front centre, positive to the
// left, ±π rear centre), in SurroundOutput order. Small negative gains are part of the law.
void surroundPanGains(double b, double gains[5]);

class MixerITUOut : public Mixer {
 public:
  // "com.korvane.MonoITUMixer" + N; the registry passes channels 1.
  MixerITUOut(uint32_t strips, uint32_t channels);

  void process() override;
  // Targets by the law for b = π − 4θ.
  void panGains(uint32_t strip) override;
  // b in degrees.
  void panText(double value, std::string& out) override;

 protected:
  void defaultPortNames() override;
};

}  // namespace korvane
