#pragma once
// Basic Audio Buffer ("com.korvane.BasicAudioBuffer"): a mono sample memory written at a record
// position and read at a play position, both audio signals, sample by sample under two gates that
// act only at exactly 1.0. Reads interpolate in one of six modes; a trigger clears the memory, at
// once or at the next non-GUI idle tick. "Size in ms" is applied by the idle tick, which
// reallocates (cleared) under the lock "BAB"; the processing thread only try-locks it and gives a
// silent block when it is busy. The memory is never saved with the board.

#include <atomic>

#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/audiofile/buffer_sample_memory.h"
#include "runtime/threads.h"

namespace korvane {

class BasicAudioBuffer : public Zimble, public NonGuiIdleListener {
 public:
  enum ParameterId : int32_t { kSizeMs = 0, kInterpolation = 1, kImmediateClearing = 2 };
  enum Input : uint32_t {
    kAudioIn = 0,
    kPlayPosition = 1,
    kPlayGate = 2,
    kRecordGate = 3,
    kRecordPosition = 4,
    kClearTrigger = 5,
  };

  BasicAudioBuffer();
  ~BasicAudioBuffer() override;

  void describePorts() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void process() override;
  // A pending resize, then a pending clear (under the lock, waiting in 10 ms steps).
  void onNonGuiIdle() override;

  int32_t sampleCount() const { return n_.load(std::memory_order_acquire); }
  double allocatedLength() const { return allocatedMs_; }
  bool clearPending() const { return clearPending_.load(std::memory_order_acquire); }
  bool resizePending() const { return resizePending_.load(std::memory_order_acquire); }
  // Entry k of the memory, guard entries included (k < N + 7); 0 without memory.
  double sampleAt(int32_t k) const;
  Mutex& dataLock() { return lock_; }

  // Applies "Size in ms" (on the thread that calls it; takes the lock only to reallocate).
  void resizeBuffer();

 private:
  void lockWaiting();

  BufferSampleMemory memory_;
  std::atomic<bool> resizePending_{false};
  std::atomic<bool> clearPending_{false};
  std::atomic<bool> immediate_{false};
  std::atomic<int32_t> mode_{5};
  std::atomic<int32_t> n_{0};
  double allocatedMs_ = 0.0;
  double appliedMs_ = 0.0;  // the size in force (a shrink keeps the allocation)
  Mutex lock_{"BAB"};
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
