/*
 * Fires single triggers from a button, at start, at load or at bar starts. Every source writes a
 * sample offset into pending_, and processing consumes it, so a newer request replaces an older
 * one that has not been taken. press_ records that the request came from the button, which decides
 * how the button is shown afterwards and whether tick() may drop the request. PreClockMembership
 * keeps the module on the list that calls tick(), and moves it when the DSP configuration changes.
 */
#include "modules/control/trigger.h"

#include "engine/clock.h"
#include "model/dsp_info.h"
#include "model/event_rules.h"
#include "model/sync.h"

namespace korvane {

// ---------------------------------------------------------------- pre-clock membership

namespace {
Clock* configurationClock(const Zimble& module) {
  const DSPInfo* dsp = module.getDSPInfo();
  return dsp == nullptr ? nullptr : dsp->clock;
}
}  // namespace

void PreClockMembership::join(Zimble& module) {
  if (clock_ != nullptr || context_ != nullptr) return;  // never listed twice
  if (Clock* clock = configurationClock(module)) {
    clock->addPreClockListener(listener_);
    clock_ = clock;
  } else if (ZimbleContext* context = module.getContext()) {
    context->addPreClockListener(listener_);
    context_ = context;
  }
}

void PreClockMembership::beforeChange() {
  if (clock_ == nullptr) return;
  clock_->removePreClockListener(listener_);
  clock_ = nullptr;
}

void PreClockMembership::afterChange(Zimble& module) {
  // The context must be left first, because join() returns early while either pointer is set. A
  // module still listed with the context and given no configuration clock simply stays there.
  if (configurationClock(module) != nullptr && context_ != nullptr) {
    context_->removePreClockListener(listener_);
    context_ = nullptr;
  }
  join(module);
}

void PreClockMembership::leave() {
  beforeChange();
  if (context_ != nullptr) {
    context_->removePreClockListener(listener_);
    context_ = nullptr;
  }
}

// ---------------------------------------------------------------- trigger

Trigger::Trigger(int discrete) : ControlValueZimble("Trigger", "Trigger", discrete != 0, 0, 1) {
  setFlags(getFlags() | kFlagSyncFollower);
  addChoice(kTriggerAt, "Trigger at", 0,
            {"Manual only", "Start of Processing", "Start of each measure", "At Load"});
  send_ = insertParameter(new Parameter(this, kSendTrigger, "Send Trigger", false, kControlTrigger,
                                        true, kScalingLinear));
  send_->setSaveable(false);
  send_->setStrictThreshold(true);
}

// Leaves while the module is still whole. The member's own destructor calls leave() again and
// finds both pointers null.
Trigger::~Trigger() { membership_.leave(); }

void Trigger::describePorts() { setPortName(kSideOutput, 0, "Trigger Output"); }

void Trigger::initialize() { membership_.join(*this); }

void Trigger::preDSPInfoChanged() { membership_.beforeChange(); }

void Trigger::dspSettingsChanged() { membership_.afterChange(*this); }

void Trigger::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == kTriggerAt) {
    // Only a press counts: writing false to the button, as afterTrigger() and tick() do, requests
    // nothing.
    mode_.store(intParameter(kTriggerAt), std::memory_order_relaxed);
  } else if (id == kSendTrigger && boolParameter(kSendTrigger)) {
    press_.store(true, std::memory_order_relaxed);
    // Stored after press_ with release order, so the thread that takes this offset also sees the
    // press flag.
    pending_.store(0, std::memory_order_release);
  }
}

void Trigger::start() {
  Zimble::start();
  if (mode() == kAtStart) pending_.store(0, std::memory_order_release);
}

void Trigger::postLoad() {
  Zimble::postLoad();
  if (mode() == kAtLoad) pending_.store(0, std::memory_order_release);
}

void Trigger::tick(uint64_t, bool) {
  // Only presses are dropped. An offset set by start or load has no press flag and stays pending.
  if (!press_.load(std::memory_order_relaxed) || isPortConnected(kSideOutput, 0)) return;
  pending_.store(kNone, std::memory_order_release);
  setParameterBool(send_, false);
  press_.store(false, std::memory_order_relaxed);
}

int32_t Trigger::takePending() {
  // The exchange takes the offset and clears it in one step, so a request fires once even if
  // another thread writes at the same moment.
  const int32_t offset = pending_.exchange(kNone, std::memory_order_acq_rel);
  return offset == kNone ? kNone : clampOffset(offset, blockSize());
}

void Trigger::afterTrigger() {
  // Clears the flag while testing it, so a later mode trigger is not mistaken for this press.
  if (press_.exchange(false, std::memory_order_relaxed)) {
    setParameterBool(send_, false);
    return;
  }
  // Linked parameters see a momentary press; the module's own reaction is not run.
  setParameterBool(send_, true);
  fireParameterUpdate(send_, false);
  setParameterBool(send_, false);
}

void Trigger::process() {
  const uint32_t n = blockSize();
  if (mode() == kEachMeasure && getSyncSource() != nullptr) {
    const TransportInfo* t = getTransport();
    // The offset is checked for a negative value before the unsigned cast. In a block of 64, a bar
    // 20 samples away fires at sample 20, while one 100 samples away waits for a later block.
    if (t != nullptr && t->playing != 0 && t->samplesToNextBar >= 0 &&
        uint32_t(t->samplesToNextBar) < n) {
      pending_.store(t->samplesToNextBar, std::memory_order_release);
    }
  }
  if (isDiscrete()) {
    const int32_t offset = takePending();
    if (offset == kNone) return;
    discreteOutput(0).push_back(makeDiscrete(offset, 1.0, n));
    afterTrigger();
    return;
  }
  double* out = sampleOutput(0);
  // The buffer is zeroed only after a block that held a pulse, which relies on its contents
  // lasting between blocks. This must come before the new 1.0 is written, or that pulse would be
  // erased.
  if (pulse_) {
    for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
    pulse_ = false;
  }
  const int32_t offset = takePending();
  if (offset == kNone) return;
  out[offset] = 1.0;
  pulse_ = true;
  afterTrigger();
}

void Trigger::processOneValue() {
  outputValue(0) = 0.0;
  if (isDiscrete()) return;
  int32_t offset = pending_.load(std::memory_order_acquire);
  // Counted down one sample at a time; a newer press may replace the value meanwhile.
  while (offset > 0 &&
         !pending_.compare_exchange_weak(offset, offset - 1, std::memory_order_acq_rel)) {
  }
  // After a successful countdown offset still holds the old value, so this returns. An offset of 2
  // is silent for two calls and fires on the third, matching sample 2 of a block.
  if (offset != 0) return;
  // Fails if another thread has just replaced the offset; the new request is then left for the
  // next call.
  if (!pending_.compare_exchange_strong(offset, kNone, std::memory_order_acq_rel)) return;
  outputValue(0) = 1.0;
  afterTrigger();
}

}  // namespace korvane
