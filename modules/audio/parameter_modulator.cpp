/*
 * Turns a signal or a stream of events into changes of one parameter, which its links carry on to
 * other modules. Terminal modulators run from tick(), which first runs the cycle and then
 * modulates; passthrough ones run from process() and also copy their input to the output. Both
 * paths end in modulate(): the absolute kind sets a value clamped to the user's range, the
 * relative kind fires whole steps up or down. Audio input is reduced to at most one change per
 * block, while discrete input is handled event by event.
 */
#include "modules/audio/parameter_modulator.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "model/board_moved_values.h"

namespace korvane {

// ---- shared ----

ModulatorBase::ModulatorBase(bool passthrough, bool discrete)
    : passthrough_(passthrough),
      discrete_(discrete),
      registration_(passthrough ? nullptr : this, ClockRegistration::List::Post) {}

ModulatorBase::~ModulatorBase() { registration_.detach(); }

void ModulatorBase::initialize() { registration_.attach(*this); }
void ModulatorBase::preDSPInfoChanged() { registration_.beforeChange(*this); }
void ModulatorBase::dspSettingsChanged() { registration_.afterChange(*this); }

// The values a modulator moves are the board's own doing, no edit of the board.
void ModulatorBase::process() {
  // Has to stay alive until modulate() returns, so that the changes fired there fall within its
  // scope.
  const BoardMovedValues moved;
  modulate(passthrough_);
}

void ModulatorBase::tick(uint64_t stamp, bool isPre) {
  if (isPre || passthrough_ || getMode() != kModeProcessing) return;
  // An audio ParameterModulator runs even without a cable; discrete and relative ones wait for a
  // connection.
  if (!runsUnconnected() && !isPortConnected(kSideInput, 0)) return;
  // Comes before modulate(), which reads the input buffers of this cycle. The BoardMovedValues
  // scope opens afterwards and so covers the modulation alone.
  runCycle(int64_t(stamp), true);
  const BoardMovedValues moved;
  modulate(false);
}

// ---- absolute ----

namespace {
const char* absoluteTypeId(bool passthrough, bool trigger, bool discrete) {
  if (discrete)
    return passthrough ? "com.korvane.discrete.ParameterModulator1"
                       : "com.korvane.discrete.ParameterModulator";
  if (passthrough)
    return trigger ? "com.korvane.ParameterModulator1Trigger" : "com.korvane.ParameterModulator1";
  return trigger ? "com.korvane.ParameterModulatorTrigger" : "com.korvane.ParameterModulator";
}
}  // namespace

namespace {
std::atomic<ParameterModulatorEditorFactory> gParameterModulatorEditor{nullptr};
}  // namespace

void setParameterModulatorEditorFactory(ParameterModulatorEditorFactory factory) {
  // The release store pairs with the acquire load in createContainedGUI(), so a thread that sees
  // the factory also sees what was set up before it was installed.
  gParameterModulatorEditor.store(factory, std::memory_order_release);
}

ContainedGUI* ParameterModulator::createContainedGUI(void* parentWindow) {
  if (ParameterModulatorEditorFactory make = gParameterModulatorEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

// A discrete modulator drops the trigger here, so the type id, name and ports below must be chosen
// from trigger_ and not from the argument.
ParameterModulator::ParameterModulator(uint32_t passthrough, bool trigger, int32_t discrete)
    : ModulatorBase(passthrough != 0, discrete != 0), trigger_(trigger && discrete == 0) {
  setTypeId(absoluteTypeId(passthrough_, trigger_, discrete_));
  std::string name =
      passthrough_ ? "Parameter Modulator Passthrough (abs)" : "Parameter Modulator (abs)";
  if (trigger_) name += " Trigger";
  setTypeName(name);
  setName(name);
  if (discrete_)
    setPortCounts(PortKind::Discrete, 1, passthrough_ ? 1 : 0);
  else
    setPortCounts(PortKind::Sample, trigger_ ? 2 : 1, passthrough_ ? 1 : 0);
  setFlags(getFlags() & ~kFlagRandomize);
  const double big = double(std::numeric_limits<float>::max());
  Parameter* p = insertParameter(new Parameter(this, 0, "Modulation", 0.0, 0, true, "", 3, -big,
                                               big, 0.01, kScalingLinear, ""));
  modulation_ = p;
  // The hard limits span the whole float range, while the user's range starts at -1 to 1.
  // clampToUserRange() works with the latter, so this range decides what reaches the targets.
  p->setRangeMin(-1.0);
  p->setRangeMax(1.0);
  p->setDefaultRange(-1.0, 1.0);
}

void ParameterModulator::describePorts() {
  if (trigger_) setPortName(kSideInput, 1, "Trigger Input");
}

double ParameterModulator::clampToUserRange(double v) {
  Parameter* p = modulation_;
  // Read on every call, so a range edited during playback applies to the next value.
  const double lo = p->getRangeMin(), hi = p->getRangeMax();
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

void ParameterModulator::setAndFire(double value) {
  Parameter* p = modulation_;
  setParameterDouble(p, value);
  fireParameterUpdate(p, true);
}

void ParameterModulator::addLink(int32_t id, Parameter* follower) {
  ModulatorBase::addLink(id, follower);
  const double last = lastDiscrete_.load(std::memory_order_relaxed);
  // A newly linked parameter gets the last event's value at once instead of waiting for the next
  // event. kNone marks that no event has arrived yet.
  if (discrete_ && last != kNone) setAndFire(last);
}

void ParameterModulator::modulate(bool withOutput) {
  if (discrete_) {
    const std::vector<DiscreteEvent>& in = discreteInput(0);
    bool setInBlock = false;
    double setValue = 0.0;
    for (const DiscreteEvent& e : in) {
      if (e.kind == DiscreteEvent::kReal) {
        const double c = clampToUserRange(e.value);
        // Within a block, a repeat of the value just set is not fired again: 0.2, 0.2, 0.5, 0.2
        // fires 0.2, 0.5, 0.2. The memory is local to the block, so the first real event of a
        // block fires even if it equals the last one of the block before.
        if (!setInBlock || c != setValue) {
          setAndFire(c);
          setInBlock = true;
          setValue = c;
        }
        lastDiscrete_.store(c, std::memory_order_relaxed);
      }
      // Events of every kind are passed on in their order, with their values unclamped.
      if (withOutput) discreteOutput(0).push_back(e);
    }
    return;
  }
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  if (withOutput) std::memcpy(sampleOutput(0), in, n * sizeof(double));
  if (trigger_) {
    const double* trig = sampleInput(1);
    bool fired = false;
    double taken = 0.0;
    for (uint32_t i = 0; i < n; ++i)
      if (std::trunc(trig[i]) == 1.0) {
        fired = true;
        taken = in[i];
      }
    if (fired) setAndFire(clampToUserRange(taken));
    return;
  }
  // The highest sample stands for the block, by signed value: -0.9, 0.25, -0.5 gives 0.25. It
  // fires only on a change after clamping, so a steady signal causes no stream of updates. As
  // lastAudio_ starts at 0, an initial silence fires nothing.
  double v = in[0];
  for (uint32_t i = 1; i < n; ++i)
    if (in[i] > v) v = in[i];
  const double c = clampToUserRange(v);
  if (c != lastAudio_) {
    setAndFire(c);
    lastAudio_ = c;
  }
}

// ---- relative ----

ParameterModulatorRelative::ParameterModulatorRelative(uint32_t passthrough, int32_t discrete)
    : ModulatorBase(passthrough != 0, discrete != 0) {
  const char* id = discrete_ ? (passthrough_ ? "com.korvane.discrete.ParameterModulatorRelative1"
                                             : "com.korvane.discrete.ParameterModulatorRelative")
                             : (passthrough_ ? "com.korvane.ParameterModulatorRelative1"
                                             : "com.korvane.ParameterModulatorRelative");
  setTypeId(id);
  const char* name =
      passthrough_ ? "Parameter Modulator Passthrough (rel)" : "Parameter Modulator (rel)";
  setTypeName(name);
  setName(name);
  if (discrete_)
    setPortCounts(PortKind::Discrete, 1, passthrough_ ? 1 : 0);
  else
    setPortCounts(PortKind::Sample, 1, passthrough_ ? 1 : 0);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
  setEditorKind(2);
  modulation_ = insertParameter(new Parameter(this, 0, "Relative Modulation", 0.0, 0, true, "", 3,
                                              0.0, 1.0, 0.01, kScalingLinear, ""));
}

void ParameterModulatorRelative::step(double value) {
  // Fractions are cut towards zero: 2.7 gives two increments, -1.5 one decrement, and anything
  // strictly between -1 and 1 nothing. Infinite values and not-a-number are ignored, since they
  // have no integer count.
  const double t = std::trunc(value);
  if (!std::isfinite(t)) return;
  // Far beyond any parameter's step count; keeps the count inside an int.
  const double bounded = std::fmax(-1.0e6, std::fmin(1.0e6, t));
  const int32_t n = int32_t(bounded);
  if (n >= 1) fireIncrement(modulation_, n);
  if (n <= -1) fireDecrement(modulation_, -n);
}

void ParameterModulatorRelative::modulate(bool withOutput) {
  if (discrete_) {
    for (const DiscreteEvent& e : discreteInput(0)) {
      if (e.kind == DiscreteEvent::kReal) step(e.value);
      if (withOutput) discreteOutput(0).push_back(e);
    }
    return;
  }
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  if (withOutput) std::memcpy(sampleOutput(0), in, n * sizeof(double));
  double peak = in[0];
  // The sample of largest magnitude keeps its sign, and the earlier one wins a tie: 0.5, -3.2, 3.2
  // gives -3.2 and so three decrements. There is no comparison with the previous block, so a
  // steady 1.0 steps once per block.
  for (uint32_t i = 1; i < n; ++i)
    if (std::fabs(in[i]) > std::fabs(peak)) peak = in[i];
  step(peak);
}

}  // namespace korvane
