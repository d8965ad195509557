#pragma once
// Basic Filter: six first-order filters (one-pole, one-zero and one-pole one-zero, each as high
// and low pass) whose cutoff is an audio-rate input read at every sample.

#include <atomic>
#include <limits>
#include <type_traits>

#include "model/zimble.h"

namespace korvane {

class BasicFilter : public Zimble {
 public:
  enum Type { kOnePoleHP, kOnePoleLP, kOneZeroHP, kOneZeroLP, kBilinearHP, kBilinearLP };

  BasicFilter();

  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;
  void start() override;

  int type() const { return int(typeRequest_.load(std::memory_order_relaxed) & 0xFF); }

  BatchKernel batchKernel() const override { return &BasicFilter::processBatch; }
  // Every type writes the whole block; a type outside the six keeps the output.
  bool writesWholeSampleOutput() const override { return true; }
  BatchKernel chainKernel() const override { return &BasicFilter::processChain; }

 private:
  // A one-pole block: its input and output, the coefficients of its first frequency sample,
  // and whether the frequency holds that value through the block (one coefficient serves).
  struct OnePoleRun {
    const double* x = nullptr;
    const double* f = nullptr;
    double* out = nullptr;
    double g = 0.0, c = 0.0;
    bool steady = false;
  };
  // The frequency block a batch tested last: filters fed by one cutoff source read the same
  // block, which nothing in the batch writes, so one test serves them all.
  struct FrequencyTest {
    const double* f = nullptr;
    uint32_t count = 0;
    bool steady = false;
  };
  // The state every block reads and writes: in the module, or in the cycle record of the plan
  // that evaluates it (a board of many filters then reads each filter's next to the others').
  struct OnePoleCoefficient {
    double f = std::numeric_limits<double>::quiet_NaN(), period = 0.0, highest = 0.0, c = 0.0;
  };
  struct CycleState {
    uint32_t seenGeneration = 0;
    double y = 0.0;
    double x1 = 0.0;
    // The one-pole coefficient of the last block's first frequency sample, and what it was made
    // of: a block that starts on the same frequency at the same rate reuses it.
    OnePoleCoefficient onePoleAtBlockStart;
  };
  CycleState& state() { return *static_cast<CycleState*>(cycleState()); }
  // A module's blocks and state this cycle: its record's where the kernel has one.
  struct Cycle {
    CycleState* state;
    const double* x;
    const double* f;
    double* out;
  };
  Cycle cycle(CycleRecord* record);

  OnePoleRun prepareOnePole(const Cycle& cycle, FrequencyTest* tested = nullptr);
  // The steady one-pole blocks of several filters side by side, four to a vector register (two
  // without AVX or for a block size that is not a multiple of four), each lane the same
  // operations as the filter's own loop; the other blocks one by one.
  static void processBatch(Zimble* const* modules, CycleRecord* const* records, uint32_t count);
  // Filters in order, each after those before it. Where steady one-pole filters of one type
  // follow each other, each reading the one before, their stages run side by side, each lane a
  // stage one sample behind the one before; the other filters one by one.
  static void processChain(Zimble* const* modules, CycleRecord* const* records, uint32_t count);

  // Takes up a type change: the processing thread clears the state when the generation moved.
  int32_t takeType(CycleState& state);

  // type | generation << 8; every "Type" change (and the full refresh) bumps the generation.
  alignas(64) std::atomic<uint32_t> typeRequest_{0};
  CycleState own_;
  static_assert(std::is_trivially_copyable_v<CycleState>);
};

}  // namespace korvane
