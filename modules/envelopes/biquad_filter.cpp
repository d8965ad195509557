/*
 * Runs a second-order filter over one sample input, reading frequency, bandwidth and gain from
 * three further inputs once per block. Both processing calls first go through beginBlock, which
 * takes up the posted type, designs the coefficients and clears the history where needed, then run
 * the same recurrence on the shared history. Type and mode changes arrive through two atomics that
 * beginBlock reads.
 */
#include "modules/envelopes/biquad_filter.h"

#include <cmath>
#include <numbers>

#include "modules/envelopes/frequency_limit.h"
#include "runtime/text.h"

namespace korvane {

// One non-finite coefficient would enter y1 and y2 and keep feeding back until the history is
// cleared, so a design is tested before it replaces k_.
bool BiquadCoefficients::finite() const {
  return std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(a1) &&
         std::isfinite(a2);
}

BiquadCoefficients designBiquad(int type, double frequency, double bandwidth, double gain,
                                double period) {
  // A is the square root of the linear gain: peaking and shelves reach A * A, so 12 dB gives A
  // near 2 and a boost near 4.
  const double A = std::pow(10.0, gain * 0.025);
  const double w0 = 2.0 * std::numbers::pi * frequency * period;
  const double sn = std::sin(w0);
  const double cs = std::cos(w0);
  // Divides by sn, so a frequency of 0 makes alpha NaN; finite() then rejects the designs built on
  // it. The shelves use s instead, which leaves bandwidth without effect on them.
  const double alpha = sn * std::sinh(0.34657359027997264 * bandwidth * w0 / sn);
  const double s = std::sqrt(2.0 * A) * sn;
  double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
  switch (type) {
    case Filter::kLowPass:
      b0 = (1 - cs) / 2, b1 = 1 - cs, b2 = (1 - cs) / 2;
      a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
      break;
    case Filter::kHighPass:
      b0 = (1 + cs) / 2, b1 = -(1 + cs), b2 = (1 + cs) / 2;
      a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
      break;
    case Filter::kBandPass:
      b0 = alpha, b1 = 0, b2 = -alpha;
      a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
      break;
    case Filter::kNotch:
      b0 = 1, b1 = -2 * cs, b2 = 1;
      a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
      break;
    case Filter::kPeaking:
      b0 = 1 + alpha * A, b1 = -2 * cs, b2 = 1 - alpha * A;
      a0 = 1 + alpha / A, a1 = -2 * cs, a2 = 1 - alpha / A;
      break;
    case Filter::kLowShelf:
      b0 = A * ((A + 1) - (A - 1) * cs + s);
      b1 = 2 * A * ((A - 1) - (A + 1) * cs);
      b2 = A * ((A + 1) - (A - 1) * cs - s);
      a0 = (A + 1) + (A - 1) * cs + s;
      a1 = -2 * ((A - 1) + (A + 1) * cs);
      a2 = (A + 1) + (A - 1) * cs - s;
      break;
    case Filter::kHighShelf:
      b0 = A * ((A + 1) + (A - 1) * cs + s);
      b1 = -2 * A * ((A - 1) + (A + 1) * cs);
      b2 = A * ((A + 1) + (A - 1) * cs - s);
      a0 = (A + 1) - (A - 1) * cs + s;
      a1 = 2 * ((A - 1) - (A + 1) * cs);
      a2 = (A + 1) - (A - 1) * cs - s;
      break;
    default:  // allpass
      b0 = 1 - alpha, b1 = -2 * cs, b2 = 1 + alpha;
      a0 = 1 + alpha, a1 = -2 * cs, a2 = 1 - alpha;
      break;
  }
  // Scales a0 to 1, so the recurrence needs no division per sample.
  const double r = 1.0 / a0;
  return {b0 * r, b1 * r, b2 * r, a1 * r, a2 * r};
}

Filter::Filter() {
  setTypeId("com.korvane.BiquadFilter");
  setTypeName("Biquad Filter");
  setName("Biquad Filter");
  setPortCounts(PortKind::Sample, 4, 1);
  setFlags(getFlags() | kFlagCombined);
  Parameter* type = insertParameter(
      new Parameter(this, 0, "Filter Type", 0.0, 3, true, "", 0, 0.0, 7.0, 1.0, kScalingLinear, ""));
  // The chosen index is used directly as the type in designBiquad, so this order must match the
  // Filter type values.
  type->addChoices({"Low pass", "High pass", "Band pass", "Notch", "Peaking band", "Low shelf",
                    "High shelf", "Allpass"});
}

void Filter::describePorts() {
  setPortName(kSideInput, 0, "Sample Input");
  char name[96];
  formatString(name, sizeof name, "Frequency Input (Hz) [0, %f]", getDSPInfo()->nyquist);
  setPortName(kSideInput, 1, name);
  setPortName(kSideInput, 2, "Q/Bandwidth Input [0, 10]");
  setPortName(kSideInput, 3, "Gain Input (dB)");
}

void Filter::initialize() {
  frequency_ = 440.0;
  bandwidth_ = 1.0;
  gain_ = 0.0;
  clearHistory();
  // The design of the stored controls, so that a first block whose controls give no finite
  // design still has coefficients to keep.
  int32_t type = 0;
  if (Parameter* p = getParameter(0)) p->getValue(type);
  if (type < kLowPass || type > kAllpass) type = kLowPass;
  k_ = BiquadCoefficients{};
  // Without DSP info there is no sample period to design with, and k_ keeps its default
  // coefficients.
  if (getDSPInfo() != nullptr) {
    const BiquadCoefficients k =
        designBiquad(type, frequency_, bandwidth_, gain_, getDSPInfo()->samplePeriod);
    if (k.finite()) k_ = k;
  }
}

void Filter::dspSettingsChanged() { initialize(); }

// Posts type and history flag in one atomic word, so beginBlock can't see one without the other. A
// newer request replaces one not yet taken up.
void Filter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != 0 && id != kParamAll) return;
  int32_t type = 0;
  if (Parameter* p = getParameter(0)) p->getValue(type);
  if (type < kLowPass || type > kAllpass) type = kLowPass;
  // The coefficients follow at the next block (or value), which designs before filtering.
  typeRequest_.store(type | (id == kParamAll ? kKeepHistory : 0), std::memory_order_release);
}

void Filter::start() {
  Zimble::start();
  clearHistory();
}

void Filter::stop() {
  Zimble::stop();
  clearHistory();
}

void Filter::setMode(int32_t mode, bool fire) {
  const int32_t before = getMode();
  Zimble::setMode(mode, fire);
  // Only the move into processing asks for a clear; setting the same mode again leaves the history
  // running.
  if (mode == kModeProcessing && before != kModeProcessing)
    clearRequested_.store(true, std::memory_order_release);
}

double Filter::limitFrequency(double f) const {
  return limitFilterFrequency(f, kLowestFrequency, 0.99 * getDSPInfo()->nyquist);
}

void Filter::beginBlock(double frequency, double bandwidth, double gain) {
  const int32_t request = typeRequest_.load(std::memory_order_acquire);
  type_ = request & 0xFF;
  // A full refresh makes the types compare equal below: going from 0 to 1 with the flag set turns
  // previousType_ into 1, and the history survives.
  if (request & kKeepHistory) previousType_ = type_;
  frequency_ = limitFrequency(frequency);
  bandwidth_ = bandwidth;
  gain_ = gain;
  const BiquadCoefficients k =
      designBiquad(type_, frequency_, bandwidth_, gain_, getDSPInfo()->samplePeriod);
  if (k.finite()) k_ = k;  // else the previous block's design stays
  // Must come before the callers read the history, or the new type would start on the old type's
  // samples.
  if (type_ != previousType_ || clearRequested_.exchange(false, std::memory_order_acq_rel))
    clearHistory();
  previousType_ = type_;
}

namespace {
// Bandwidth and gain of a block: 1 octave and 0 dB while the input has no cable; a connected
// bandwidth of 0 or less (or NaN) is the narrowest one.
double biquadBandwidth(bool connected, double value) {
  if (!connected) return 1.0;
  // A bandwidth of 0 would make alpha 0 and a2 equal to a0, putting the poles on the unit circle,
  // where ringing never decays.
  return value > 0.0 ? value : Filter::kLowestBandwidth;
}
}  // namespace

void Filter::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* x = sampleInput(0);
  // Only the first sample of each control input counts; its value holds for the whole block.
  beginBlock(sampleInput(1)[0], biquadBandwidth(isPortConnected(kSideInput, 2), sampleInput(2)[0]),
             isPortConnected(kSideInput, 3) ? sampleInput(3)[0] : 0.0);
  const BiquadCoefficients k = k_;
  double x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) {
    const double y = k.b0 * x[i] + k.b1 * x1 + k.b2 * x2 - k.a1 * y1 - k.a2 * y2;
    // Older values move first: x2 must take x1 before x1 is overwritten, and likewise for y.
    x2 = x1, x1 = x[i], y2 = y1, y1 = y;
    out[i] = y;
  }
  x1_ = x1, x2_ = x2, y1_ = y1, y2_ = y2;
}

// Advances the same history as process by one sample, but redesigns the coefficients for every
// value.
void Filter::processOneValue() {
  beginBlock(inputValue(1), biquadBandwidth(isPortConnected(kSideInput, 2), inputValue(2)),
             isPortConnected(kSideInput, 3) ? inputValue(3) : 0.0);
  const double x = inputValue(0);
  const double y = k_.b0 * x + k_.b1 * x1_ + k_.b2 * x2_ - k_.a1 * y1_ - k_.a2 * y2_;
  x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
  outputValue(0) = y;
}

}  // namespace korvane
