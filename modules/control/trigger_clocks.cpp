/*
 * Turns triggers into gates, generates triggers and gates by counting samples, and replaces
 * unusable numbers with zero. The two clocks share CountingClock, which handles activation and
 * resets and calls the step() of the concrete clock once per sample. Counters live in the modules,
 * so a count runs on across block borders.
 */
#include "modules/control/trigger_clocks.h"

#include <cmath>

namespace korvane {

// ---------------------------------------------------------------- trigger to gate

TriggerToGate::TriggerToGate()
    : ControlValueZimble("TriggerToGate", "Trigger To Gate", false, 2, 1) {
  setEditorKind(2);
}

void TriggerToGate::describePorts() {
  setPortName(kSideInput, 0, "Trigger Input");
  setPortName(kSideInput, 1, "Gate Time In Samples");
  setPortName(kSideOutput, 0, "Gate Output");
}

double TriggerToGate::step(double trigger, double length) {
  // The length is read on every sample, so shortening it can close an open gate early. A length
  // below 1 never opens one.
  const int32_t limit = truncToInt32(length);
  const bool fired = trigger == 1.0;
  if (open_) {
    // With a limit of 3 the opening sample sets elapsed_ to 1, the next two reach 2 and 3, and the
    // fourth finds 4 > 3 and closes: three samples of 1.
    if (++elapsed_ > limit) {
      open_ = false;
      elapsed_ = 0;
      return 0.0;
    }
    // A trigger during an open gate restarts the count, so the gate is extended without dropping
    // to 0.
    if (fired) elapsed_ = 1;
    return 1.0;
  }
  if (fired && limit > 0) {
    open_ = true;
    elapsed_ = 1;
    return 1.0;
  }
  return 0.0;
}

void TriggerToGate::process() {
  runBlock<2, 1>([this](const double* in, double* out) { out[0] = step(in[0], in[1]); });
}

void TriggerToGate::processOneValue() {
  runOneValue<2, 1>([this](const double* in, double* out) { out[0] = step(in[0], in[1]); });
}

// ---------------------------------------------------------------- the clocks

CountingClock::CountingClock(const char* word, const char* typeName, const char* displayName)
    : ControlValueZimble(word, typeName, false, 2, 1) {
  setName(displayName);
  addSwitch(0, "Activate", false);
}

void CountingClock::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0) return;
  const bool on = boolParameter(0);
  // An activated clock (also one loaded active) starts with a reset.
  if (on) resetPending_.store(true, std::memory_order_relaxed);
  // Stored after the reset flag with release order, so a thread that acquires the active state
  // also sees the reset.
  active_.store(on, std::memory_order_release);
}

void CountingClock::stop() {
  Zimble::stop();
  resetPending_.store(true, std::memory_order_relaxed);
}

void CountingClock::process() {
  const uint32_t n = blockSize();
  double* out = sampleOutput(0);
  // While inactive the counter stands still and a pending reset is not consumed.
  if (!isActive()) {
    for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
    return;
  }
  bool pending = resetPending_.exchange(false, std::memory_order_relaxed);
  const double* length = sampleInput(0);
  const double* reset = sampleInput(1);
  for (uint32_t i = 0; i < n; ++i) {
    // The stored reset applies to the first sample only; after that the reset input alone decides.
    out[i] = step(length[i], pending || reset[i] == 1.0);
    pending = false;
  }
}

void CountingClock::processOneValue() {
  if (!isActive()) {
    outputValue(0) = 0.0;
    return;
  }
  const bool pending = resetPending_.exchange(false, std::memory_order_relaxed);
  outputValue(0) = step(inputValue(0), pending || inputValue(1) == 1.0);
}

TriggerClock::TriggerClock() : CountingClock("TriggerClock", "TriggerClock", "Trigger Clock") {}

void TriggerClock::describePorts() {
  setPortName(kSideInput, 0, "# of samples between triggers");
  setPortName(kSideInput, 1, "Reset Clock");
  setPortName(kSideOutput, 0, "Trigger Output");
}

double TriggerClock::step(double period, bool reset) {
  // A new period is loaded only at a trigger or a reset. With a period of 4, the reset sample
  // counts down to 3 and the trigger comes on the fourth sample, then on every fourth. Periods of
  // 0 and 1 fire on every sample.
  const int64_t full = truncToInt64(std::fabs(period));
  if (reset) counter_ = full;
  if (--counter_ > 0) return 0.0;
  counter_ = full;
  return 1.0;
}

GateClock::GateClock() : CountingClock("GateClock", "GateClock", "Gate Clock") {}

void GateClock::describePorts() {
  setPortName(kSideInput, 0, "# of samples for the gate to be active");
  setPortName(kSideInput, 1, "Reset Clock");
  setPortName(kSideOutput, 0, "Gate Output");
}

double GateClock::step(double length, bool reset) {
  // The length is taken only at a reset. A length of 3 counts 2, 1, 0 and gives three samples of
  // 1; without a cable the gate stays closed.
  if (reset) counter_ = isPortConnected(kSideInput, 0) ? truncToInt64(std::fabs(length)) : -1;
  if (--counter_ < 0) {
    // Pinned at -1 so that an idle clock does not count down without end.
    counter_ = -1;
    return 0.0;
  }
  return 1.0;
}

// ---------------------------------------------------------------- sanitizer

Sanitizer::Sanitizer() : ControlValueZimble("Sanitizer", "Sanitizer", false, 1, 1) {
  clearFlags(kFlagRandomize | kFlagPresets);
  setEditorKind(2);
}

// Infinities, not-a-number and subnormal values become 0, and negative zero becomes positive zero.
double Sanitizer::clean(double x) { return std::fpclassify(x) == FP_NORMAL ? x : 0.0; }

void Sanitizer::process() {
  runBlock<1, 1>([](const double* in, double* out) { out[0] = clean(in[0]); });
}

void Sanitizer::processOneValue() {
  runOneValue<1, 1>([](const double* in, double* out) { out[0] = clean(in[0]); });
}

}  // namespace korvane
