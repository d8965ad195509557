/*
 * Follows or smooths a signal with one-pole filters that shrink the distance to their target by a
 * factor per sample. In EnvelopeFollower and Smoother, parameter and DSP changes recompute the
 * factors into atomics, which process loads once per block. Their level carries over between
 * blocks and is cleared by stop and by new DSP settings. BasicSmoother instead takes its time from
 * an input in samples, so it needs no sample rate and computes its factor while processing.
 */
#include "modules/envelopes/follower_smoother.h"

#include <cmath>

#include "model/dsp_info.h"
#include "modules/envelopes/triggered_envelopes.h"

namespace korvane {

namespace {

// The factor that covers 99 % of a step in `ms` milliseconds.
double followerCoefficient(Zimble& m, int32_t id) {
  const DSPInfo* dsp = m.getDSPInfo();
  double ms = 1.0;
  if (Parameter* p = m.getParameter(id)) p->getValue(ms);
  // After ms * samplesPerMs samples the remaining distance is exp(-ln 100), or 1/100. For 10 ms at
  // 48 samples per ms that is 480 samples and a factor of about 0.99045.
  return std::exp(-kLn100 / (ms * dsp->samplesPerMs));
}

void followerFlushTiny(double& level) {
  // A level that decays by a constant factor would otherwise sink into subnormal numbers, which
  // many processors handle slowly.
  if (std::fabs(level) < 1e-10) level = 0.0;
}

Parameter* followerTimeParameter(ParameterSource* owner, int32_t id, const char* name, double value) {
  return new Parameter(owner, id, name, value, 1, true, "ms", 3, 1.0, 60000.0, 0.01, 0, "");
}

}  // namespace

// ---- Envelope Follower ----

EnvelopeFollower::EnvelopeFollower() {
  setTypeId("com.korvane.EnvelopeFollower");
  setTypeName("Envelope Follower");
  setPortCounts(PortKind::Sample, 1, 2);
  insertParameter(followerTimeParameter(this, 0, "Attack", 500.0));
  insertParameter(followerTimeParameter(this, 1, "Release", 500.0));
  setFlags(getFlags() | kFlagCombined);
}

void EnvelopeFollower::describePorts() {
  setPortName(kSideOutput, 0, "Envelope Output");
  setPortName(kSideOutput, 1, "Activity gate");
}

void EnvelopeFollower::recompute(int32_t id) {
  // Without DSP info, milliseconds cannot be converted to samples. The factors keep their values
  // until a later call, for example from dspSettingsChanged.
  if (getDSPInfo() == nullptr) return;
  if (id == 0 || id == kParamAll)
    attack_.store(followerCoefficient(*this, 0), std::memory_order_relaxed);
  if (id == 1 || id == kParamAll)
    release_.store(followerCoefficient(*this, 1), std::memory_order_relaxed);
}

void EnvelopeFollower::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  recompute(id);
}

void EnvelopeFollower::dspSettingsChanged() {
  level_ = 0.0;
  // Both factors depend on samplesPerMs, so both are renewed even though no parameter has changed.
  recompute(kParamAll);
}

void EnvelopeFollower::stop() {
  Zimble::stop();
  level_ = 0.0;
}

void EnvelopeFollower::process() {
  const double attack = attackCoefficient();
  const double release = releaseCoefficient();
  const double* in = sampleInput(0);
  double* out = sampleOutput(0);
  double* activity = sampleOutput(1);
  double level = level_;
  for (uint32_t s = 0; s < getDSPInfo()->bufferSize; ++s) {
    const double e = std::fabs(in[s]);
    // The previous level decides between attack and release. From level 0 with a steady input of 1
    // and a factor of 0.9, the level becomes (0 - 1) * 0.9 + 1 = 0.1, then 0.19.
    level = (level - e) * (e > level ? attack : release) + e;
    out[s] = level;
    activity[s] = level > 0.0001 ? 1.0 : 0.0;
  }
  followerFlushTiny(level);
  level_ = level;
}

void EnvelopeFollower::processOneValue() {
  const double e = std::fabs(inputValue(0));
  level_ = (level_ - e) * (e > level_ ? attackCoefficient() : releaseCoefficient()) + e;
  // The outputs are set before the flush, as in process, so a tiny level is still put out once.
  outputValue(0) = level_;
  outputValue(1) = level_ > 0.0001 ? 1.0 : 0.0;
  followerFlushTiny(level_);
}

// ---- Smoother ----

Smoother::Smoother() {
  setTypeId("com.korvane.Smoother");
  setTypeName("Smoother");
  setPortCounts(PortKind::Sample, 1, 1);
  insertParameter(followerTimeParameter(this, 0, "Time", 10.0));
  setFlags(getFlags() | kFlagCombined);
}

void Smoother::recompute() {
  if (getDSPInfo() != nullptr)
    coefficient_.store(followerCoefficient(*this, 0), std::memory_order_relaxed);
}

void Smoother::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) recompute();
}

void Smoother::dspSettingsChanged() {
  level_ = 0.0;
  recompute();
}

void Smoother::stop() {
  Zimble::stop();
  level_ = 0.0;
}

void Smoother::process() {
  const double c = coefficient();
  const double* in = sampleInput(0);
  double* out = sampleOutput(0);
  double level = level_;
  for (uint32_t s = 0; s < getDSPInfo()->bufferSize; ++s) {
    level = (level - in[s]) * c + in[s];
    out[s] = level;
  }
  followerFlushTiny(level);
  level_ = level;
}

void Smoother::processOneValue() {
  level_ = (level_ - inputValue(0)) * coefficient() + inputValue(0);
  outputValue(0) = level_;
  followerFlushTiny(level_);
}

// ---- Smoother (basic) ----

BasicSmoother::BasicSmoother() {
  setTypeId("com.korvane.Smoother.basic");
  setTypeName("Smoother (basic)");
  setPortCounts(PortKind::Sample, 2, 1);
  setFlags(getFlags() | kFlagCombined);
  setEditorKind(2);
}

void BasicSmoother::describePorts() { setPortName(kSideInput, 1, "Smooth time in samples"); }

double BasicSmoother::step(double input, double time) {
  // Only positive times smooth: 0, negative times and not-a-number pass the input through.
  if (!(time > 0.0)) time = 0.0;
  // exp runs only when the time changes. A time of 0 gives an exponent of minus infinity and a
  // factor of 0, so the level equals the input. Not-a-number had to be replaced above, as it would
  // differ from time_ on every sample.
  if (time != time_) {
    coefficient_ = std::exp(-kLn100 / time);
    time_ = time;
  }
  level_ = (level_ - input) * coefficient_ + input;
  return level_;
}

void BasicSmoother::process() {
  const double* in = sampleInput(0);
  const double* time = sampleInput(1);
  double* out = sampleOutput(0);
  for (uint32_t s = 0; s < getDSPInfo()->bufferSize; ++s) out[s] = step(in[s], time[s]);
  followerFlushTiny(level_);
}

void BasicSmoother::processOneValue() {
  outputValue(0) = step(inputValue(0), inputValue(1));
  followerFlushTiny(level_);
}

}  // namespace korvane
