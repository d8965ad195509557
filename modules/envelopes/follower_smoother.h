#pragma once
// One-pole followers on 64-bit floats, every time constant being the time to cover 99 % of a
// step (factor exp(-ln 100 / samples)):
// - EnvelopeFollower: the absolute value of its input, with a rising (attack) and a falling
//   (release) time, and an activity output (level above 0.0001);
// - Smoother: a glide toward its input with one time in ms;
// - BasicSmoother: the same glide with the time in samples on its second input, sample by
//   sample; a time of 0, below 0 or not a number passes the input through.
// Levels below 1e-10 in magnitude are set to 0 at the end of every block (and one-value step).
//
// Threads: parameter reactions (any thread) store the factors as atomics; the level belongs to
// the processing thread.

#include <atomic>

#include "model/zimble.h"

namespace korvane {

class EnvelopeFollower : public Zimble {
 public:
  EnvelopeFollower();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void stop() override;
  void process() override;
  void processOneValue() override;
  double attackCoefficient() const { return attack_.load(std::memory_order_relaxed); }
  double releaseCoefficient() const { return release_.load(std::memory_order_relaxed); }

 private:
  void recompute(int32_t id);
  std::atomic<double> attack_{0.0};
  std::atomic<double> release_{0.0};
  double level_ = 0.0;
};

class Smoother : public Zimble {
 public:
  Smoother();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void stop() override;
  void process() override;
  void processOneValue() override;
  double coefficient() const { return coefficient_.load(std::memory_order_relaxed); }

 private:
  void recompute();
  std::atomic<double> coefficient_{0.0};
  double level_ = 0.0;
};

class BasicSmoother : public Zimble {
 public:
  BasicSmoother();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  double coefficient() const { return coefficient_; }

 private:
  double step(double input, double time);
  double coefficient_ = 0.0;
  double level_ = 0.0;
  double time_ = 0.0;  // the time in samples coefficient_ was computed for
};

}  // namespace korvane
