/*
 * Multiplies a stereo pair by one amplitude that moves smoothly when its parameter changes.
 * parameterChanged() posts the new target and a restart request; the next process() or
 * processOneValue() takes them up through beginBlock(). A block ramps its first samples and
 * finishes at a constant factor, so endBlock() has to come after the ramped samples and before
 * that constant part, which reads the settled factor.
 */
#include "modules/audio/gain.h"

#include "model/parameter_range.h"

namespace korvane {

namespace {
// Factors follow 10^(dB / 20), so 100 dB is 10^5 = 100000.
constexpr double kPlus10dB = 3.1622776601683795;
constexpr double kPlus15dB = 5.623413251903491;
constexpr double kPlus100dB = 100000.0;
}  // namespace

Gain::Gain(bool unlimited) {
  setPortCounts(PortKind::Sample, 2, 2);
  setTypeId(unlimited ? "com.korvane.GainUnlimited" : "com.korvane.Gain");
  setTypeName(unlimited ? "Gain Unltd" : "Gain");
  Parameter* amplitude = insertParameter(new Parameter(
      this, 0, "Amplitude", 1.0, 1, true, "dB", 3, 0.0, unlimited ? kPlus100dB : kPlus10dB, 0.01,
      unlimited ? kScalingGainAlt : kScalingGain, ""));
  if (unlimited) {
    amplitude->setRangeMin(0.0);
    amplitude->setRangeMax(kPlus15dB);
    amplitude->setDefaultRange(0.0, kPlus15dB);
  }
  setFlags(getFlags() | kFlagCombined);
}

void Gain::initialize() {
  if (getDSPInfo() != nullptr) ramp_.setLengthFor(getDSPInfo()->sampleRate);
}

void Gain::dspSettingsChanged() { initialize(); }

void Gain::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0) return;
  double value = 1.0;
  if (Parameter* p = getParameter(0)) p->getValue(value);
  ramp_.setTarget(0, value);
  ramp_.requestRestart();
}

void Gain::process() {
  DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp->bufferSize;
  const double* in[2] = {sampleInput(0), sampleInput(1)};
  double* out[2] = {sampleOutput(0), sampleOutput(1)};
  const uint32_t ramped = ramp_.beginBlock(block);
  if (ramped > 0) {
    // The factor walks in a register through the additions step() makes.
    double g = ramp_.current(0);
    const double increment = ramp_.increment(0);
    for (uint32_t s = 0; s < ramped; ++s, g += increment) {
      out[0][s] = g * in[0][s];
      out[1][s] = g * in[1][s];
    }
    ramp_.advance(ramped);
  }
  ramp_.endBlock();
  if (ramped >= block) return;
  // At 48 kHz the ramp of 279 samples fills two blocks of 128 and 23 samples of a third; the other
  // 105 start off a 32-byte boundary, so they take the plain loop.
  const bool vector = ramped == 0 && vectorPathAllowed(dsp, block, {in[0], in[1], out[0], out[1]});
  for (int c = 0; c < 2; ++c) {
    scaleBlock(in[c] + ramped, out[c] + ramped, ramp_.current(0), block - ramped, vector);
  }
}

void Gain::processOneValue() {
  const uint32_t ramped = ramp_.beginBlock(1);
  // Read before step(), as in process(), so the first ramped sample still uses the old factor.
  const double g = ramp_.current(0);
  outputValue(0) = g * inputValue(0);
  outputValue(1) = g * inputValue(1);
  if (ramped) ramp_.step();
  ramp_.endBlock();
}

}  // namespace korvane
