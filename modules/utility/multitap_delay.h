#pragma once
// Multi-tap Delay: one audio input written into a power-of-two ring and read back at four taps,
// each tap's delay (in samples) given per sample by its own input, with one of six read kernels.
// "Size in ms" sets the ring; a change only marks a resize, which the next non-GUI idle tick
// carries out (a new, silent ring). A clear trigger of 1.0 (or OSC "delay_clear") empties the
// ring at once with "Immediate buffer clearing", else the outputs are silent until the next idle
// tick has cleared it.
//
// Threads: the ring, its length, mask and write index are guarded by the lock "ZMTD". Processing
// only tries it, once per block (or once per cycle through lockForCycle on the one-value path),
// and outputs silence for a block in which the lock is busy, without writing the input. The
// resize and the clear (GUI thread, or the OSC thread for an immediate "delay_clear") take it
// in 10 ms polls. The new ring is allocated and zeroed before the lock is taken, so only the
// swap happens under it.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/gui_timer.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

class MultitapDelay : public Zimble, public NonGuiIdleListener {
 public:
  static constexpr const char* kTypeId = "com.korvane.MultitapDelay";
  static constexpr const char* kSizeOSCCommand = "delay_size_set";
  static constexpr const char* kClearOSCCommand = "delay_clear";
  static constexpr int32_t kTaps = 4;
  static constexpr int32_t kMinSizeMs = 1;
  static constexpr int32_t kMaxSizeMs = 120000;
  enum ParameterId : int32_t { kSizeMs = 0, kInterpolation = 1, kImmediateClear = 2 };
  enum Interpolation : int32_t {
    kTruncation = 0,
    kRounding = 1,
    kLinear = 2,
    kSpline4 = 3,
    kHermite4 = 4,
    kSpline6 = 5,
  };
  // Input ports: the audio, the four tap delays, the clear trigger.
  static constexpr uint32_t kAudioInput = 0;
  static constexpr uint32_t kFirstDelayInput = 1;
  static constexpr uint32_t kClearInput = 5;

  MultitapDelay();
  ~MultitapDelay() override;

  void describePorts() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void process() override;
  void lockForCycle() override;
  void processOneValue() override;
  void unlockAfterCycle() override;

  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  // The non-GUI idle tick: a pending resize, else a pending clear (at most one per tick).
  void onNonGuiIdle() override { idle(); }
  void idle();
  // A new silent ring for "Size in ms" at the current sample rate; a size outside the range
  // sets the parameter back to the size last applied and keeps the ring.
  void resize();
  // Zeroes the ring, waiting for the lock in 10 ms polls.
  void clear();

  // The kernel's value for a read at integer delay d and fraction f from the sample written at
  // `written` (the sample d steps older sits at (written + d) & mask).
  static double readTap(int32_t interpolation, const double* ring, uint32_t mask, uint32_t written,
                        uint32_t d, double f);
  // How far beyond the integer delay the kernel reads.
  static uint32_t kernelReach(int32_t interpolation);

  // For tests and the editor (read under "ZMTD").
  uint64_t ringLength();
  int32_t appliedSizeMs() const { return appliedMs_.load(std::memory_order_relaxed); }
  bool resizePending() const { return resizePending_.load(std::memory_order_acquire); }
  bool clearPending() const { return clearPending_.load(std::memory_order_acquire); }
  Mutex& dataLock() { return lock_; }

 private:
  // One sample through the ring (lock held): the trigger, the write, the four taps.
  void step(double input, const double* delays, double trigger, double* outputs);
  void applyChoices();
  // Takes "ZMTD" polling every 10 ms.
  void waitForLock();

  // Guarded by lock_.
  double* ring_ = nullptr;
  uint64_t length_ = 0;
  uint32_t mask_ = 0;
  uint32_t write_ = 0;

  std::atomic<int32_t> appliedMs_{5000};
  std::atomic<int32_t> interpolation_{kLinear};
  std::atomic<bool> immediate_{false};
  std::atomic<bool> resizePending_{false};
  std::atomic<bool> clearPending_{false};
  bool cycleLocked_ = false;  // processing thread only
  Mutex lock_{"ZMTD"};
  ZimbleContext* idleContext_ = nullptr;
};

}  // namespace korvane
