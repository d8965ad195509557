#pragma once
// Basic Filter: six first-order filters (one-pole, one-zero and one-pole one-zero, each as high
// and low pass) whose cutoff is an audio-rate input read at every sample.

#include <atomic>
#include <limits>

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
  OnePoleRun prepareOnePole(FrequencyTest* tested = nullptr);
  // The steady one-pole blocks of several filters side by side, four to a vector register (two
  // without AVX or for a block size that is not a multiple of four), each lane the same
  // operations as the filter's own loop; the other blocks one by one.
  static void processBatch(Zimble* const* modules, uint32_t count);
  // Filters in order, each after those before it. Where steady one-pole filters of one type
  // follow each other, each reading the one before, their stages run side by side, each lane a
  // stage one sample behind the one before; the other filters one by one.
  static void processChain(Zimble* const* modules, uint32_t count);

  // Takes up a type change: the processing thread clears the state when the generation moved.
  int32_t takeType();

  // The state every block reads, on one cache line of its own (a board of many filters reads
  // each filter's from farther than the nearest cache).
  // type | generation << 8; every "Type" change (and the full refresh) bumps the generation.
  alignas(64) std::atomic<uint32_t> typeRequest_{0};
  uint32_t seenGeneration_ = 0;
  double y_ = 0.0;
  double x1_ = 0.0;
  // The one-pole coefficient of the last block's first frequency sample, and what it was made
  // of: a block that starts on the same frequency at the same rate reuses it.
  struct OnePoleCoefficient {
    double f = std::numeric_limits<double>::quiet_NaN(), period = 0.0, highest = 0.0, c = 0.0;
  } onePoleAtBlockStart_;
  static_assert(sizeof(OnePoleCoefficient) <= 64 - 24, "the block state fits one line");
};

}  // namespace korvane
