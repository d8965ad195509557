#pragma once
// A list of numbers typed as text: an index on the input gives the entry with that index, a
// second output the number of entries. The list can be used in a shuffled order drawn on request
// and kept with the board; the list text can also be replaced over OSC.
//
// Threads: the lists and the cached lookup are guarded by "ZIVL", taken blocking by parameter
// changes and only tried by processing, which skips the block when the lock is busy.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/control/control_value.h"
#include "runtime/threads.h"

namespace korvane {

// The numbers of a list text: trimmed, split at ";", each part that is a number as a whole.
void parseValueList(const std::string& text, std::vector<double>& out);
// Each value with "%f" followed by ";".
std::string formatValueList(const std::vector<double>& values);

class IndexedValueList : public ControlValueZimble {
 public:
  enum ParameterId : int32_t { kValues = 0, kUseShuffled = 1, kShuffle = 2, kShuffledVersion = 3 };

  explicit IndexedValueList(int discrete = 0);
  void describePorts() override;
  void process() override;
  void lockForCycle() override;
  void processOneValue() override;
  void unlockAfterCycle() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // The lock guarding the lists (editors that change them as a whole, tests).
  Mutex& dataLock() { return dataLock_; }
  // Copies taken under the lock (tests and editors).
  std::vector<double> values();
  std::vector<double> shuffled();

 private:
  // The entry of an index, or false when there is none.
  bool lookup(double x, double& entry) const;
  // The cached audio-rate lookup of one index.
  double lookupCached(double x);
  // Draws a new order of values into shuffled_ (lock held) and gives its text.
  std::string shuffleLocked();
  void publishShuffled(const std::string& text);

  bool listSet_ = false;
  std::vector<double> values_;
  Mutex dataLock_{"ZIVL"};
  int64_t lastIndex_ = -1;
  double lastValue_ = 0.0;
  double count_ = 0.0;
  std::atomic<bool> useShuffled_{false};
  bool lockHeld_ = false;
  std::vector<double> shuffled_;
};

}  // namespace korvane
