/*
 * Computes gated envelopes sample by sample from a shape of per-sample increments and stage
 * lengths. Each block takes one shape from shapeFor, lets a running release adopt its slope, and
 * then steps the machine through all samples with that shape held fixed. The parameter kinds
 * convert milliseconds when a parameter changes and load the whole shape from shared atomics; the
 * input kinds compute it from their inputs and take only the three options from there. Sample
 * lengths depend on the DSP settings, so a change of those resets the machine, and the parameter
 * kinds also recompute their lengths.
 */
#include "modules/envelopes/adsr_envelope.h"

#include <cmath>

#include "model/dsp_info.h"

namespace korvane {

namespace {

// A stage length in samples: |milliseconds| x samples per ms, truncated; not-a-number counts as 0.
double adsrStageSamples(double ms, double samplesPerMs) {
  // At 44.1 samples per ms, 0.2 ms is 8.82 and becomes 8 samples; -0.2 ms gives the same.
  const double samples = std::trunc(std::fabs(ms) * samplesPerMs);
  return std::isnan(samples) ? 0.0 : samples;
}

double adsrAbsOrZero(double v) { return std::isnan(v) ? 0.0 : std::fabs(v); }

}  // namespace

// ---- the state machine ----

double AdsrMachine::step(double gateInput, double retriggerInput, const AdsrShape& shape,
                         bool withHold, const double* fade, uint32_t fadeLength,
                         double& activity) {
  const bool gate = gateInput == 1.0;
  const bool retrig = retriggerInput == 1.0;
  // Activity stays 1 unless a branch below clears it, so the sample on which a release reaches 0
  // still counts as active and the idle one after it reports 0.
  activity = 1.0;
  switch (stage_) {
    case kIdle:
      // A retrigger without the gate does nothing here. The first gated sample already takes an
      // attack step, so with 240 attack samples it outputs 1/240, not 0.
      if (gate) {
        stage_ = kAttack;
        target_ = 1.0;
        attackStep(shape, withHold);
      } else {
        level_ = 0.0;
        activity = 0.0;
      }
      break;
    case kAttack:
    case kHold:
    case kDecay:
    case kSustain:
      // The gate is tested before the retrigger, so a retrigger on a sample with the gate closed
      // still releases. In sustain no later branch matches and the level stays where the decay
      // left it.
      if (!gate) {
        beginRelease(shape);
      } else if (retrig) {
        activity = retrigger(shape, withHold, fade, fadeLength);
      } else if (stage_ == kAttack) {
        attackStep(shape, withHold);
      } else if (stage_ == kHold) {
        // target_ counts samples during hold. With holdSamples at 240 the level stays at 1 for 240
        // samples after the peak; with 0 it still stays for one, because the count rises before
        // the test.
        target_ += 1.0;
        level_ = 1.0;
        if (target_ >= shape.holdSamples) {
          target_ = shape.sustain;
          stage_ = kDecay;
        }
      } else if (stage_ == kDecay) {
        level_ += shape.decayIncrement;
        // The negated test also ends the decay when the level is not a number, as after the 0/0
        // increment of a sustain of 1 with 0 decay samples. A sustain above 1 is taken on the
        // first decay sample, since the level is not above the target.
        if (!(level_ > target_)) {
          level_ = shape.sustain;
          stage_ = kSustain;
        }
      }
      break;
    case kRelease:
      // Either input restarts from a release. With the gate closed, such a restart lasts only
      // until the machine next tests the gate, which begins a release again.
      if (gate || retrig) {
        activity = retrigger(shape, withHold, fade, fadeLength);
      } else {
        const double next = level_ + releaseIncrement_;
        if (!(next > 0.0)) stage_ = kIdle;
        level_ = next > 0.0 ? next : 0.0;
      }
      break;
    case kSmoothZero:
      // The fade runs to its end whatever the gate does; a gate that closed meanwhile is noticed
      // on the sample after it.
      smoothZeroStep(fade, fadeLength);
      activity = 0.0;
      break;
  }
  return level_;
}

// Chooses the slope once, when the gate closes, and moves by it on that same sample. With sustain
// 0.5 and 100 release samples the configured slope is -0.005, so a release from level 1 takes
// about 200 samples and one from 0.25 about 50; with the slope taken from the level, each takes
// about 100.
void AdsrMachine::beginRelease(const AdsrShape& shape) {
  // A sustain level of 0 has no slope to copy: such a release, like one with the option on,
  // covers the release time from the level reached.
  releaseByLevel_ = shape.releaseFromLevel || !(shape.sustain > 0.0);
  if (releaseByLevel_) {
    releaseIncrement_ =
        shape.releaseSamples >= 1.0 ? -(level_ / shape.releaseSamples) : -level_;
  } else {
    releaseIncrement_ = shape.releaseIncrement;
  }
  target_ = 0.0;
  stage_ = kRelease;
  const double next = level_ + releaseIncrement_;
  // A release shorter than one sample can end right here, going idle without another step in
  // kRelease.
  if (!(next > 0.0)) stage_ = kIdle;
  level_ = next > 0.0 ? next : 0.0;
}

// Runs before every block or one-value step. A release on the configured slope follows it as it
// changes; one that took its slope from the level keeps it until the epoch moves, and from then on
// counts as a configured one.
void AdsrMachine::adoptReleaseIncrement(const AdsrShape& shape, bool replaceLevelSlope) {
  if (stage_ != kRelease || !(shape.sustain > 0.0)) return;
  if (releaseByLevel_ && !replaceLevelSlope) return;
  releaseIncrement_ = shape.releaseIncrement;
  releaseByLevel_ = false;
}

// The smooth option matters only when zeroing is on. Without zeroing the attack climbs from the
// level reached, so from 0.6 it needs about 40% of the attack samples.
double AdsrMachine::retrigger(const AdsrShape& shape, bool withHold, const double* fade,
                              uint32_t fadeLength) {
  stage_ = kAttack;
  target_ = 1.0;
  if (!shape.zeroOnRetrigger) {
    attackStep(shape, withHold);
  } else if (!shape.smoothZero) {
    level_ = 0.0;
    attackStep(shape, withHold);
  } else {
    stage_ = kSmoothZero;
    // One attack step is the fade's threshold: once the level is no higher than that, the final
    // cut to 0 is no larger than a step of the attack. An infinite step ends the fade after one
    // sample.
    target_ = shape.attackIncrement;
    smoothPosition_ = 0;
    smoothZeroStep(fade, fadeLength);
    return 0.0;  // no activity while fading to 0, nor on the sample that ends the fade
  }
  return 1.0;
}

void AdsrMachine::attackStep(const AdsrShape& shape, bool withHold) {
  level_ += shape.attackIncrement;
  if (level_ >= target_) {
    // Setting exactly 1 keeps the overshoot of the last step, which may be infinite, out of the
    // level. target_ then changes meaning: a count from 0 for hold, or the sustain level for
    // decay.
    level_ = 1.0;
    if (withHold) {
      target_ = 0.0;
      stage_ = kHold;
    } else {
      target_ = shape.sustain;
      stage_ = kDecay;
    }
  }
}

void AdsrMachine::smoothZeroStep(const double* fade, uint32_t fadeLength) {
  // The factors build up on the running level: fade values of 0.5 and 0.5 take 0.8 to 0.4 and then
  // 0.2. With a fadeLength of 0 the table is not read and the level drops to 0 at once.
  if (smoothPosition_ < fadeLength) level_ *= 1.0 - fade[smoothPosition_];
  ++smoothPosition_;
  if (!(level_ > target_) || smoothPosition_ >= fadeLength) {
    stage_ = kAttack;
    target_ = 1.0;
    level_ = 0.0;
  }
}

// ---- settings ----

double AdsrSettings::releaseSlope(double sustain, double releaseSamples) {
  // A sustain of 0.75 over 480 samples gives -0.0015625 per sample; below one sample the whole
  // level goes in a single step, which also avoids dividing by 0.
  if (sustain > 0.0) return releaseSamples >= 1.0 ? -(sustain / releaseSamples) : -sustain;
  return sustain < 0.0 ? sustain : 0.0;
}

void AdsrSettings::store(const AdsrShape& shape) {
  attackIncrement_.store(shape.attackIncrement, std::memory_order_relaxed);
  decayIncrement_.store(shape.decayIncrement, std::memory_order_relaxed);
  releaseIncrement_.store(shape.releaseIncrement, std::memory_order_relaxed);
  sustain_.store(shape.sustain, std::memory_order_relaxed);
  hold_.store(shape.holdSamples, std::memory_order_relaxed);
  release_.store(shape.releaseSamples, std::memory_order_relaxed);
  zero_.store(shape.zeroOnRetrigger, std::memory_order_relaxed);
  smooth_.store(shape.smoothZero, std::memory_order_relaxed);
  fromLevel_.store(shape.releaseFromLevel, std::memory_order_relaxed);
  releaseEpoch_.fetch_add(1, std::memory_order_release);
}

// Each field is read separately, so a block may mix values from before and after a change still
// being written; a later block picks up the rest.
AdsrShape AdsrSettings::load() const {
  AdsrShape shape;
  shape.attackIncrement = attackIncrement_.load(std::memory_order_relaxed);
  shape.decayIncrement = decayIncrement_.load(std::memory_order_relaxed);
  shape.releaseIncrement = releaseIncrement_.load(std::memory_order_relaxed);
  shape.sustain = sustain_.load(std::memory_order_relaxed);
  shape.holdSamples = hold_.load(std::memory_order_relaxed);
  shape.releaseSamples = release_.load(std::memory_order_relaxed);
  shape.zeroOnRetrigger = zero_.load(std::memory_order_relaxed);
  shape.smoothZero = smooth_.load(std::memory_order_relaxed);
  shape.releaseFromLevel = fromLevel_.load(std::memory_order_relaxed);
  return shape;
}

void AdsrSettings::setAttack(double samples) {
  // 0 samples (an attack shorter than one sample) gives an infinite step: the attack ends at once.
  attackIncrement_.store(1.0 / samples, std::memory_order_relaxed);
}

void AdsrSettings::setDecaySustainRelease(double decaySamples, double sustain,
                                          double releaseSamples) {
  // The decay is measured from the peak of 1, so a sustain of 0.75 over 240 samples gives about
  // -0.00104 per sample.
  decayIncrement_.store((sustain - 1.0) / decaySamples, std::memory_order_relaxed);
  sustain_.store(sustain, std::memory_order_relaxed);
  release_.store(releaseSamples, std::memory_order_relaxed);
  releaseIncrement_.store(releaseSlope(sustain, releaseSamples), std::memory_order_relaxed);
  // The epoch rises last and with release order, so a reader whose acquire load sees the new count
  // also sees the slope stored before it.
  releaseEpoch_.fetch_add(1, std::memory_order_release);
}

void AdsrSettings::setReleaseFromLevel(bool on) {
  fromLevel_.store(on, std::memory_order_relaxed);
  if (on) return;  // the next release sets its own slope
  releaseIncrement_.store(releaseSlope(sustain_.load(std::memory_order_relaxed),
                                       release_.load(std::memory_order_relaxed)),
                          std::memory_order_relaxed);
  // The new count lets a release already running by level move to the configured slope. The input
  // kinds rely on the count alone, as shapeFor computes their slope.
  releaseEpoch_.fetch_add(1, std::memory_order_release);
}

// ---- common module part ----

AdsrEnvelopeBase::AdsrEnvelopeBase(bool withHold, uint32_t timeInputs)
    : withHold_(withHold), timeInputs_(timeInputs) {
  // Time inputs come first, then gate and retrigger, so the gate is input 0 for the parameter
  // kinds and input 4 or 5 for the input kinds.
  setPortCounts(PortKind::Sample, timeInputs + 2, 2);
}

void AdsrEnvelopeBase::describePorts() {
  static const char* const kTimeNames[2][5] = {
      {"Attack Time (ms) [0,...]", "Decay Time (ms) [0,...]", "Sustain (%) [0,...]",
       "Release Time (ms) [0,...]", nullptr},
      {"Attack Time (ms) [0,...]", "Hold Time (ms) [0,...]", "Decay Time (ms) [0,...]",
       "Sustain (%) [0,...]", "Release Time (ms) [0,...]"}};
  for (uint32_t i = 0; i < timeInputs_; ++i)
    setPortName(kSideInput, i, kTimeNames[withHold_ ? 1 : 0][i]);
  setPortName(kSideInput, timeInputs_, "Gate Input");
  setPortName(kSideInput, timeInputs_ + 1, "Retrigger Input");
  setPortName(kSideOutput, 0, "Envelope Output");
  setPortName(kSideOutput, 1, "Activity gate");
}

AdsrShape AdsrEnvelopeBase::beginStep(const double* times) {
  // The epoch must be read before the shape. A slope stored between the two reads then shows up as
  // a new epoch at the next step; in the other order it could be marked as seen while the old
  // slope was in use.
  const uint32_t epoch = settings_.releaseEpoch();
  const AdsrShape shape = shapeFor(times);
  machine_.adoptReleaseIncrement(shape, epoch != seenEpoch_);
  seenEpoch_ = epoch;
  return shape;
}

void AdsrEnvelopeBase::process() {
  const DSPInfo* dsp = getDSPInfo();
  double times[5] = {};
  for (uint32_t i = 0; i < timeInputs_; ++i) times[i] = sampleInput(i)[0];
  const AdsrShape shape = beginStep(times);
  const double* gate = sampleInput(timeInputs_);
  const double* retrigger = sampleInput(timeInputs_ + 1);
  double* out = sampleOutput(0);
  double* activity = sampleOutput(1);
  for (uint32_t s = 0; s < dsp->bufferSize; ++s) {
    out[s] = machine_.step(gate[s], retrigger[s], shape, withHold_, dsp->fadeTable,
                           dsp->fadeLength, activity[s]);
  }
}

void AdsrEnvelopeBase::processOneValue() {
  const DSPInfo* dsp = getDSPInfo();
  double times[5] = {};
  for (uint32_t i = 0; i < timeInputs_; ++i) times[i] = inputValue(i);
  const AdsrShape shape = beginStep(times);
  outputValue(0) = machine_.step(inputValue(timeInputs_), inputValue(timeInputs_ + 1), shape,
                                 withHold_, dsp->fadeTable, dsp->fadeLength, outputValue(1));
}

// ---- ADSR and AHDSR ----

namespace {

Parameter* adsrTimeParameter(ParameterSource* owner, int32_t id, const char* name, double min,
                         double value, const char* unit, double max) {
  return new Parameter(owner, id, name, value, 1, true, unit, 3, min, max, 0.01, 0, "");
}

}  // namespace

AdsrParameterEnvelope::AdsrParameterEnvelope(bool withHold) : AdsrEnvelopeBase(withHold, 0) {
  // Hold takes id 1 when present and moves every later id up by one: Decay is 1 or 2, Release 3 or
  // 4. Code that reads these ids has to add the same offset.
  const int32_t o = withHold ? 1 : 0;
  insertParameter(adsrTimeParameter(this, 0, "Attack", 0.2, 5.0, "ms", 60000.0));
  if (withHold) insertParameter(adsrTimeParameter(this, 1, "Hold", 0.2, 5.0, "ms", 60000.0));
  insertParameter(adsrTimeParameter(this, 1 + o, "Decay", 1.0, 5.0, "ms", 60000.0));
  insertParameter(adsrTimeParameter(this, 2 + o, "Sustain", 0.0, 75.0, "%", 100.0));
  insertParameter(adsrTimeParameter(this, 3 + o, "Release", 10.0, 10.0, "ms", 60000.0));
  insertParameter(new Parameter(this, 4 + o, "Zero on Retrigger", false, 2, true, 0));
  insertParameter(new Parameter(this, 5 + o, "Smooth Zero on Retrigger", false, 2, true, 0));
  insertParameter(
      new Parameter(this, 6 + o, "Release time from current value", false, 2, true, 0));
  setFlags(getFlags() | kFlagCombined);
}

double AdsrParameterEnvelope::parameterValue(int32_t id) const {
  double v = 0.0;
  if (Parameter* p = const_cast<AdsrParameterEnvelope*>(this)->getParameter(id)) p->getValue(v);
  return v;
}

bool AdsrParameterEnvelope::parameterFlag(int32_t id) const {
  bool on = false;
  if (Parameter* p = const_cast<AdsrParameterEnvelope*>(this)->getParameter(id)) p->getValue(on);
  return on;
}

void AdsrParameterEnvelope::refreshAttack() {
  const DSPInfo* dsp = getDSPInfo();
  // Lengths cannot be computed without the samples per ms, so the stored ones stay;
  // dspSettingsChanged runs both refreshes again.
  if (dsp == nullptr) return;
  settings_.setAttack(adsrStageSamples(parameterValue(0), dsp->samplesPerMs));
  if (withHold_) settings_.setHold(adsrStageSamples(parameterValue(1), dsp->samplesPerMs));
}

// Decay, sustain and release are recomputed together because both slopes depend on the sustain
// level: a change of Sustain alone alters the decay and the release increment.
void AdsrParameterEnvelope::refreshDecaySustainRelease() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  const int32_t o = offset();
  settings_.setDecaySustainRelease(adsrStageSamples(parameterValue(1 + o), dsp->samplesPerMs),
                                   parameterValue(2 + o) * 0.01,
                                   adsrStageSamples(parameterValue(3 + o), dsp->samplesPerMs));
}

void AdsrParameterEnvelope::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const int32_t o = offset();
  const bool all = id == kParamAll;
  if (all || id == 0 || (withHold_ && id == 1)) refreshAttack();
  if (all || (id >= 1 + o && id <= 3 + o)) refreshDecaySustainRelease();
  if (all || id == 4 + o) settings_.setZero(parameterFlag(4 + o));
  if (all || id == 5 + o) settings_.setSmooth(parameterFlag(5 + o));
  if (all || id == 6 + o) settings_.setReleaseFromLevel(parameterFlag(6 + o));
}

void AdsrParameterEnvelope::dspSettingsChanged() {
  // Stored lengths belong to one rate: 5 ms is 240 samples at 48 per ms but 480 at 96. The reset
  // drops a running envelope to idle before the new lengths are stored.
  machine_.reset();
  refreshAttack();
  refreshDecaySustainRelease();
}

AdsrShape AdsrParameterEnvelope::shapeFor(const double*) { return settings_.load(); }

ADSREnvelope::ADSREnvelope() : AdsrParameterEnvelope(false) {
  setTypeId("com.korvane.ADSREnvelope");
  setTypeName("ADSR");
}

AHDSREnvelope::AHDSREnvelope() : AdsrParameterEnvelope(true) {
  setTypeId("com.korvane.AHDSREnvelope");
  setTypeName("AHDSR");
}

// ---- Basic ADSR and Basic AHDSR ----

AdsrInputEnvelope::AdsrInputEnvelope(bool withHold) : AdsrEnvelopeBase(withHold, withHold ? 5 : 4) {
  insertParameter(new Parameter(this, 0, "Zero on Retrigger", false, 2, true, 0));
  insertParameter(new Parameter(this, 1, "Smooth Zero on Retrigger", false, 2, true, 0));
  insertParameter(new Parameter(this, 2, "Release time from current value", false, 2, true, 0));
  setFlags((getFlags() & ~(kFlagRandomize | kFlagPresets)) | kFlagCombined);
}

void AdsrInputEnvelope::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  auto flag = [this](int32_t i) {
    bool on = false;
    if (Parameter* p = getParameter(i)) p->getValue(on);
    return on;
  };
  // The slopes themselves follow the inputs block by block.
  if (id == kParamAll || id == 0) settings_.setZero(flag(0));
  if (id == kParamAll || id == 1) settings_.setSmooth(flag(1));
  if (id == kParamAll || id == 2) settings_.setReleaseFromLevel(flag(2));
}

AdsrShape AdsrInputEnvelope::shapeFor(const double* times) {
  const double spms = getDSPInfo()->samplesPerMs;
  const uint32_t o = withHold_ ? 1 : 0;
  const AdsrShape options = settings_.load();
  AdsrShape shape;
  const double a = adsrStageSamples(times[0], spms);
  const double d = adsrStageSamples(times[1 + o], spms);
  const double s = adsrAbsOrZero(times[2 + o]) * 0.01;
  const double r = adsrStageSamples(times[3 + o], spms);
  // Below one sample the increment covers the whole stage in one step and stays finite: an attack
  // of 0 ms gives 1.0, while 5 ms at 48 samples per ms gives 1/240. The decay is treated the same
  // way.
  shape.attackIncrement = a < 1.0 ? 1.0 : 1.0 / a;
  shape.holdSamples = withHold_ ? adsrStageSamples(times[1], spms) : 0.0;
  shape.decayIncrement = d < 1.0 ? s - 1.0 : (s - 1.0) / d;
  shape.sustain = s;
  shape.releaseSamples = r;
  shape.releaseIncrement = AdsrSettings::releaseSlope(s, r);
  shape.zeroOnRetrigger = options.zeroOnRetrigger;
  shape.smoothZero = options.smoothZero;
  shape.releaseFromLevel = options.releaseFromLevel;
  return shape;
}

BasicADSREnvelope::BasicADSREnvelope() : AdsrInputEnvelope(false) {
  setTypeId("com.korvane.BasicADSREnvelope");
  setTypeName("Basic ADSR");
}

BasicAHDSREnvelope::BasicAHDSREnvelope() : AdsrInputEnvelope(true) {
  setTypeId("com.korvane.BasicAHDSREnvelope");
  setTypeName("Basic AHDSR");
}

}  // namespace korvane
