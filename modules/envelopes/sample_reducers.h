#pragma once
// Sample-by-sample reducers of resolution.
//
// Deconcrisseur: a stereo sample-rate and bit-depth reducer. Each taken input pair is held for
// "Sample Rate"-dependent extra outputs (0 to 100) and quantised to a grid of 2^k levels per unit
// (k = 0 .. 10 from "Bit Depth"), rounding by truncation of x * levels + 0.5.
//
// Dither: reduces a mono signal to a final bit depth of 1 to 24 bits, either by plain truncation
// or with high-passed triangular dither and second-order error-feedback noise shaping, and clips
// the dithered result to [-1, 1].
//
// Parameter changes arrive on any thread; the derived values are atomics read once per block.

#include <atomic>
#include <cstdint>

#include "model/zimble.h"

namespace korvane {

class Deconcrisseur : public Zimble {
 public:
  Deconcrisseur();

  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

  int32_t holdLength() const { return holdLength_.load(std::memory_order_relaxed); }
  int32_t levels() const { return levels_.load(std::memory_order_relaxed); }

 private:
  void takeSampleRate();
  void takeBitDepth();

  std::atomic<int32_t> holdLength_{1};
  int32_t holdCounter_ = 0;  // runs on across blocks
  std::atomic<int32_t> levels_{0};
  double heldLeft_ = 0.0;
  double heldRight_ = 0.0;
};

class Dither : public Zimble {
 public:
  static constexpr int32_t kChoices = 13;  // "1 bit", "2 bits", "4 bits" ... "24 bits"

  Dither();

  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;

  // The final bit depth of a "Final Bit Depth" choice.
  static int32_t bitsOfChoice(int32_t choice) { return choice == 0 ? 1 : 2 * choice; }

 private:
  // The quantiser of one block: L levels per unit, the output step q (1 / L) and the dither and
  // error step d (1 / L).
  struct Grid {
    double levels, q, d, shaping;
  };
  Grid grid() const;
  double truncate(double x, const Grid& g) const;
  double shape(double x, const Grid& g);
  void clearBadErrors();

  double draw_;  // the current uniform draw, taken once at construction
  double previousDraw_ = 0.0;
  double error1_ = 0.0;  // the last two quantisation errors of the shaping loop
  double error2_ = 0.0;
  double step_[kChoices];  // 1.0, then 2^(1 - 2i)
  std::atomic<int32_t> choice_{0};
  std::atomic<double> noiseShaping_{0.0};
  std::atomic<bool> truncateOnly_{false};
};

}  // namespace korvane
