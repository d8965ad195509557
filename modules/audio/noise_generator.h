#pragma once
// White, pink and high-passed triangular noise at audio rate; the trigger
// variant holds one noise value and draws a new one whenever its trigger
// input is 1 (noise sample-and-hold).

#include <atomic>
#include <cstdint>
#include <memory>

#include "model/zimble.h"

namespace korvane {

// Voss-McCartney pink noise with 16 rows over a 64-bit linear congruential
// source; the source's seed is process-wide unless a test gives its own.
struct PinkNoiseState {
  int64_t rows[16] = {};
  int64_t runningSum = 0;
  uint32_t counter = 0;
  static constexpr uint32_t kMask = 0xffff;
  static constexpr double kScale = 1.0 / (17.0 * 8388608.0);
  // Last row updated (-1 when none); for tests.
  int lastRow = -1;
};

// One pink value (before the 1.6 output gain) drawn from `seed`.
double pinkStep(PinkNoiseState& state, std::atomic<int64_t>& seed);
// The process-wide pink seed (starts at 22222).
std::atomic<int64_t>& pinkNoiseSeed();

class NoiseGenerator : public Zimble {
 public:
  enum Type : int { kWhite = 0, kPink = 1, kHPTri = 2 };

  explicit NoiseGenerator(int variant = 0);

  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  int variant() const { return variant_; }
  const PinkNoiseState* pinkState() const { return pink_.get(); }
  // Tests: draw the pink values from this seed instead of the shared one.
  void usePinkSeed(std::atomic<int64_t>* seed) { seed_ = seed; }

  // One noise value of the selected type.
  double nextValue();

 private:
  const int variant_;
  std::atomic<int> type_{kWhite};
  double held_ = 0.0;
  double u_ = 0.0, previous_ = 0.0, s1_ = 0.0, s2_ = 0.0;
  std::unique_ptr<PinkNoiseState> pink_;
  std::atomic<int64_t>* seed_;
};

}  // namespace korvane
