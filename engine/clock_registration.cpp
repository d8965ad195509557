/*
 * Tracks where one listener is listed through two pointers, clock_ and context_, of which at most
 * one is set between calls. A DSP change runs beforeChange, then the swap of configurations, then
 * afterChange, which joins again if the listener is on no list.
 */
#include "engine/clock_registration.h"

#include "engine/clock.h"
#include "model/dsp_info.h"
#include "model/zimble.h"

namespace korvane {

Clock* ClockRegistration::configurationClock(const Zimble& module) {
  DSPInfo* dsp = module.getDSPInfo();
  return dsp == nullptr ? nullptr : dsp->clock;
}

// Needs clock_ set; the caller clears it afterwards.
void ClockRegistration::leaveClock() {
  if (list_ == List::Pre)
    clock_->removePreClockListener(listener_);
  else
    clock_->removePostClockListener(listener_);
}

void ClockRegistration::join(Zimble& module) {
  if (listener_ == nullptr) return;
  if (Clock* clock = configurationClock(module)) {
    if (list_ == List::Pre)
      clock->addPreClockListener(listener_);
    else
      clock->addPostClockListener(listener_);
    clock_ = clock;
    return;
  }
  ZimbleContext* context = module.getContext();
  // Without a context both pointers stay null, so a later attach can try again.
  if (context == nullptr) return;
  if (list_ == List::Pre)
    context->addPreClockListener(listener_);
  else
    context->addPostClockListener(listener_);
  context_ = context;
}

void ClockRegistration::attach(Zimble& module) {
  if (isAttached()) return;  // a second initialize must not list the module twice
  join(module);
}

bool ClockRegistration::beforeChange(Zimble& module) {
  hadOwnClock_ = configurationClock(module) != nullptr;
  if (clock_ != nullptr) {
    leaveClock();
    clock_ = nullptr;
  }
  return hadOwnClock_;
}

void ClockRegistration::afterChange(Zimble& module) {
  Clock* next = configurationClock(module);
  // Clearing context_ makes isAttached false, so the join below runs. A module that stays on its
  // context is not relisted and keeps its place in the order.
  if (next != nullptr && context_ != nullptr) {
    if (list_ == List::Pre)
      context_->removePreClockListener(listener_);
    else
      context_->removePostClockListener(listener_);
    context_ = nullptr;
  }
  if (!isAttached()) join(module);
  hadOwnClock_ = false;
}

void ClockRegistration::detach() {
  if (clock_ != nullptr) {
    leaveClock();
    clock_ = nullptr;
  }
  if (context_ != nullptr) {
    if (list_ == List::Pre)
      context_->removePreClockListener(listener_);
    else
      context_->removePostClockListener(listener_);
    context_ = nullptr;
  }
}

}  // namespace korvane
