/*
 * Spreads one signal over several outputs by gains that glide to their targets, and mixes a stereo
 * pair towards mono. For the panners, parameterChanged() turns the position into one target per
 * output and asks the ramp to restart; the shared process() of RampedSplitter then plays the ramp
 * and scales the rest of the block by constant gains. The squeezer has no ramp: its two mix
 * factors pass from parameterChanged() to processing through atomics. The position text helpers
 * serve modules whose parameter 0 is an angle from 0 to π/2.
 */
#include "modules/audio/pan.h"

#include <cmath>

#include "model/parameter_range.h"
#include "modules/audio/angles.h"
#include "modules/audio/mixer_itu_out.h"
#include "runtime/text.h"

namespace korvane {

void positionText(double x, std::string& out) {
  if (x == 0.0) {
    out = "Left Signal";
  } else if (x == kQuarterPi) {
    out = "Both Signals";
  } else if (x == kHalfPi) {
    out = "Right Signal";
  } else {
    // With q = x / (π/2) this is 2q - 1, so the text runs from -1 (left) to 1 (right). For x =
    // π/8, q is 0.25 and the result -0.5.
    formatDouble(out, ((x / kHalfPi - 0.5) + x / kHalfPi) - 0.5, false);
  }
}

void formatPositionParameter(Zimble& module, Parameter* parameter, std::string& out) {
  if (parameter != nullptr && parameter->getId() == 0) {
    double x = 0.0;
    parameter->getValue(x);
    positionText(x, out);
    return;
  }
  // The qualified call bypasses virtual dispatch. A plain formatValue call would land in
  // Pan::formatValue, which calls this function, and never end.
  module.Zimble::formatValue(parameter, out);
}

// ---- RampedSplitter ----

RampedSplitter::RampedSplitter(uint32_t outputs) : ramp_(outputs) {
  setPortCounts(PortKind::Sample, 1, outputs);
  setFlags(getFlags() | kFlagCombined);
}

void RampedSplitter::initialize() {
  // The ramp length depends on the sample rate, so it is set again after every settings change and
  // left alone while there is no DSP info.
  if (getDSPInfo() != nullptr) ramp_.setLengthFor(getDSPInfo()->sampleRate);
}

void RampedSplitter::dspSettingsChanged() { initialize(); }

void RampedSplitter::process() {
  DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp->bufferSize;
  const uint32_t outputs = static_cast<uint32_t>(ramp_.size());
  const double* in = sampleInput(0);
  const uint32_t ramped = ramp_.beginBlock(block);
  const double* current = ramp_.currents();
  // Every output takes sample s before the ramp steps, so all gains move in lockstep. With a block
  // of 64 and 20 ramped samples, this loop writes samples 0 to 19 and the code below fills 20 to
  // 63 with the gains reached.
  for (uint32_t s = 0; s < ramped; ++s) {
    for (uint32_t o = 0; o < outputs; ++o) sampleOutput(o)[s] = current[o] * in[s];
    ramp_.step();
  }
  ramp_.endBlock();
  if (ramped >= block) return;
  for (uint32_t o = 0; o < outputs; ++o) {
    double* out = sampleOutput(o);
    // The vector path is considered just for blocks without ramped samples, where scaling starts
    // at the same addresses that vectorPathAllowed() was given.
    const bool vector = ramped == 0 && vectorPathAllowed(dsp, block, {in, out});
    scaleBlock(in + ramped, out + ramped, current[o], block - ramped, vector);
  }
}

void RampedSplitter::processOneValue() {
  const uint32_t outputs = static_cast<uint32_t>(ramp_.size());
  // Treated as a block of one sample, in the same order as process(): output first, then the step.
  const uint32_t ramped = ramp_.beginBlock(1);
  const double in = inputValue(0);
  for (uint32_t o = 0; o < outputs; ++o) outputValue(o) = ramp_.current(o) * in;
  if (ramped) ramp_.step();
  ramp_.endBlock();
}

// ---- Pan ----

Pan::Pan() : RampedSplitter(2) {
  setTypeId("com.korvane.Pan");
  setTypeName("Pan");
  insertParameter(new Parameter(this, 0, "Pan", kQuarterPi, 1, true, "", 3, 0.0, kHalfPi, 0.01,
                                kScalingLinear, ""));
}

void Pan::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0) return;
  Parameter* p = getParameter(0);
  double theta = kQuarterPi;
  if (p != nullptr) p->getValue(theta);
  // The squares of cosine and sine add up to 1, so total power stays constant over the range. The
  // centre, π/4, gives both sides about 0.707. The restart is requested once both targets are in
  // place.
  ramp_.setTarget(0, std::cos(theta));
  ramp_.setTarget(1, std::sin(theta));
  ramp_.requestRestart();
}

void Pan::formatValue(Parameter* parameter, std::string& out) {
  formatPositionParameter(*this, parameter, out);
}

// ---- CSP5 ----

CSP5::CSP5() : RampedSplitter(5) {
  setTypeId("com.korvane.CSP5");
  setTypeName("Continuous Surround Panner");
  insertParameter(new Parameter(this, 0, "angle", 0.0, 1, true, "", 3, -180.0, 180.0, 0.01,
                                kScalingLinear, ""));
}

void CSP5::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0) return;
  Parameter* p = getParameter(0);
  double angle = 0.0;
  if (p != nullptr) p->getValue(angle);
  double gains[5];
  // Degrees become radians with the sign flipped, as the factor is -1/180: an angle of 90 is
  // passed on as -π/2.
  surroundPanGains(kPi * angle * -0.005555555555555556, gains);
  for (uint32_t o = 0; o < 5; ++o) ramp_.setTarget(o, gains[o]);
  ramp_.requestRestart();
}

void CSP5::describePorts() {
  static const char* const kNames[5] = {"Ls", "Lf", "C", "Rf", "Rs"};
  for (uint32_t o = 0; o < 5; ++o) setPortName(kSideOutput, o, kNames[o]);
}

// ---- StereoSqueezer ----

StereoSqueezer::StereoSqueezer() {
  setPortCounts(PortKind::Sample, 2, 2);
  setTypeId("com.korvane.StereoSqueezer");
  setTypeName("Stereo Squeezer");
  insertParameter(
      new Parameter(this, 0, "Width", 1.0, 1, true, "", 3, 0.0, 1.0, 0.01, kScalingLinear, ""));
  setFlags(getFlags() | kFlagCombined);
}

void StereoSqueezer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0) return;
  Parameter* p = getParameter(0);
  double width = 1.0;
  if (p != nullptr) p->getValue(width);
  // The factors add up to 1, so left plus right is unchanged while their difference is scaled by
  // the width. Width 1 gives 1 and 0 (untouched), 0.5 gives 0.75 and 0.25, and 0 gives 0.5 and 0.5
  // (mono). Both factors start at 0, so the output is silent until this has run.
  direct_.store((1.0 + width) / 2.0, std::memory_order_relaxed);
  cross_.store((1.0 - width) / 2.0, std::memory_order_relaxed);
}

void StereoSqueezer::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const double a = direct_.load(std::memory_order_relaxed);
  const double b = cross_.load(std::memory_order_relaxed);
  const double* left = sampleInput(0);
  const double* right = sampleInput(1);
  double* outLeft = sampleOutput(0);
  double* outRight = sampleOutput(1);
  for (uint32_t s = 0; s < block; ++s) {
    // Both inputs are read before either output is written, so the right output still sees the
    // original left sample if the buffers are shared.
    const double l = left[s];
    const double r = right[s];
    outLeft[s] = a * l + b * r;
    outRight[s] = a * r + b * l;
  }
}

void StereoSqueezer::processOneValue() {
  const double a = direct_.load(std::memory_order_relaxed);
  const double b = cross_.load(std::memory_order_relaxed);
  const double l = inputValue(0);
  const double r = inputValue(1);
  outputValue(0) = a * l + b * r;
  outputValue(1) = a * r + b * l;
}

}  // namespace korvane
