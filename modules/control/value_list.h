#pragma once
// The value list: numbers typed as text, stepped through on triggers (next, reset to the first
// entry, previous) with wrap-around at both ends, in typed order or in a shuffled order. The
// 4-output forms also give the current index, the number of entries and a wrap-around trigger.
//
// Threads: the two lists are guarded by "ZVL". Parameter reactions and the OSC command take it
// blocking on the GUI or OSC thread; processing only tries it and holds its last outputs (audio
// rate) or drops the block's triggers (discrete) while it is busy. A reaction that reaches the
// module on a processing thread (a link from a module that fires while processing) is posted to
// the GUI thread as a module command instead, so processing never waits, parses or allocates.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/control/control_value.h"
#include "runtime/threads.h"

namespace korvane {

class ZimbleValueList : public ControlValueZimble {
 public:
  enum ParameterId : int32_t {
    kValues = 0,
    kSavePosition = 1,
    kUseShuffled = 2,
    kShuffle = 3,
    kShuffledVersion = 4,
  };
  // The module command that runs a parameter reaction on the GUI thread; the argument is the
  // parameter id.
  static constexpr const char* kReactCommand = "ZVL_parameterChanged";

  explicit ZimbleValueList(bool fourOutputs = false, int discrete = 0);

  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void lockForCycle() override;
  void unlockAfterCycle() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void stop() override;
  void preSave() override;
  void postLoad() override;
  int32_t updateCurrentPreset() override;
  void recallPreset(int32_t index) override;

  // Fisher-Yates over the list with a Mersenne Twister seeded with `seed`: for i = 1 .. n-1,
  // j uniform in 0..i (by rejection), entries i and j swapped.
  static void shuffleWithSeed(std::vector<double>& values, uint32_t seed);

  bool hasFourOutputs() const { return fourOutputs_; }
  uint64_t index() const { return index_.load(std::memory_order_relaxed); }
  Mutex& listLock() { return lock_; }
  // Copies taken under the lock (tests and editors).
  std::vector<double> values();
  std::vector<double> shuffled();

 private:
  enum class Move { kNone, kReset, kNext, kPrevious };
  struct Step {
    uint64_t index;
    double value;
    bool moved;    // the index moved (or was reset)
    bool wrapped;  // the wrap-around trigger fires
  };

  void react(int32_t id);
  // Makes the shuffled list a new order of the value list (lock held) and gives its text.
  std::string shuffleLocked(uint32_t seed);
  static uint32_t drawSeed();
  void publishShuffled(const std::string& text);
  void bringIndexIntoList();
  void storePosition();
  void restorePosition();

  // Lock held. The entry at i: 0 past the end; a shuffled list shorter than the value list
  // gives the typed entry where it has none.
  double entryAt(uint64_t i, bool useShuffled) const;
  Step step(uint64_t i, Move move, bool useShuffled) const;
  static Move moveOf(bool next, bool reset, bool previous);
  // Audio rate, lock held: one sample of every output.
  void stepSample(uint64_t& i, double& value, const double* in, double* out, bool useShuffled);
  void holdSample(double* out) const;
  void processDiscrete();

  const bool fourOutputs_;
  std::vector<double> values_;    // guarded by lock_
  std::vector<double> shuffled_;  // guarded by lock_
  Mutex lock_{"ZVL"};
  std::atomic<uint64_t> index_{0};
  double lastValue_ = 0.0;  // processing thread
  uint64_t lastCount_ = 0;  // processing thread
  std::atomic<bool> savePosition_{false};
  std::atomic<bool> useShuffled_{false};
  bool lockHeld_ = false;  // one-sample runs
};

}  // namespace korvane
