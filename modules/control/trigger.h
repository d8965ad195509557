#pragma once
// The trigger: one sample of 1.0 (audio rate) or one value event of 1.0 (discrete) when the user
// presses "Send Trigger", when processing starts, at every bar start of the followed transport,
// or once after the board is loaded, depending on "Trigger at".
//
// It sits on a pre-clock list so that a press on a module nothing pulls is dropped (and the
// button released) before the next cycle instead of firing whenever a cable appears.
//
// Threads: a press (GUI, OSC, MIDI learn) only writes the pending offset and the press flag;
// processing and the pre-clock tick run on the processing thread. No lock is taken.

#include <atomic>
#include <cstdint>

#include "model/clock_listener.h"
#include "modules/control/control_value.h"

namespace korvane {

class Clock;

// Keeps a listener on the pre-clock list of the module's DSP configuration clock when it has
// one (inside a rate-adapter group), otherwise on the context's; remembers where it joined so
// that leaving never touches the wrong list. GUI thread, audio stopped.
class PreClockMembership {
 public:
  explicit PreClockMembership(ClockListener* listener) : listener_(listener) {}
  ~PreClockMembership() { leave(); }
  PreClockMembership(const PreClockMembership&) = delete;
  PreClockMembership& operator=(const PreClockMembership&) = delete;

  void join(Zimble& module);
  // Before a DSP change: leaves a configuration clock (it goes with its configuration).
  void beforeChange();
  // After a DSP change: joins the new configuration's clock, or the context's list again.
  void afterChange(Zimble& module);
  void leave();
  bool onConfigurationClock() const { return clock_ != nullptr; }
  bool onContext() const { return context_ != nullptr; }

 private:
  ClockListener* listener_;
  Clock* clock_ = nullptr;
  ZimbleContext* context_ = nullptr;
};

class Trigger : public ControlValueZimble, public ClockListener {
 public:
  enum ParameterId : int32_t { kTriggerAt = 0, kSendTrigger = 1 };
  enum Mode : int32_t { kManual = 0, kAtStart = 1, kEachMeasure = 2, kAtLoad = 3 };
  static constexpr int32_t kNone = -1;

  explicit Trigger(int discrete = 0);
  ~Trigger() override;

  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void start() override;
  void postLoad() override;
  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  // Pre-clock: a press on a module whose output has no cable is dropped.
  void tick(uint64_t stamp, bool isPre) override;

  int32_t pendingOffset() const { return pending_.load(std::memory_order_acquire); }
  int32_t mode() const { return mode_.load(std::memory_order_relaxed); }
  const PreClockMembership& clockMembership() const { return membership_; }

 private:
  // Releases the button after a press, or shows a mode trigger on it for linked parameters.
  void afterTrigger();
  // Takes the pending offset (kNone when there is none), inside the block.
  int32_t takePending();

  std::atomic<int32_t> pending_{kNone};
  std::atomic<int32_t> mode_{kManual};
  std::atomic<bool> press_{false};
  bool pulse_ = false;  // processing thread: the buffer holds last block's 1.0
  PreClockMembership membership_{this};
  Parameter* send_ = nullptr;
};

}  // namespace korvane
