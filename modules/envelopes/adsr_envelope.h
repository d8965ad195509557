#pragma once
// Gated straight-line envelopes: ADSR and AHDSR with their times as parameters, and the Basic
// forms that read the times and the sustain level from audio inputs (first sample of each block).
// All four run one per-sample state machine (AdsrMachine): gate and retrigger act only on samples
// exactly equal to 1.0, a retrigger may restart from the level reached, from 0, or after a smooth
// fade to 0 through the DSP configuration's fade table, and the release either keeps the slope of
// a release from the sustain level or covers the release time from the level reached. A sustain
// level of 0 always releases from the level reached (a slope of -S/R would be flat).
//
// Threads: parameterChanged (any thread) writes only the atomics of AdsrSettings; the processing
// thread copies them at the start of each block (each one-value step) and owns AdsrMachine.

#include <atomic>
#include <cstdint>

#include "model/zimble.h"

namespace korvane {

// Stage lengths in samples and per-sample increments, as the processing reads them.
struct AdsrShape {
  double attackIncrement = 0.0;
  double decayIncrement = 0.0;
  double releaseIncrement = 0.0;  // the slope of a release from the sustain level
  double sustain = 0.0;
  double holdSamples = 0.0;
  double releaseSamples = 0.0;
  bool zeroOnRetrigger = false;
  bool smoothZero = false;
  bool releaseFromLevel = false;
};

// The per-sample state machine shared by the four kinds.
class AdsrMachine {
 public:
  enum Stage : int32_t { kIdle, kAttack, kHold, kDecay, kSustain, kRelease, kSmoothZero };

  // One sample; returns the envelope output and sets `activity`.
  double step(double gateInput, double retriggerInput, const AdsrShape& shape, bool withHold,
              const double* fade, uint32_t fadeLength, double& activity);
  // A new release slope of the settings for the running release: taken when that release follows
  // the configured slope, or when `replaceLevelSlope` (a parameter changed it), but never a flat
  // slope of a sustain level of 0.
  void adoptReleaseIncrement(const AdsrShape& shape, bool replaceLevelSlope);
  void reset() {
    level_ = 0.0;
    target_ = 0.0;
    stage_ = kIdle;
  }

  double level() const { return level_; }
  Stage stage() const { return stage_; }

 private:
  void beginRelease(const AdsrShape& shape);
  // The activity of the retriggered sample.
  double retrigger(const AdsrShape& shape, bool withHold, const double* fade, uint32_t fadeLength);
  void attackStep(const AdsrShape& shape, bool withHold);
  void smoothZeroStep(const double* fade, uint32_t fadeLength);

  double level_ = 0.0;
  double target_ = 0.0;  // end of the stage; the hold counter in hold; the threshold in smooth zero
  double releaseIncrement_ = 0.0;
  bool releaseByLevel_ = false;  // the running release took its slope from the level reached
  uint32_t smoothPosition_ = 0;
  Stage stage_ = kIdle;
};

// Shape values written by parameter reactions and read by processing, each as one field.
class AdsrSettings {
 public:
  void store(const AdsrShape& shape);
  AdsrShape load() const;
  void setAttack(double samples);
  void setHold(double samples) { hold_.store(samples, std::memory_order_relaxed); }
  // Decay, sustain fraction and release lengths; recomputes the three increments.
  void setDecaySustainRelease(double decaySamples, double sustain, double releaseSamples);
  void setZero(bool on) { zero_.store(on, std::memory_order_relaxed); }
  void setSmooth(bool on) { smooth_.store(on, std::memory_order_relaxed); }
  // The release option; when off, the release slope is recomputed from the last S and R.
  void setReleaseFromLevel(bool on);
  // Counts every new release slope, so that a running release can follow it.
  uint32_t releaseEpoch() const { return releaseEpoch_.load(std::memory_order_acquire); }

  // The release slope of a sustain level over a release length (0 for a sustain of 0).
  static double releaseSlope(double sustain, double releaseSamples);

 private:
  std::atomic<double> attackIncrement_{0.0};
  std::atomic<double> decayIncrement_{0.0};
  std::atomic<double> releaseIncrement_{0.0};
  std::atomic<double> sustain_{0.0};
  std::atomic<double> hold_{0.0};
  std::atomic<double> release_{0.0};
  std::atomic<bool> zero_{false};
  std::atomic<bool> smooth_{false};
  std::atomic<bool> fromLevel_{false};
  std::atomic<uint32_t> releaseEpoch_{0};
};

// The common part of the four kinds: ports, one-value step, block loop.
class AdsrEnvelopeBase : public Zimble {
 public:
  void describePorts() override;
  void process() override;
  void processOneValue() override;

  const AdsrMachine& machine() const { return machine_; }

 protected:
  // timeInputs: the number of time inputs before "Gate Input" (0 for the parameter kinds).
  AdsrEnvelopeBase(bool withHold, uint32_t timeInputs);
  // The shape for the next block or one-value step; times[i] is time input i's value.
  virtual AdsrShape shapeFor(const double* times) = 0;

  AdsrSettings settings_;
  AdsrMachine machine_;
  const bool withHold_;
  const uint32_t timeInputs_;

 private:
  AdsrShape beginStep(const double* times);
  uint32_t seenEpoch_ = 0;
};

// ADSR and AHDSR with their times as parameters.
class AdsrParameterEnvelope : public AdsrEnvelopeBase {
 public:
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;

 protected:
  explicit AdsrParameterEnvelope(bool withHold);
  AdsrShape shapeFor(const double* times) override;

 private:
  double parameterValue(int32_t id) const;
  bool parameterFlag(int32_t id) const;
  void refreshAttack();
  void refreshDecaySustainRelease();
  int32_t offset() const { return withHold_ ? 1 : 0; }
};

class ADSREnvelope : public AdsrParameterEnvelope {
 public:
  ADSREnvelope();
};

class AHDSREnvelope : public AdsrParameterEnvelope {
 public:
  AHDSREnvelope();
};

// The Basic forms: times in ms and sustain in % from their inputs, as absolute values.
class AdsrInputEnvelope : public AdsrEnvelopeBase {
 public:
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override { machine_.reset(); }

 protected:
  explicit AdsrInputEnvelope(bool withHold);
  AdsrShape shapeFor(const double* times) override;
};

class BasicADSREnvelope : public AdsrInputEnvelope {
 public:
  BasicADSREnvelope();
};

class BasicAHDSREnvelope : public AdsrInputEnvelope {
 public:
  BasicAHDSREnvelope();
};

}  // namespace korvane
