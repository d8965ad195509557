#pragma once
// Triggered envelopes without a sustain stage.
//
// Exponential and Basic Exponential: any non-zero trigger sample sets the level to 1.0, from
// which it falls by a constant factor per sample, to 1 % after the decay time plus 1 ms (the
// basic kind reads the time from its second input, first sample of each block).
//
// Attack Release: attack and release lengths in samples on audio inputs, a linear, logarithmic
// or exponential curve per stage, a gate whose value is the peak, a trigger (exactly 1.0) that
// plays a whole attack and release at peak 1.0, a cycle mode that repeats them by itself, and one
// sample pulses at the end of the attack and of the release. A stage change always continues
// from the level reached: an attack restarted during a release and a release begun during an
// attack both find the phase of their curve at the last output.
//
// Threads: parameter reactions (any thread) store atomics. Changes that touch the running
// envelope (a curve change in its stage, cycle mode switched) are requested through one atomic
// word that the processing thread takes at the start of its next block or one-value step.

#include <atomic>
#include <cmath>
#include <cstdint>

#include "model/zimble.h"

namespace korvane {

// ln(100): a step covered to 99 % after `samples` samples has the factor exp(-kLn100 / samples).
inline constexpr double kLn100 = 4.605170185988091;

// One step of the exponential kinds' decay.
struct ExpDecay {
  double level = 0.0;
  double step(double trigger, double coefficient, double& activity) {
    if (trigger != 0.0) level = 1.0;
    const double out = level;
    level *= coefficient;
    activity = level > 0.0001 ? 1.0 : 0.0;
    return out;
  }
  void flush() {
    if (std::abs(level) < 1e-10) level = 0.0;
  }
};

// exp(-ln 100 / ((ms + 1) x samples per ms)).
double expDecayCoefficient(double ms, double samplesPerMs);

class ExpEnvelope : public Zimble {
 public:
  ExpEnvelope();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void start() override;
  void process() override;
  void processOneValue() override;
  double coefficient() const { return coefficient_.load(std::memory_order_relaxed); }

 private:
  void recompute();
  std::atomic<double> coefficient_{0.0};
  ExpDecay decay_;
};

class BasicExpEnvelope : public Zimble {
 public:
  BasicExpEnvelope();
  void describePorts() override;
  void dspSettingsChanged() override { computed_ = false; }
  void start() override;
  void process() override;
  void processOneValue() override;
  double coefficient() const { return coefficient_; }

 private:
  void follow(double decayInput);
  double coefficient_ = 0.0;
  double decayTime_ = 0.0;
  bool computed_ = false;
  ExpDecay decay_;
};

class ZimbleAR : public Zimble {
 public:
  enum Curve : int32_t { kLinear = 0, kLogarithmic = 1, kExponential = 2 };
  enum Stage : int32_t { kIdle = 0, kAttack = 1, kHold = 2, kRelease = 3 };

  ZimbleAR();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;

  Stage stage() const { return stage_; }

  // The curve's output for a phase, as a fraction of the peak.
  static double curveValue(int32_t curve, double phase);
  // The phase at which the curve gives the fraction r of the peak.
  static double phaseForFraction(int32_t curve, double r);

 private:
  enum Request : uint32_t {
    kResetAttackPhase = 1,
    kResetReleasePhase = 2,
    kRestartCycle = 4,
    kLoadCycleGate = 8,
  };
  struct Outputs {
    double envelope, activity, endOfAttack, endOfRelease;
  };
  // The curves and cycle mode a block (or value) runs with; requests are applied with them, so
  // a change arriving meanwhile never resets the phase for one curve and steps it with another.
  struct Settings {
    int32_t attackCurve, releaseCurve;
    bool cycle;
  };
  Settings takeRequests();
  Outputs step(double attackSamples, double releaseSamples, double gate, double trigger,
               int32_t attackCurve, int32_t releaseCurve, bool cycle);
  void beginRelease(double releaseIncrement, int32_t releaseCurve, bool fromLevel,
                    Outputs& out, bool cycle);
  void releaseStep(double releaseIncrement, int32_t releaseCurve, Outputs& out, bool cycle);

  // Parameter copies (any thread writes).
  std::atomic<int32_t> attackCurve_{kLinear};
  std::atomic<int32_t> releaseCurve_{kLinear};
  std::atomic<bool> cycleMode_{false};
  std::atomic<uint32_t> requests_{0};

  // Processing state.
  double phase_ = 0.0;
  double lastOutput_ = 0.0;
  double scale_ = 0.0;
  Stage stage_ = kIdle;
  bool cycleGate_ = false;
  bool triggerLatch_ = false;
};

}  // namespace korvane
