#pragma once
// Building blocks for discrete (control-event) streams: converters between audio and events,
// the time between events, an activity trigger and a basic delay.
//
// Threads: everything runs on the thread that evaluates the board; "Sampling Type" is one
// 32-bit value written by parameterChanged and read once a block. The delay's pending events
// sit on nodes from a pool that the non-GUI idle tick grows, so they have no cap and storing
// never calls the heap on the processing thread; only when no memory can be had is an event
// dropped, counted and reported by the idle tick.

#include <atomic>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/block_split.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/records.h"
#include "model/zimble.h"
#include "modules/utility/item_store.h"

namespace korvane {

// A stepped signal holding the value of the latest event from its offset on.
class DiscreteToAudio : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.discrete.DiscreteToAudio";
  DiscreteToAudio();
  void process() override;
  double heldValue() const { return held_; }

 private:
  double held_ = 0.0;
  std::vector<DiscreteBlockSegment> segments_;
};

// Events from a signal: one per change, or one a block with its minimum, maximum or average
// (optionally only when that differs from the last one sent).
class AudioToDiscrete : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.discrete.AudioToDiscrete";
  enum SamplingType : int32_t {
    kAllChanges = 0,
    kMinimum = 1,
    kMinimumIfDifferent = 2,
    kMaximum = 3,
    kMaximumIfDifferent = 4,
    kAverage = 5,
    kAverageIfDifferent = 6,
  };
  AudioToDiscrete();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void initialize() override;
  void start() override;
  void process() override;

 private:
  static constexpr double kNoValueYet = std::numeric_limits<double>::max();
  void send(int32_t offset, double value);

  std::atomic<int32_t> type_{kAllChanges};
  double last_ = kNoValueYet;
};

// Passes its input and reports at each event the samples since the previous counted one.
class DiscreteTimeDelta : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.discrete.TimeDelta";
  DiscreteTimeDelta();
  void describePorts() override;
  void initialize() override;
  void start() override;
  void stop() override;
  void process() override;

 private:
  bool waiting_ = true;
  uint64_t counter_ = 0;
  std::vector<DiscreteBlockSegment> segments_;
};

// Passes its input and sends a trigger (value 1.0) for every event.
class DiscreteActivity : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.discrete.Activity";
  DiscreteActivity();
  void describePorts() override;
  void initialize() override;
  void process() override;
};

// Delays events by the samples the latest event on the second input gives.
class DiscreteBasicDelay : public Zimble, public NonGuiIdleListener {
 public:
  static constexpr const char* kTypeId = "com.korvane.DiscreteBasicDelay";
  DiscreteBasicDelay();
  ~DiscreteBasicDelay() override;
  void describePorts() override;
  void initialize() override;
  void start() override;
  void process() override;
  void onNonGuiIdle() override;
  ItemStore<DiscreteEvent>& pending() { return pending_; }

 private:
  ItemStore<DiscreteEvent> pending_;  // offsets from the current block's start, in order
  DiscreteEvent delayTime_;           // the latest delay-time event (empty until one came)
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
