#pragma once
// The computer keyboard and the board: KeyStroke turns keys typed into its
// editor window into a key number with down and up triggers; KeySender turns
// triggers into key strokes (with an optional modifier) sent to the window
// that has the keyboard focus.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

class KeyStroke;

// Builds the key stroke panel, which passes its frame's keys on; installed by the editor panels
// at start-up. Without it the generic parameter editor shows.
using KeyStrokeEditorFactory = ContainedGUI* (*)(KeyStroke* module, void* parentWindow);
void setKeyStrokeEditorFactory(KeyStrokeEditorFactory factory);

class KeyStroke : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.KeyStroke";
  // Key numbers 0 to 299: the editor gives 0 for the toolkit's special keys (codes 300 and up).
  static constexpr int32_t kKeyCount = 300;

  KeyStroke();

  void describePorts() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  // The pending key changes in ascending key order, one per sample from sample 0; changes
  // beyond the block stay pending for the next block. While the editor side holds the lock
  // the block is silent and the changes wait.
  void process() override;

  // GUI thread: one key-down or key-up of the editor window. rawCode is the toolkit's key code
  // (key is 0 for codes of 300 and up). A down of a key already held is the keyboard's
  // auto-repeat and is ignored.
  void keyEvent(int32_t key, bool down, int32_t rawCode);

 private:
  static constexpr int8_t kNoChange = -1;

  Mutex lock_{"ZKStroke"};
  // Guarded by lock_: per key its pending change (kNoChange, 0 up, 1 down) and whether it is held.
  int8_t pending_[kKeyCount];
  bool held_[kKeyCount] = {};
  int32_t pendingCount_ = 0;
};

class KeySender : public Zimble,
                  public ClockListener,
                  public GuiIdleListener,
                  public NonGuiIdleListener {
 public:
  static constexpr const char* kTypeId = "com.korvane.KeySender";
  static constexpr int32_t kModifierCount = 5;  // "None" .. "COMMAND"
  static constexpr int32_t kKeyChoiceCount = 81;  // "None" .. "F13"

  KeySender();
  ~KeySender() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void process() override {}
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // After every cycle: pulls the inputs and collects a code per trigger (1 down, 0 up), in
  // sample order, down before up at the same sample; hands them to the GUI side by try-lock,
  // keeping them for the next cycle while the lock is busy.
  void tick(uint64_t stamp, bool isPre) override;
  // GUI thread: sends the queued codes as key strokes.
  void onGuiIdle(double elapsedMs) override;
  // Grows the queue and the collection list ahead of need; reports dropped codes.
  void onNonGuiIdle() override;

  // The virtual-key code of a choice of "Key" / "Modifier": 0 for "None", -1 outside the list.
  static int32_t keyCodeForChoice(int32_t index);
  static int32_t modifierCodeForChoice(int32_t index);

  // Codes dropped because more came between idle ticks than the storage held (or no memory
  // could be had to grow it).
  uint64_t droppedCodes() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  void collect(int32_t code);
  // Grows the storage (lock_ held, not on the processing thread).
  void growStorageLocked();
  void send(uint32_t virtualKey, bool down);

  std::atomic<int32_t> modifier_{0};
  std::atomic<int32_t> key_{0};

  Mutex lock_{"ZKSender"};
  std::vector<int32_t> queue_;  // guarded by lock_
  // Guarded by lock_: larger storage the tick takes over for the collection list.
  std::vector<int32_t> spare_;
  std::atomic<bool> spareReady_{false};
  // Processing thread only; its size mirrored for the growth on the idle tick.
  std::vector<int32_t> collected_;
  std::atomic<size_t> collectedSize_{0};
  std::atomic<size_t> collectedCapacity_{0};
  std::vector<int32_t> sending_;  // GUI thread
  std::atomic<uint64_t> dropped_{0};
  uint64_t droppedReported_ = 0;  // idle tick

  ClockRegistration registration_{this, ClockRegistration::List::Post};
  IdleRegistration idle_{this, this};
};

}  // namespace korvane
