/*
 * Turns one numeric parameter into output, either as events sent on change or as a block filled
 * with one number. A parameter change stores the value in atomics that processing reads later, so
 * neither waits for the other. Event output compares with the last value sent, while sample output
 * compares with what its own buffer already holds.
 */
#include "modules/control/variable.h"

namespace korvane {

namespace {
std::atomic<VariableEditorFactory> editorFactory{nullptr};
}  // namespace

void setVariableEditorFactory(VariableEditorFactory factory) {
  editorFactory.store(factory, std::memory_order_release);
}

ContainedGUI* Variable::createContainedGUI(void* parentWindow) {
  if (VariableEditorFactory make = editorFactory.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

Variable::Variable(bool integer, int discrete)
    : ControlValueZimble(integer ? "VariableInt" : "Variable",
                         integer ? "Int Variable" : "Variable", discrete != 0, 0, 1),
      integer_(integer) {
  setName(integer ? "Variable (Int)" : "Variable");
  if (integer) {
    Parameter* p = insertParameter(new Parameter(this, 0, "Value", int32_t(0), kControlSlider, true,
                                                 "", -2147483647, 2147483647, kScalingSteps));
    p->setDefaultRange(0.0, 100.0);
    p->setRangeMin(0.0);
    p->setRangeMax(100.0);
  } else {
    addUnboundedReal(0, "Value", 0.0, 5, 0.0, 1.0, 0.01, kControlSlider);
  }
}

void Variable::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // kParamAll has to pass too, or a change of all parameters at once would leave the atomics at
  // their old values.
  if (id != kParamAll && id != 0) return;
  if (integer_) {
    const int32_t v = intParameter(0);
    // Both forms are kept: event output of the integer kind compares the int32_t, and the other
    // readers use the double.
    intValue_.store(v, std::memory_order_relaxed);
    value_.store(double(v), std::memory_order_relaxed);
  } else {
    value_.store(realParameter(0), std::memory_order_relaxed);
  }
}

void Variable::forgetSent() {
  // With these in place an unchanged 50 no longer matches the last value sent, so the next
  // discrete block emits it again.
  lastSent_.store(kNothingSent, std::memory_order_relaxed);
  lastSentInt_.store(kNothingSentInt, std::memory_order_relaxed);
}

void Variable::stop() {
  Zimble::stop();
  forgetSent();
}

// The next cable gets the current value at the next block.
void Variable::channelConnectionChanged(int side, uint32_t, bool disconnected) {
  if (side == kSideOutput && disconnected) forgetSent();
}

void Variable::process() {
  if (isDiscrete()) {
    if (integer_) {
      const int32_t v = intValue_.load(std::memory_order_relaxed);
      if (v == lastSentInt_.load(std::memory_order_relaxed)) return;
      emit(0, 0, double(v));
      lastSentInt_.store(v, std::memory_order_relaxed);
      return;
    }
    const double v = value_.load(std::memory_order_relaxed);
    const double last = lastSent_.load(std::memory_order_relaxed);
    if (!(v < last || v > last)) return;  // equal, or not a number
    emit(0, 0, v);
    lastSent_.store(v, std::memory_order_relaxed);
    return;
  }
  const double v = value_.load(std::memory_order_relaxed);
  double* out = sampleOutput(0);
  // Only sample 0 is compared, because a block is filled whole; not-a-number compares false both
  // ways and leaves the buffer as it was.
  if (!(v < out[0] || v > out[0])) return;  // still holds the value from an earlier block
  const uint32_t n = blockSize();
  for (uint32_t i = 0; i < n; ++i) out[i] = v;
}

void Variable::processOneValue() { outputValue(0) = value_.load(std::memory_order_relaxed); }

}  // namespace korvane
