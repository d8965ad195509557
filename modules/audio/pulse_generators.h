#pragma once
// Band-limited pulse generators without parameters.
//
// BLITGenerator places band-limited impulses from a shared polyphase table at
// the edges of a pulse wave (frequency and edge spacing read once per block):
// a unipolar train (an impulse at every edge) and a bipolar one (alternating
// signs). Impulses are centred 7.5 samples after their edges.
//
// PulseGenerator gives per sample a normalised Dirichlet kernel: the mean of
// the first N harmonics of the frequency as cosines, times the amplitude.

#include <array>

#include "model/zimble.h"

namespace korvane {

// The process-wide BLIT table: 128 rows of 16 taps, row r centred r / 128 of a
// sample later than row 0; every row sums to 1. Built once on first use.
const std::array<std::array<double, 16>, 128>& blitTable();

class BLITGenerator : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.BLIT";
  static constexpr int kTaps = 16;

  BLITGenerator();
  ~BLITGenerator() override;

  void describePorts() override;
  void process() override;
  void initialize() override;
  void dspSettingsChanged() override;
  void processOneValue() override {}

  double timeToNextEdge() const { return nextEdge_; }

 private:
  void allocate();
  void release();

  double nextEdge_ = 0.0;
  int half_ = 0;
  double duration_[2] = {0.0, 0.0};
  static constexpr double kLevel[2] = {0.0, 1.0};
  double* unipolar_ = nullptr;  // block + 16
  double* bipolar_ = nullptr;
  double tailUnipolar_[kTaps] = {};
  double tailBipolar_[kTaps] = {};
};

class PulseGenerator : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.Pulse";

  PulseGenerator();

  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void stop() override;

 private:
  double step(double f, double a, double harmonics, double increment);

  double phase_ = 0.0;
};

}  // namespace korvane
