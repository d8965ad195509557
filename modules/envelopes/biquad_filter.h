#pragma once
// Biquad Filter: a second-order IIR section on one stream with eight responses (the RBJ
// cookbook forms, bandwidth in octaves, shelf slope 1). Frequency, bandwidth and gain arrive as
// audio-rate inputs; the coefficients are designed once per block from each input's first sample
// and the samples run through direct form I in 64-bit state.

#include <atomic>

#include "model/zimble.h"

namespace korvane {

// Normalised biquad coefficients (each divided by a0).
struct BiquadCoefficients {
  double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  bool finite() const;
};

// The RBJ design of `type` (0 low pass .. 7 allpass) at `frequency` Hz, `bandwidth` octaves and
// `gain` dB for the sample period `period`; no limits applied.
BiquadCoefficients designBiquad(int type, double frequency, double bandwidth, double gain,
                                double period);

class Filter : public Zimble {
 public:
  enum Type { kLowPass, kHighPass, kBandPass, kNotch, kPeaking, kLowShelf, kHighShelf, kAllpass };
  static constexpr double kLowestFrequency = 0.25;
  static constexpr double kLowestBandwidth = 0.001;

  Filter();

  void initialize() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;
  void start() override;
  void stop() override;
  void setMode(int32_t mode, bool fire) override;

  const BiquadCoefficients& coefficients() const { return k_; }
  int type() const { return type_; }
  // The frequency a control sample designs for: 0.25 Hz .. 0.99 x Nyquist, NaN as 0.25 Hz.
  double limitFrequency(double f) const;

 private:
  // Reads the type request, designs for the control values (keeping the last finite design) and
  // clears the history on a type change or a pending clear.
  void beginBlock(double frequency, double bandwidth, double gain);
  void clearHistory() { x1_ = x2_ = y1_ = y2_ = 0.0; }

  // The type and whether the change keeps the history (the full refresh), packed for the
  // processing thread: type | kKeepHistory.
  static constexpr int32_t kKeepHistory = 1 << 16;
  std::atomic<int32_t> typeRequest_{kKeepHistory};
  std::atomic<bool> clearRequested_{false};  // a return to Processing (setMode)

  int32_t type_ = 0;
  int32_t previousType_ = 0;
  BiquadCoefficients k_;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
  double frequency_ = 0, gain_ = 0, bandwidth_ = 0;
};

}  // namespace korvane
