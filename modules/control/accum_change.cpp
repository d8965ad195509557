/*
 * Results here depend on samples arriving in order, because a running or previous value is kept
 * between them. The accumulator sends block and single-value processing through one step function,
 * which combines, wraps and then writes both outputs; parameter changes reach it through relaxed
 * atomics. The change detector compares with its stored value before replacing it, and keeps
 * separate memory for events and for samples.
 */
#include "modules/control/accum_change.h"

#include <cmath>

namespace korvane {

namespace {
// Steps of one width taken before the remainder is used instead.
constexpr int kWidthSteps = 16;
}  // namespace

// With lo 0 and hi 10, 25 moves to 15 and then 5, and -3 becomes 10 - 3 = 7.
bool wrapIntoRange(double& value, double lo, double hi) {
  if (lo <= value && !(value >= hi)) return false;
  // Must come before the arithmetic: no number of widths brings an infinity into range, and fmod
  // of one gives not-a-number.
  if (!std::isfinite(value)) {
    value = lo;
    return true;
  }
  const double width = hi - lo;
  for (int i = 0; i < kWidthSteps && value >= hi; ++i) value = value - hi + lo;
  for (int i = 0; i < kWidthSteps && value < lo; ++i) value = hi - (lo - value);
  // After 16 steps 1003 in [0, 10) stands at 843, and fmod gives 3. A value a hair below lo can
  // also land here, because hi - (lo - value) may round to hi itself, which the range excludes.
  if (value >= hi || value < lo) {
    value = lo + std::fmod(value - lo, width);
    if (value < lo) value += width;
    if (value >= hi) value = lo;
  }
  return true;
}

// ---------------------------------------------------------------- accumulator

Accum::Accum() : ControlValueZimble("Accum", "Accum", false, 5, 2) {
  addChoice(0, "Accumulation Type", 0, {"+=", "-=", "*=", "/="});
  addSwitch(1, "Loop values between Low/High", false);
}

void Accum::describePorts() {
  setPortName(kSideInput, kValue, "Value to Accum");
  setPortName(kSideInput, kStart, "Start Value");
  setPortName(kSideInput, kReset, "Reset to start");
  setPortName(kSideInput, kLow, "Inclusive Lower Bound");
  setPortName(kSideInput, kHigh, "Exclusive Higher Bound");
  setPortName(kSideOutput, 0, "Accum Value");
  setPortName(kSideOutput, 1, "Wrap Around");
}

void Accum::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) type_.store(intParameter(0), std::memory_order_relaxed);
  if (id == 1 || id == kParamAll) loop_.store(boolParameter(1), std::memory_order_relaxed);
}

void Accum::step(const double* in, double* out) {
  const double v = in[kValue];
  // The start value is loaded before the operation, so this sample's input still counts: start 10
  // with += 2 gives 12.
  if (in[kReset] == 1.0) acc_ = in[kStart];
  switch (type_.load(std::memory_order_relaxed)) {
    case 0:
      acc_ += v;
      break;
    case 1:
      acc_ -= v;
      break;
    case 2:
      acc_ *= v;
      break;
    case 3:
      if (!(v >= -5e-10 && v <= 5e-10)) acc_ /= v;
      break;
    default:
      break;
  }
  double wrapped = 0.0;
  if (loop_.load(std::memory_order_relaxed)) {
    const double l = in[kLow];
    const double h = in[kHigh];
    const double lo = h < l ? h : l;
    const double hi = h < l ? l : h;
    if (lo <= acc_ && !(acc_ >= hi)) {
      // inside the range
    } else if (lo == lo && hi == hi && lo != hi) {
      wrapIntoRange(acc_, lo, hi);
      wrapped = 1.0;
    } else {
      // Equal bounds leave no width to wrap by, so the value is pinned to the bound and the wrap
      // flag stays 0.
      acc_ = lo;
    }
  }
  out[0] = acc_;
  out[1] = wrapped;
}

void Accum::process() {
  if (firstBlock_) {
    acc_ = sampleInput(kStart)[0];
    firstBlock_ = false;
  }
  runBlock<5, 2>([this](const double* in, double* out) { step(in, out); });
}

void Accum::processOneValue() {
  runOneValue<5, 2>([this](const double* in, double* out) { step(in, out); });
}

// ---------------------------------------------------------------- change detector

Change::Change(int discrete) : ControlValueZimble("Change", "Change", discrete != 0, 1, 1) {
  clearFlags(kFlagRandomize | kFlagPresets);
  setEditorKind(2);
}

void Change::describePorts() {
  setPortName(kSideInput, 0, "Value Input");
  setPortName(kSideOutput, 0, "Change Output");
}

void Change::process() {
  if (isDiscrete()) {
    for (const DiscreteEvent& e : discreteInput(0)) {
      if (e.kind != DiscreteEvent::kReal) continue;
      const double x = e.value;
      // The first event has nothing to compare with and only sets the baseline: 3, 5, 5, 2 emits
      // nothing, 1, nothing, -1.
      if (firstEvent_) {
        firstEvent_ = false;
      } else if (x > previousDiscrete_) {
        emit(0, e.offset, 1.0);
      } else if (!(x == previousDiscrete_)) {
        emit(0, e.offset, -1.0);
      }
      previousDiscrete_ = x;
    }
    return;
  }
  runBlock<1, 1>([this](const double* in, double* out) {
    const double x = in[0];
    out[0] = previous_ < x ? 1.0 : (x < previous_ ? -1.0 : 0.0);
    previous_ = x;
  });
}

void Change::processOneValue() {
  const double x = inputValue(0);
  outputValue(0) = x > previous_ ? 1.0 : (x >= previous_ ? 0.0 : -1.0);
  previous_ = x;
}

}  // namespace korvane
