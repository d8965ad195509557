#pragma once
// Evaluates a module after every cycle in which nothing pulled it.
//
// A module that shows what reaches it (a spectrum analyser, a value display) has outputs that
// pass its input on, and a module is evaluated only when something pulls its outputs: with no
// cable leaving it, or cables to modules nothing pulls either, it would never see its input. This
// listener sits on the post-clock list of the module's configuration clock (or its context's,
// through ClockRegistration) and gives the module, after the cycle, the evaluation a pull would
// have given it: inputs gathered for the cycle's stamp, modes, process. A module that was pulled
// in the cycle is already stamped and is not evaluated again.
//
// The owner calls attach from Zimble::initialize, beforeChange and afterChange around a change of
// DSP settings, and detach from its destructor (GUI thread, audio stopped). The tick runs on the
// cycle's thread.

#include <cstdint>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/zimble.h"

namespace korvane {

class UnpulledEvaluation final : public ClockListener {
 public:
  explicit UnpulledEvaluation(Zimble& module)
      : module_(module), registration_(this, ClockRegistration::List::Post) {}
  ~UnpulledEvaluation() override { registration_.detach(); }
  UnpulledEvaluation(const UnpulledEvaluation&) = delete;
  UnpulledEvaluation& operator=(const UnpulledEvaluation&) = delete;

  void attach() { registration_.attach(module_); }
  void beforeChange() { registration_.beforeChange(module_); }
  void afterChange() { registration_.afterChange(module_); }
  void detach() { registration_.detach(); }
  bool isAttached() const { return registration_.isAttached(); }

  void tick(uint64_t stamp, bool isPre) override {
    if (!isPre) module_.processCycle(int64_t(stamp));
  }

 private:
  Zimble& module_;
  ClockRegistration registration_;
};

}  // namespace korvane
