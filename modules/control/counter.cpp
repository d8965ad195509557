/*
 * Counts from a minimum to a maximum, one step each time a period of samples has passed, and
 * returns to the minimum after the maximum or on a reset. The block and one-sample paths share
 * sample(), while the discrete form walks the positions of the block through tick() and emits an
 * event only when the count steps or is reset. Parameter changes may come from any thread, so
 * bounds and count are atomics.
 */
#include "modules/control/counter.h"

namespace korvane {

namespace {
std::atomic<CounterEditorFactory> counterEditorFactory{nullptr};
}  // namespace

void setCounterEditorFactory(CounterEditorFactory factory) {
  counterEditorFactory.store(factory, std::memory_order_release);
}

ContainedGUI* Counter::createContainedGUI(void* parentWindow) {
  if (CounterEditorFactory make = counterEditorFactory.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

Counter::Counter(int discrete) : ControlValueZimble("Counter", "Counter", discrete != 0, 2, 1) {
  clearFlags(kFlagRandomize);
  addUnboundedReal(0, "Min Value", 1.0, 0, -1000000.0, 1000000.0, 0.01, kControlTextBox);
  addUnboundedReal(1, "Max Value", 16.0, 0, -1000000.0, 1000000.0, 0.01, kControlTextBox);
  addOSCCommand("min_set", "Set the min value:\n[int]", kAcceptInt,
                [this](const OSCCommandArgument* a) { setAndFireInt(0, a->intValue); });
  addOSCCommand("max_set", "Set the max value:\n[int]", kAcceptInt,
                [this](const OSCCommandArgument* a) { setAndFireInt(1, a->intValue); });
}

void Counter::describePorts() {
  setPortName(kSideInput, 0, "Number of samples to increment at");
  setPortName(kSideInput, 1, "Reset Trigger Input");
  setPortName(kSideOutput, 0, "Counter Value");
}

void Counter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) {
    min_.store(intParameter(0), std::memory_order_relaxed);
    max_.store(intParameter(1), std::memory_order_relaxed);
  } else if (id == 0) {
    const int32_t lo = intParameter(0);
    min_.store(lo, std::memory_order_relaxed);
    if (count_.load(std::memory_order_relaxed) < lo) count_.store(lo, std::memory_order_relaxed);
  } else if (id == 1) {
    const int32_t hi = intParameter(1);
    max_.store(hi, std::memory_order_relaxed);
    if (count_.load(std::memory_order_relaxed) > hi) count_.store(hi, std::memory_order_relaxed);
  }
}

void Counter::stepCount() {
  // The sum is taken in 64 bits, so a count at the top of the 32-bit range still compares as
  // greater than the maximum and wraps. With bounds 1 and 16, 16 goes to 1.
  const int64_t next = int64_t(count_.load(std::memory_order_relaxed)) + 1;
  count_.store(next > max_.load(std::memory_order_relaxed) ? min_.load(std::memory_order_relaxed)
                                                           : int32_t(next),
               std::memory_order_relaxed);
}

// The reset sample counts as the first of the period: with a period of 4 the minimum is put out on
// that sample and the next three, and the step comes on the fourth after it.
double Counter::sample(double r) {
  if (truncToInt32(r) == 1) {
    sampleCounter_ = 1;
    count_.store(min_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  } else {
    ++sampleCounter_;
  }
  if (sampleCounter_ > period_) {
    stepCount();
    sampleCounter_ = 1;
  }
  return double(count_.load(std::memory_order_relaxed));
}

void Counter::process() {
  if (isDiscrete()) {
    processDiscrete();
    return;
  }
  // One period holds for the whole block, taken from its first sample; zero and negative values
  // keep the previous one.
  const int32_t p = truncToInt32(sampleInput(0)[0]);
  if (p > 0) period_ = p;
  const uint32_t n = blockSize();
  const double* reset = sampleInput(1);
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) out[i] = sample(reset[i]);
}

void Counter::processOneValue() {
  const int32_t p = truncToInt32(inputValue(0));
  if (p > 0) period_ = p;
  outputValue(0) = sample(inputValue(1));
}

void Counter::tick(int32_t position) {
  ++sampleCounter_;
  if (periodKnown_ && sampleCounter_ > period_) {
    stepCount();
    sampleCounter_ = 1;
    emit(0, position, double(count_.load(std::memory_order_relaxed)));
  }
}

void Counter::processDiscrete() {
  int32_t a = 0;
  forEachTimeSlot([&](int32_t o, uint64_t present) {
    for (int32_t t = a + 1; t <= o; ++t) tick(t);
    // The period is taken before the reset, so a reset arriving together with the very first
    // period already acts.
    if ((present & 1u) != 0 && lastEvent(0).kind == DiscreteEvent::kReal) {
      period_ = truncToInt32(lastValue(0));
      periodKnown_ = true;
    }
    if ((present & 2u) != 0 && truncToInt32(lastValue(1)) != 0 && periodKnown_) {
      const int32_t lo = min_.load(std::memory_order_relaxed);
      count_.store(lo, std::memory_order_relaxed);
      sampleCounter_ = 1;
      emit(0, o, double(lo));
    }
    a = o;
  });
  const int32_t n = int32_t(blockSize());
  // The ticks of a block add up to n: with one slot at 10 in a block of 64, ten run before it and
  // 54 here.
  for (int32_t t = a; t < n; ++t) tick(t);
}

}  // namespace korvane
