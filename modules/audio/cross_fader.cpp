/*
 * Turns a fader position into two gains through crossfadeGains, then either blends two stereo
 * inputs into one stereo output or sends one stereo input to two stereo outputs. In the ramped
 * classes parameterChanged computes the gains and hands them to ramp_ as targets, and the process
 * methods follow that ramp through the block. The basic classes keep only the curve number, in an
 * atomic, and compute fresh gains from the fade input for each sample, with no ramp in between.
 */
#include "modules/audio/cross_fader.h"

#include <cmath>

#include "model/parameter_range.h"
#include "modules/audio/angles.h"
#include "modules/audio/pan.h"

namespace korvane {

namespace {

// The id differs by family: 1 in the ramped classes, 0 in the basic ones. The choices are added in
// table order, so the chosen index is the case number in crossfadeGains; the upper bound 8.0 must
// stay one below the number of names.
Parameter* makeCurveParameter(ParameterSource* owner, int32_t id) {
  auto* p = new Parameter(owner, id, "Crossfade Type", 0.0, 3, true, "", 0, 0.0, 8.0, 1.0,
                          kScalingLinear, "");
  p->addChoices({kCrossfadeCurveNames, kCrossfadeCurveNames + kCrossfadeCurveCount});
  return p;
}

// A missing parameter reads as curve 0. The index is not range-checked here, since crossfadeGains
// clamps it.
int readCurve(Parameter* p) {
  int32_t index = 0;
  if (p != nullptr) p->getValue(index);
  return index;
}

// Positions are not clamped, so t = 1.2 makes 1 - t negative; this returns 0 there instead of the
// not-a-number a plain square root would give. A not-a-number input also fails the comparison and
// gives 0.
double rootOrZero(double v) { return v > 0.0 ? std::sqrt(v) : 0.0; }

}  // namespace

const char* const kCrossfadeCurveNames[kCrossfadeCurveCount] = {
    "Cos/Sin",    "Linear/Linear", "Cos/Linear", "Linear/Sin", "Pow/Pow",
    "Pow/Linear", "Pow/Sin",       "Cos/Pow",    "Linear/Pow"};

// The caller must pass a matching t and theta, because mixed curves use one for each side. At t =
// 0.5 and theta = π/4, curve 0 gives about 0.707 and 0.707 (the squares sum to 1), curve 1 gives
// 0.5 and 0.5 (the gains sum to 1), and curve 2 gives about 0.707 and 0.5.
CrossfadeGains crossfadeGains(int curve, double t, double theta, bool cosineEndsAtZero) {
  if (curve < 0) curve = 0;
  if (curve >= kCrossfadeCurveCount) curve = kCrossfadeCurveCount - 1;
  switch (curve) {
    case 0:
      // The cosine of the double nearest π/2 is about 6e-17, not 0, hence the flag for true
      // silence at the far end. Only this curve looks at it.
      return {cosineEndsAtZero ? 0.0 : std::cos(theta), std::sin(theta)};
    case 1:
      return {1.0 - t, t};
    case 2:
      return {std::cos(theta), t};
    case 3:
      return {1.0 - t, std::sin(theta)};
    case 4:
      return {rootOrZero(1.0 - t), rootOrZero(t)};
    case 5:
      return {rootOrZero(1.0 - t), t};
    case 6:
      return {rootOrZero(1.0 - t), std::sin(theta)};
    case 7:
      return {std::cos(theta), rootOrZero(t)};
    // After the clamping above, only curve 8 arrives here.
    default:
      return {1.0 - t, rootOrZero(t)};
  }
}

CrossfadeGains faderGains(int curve, double x) {
  // The exact comparison works because the "Fader" parameter has this same constant as its upper
  // bound. An x of π/4 gives t = 0.5.
  return crossfadeGains(curve, x / kHalfPi, x, x == kHalfPi);
}

// ---- RampedCrossfade ----

RampedCrossfade::RampedCrossfade() {
  // The fader starts in the middle, which is also the position parameterChanged falls back on if
  // the parameter is missing.
  insertParameter(new Parameter(this, 0, "Fader", kQuarterPi, 1, true, "", 3, 0.0, kHalfPi, 0.01,
                                kScalingLinear, ""));
  insertParameter(makeCurveParameter(this, 1));
  setFlags(getFlags() | kFlagCombined);
}

void RampedCrossfade::initialize() {
  ramp_.reset();
  if (getDSPInfo() != nullptr) ramp_.setLengthFor(getDSPInfo()->sampleRate);
}

void RampedCrossfade::dspSettingsChanged() {
  // A running ramp ends on its targets at the next block.
  if (getDSPInfo() != nullptr) ramp_.setLengthFor(getDSPInfo()->sampleRate);
}

void RampedCrossfade::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // Both gains depend on both parameters, so a change of either one, or of all, recomputes the
  // pair.
  if (id != kParamAll && id != 0 && id != 1) return;
  const int curve = readCurve(getParameter(1));
  curve_.store(curve, std::memory_order_relaxed);
  double x = kQuarterPi;
  if (Parameter* fader = getParameter(0)) fader->getValue(x);
  const CrossfadeGains g = faderGains(curve, x);
  // Both targets are in place before the restart is requested; asking first could start a ramp
  // towards an old target.
  ramp_.setTarget(0, g.a);
  ramp_.setTarget(1, g.b);
  ramp_.requestRestart();
}

void RampedCrossfade::formatValue(Parameter* parameter, std::string& out) {
  formatPositionParameter(*this, parameter, out);
}

// ---- CrossFader ----

CrossFader::CrossFader() {
  setPortCounts(PortKind::Sample, 4, 2);
  setTypeId("com.korvane.CrossFader");
  setTypeName("CrossFader");
}

// Inputs 0 and 1 are signal A, inputs 2 and 3 signal B. The first `ramped` samples use gains that
// move after every frame, and the rest of the block uses constant gains. With a block of 64 and 20
// ramped samples, the second loop covers 20 to 63.
void CrossFader::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const double* aLeft = sampleInput(0);
  const double* aRight = sampleInput(1);
  const double* bLeft = sampleInput(2);
  const double* bRight = sampleInput(3);
  double* left = sampleOutput(0);
  double* right = sampleOutput(1);
  const uint32_t ramped = ramp_.beginBlock(block);
  const double* g = ramp_.currents();
  for (uint32_t s = 0; s < ramped; ++s) {
    left[s] = g[0] * aLeft[s] + g[1] * bLeft[s];
    right[s] = g[0] * aRight[s] + g[1] * bRight[s];
    ramp_.step();
  }
  // The ramp is closed before ga and gb are read through g, so the constant part of the block uses
  // the gains as endBlock leaves them.
  ramp_.endBlock();
  const double ga = g[0];
  const double gb = g[1];
  for (uint32_t s = ramped; s < block; ++s) {
    left[s] = ga * aLeft[s] + gb * bLeft[s];
    right[s] = ga * aRight[s] + gb * bRight[s];
  }
}

// Treats the value as a block of one sample. The gains are copied before step, so this value uses
// the current gains and the next one the advanced ones, as in process.
void CrossFader::processOneValue() {
  const uint32_t ramped = ramp_.beginBlock(1);
  const double ga = ramp_.current(0);
  const double gb = ramp_.current(1);
  outputValue(0) = ga * inputValue(0) + gb * inputValue(2);
  outputValue(1) = ga * inputValue(1) + gb * inputValue(3);
  if (ramped) ramp_.step();
  ramp_.endBlock();
}

// ---- FrossCader ----

FrossCader::FrossCader() {
  setPortCounts(PortKind::Sample, 2, 4);
  setTypeId("com.korvane.FaderCross");
  setTypeName("FaderCross");
}

// The same two-part block as in CrossFader::process, but with the gains split over outputs: g[0]
// scales the pair 0 and 1, g[1] the pair 2 and 3.
void FrossCader::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const double* inLeft = sampleInput(0);
  const double* inRight = sampleInput(1);
  double* out[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
  const uint32_t ramped = ramp_.beginBlock(block);
  const double* g = ramp_.currents();
  for (uint32_t s = 0; s < ramped; ++s) {
    out[0][s] = g[0] * inLeft[s];
    out[1][s] = g[0] * inRight[s];
    out[2][s] = g[1] * inLeft[s];
    out[3][s] = g[1] * inRight[s];
    ramp_.step();
  }
  ramp_.endBlock();
  const double ga = g[0];
  const double gb = g[1];
  for (uint32_t s = ramped; s < block; ++s) {
    out[0][s] = ga * inLeft[s];
    out[1][s] = ga * inRight[s];
    out[2][s] = gb * inLeft[s];
    out[3][s] = gb * inRight[s];
  }
}

void FrossCader::processOneValue() {
  const uint32_t ramped = ramp_.beginBlock(1);
  const double ga = ramp_.current(0);
  const double gb = ramp_.current(1);
  const double l = inputValue(0);
  const double r = inputValue(1);
  outputValue(0) = ga * l;
  outputValue(1) = ga * r;
  outputValue(2) = gb * l;
  outputValue(3) = gb * r;
  if (ramped) ramp_.step();
  ramp_.endBlock();
}

// ---- basic kinds ----

BasicCrossfade::BasicCrossfade() {
  insertParameter(makeCurveParameter(this, 0));
  setFlags(getFlags() | kFlagCombined);
}

// The curve has id 0 here, because the basic classes have no "Fader" parameter.
void BasicCrossfade::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) curve_.store(readCurve(getParameter(0)));
}

BasicCrossFader::BasicCrossFader() {
  setPortCounts(PortKind::Sample, 5, 2);
  setTypeId("com.korvane.BasicCrossFader");
  // The ramped crossfader has the same type name; the type id tells the two apart.
  setTypeName("CrossFader");
}

void BasicCrossFader::describePorts() {
  setPortName(kSideInput, 0, "Left Signal L");
  setPortName(kSideInput, 1, "Left Signal R");
  setPortName(kSideInput, 2, "Right Signal L");
  setPortName(kSideInput, 3, "Right Signal R");
  setPortName(kSideInput, 4, "Fade value [0,1]");
}

void BasicCrossFader::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  // The curve is loaded once per block, so a change of type takes effect from the next block and
  // never within one.
  const int curve = curve_.load(std::memory_order_relaxed);
  const double* aLeft = sampleInput(0);
  const double* aRight = sampleInput(1);
  const double* bLeft = sampleInput(2);
  const double* bRight = sampleInput(3);
  const double* fade = sampleInput(4);
  double* left = sampleOutput(0);
  double* right = sampleOutput(1);
  for (uint32_t s = 0; s < block; ++s) {
    // The fade input is used as it comes: with curve 1, 0.25 gives gains 0.75 and 0.25, while 1.5
    // gives -0.5 and 1.5.
    const double t = fade[s];
    const CrossfadeGains g = crossfadeGains(curve, t, t * kHalfPi, false);
    left[s] = g.a * aLeft[s] + g.b * bLeft[s];
    right[s] = g.a * aRight[s] + g.b * bRight[s];
  }
}

void BasicCrossFader::processOneValue() {
  const double t = inputValue(4);
  const CrossfadeGains g =
      crossfadeGains(curve_.load(std::memory_order_relaxed), t, t * kHalfPi, false);
  outputValue(0) = g.a * inputValue(0) + g.b * inputValue(2);
  outputValue(1) = g.a * inputValue(1) + g.b * inputValue(3);
}

BasicFrossCader::BasicFrossCader() {
  setPortCounts(PortKind::Sample, 3, 4);
  setTypeId("com.korvane.BasicFaderCross");
  setTypeName("FaderCross");
}

void BasicFrossCader::describePorts() { setPortName(kSideInput, 2, "Fade value [0,1]"); }

void BasicFrossCader::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const int curve = curve_.load(std::memory_order_relaxed);
  const double* inLeft = sampleInput(0);
  const double* inRight = sampleInput(1);
  const double* fade = sampleInput(2);
  double* out[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
  for (uint32_t s = 0; s < block; ++s) {
    const double t = fade[s];
    // With curve 0, a fade of exactly 1.0 makes outputs 0 and 1 exactly silent; just below it the
    // cosine still applies.
    const CrossfadeGains g = crossfadeGains(curve, t, t * kHalfPi, t == 1.0);
    out[0][s] = g.a * inLeft[s];
    out[1][s] = g.a * inRight[s];
    out[2][s] = g.b * inLeft[s];
    out[3][s] = g.b * inRight[s];
  }
}

void BasicFrossCader::processOneValue() {
  const double t = inputValue(2);
  const CrossfadeGains g =
      crossfadeGains(curve_.load(std::memory_order_relaxed), t, t * kHalfPi, t == 1.0);
  const double l = inputValue(0);
  const double r = inputValue(1);
  outputValue(0) = g.a * l;
  outputValue(1) = g.a * r;
  outputValue(2) = g.b * l;
  outputValue(3) = g.b * r;
}

}  // namespace korvane
