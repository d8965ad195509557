#pragma once
// Stacks: store incoming items (audio-rate values, MIDI events or discrete events) on a push
// trigger and give them back one at a time on a pop trigger, oldest first ("FIFO") or newest
// first ("LIFO"); a trigger output marks the pop that empties the store. A trigger is a value of
// exactly 1.0. Within one sample (or one event time) the pop comes before the push.
//
// Threads: the store belongs to the processing thread. It has no size limit: its nodes come from
// a pool that the non-GUI idle tick tops up off the processing thread, so storing never calls
// the heap there; only when no memory can be had is an item dropped, counted and reported in an
// error line by the idle tick. "Stack Type" is one 32-bit value read without a lock.

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/records.h"
#include "model/zimble.h"
#include "modules/utility/item_store.h"

namespace korvane {

// What the three stacks share: "Stack Type", the idle tick that grows the pool, the push rule.
template <class T>
class StackModule : public Zimble, public NonGuiIdleListener {
 public:
  enum StackType : int32_t { kFIFO = 0, kLIFO = 1 };

  void parameterChanged(int32_t id, Parameter* parameter) override;
  void initialize() override;
  void onNonGuiIdle() override;

  int32_t stackType() const { return type_.load(std::memory_order_relaxed); }
  ItemStore<T>& store() { return store_; }

 protected:
  explicit StackModule(const PendingNodePool::Sizes& sizes);
  ~StackModule() override;
  // Processing thread: at the top of every block.
  void beginBlock() { store_.pool().adoptChunks(); }
  void push(const T& item) { store_.push(item, type_.load(std::memory_order_relaxed) == kLIFO); }
  // Names the ports in port order on each side.
  void namePorts(std::initializer_list<const char*> inputs,
                 std::initializer_list<const char*> outputs);

 private:
  std::atomic<int32_t> type_{kFIFO};
  ItemStore<T> store_;
  IdleRegistration idle_{nullptr, this};
};

class SampleStack : public StackModule<double> {
 public:
  static constexpr const char* kTypeId = "com.korvane.SampleStack";
  SampleStack();
  void describePorts() override;
  void process() override;
  void processOneValue() override;

 private:
  // One sample: the pop, then the push; the two output values.
  void step(double value, double pop, double push, double& out, double& empty);
};

class MIDIStack : public StackModule<MIDIEvent> {
 public:
  static constexpr const char* kTypeId = "com.korvane.MIDIStack";
  MIDIStack();
  void describePorts() override;
  void initialize() override;
  void process() override;
};

class DiscreteStack : public StackModule<DiscreteEvent> {
 public:
  static constexpr const char* kTypeId = "com.korvane.DiscreteStack";
  DiscreteStack();
  void describePorts() override;
  void initialize() override;
  void process() override;
};

}  // namespace korvane
