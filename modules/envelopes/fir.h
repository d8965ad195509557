#pragma once
// FIR: one audio stream convolved with taps typed as text ("Zeroes": numbers separated by
// commas), the input divided by "Gain", and the latency of a linear-phase filter of that
// length (half the order) on a second output.
//
// Threads: the tap table is rebuilt on the GUI thread (the named command "FIR_setZeroes",
// posted as context event 12 by every change of "Zeroes" and at load) under the lock "ZFIR",
// waited for in 10 ms steps. Processing only tries the lock, once per block (or per cycle
// through lockForCycle on the one-value path), and outputs silence on output 0 for a block in
// which the table is being replaced; the latency output keeps the order of the table in use.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

class FIR : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.FIR";
  static constexpr const char* kSetZeroesCommand = "FIR_setZeroes";
  static constexpr const char* kZeroesOSCCommand = "zeroes_set";
  // The order is a 16-bit count: a longer list is cut to this many taps.
  static constexpr uint32_t kMaxTaps = 65535;
  enum ParameterId : int32_t { kIntendedRate = 0, kZeroes = 1, kGain = 2 };

  FIR();
  ~FIR() override;

  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;
  void process() override;
  void processOneValue() override;
  void lockForCycle() override;
  void unlockAfterCycle() override;
  void stop() override;

  // The table in use, read under "ZFIR" (GUI thread, tests).
  std::vector<double> taps();
  uint16_t order() const { return order_.load(std::memory_order_acquire); }
  bool skipsEvenTaps();

 private:
  // The taps with their history: a ring of twice the padded length, each input written at
  // two places so that the newest `length` values always lie in a row, newest first.
  struct Table {
    double* taps = nullptr;     // length values, zero past the taps read
    double* history = nullptr;  // 2 x length values
    uint32_t length = 0;        // taps read (at least 1) rounded up to whole groups of four
    uint32_t position = 0;      // where the newest value stands, 0 .. length - 1
    uint16_t order = 0;
    bool skipEven = false;      // c[2], c[4], ... below c[order] are all zero
  };

  void requestZeroes();
  void applyZeroes();
  static Table buildTable(const std::vector<double>& taps);
  static void freeTable(Table& table);
  double filterSample(double x);

  Table table_;                             // guarded by lock_
  std::atomic<uint16_t> order_{0};          // the order of table_, also read without the lock
  std::atomic<double> inputFactor_{1.0};    // 1 / "Gain"
  bool cycleLocked_ = false;                // processing thread only
  Mutex lock_{"ZFIR"};
};

}  // namespace korvane
