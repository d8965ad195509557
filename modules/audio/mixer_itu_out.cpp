/*
 * Each strip's pan angle is turned into five output gains by a harmonic series and handed to the
 * base ramp as targets, which mixPanned then applies when process runs.
 */
#include "modules/audio/mixer_itu_out.h"

#include <cmath>

#include "modules/audio/angles.h"
#include "runtime/text.h"

namespace korvane {

// Cosine terms are the same for b and −b and sine terms change sign, so adding and subtracting the
// odd part yields mirrored left and right gains. At b = 0 the centre gets 0.93095, both fronts
// 0.20084 and both sides −0.04013.
void surroundPanGains(double b, double gains[5]) {
  const double c1 = std::cos(b), c2 = std::cos(2 * b), c3 = std::cos(3 * b), c4 = std::cos(4 * b);
  const double s1 = std::sin(b), s2 = std::sin(2 * b), s3 = std::sin(3 * b), s4 = std::sin(4 * b);
  const double centre = 0.10492 + 0.33223 * c1 + 0.265 * c2 + 0.16902 * c3 + 0.05978 * c4;
  const double front = 0.16656 + 0.24162 * c1 - 0.05322 * c2 - 0.08418 * c3 - 0.06994 * c4;
  const double frontOdd = 0.27215 * s1 + 0.22189 * s2 + 0.05939 * s3 + 0.08435 * s4;
  const double side = 0.35579 - 0.35965 * c1 - 0.06361 * c2 + 0.00012 * c3 + 0.02722 * c4;
  const double sideOdd = 0.42548 * s1 - 0.11778 * s2 - 0.04692 * s3 - 0.06146 * s4;
  gains[kSurroundLs] = side + sideOdd;
  gains[kSurroundLf] = front + frontOdd;
  gains[kSurroundC] = centre;
  gains[kSurroundRf] = front - frontOdd;
  gains[kSurroundRs] = side - sideOdd;
}

MixerITUOut::MixerITUOut(uint32_t strips, uint32_t channels)
    : Mixer(strips, channels, true, true, true) {
  // This count must equal the output count on the next line, because mixPanned writes one output
  // per pan factor.
  setPanFactorsPerStrip(5);
  setPortCounts(PortKind::Sample, strips_ * channels_, 5);
  setTypeId("com.korvane.MonoITUMixer" + uintToString(strips_));
  setTypeName("Mono ITU Mixer " + uintToString(strips_));
}

void MixerITUOut::defaultPortNames() {
  for (uint32_t k = 0; k < strips_ * channels_; ++k) {
    setPortName(kSideInput, k, "Channel Strip " + uintToString(k / channels_ + 1));
  }
  // The order must follow SurroundOutput.
  static const char* const kNames[5] = {"Mix Ls", "Mix Lf", "Mix C", "Mix Rf", "Mix Rs"};
  for (uint32_t o = 0; o < 5; ++o) setPortName(kSideOutput, o, kNames[o]);
}

void MixerITUOut::panGains(uint32_t strip) {
  double gains[5];
  surroundPanGains(kPi - 4.0 * panAngle(strip), gains);
  for (uint32_t o = 0; o < 5; ++o) setPanTarget(strip, o, gains[o]);
}

void MixerITUOut::panText(double value, std::string& out) {
  // An angle of π/8 gives −(π/2 − π) in degrees, so 90, which is left.
  formatDouble(out, -((4.0 * value - kPi) * 180.0 / kPi), false);
}

void MixerITUOut::process() { mixPanned(); }

}  // namespace korvane
