/*
 * Turns gate and reset samples into gated output for a divider and a step sequencer. Each has a
 * step function that takes one sample of both inputs and returns the value held for the current
 * gate. An armed flag makes an edge out of a level: a closed gate arms it, the first open sample
 * uses it up. parameterChanged copies settings into atomics that step reads on later samples, and
 * block and single-value processing go through the same step, so they share one state.
 */
#include "modules/control/gate_trigger.h"

#include "runtime/text.h"

namespace korvane {

namespace {
// Constant-initialised, so a factory installed during start-up can't be overwritten by a later
// initialiser.
std::atomic<GateTriggerSequencerEditorFactory> gateTriggerSequencerEditorFactory{nullptr};
}  // namespace

void setGateTriggerSequencerEditorFactory(GateTriggerSequencerEditorFactory factory) {
  gateTriggerSequencerEditorFactory.store(factory, std::memory_order_release);
}

ContainedGUI* GateTriggerSequencer::createContainedGUI(void* parentWindow) {
  // Loaded once, so the null test and the call use the same pointer. The acquire pairs with the
  // release store in the setter.
  if (GateTriggerSequencerEditorFactory make = gateTriggerSequencerEditorFactory.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

// ---------------------------------------------------------------- divider

GateTriggerDivider::GateTriggerDivider()
    : ControlValueZimble("GateTriggerDivider", "Gate/Trigger Divider", false, 2, 1) {
  insertParameter(new Parameter(this, 0, "Divide by", int32_t(1), kControlSlider, true, "", 1, 128,
                                kScalingSteps));
}

void GateTriggerDivider::describePorts() {
  setPortName(kSideInput, 0, "Gate/Trigger Input");
  setPortName(kSideInput, 1, "Counter Reset Trigger Input");
  setPortName(kSideOutput, 0, "Divided Output");
}

void GateTriggerDivider::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != 0 && id != kParamAll) return;
  divisor_.store(intParameter(0), std::memory_order_relaxed);
  // A count gathered under the old divisor is dropped. armed_ stays as it is, so a gate already
  // open isn't counted a second time.
  gateCount_.store(0, std::memory_order_relaxed);
}

// With a divisor of 3, two gates store the counts 1 and 2; the third reaches 3, clears the count
// and passes. held_ takes g at the gate's first sample, so later level changes within that gate
// don't reach the output.
double GateTriggerDivider::step(double g, double r) {
  if (r == 1.0) {
    gateCount_.store(0, std::memory_order_relaxed);
    armed_ = true;
  }
  // Written as a negation so that a NaN input counts as a closed gate too.
  if (!(g > 0.0)) {
    armed_ = true;
    held_ = 0.0;
  } else if (armed_) {
    const int32_t count = gateCount_.load(std::memory_order_relaxed) + 1;
    armed_ = false;
    if (count >= divisor_.load(std::memory_order_relaxed)) {
      gateCount_.store(0, std::memory_order_relaxed);
      held_ = g;
    } else {
      gateCount_.store(count, std::memory_order_relaxed);
    }
  }
  return held_;
}

void GateTriggerDivider::process() {
  runBlock<2, 1>([this](const double* in, double* out) { out[0] = step(in[0], in[1]); });
}

void GateTriggerDivider::processOneValue() {
  runOneValue<2, 1>([this](const double* in, double* out) { out[0] = step(in[0], in[1]); });
}

// ---------------------------------------------------------------- sequencer

GateTriggerSequencer::GateTriggerSequencer(int steps)
    : ControlValueZimble("GateTriggerSequencer_" + std::to_string(steps < 1 ? 1 : steps),
                         "Gate/Trigger Sequencer", false, 2, 1),
      numSteps_(steps < 1 ? 1 : steps),
      steps_(new std::atomic<uint8_t>[size_t(numSteps_)]) {
  endIndex_.store(numSteps_ - 1, std::memory_order_relaxed);
  for (int32_t k = 0; k < numSteps_; ++k) {
    // The array form of new may leave the atomics without a value, so each is stored before use.
    steps_[size_t(k)].store(0, std::memory_order_relaxed);
    char name[32];
    formatString(name, sizeof name, "Step Active %2d", k);
    insertParameter(new Parameter(this, k, name, false, kControlToggle, true, kScalingLinear));
  }
  // Ids follow the row length N: 0 to N-1 are the toggles, N the start, N+1 the end (32 and 33 for
  // 32 steps). parameterChanged relies on this layout.
  insertParameter(new Parameter(this, numSteps_, "Start Point", int32_t(1), kControlSlider, true,
                                "", 1, numSteps_, kScalingSteps));
  insertParameter(new Parameter(this, numSteps_ + 1, "End Point", numSteps_, kControlSlider, true,
                                "", 1, numSteps_, kScalingSteps));
}

void GateTriggerSequencer::describePorts() {
  setPortName(kSideInput, 0, "Gate/Trigger Input");
  setPortName(kSideInput, 1, "Sequence Reset Trigger Input");
  setPortName(kSideOutput, 0, "Gate/Trigger Output");
}

// Points outside 1 to N (a value typed past the range) are held to the row's ends, so a step is
// never looked up outside the row.
int32_t GateTriggerSequencer::pointIndex(int32_t id) {
  // Points count from 1, indices from 0: in a row of 32, point 1 gives 0 and point 40 is held to
  // 31.
  const int32_t index = intParameter(id) - 1;
  return index < 0 ? 0 : (index >= numSteps_ ? numSteps_ - 1 : index);
}

// Equal points count as backward; step then falls below the end and wraps to the start, so that
// one step repeats.
void GateTriggerSequencer::updateDirection() {
  forward_.store(
      startIndex_.load(std::memory_order_relaxed) < endIndex_.load(std::memory_order_relaxed),
      std::memory_order_relaxed);
}

void GateTriggerSequencer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const int32_t n = numSteps_;
  if (id == kParamAll) {
    for (int32_t k = 0; k < n; ++k)
      steps_[size_t(k)].store(intParameter(k) == 1 ? 1 : 0, std::memory_order_relaxed);
  } else if (id >= 0 && id < n) {
    steps_[size_t(id)].store(intParameter(id) == 1 ? 1 : 0, std::memory_order_relaxed);
  }
  if (id == kParamAll || id == n) startIndex_.store(pointIndex(n), std::memory_order_relaxed);
  if (id == kParamAll || id == n + 1) endIndex_.store(pointIndex(n + 1), std::memory_order_relaxed);
  // Has to follow both stores above, because the direction is worked out from the stored indices.
  if (id == kParamAll || id == n || id == n + 1) updateDirection();
}

double GateTriggerSequencer::step(double g, double r) {
  const int32_t start = startIndex_.load(std::memory_order_relaxed);
  const int32_t end = endIndex_.load(std::memory_order_relaxed);
  int32_t position = position_.load(std::memory_order_relaxed);
  if (r == 1.0) {
    position = start;
    if (g > 0.0) {
      // A gate open during the reset plays the start step at once; disarming keeps its next sample
      // from advancing the row.
      armed_ = false;
      held_ = stepOn(position) ? g : 0.0;
    } else {
      armed_ = true;
      held_ = 0.0;
    }
  } else if (!(g > 0.0)) {
    armed_ = true;
    held_ = 0.0;
  } else if (armed_) {
    // Start 5 and end 2 are the indices 4 and 1: gates walk 4, 3, 2, 1, then 0 is below the end
    // and wraps to 4.
    if (forward_.load(std::memory_order_relaxed)) {
      if (++position > end) position = start;
    } else {
      if (--position < end) position = start;
    }
    // A position left outside the row by a moved point starts over at the start.
    if (position < 0 || position >= numSteps_) position = start;
    held_ = stepOn(position) ? g : 0.0;
    armed_ = false;
  }
  position_.store(position, std::memory_order_relaxed);
  return held_;
}

void GateTriggerSequencer::process() {
  runBlock<2, 1>([this](const double* in, double* out) { out[0] = step(in[0], in[1]); });
}

void GateTriggerSequencer::processOneValue() {
  runOneValue<2, 1>([this](const double* in, double* out) { out[0] = step(in[0], in[1]); });
}

}  // namespace korvane
