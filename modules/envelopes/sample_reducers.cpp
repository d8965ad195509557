#include "modules/envelopes/sample_reducers.h"

#include <algorithm>
#include <cmath>

#include "runtime/random.h"

namespace korvane {

namespace {

// A real parameter's value, 0 when it is absent.
double reducerParameterValue(Zimble& module, int32_t id) {
  double value = 0.0;
  if (Parameter* p = module.getParameter(id)) p->getValue(value);
  return value;
}

// The largest hold length and grid exponent kept: values outside the parameters' ranges (set
// as plain numbers, which are not clamped) stay within 32-bit integers.
constexpr double kLongestHold = 1 << 30;
constexpr double kFinestExponent = 30.0;

}  // namespace

Deconcrisseur::Deconcrisseur() {
  setTypeId("com.korvane.Deconcrisseur");
  setTypeName("Deconcrisseur");
  setName("Deconcrisseur");
  setPortCounts(PortKind::Sample, 2, 2);
  insertParameter(new Parameter(this, 0, "Sample Rate", 1.0, 1, true, "", 3, 0.0, 1.0, 0.01,
                                kScalingLinear, ""));
  insertParameter(
      new Parameter(this, 1, "Bit Depth", 1.0, 1, true, "", 3, 0.0, 1.0, 0.01, kScalingLinear, ""));
}

void Deconcrisseur::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) takeSampleRate();
  if (id == 1 || id == kParamAll) takeBitDepth();
}

void Deconcrisseur::takeSampleRate() {
  // 0 extra outputs at 1.0, 100 at 0.0.
  const double hold = std::trunc((1.0 - reducerParameterValue(*this, 0)) * 100.0);
  holdLength_.store(hold > 0.0 ? int32_t(std::min(hold, kLongestHold)) : 0,
                    std::memory_order_relaxed);
}

void Deconcrisseur::takeBitDepth() {
  // 2^0 .. 2^10 levels; an exponent below 0 (a level count below 1) gives one level.
  const double exponent = std::trunc(reducerParameterValue(*this, 1) * 10.0);
  const double levels =
      exponent >= 0.0 ? std::trunc(std::pow(2.0, std::min(exponent, kFinestExponent))) : 0.0;
  levels_.store(levels >= 1.0 ? int32_t(levels) : 1, std::memory_order_relaxed);
}

void Deconcrisseur::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const int32_t hold = holdLength_.load(std::memory_order_relaxed);
  const int32_t levelCount = levels_.load(std::memory_order_relaxed);
  const double levels = double(levelCount);
  const double step = double(float(1.0 / levels));  // the grid step is kept in single precision
  const double* left = sampleInput(0);
  const double* right = sampleInput(1);
  double* outLeft = sampleOutput(0);
  double* outRight = sampleOutput(1);
  int32_t counter = holdCounter_;
  double heldLeft = heldLeft_, heldRight = heldRight_;
  for (uint32_t i = 0; i < n; ++i) {
    if (counter < hold) {
      ++counter;
    } else {
      // Rounds by truncation toward zero of x * levels + 0.5, as the grid always has.
      heldLeft = std::trunc(levels * left[i] + 0.5) * step;
      heldRight = std::trunc(levels * right[i] + 0.5) * step;
      counter = 0;
    }
    outLeft[i] = heldLeft;
    outRight[i] = heldRight;
  }
  holdCounter_ = counter;
  heldLeft_ = heldLeft;
  heldRight_ = heldRight;
}

Dither::Dither() : draw_(double(random01f())) {
  setTypeId("com.korvane.Dither");
  setTypeName("Dither");
  setName("Dither");
  setPortCounts(PortKind::Sample, 1, 1);
  setFlags(getFlags() | kFlagCombined);
  step_[0] = 1.0;
  for (int32_t i = 1; i < kChoices; ++i) step_[i] = std::ldexp(1.0, 1 - 2 * i);
  Parameter* depth = insertParameter(new Parameter(this, 0, "Final Bit Depth", 12.0, 3, true, "", 0,
                                                   0.0, 12.0, 1.0, kScalingLinear, ""));
  depth->addChoices({"1 bit", "2 bits", "4 bits", "6 bits", "8 bits", "10 bits", "12 bits",
                     "14 bits", "16 bits", "18 bits", "20 bits", "22 bits", "24 bits"});
  insertParameter(new Parameter(this, 1, "Noise Shaping", 0.5, 1, true, "", 3, 0.0, 1.0, 0.01,
                                kScalingLinear, ""));
  insertParameter(
      new Parameter(this, 2, "No Dither (truncate only)", false, 2, true, kScalingLinear));
}

void Dither::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    int32_t choice = 0;
    if (Parameter* p = getParameter(0)) p->getValue(choice);
    // A number outside the choices (plain numbers are not clamped) takes the nearest one.
    choice_.store(std::clamp(choice, 0, kChoices - 1), std::memory_order_relaxed);
  }
  if (id == 1 || id == kParamAll) {
    double amount = 0.0;
    if (Parameter* p = getParameter(1)) p->getValue(amount);
    noiseShaping_.store(amount, std::memory_order_relaxed);
  }
  if (id == 2 || id == kParamAll) {
    bool on = false;
    if (Parameter* p = getParameter(2)) p->getValue(on);
    truncateOnly_.store(on, std::memory_order_relaxed);
  }
}

Dither::Grid Dither::grid() const {
  const int32_t choice = choice_.load(std::memory_order_relaxed);
  const double levels = std::ldexp(1.0, bitsOfChoice(choice) - 1);
  return {levels, step_[choice], 1.0 / levels, noiseShaping_.load(std::memory_order_relaxed)};
}

// Floor toward minus infinity (a negative input below one step gives -q), not clipped.
double Dither::truncate(double x, const Grid& g) const { return std::floor(g.levels * x) * g.q; }

double Dither::shape(double x, const Grid& g) {
  // The difference of two successive uniform draws: triangular dither one step wide with a
  // rising spectrum; the 0.5 step turns the floor into rounding.
  previousDraw_ = draw_;
  draw_ = double(random01f());
  const double h = x + (2.0 * error1_ - error2_) * g.shaping;
  const double l = std::floor(((draw_ - previousDraw_ + 0.5) * g.d + h) * g.levels);
  error2_ = error1_;
  error1_ = h - l * g.d;
  return std::clamp(l * g.q, -1.0, 1.0);
}

// An input that is not a finite number would keep the shaping loop's errors undefined forever.
void Dither::clearBadErrors() {
  if (!std::isfinite(error1_) || !std::isfinite(error2_)) error1_ = error2_ = 0.0;
}

void Dither::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const Grid g = grid();
  const double* x = sampleInput(0);
  double* out = sampleOutput(0);
  if (truncateOnly_.load(std::memory_order_relaxed)) {
    for (uint32_t i = 0; i < n; ++i) out[i] = truncate(x[i], g);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) out[i] = shape(x[i], g);
  clearBadErrors();
}

void Dither::processOneValue() {
  const Grid g = grid();
  if (truncateOnly_.load(std::memory_order_relaxed)) {
    outputValue(0) = truncate(inputValue(0), g);
    return;
  }
  outputValue(0) = shape(inputValue(0), g);
  clearBadErrors();
}

}  // namespace korvane
