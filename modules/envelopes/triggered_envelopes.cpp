/*
 * Produces trigger-driven envelopes together with an activity gate. The two exponential kinds
 * share one decay routine and differ in where the decay time comes from: a parameter, turned into
 * an atomic coefficient when it changes, or an input, read at the start of a block. The
 * attack-release kind is a state machine advanced once per sample by step. Its parameter changes
 * are stored as atomics and announced by request bits, which takeRequests applies before
 * processing, so the stage and phase are changed by the processing side alone.
 */
#include "modules/envelopes/triggered_envelopes.h"

#include <cmath>

#include "model/dsp_info.h"

namespace korvane {

namespace {

constexpr double kArEuler = 2.718281828459045;
constexpr double kArEulerMinus1 = 1.718281828459045;
constexpr double kArInverseEulerMinus1 = 0.5819767068693265;
constexpr double kArActivityThreshold = 0.0001;

void expNamePorts(Zimble& m, bool withDecayInput) {
  m.setPortName(kSideInput, 0, "Trigger Input");
  if (withDecayInput) m.setPortName(kSideInput, 1, "Decay Time (ms) [0,...]");
  m.setPortName(kSideOutput, 0, "Envelope Output");
  m.setPortName(kSideOutput, 1, "Activity Gate");
}

// The exponential kinds' block: trigger in, envelope and activity out, level flushed at the end.
void expRunBlock(const DSPInfo& dsp, const double* trigger, double coefficient, ExpDecay& decay,
                 double* out, double* activity) {
  for (uint32_t s = 0; s < dsp.bufferSize; ++s)
    out[s] = decay.step(trigger[s], coefficient, activity[s]);
  decay.flush();
}

}  // namespace

// The result raised to the power (ms + 1) x samplesPerMs equals exp(-kLn100): for 100 ms at 48
// samples per ms, that is 4848 samples. The added 1 ms keeps the divisor above zero at a decay of
// 0.
double expDecayCoefficient(double ms, double samplesPerMs) {
  return std::exp(-kLn100 / ((ms + 1.0) * samplesPerMs));
}

// ---- Exponential ----

ExpEnvelope::ExpEnvelope() {
  setTypeId("com.korvane.ExpEnvelope");
  setTypeName("Exponential Envelope");
  setPortCounts(PortKind::Sample, 1, 2);
  insertParameter(
      new Parameter(this, 0, "Decay", 100.0, 1, true, "ms", 3, 0.0, 60000.0, 0.01, 0, ""));
  setFlags(getFlags() | kFlagCombined);
}

void ExpEnvelope::describePorts() { expNamePorts(*this, false); }

void ExpEnvelope::recompute() {
  const DSPInfo* dsp = getDSPInfo();
  // Without DSP settings the previous coefficient stays in use; dspSettingsChanged computes it
  // again later.
  if (dsp == nullptr) return;
  double ms = 0.0;
  if (Parameter* p = getParameter(0)) p->getValue(ms);
  coefficient_.store(expDecayCoefficient(ms, dsp->samplesPerMs), std::memory_order_relaxed);
}

void ExpEnvelope::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) recompute();
}

void ExpEnvelope::dspSettingsChanged() {
  // The coefficient depends on samples per ms, so a new sample rate needs a recompute even when
  // the parameter stands still.
  decay_.level = 0.0;
  recompute();
}

void ExpEnvelope::start() {
  Zimble::start();
  decay_.level = 0.0;
}

void ExpEnvelope::process() {
  expRunBlock(*getDSPInfo(), sampleInput(0), coefficient(), decay_, sampleOutput(0),
              sampleOutput(1));
}

void ExpEnvelope::processOneValue() {
  outputValue(0) = decay_.step(inputValue(0), coefficient(), outputValue(1));
  decay_.flush();
}

// ---- Basic Exponential ----

BasicExpEnvelope::BasicExpEnvelope() {
  setTypeId("com.korvane.BasicExpEnvelope");
  setTypeName("Basic Exponential Envelope");
  setPortCounts(PortKind::Sample, 2, 2);
  setFlags((getFlags() & ~(kFlagRandomize | kFlagPresets)) | kFlagCombined);
  setEditorKind(2);
}

void BasicExpEnvelope::describePorts() { expNamePorts(*this, true); }

void BasicExpEnvelope::start() {
  Zimble::start();
  decay_.level = 0.0;
}

void BasicExpEnvelope::follow(double decayInput) {
  // A negative time acts as its magnitude. Not-a-number becomes 0, which also keeps the comparison
  // below working, since not-a-number equals nothing, itself included.
  const double ms = std::isnan(decayInput) ? 0.0 : std::fabs(decayInput);
  // The exponential is skipped while the time is unchanged; computed_ forces it on the first call,
  // whatever decayTime_ holds.
  if (computed_ && ms == decayTime_) return;
  coefficient_ = expDecayCoefficient(ms, getDSPInfo()->samplesPerMs);
  decayTime_ = ms;
  computed_ = true;
}

void BasicExpEnvelope::process() {
  // The decay input's first sample sets the coefficient for the whole block; processOneValue
  // follows the input at each call.
  follow(sampleInput(1)[0]);
  expRunBlock(*getDSPInfo(), sampleInput(0), coefficient_, decay_, sampleOutput(0),
              sampleOutput(1));
}

void BasicExpEnvelope::processOneValue() {
  follow(inputValue(1));
  outputValue(0) = decay_.step(inputValue(0), coefficient_, outputValue(1));
  decay_.flush();
}

// ---- Attack Release ----

namespace {

// The logarithmic curve runs its phase from 1 to e, where the logarithm goes from 0 to 1; the
// other curves run from 0 to 1. Releases travel the same range downwards.
double arAttackStart(int32_t curve) { return curve == ZimbleAR::kLogarithmic ? 1.0 : 0.0; }
double arReleaseStart(int32_t curve) { return curve == ZimbleAR::kLogarithmic ? kArEuler : 1.0; }
double arStepFor(int32_t curve, double samples) {
  return (curve == ZimbleAR::kLogarithmic ? kArEulerMinus1 : 1.0) / samples;
}
// Stage lengths below 1 sample (not-a-number too) act as 1 sample.
double arAtLeastOne(double samples) { return samples >= 1.0 ? samples : 1.0; }

int32_t arReadCurve(Zimble& m, int32_t id) {
  int32_t curve = 0;
  if (Parameter* p = m.getParameter(id)) p->getValue(curve);
  // An unknown number falls back to linear, so step sizes, start phases and curve values agree on
  // one curve.
  return curve < ZimbleAR::kLinear || curve > ZimbleAR::kExponential ? ZimbleAR::kLinear : curve;
}

}  // namespace

// Maps a phase to a level from 0 to 1. The exponential curve is divided by e - 1 so that phase 1
// gives exactly the peak.
double ZimbleAR::curveValue(int32_t curve, double phase) {
  switch (curve) {
    case kLogarithmic:
      return std::log(phase);
    case kExponential:
      return (std::exp(phase) - 1.0) * kArInverseEulerMinus1;
    default:
      return phase;
  }
}

// The inverse of curveValue, used to change stage without a jump in level. For r = 0.5 the phase
// is about 1.649 on the logarithmic curve, 0.620 on the exponential and 0.5 on the linear.
double ZimbleAR::phaseForFraction(int32_t curve, double r) {
  switch (curve) {
    case kLogarithmic:
      return std::exp(r);
    case kExponential:
      return std::log(r * kArEulerMinus1 + 1.0);
    default:
      return r;
  }
}

ZimbleAR::ZimbleAR() {
  setTypeId("com.korvane.ZimbleAR");
  setTypeName("Attack Release");
  setPortCounts(PortKind::Sample, 4, 4);
  for (int32_t id : {0, 1}) {
    auto* curve = new Parameter(this, id, id == 0 ? "Attack Curve Type" : "Release Curve Type",
                                0.0, 3, true, "", 0, 0.0, 2.0, 1.0, 0, "");
    curve->addChoices({"Linear", "Logarithmic", "Exponential"});
    insertParameter(curve);
  }
  insertParameter(new Parameter(this, 2, "Cycle Mode", false, 2, true, 0));
  setFlags(getFlags() | kFlagCombined);
}

void ZimbleAR::describePorts() {
  setPortName(kSideInput, 0, "Attack time in samples");
  setPortName(kSideInput, 1, "Release time in samples");
  setPortName(kSideInput, 2, "Gate");
  setPortName(kSideInput, 3, "Trigger Input");
  setPortName(kSideOutput, 0, "Envelope Output");
  setPortName(kSideOutput, 1, "Activity Gate");
  setPortName(kSideOutput, 2, "End Of Attack Trigger");
  setPortName(kSideOutput, 3, "End Of Release Trigger");
}

void ZimbleAR::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  uint32_t request = 0;
  if (id == 0 || id == kParamAll) {
    attackCurve_.store(arReadCurve(*this, 0), std::memory_order_relaxed);
    // A single curve change asks for a phase reset, because the old phase may lie outside the new
    // curve's range. Loading all parameters does not ask for it.
    if (id == 0) request |= kResetAttackPhase;
  }
  if (id == 1 || id == kParamAll) {
    releaseCurve_.store(arReadCurve(*this, 1), std::memory_order_relaxed);
    if (id == 1) request |= kResetReleasePhase;
  }
  if (id == 2 || id == kParamAll) {
    bool on = false;
    if (Parameter* p = getParameter(2)) p->getValue(on);
    cycleMode_.store(on, std::memory_order_relaxed);
    // Changing the cycle switch itself restarts from idle, while loading all parameters just sets
    // the cycle gate and leaves the running stage alone.
    request |= id == 2 ? kRestartCycle : kLoadCycleGate;
  }
  // Published after the settings are stored: the release here pairs with the acquire in
  // takeRequests, which then sees those settings.
  if (request != 0) requests_.fetch_or(request, std::memory_order_release);
}

ZimbleAR::Settings ZimbleAR::takeRequests() {
  // The requests first: the settings loaded after them are at least as new as the changes the
  // requests announce (a later request only repeats a reset).
  const uint32_t request = requests_.load(std::memory_order_relaxed) == 0
                               ? 0
                               : requests_.exchange(0, std::memory_order_acquire);
  const Settings s{attackCurve_.load(std::memory_order_relaxed),
                   releaseCurve_.load(std::memory_order_relaxed),
                   cycleMode_.load(std::memory_order_relaxed)};
  // A reset applies only while its own stage is running; otherwise the phase belongs to the other
  // curve or is set when the stage begins.
  if ((request & kResetAttackPhase) && stage_ == kAttack) phase_ = arAttackStart(s.attackCurve);
  if ((request & kResetReleasePhase) && stage_ == kRelease)
    phase_ = arReleaseStart(s.releaseCurve);
  if (request & (kRestartCycle | kLoadCycleGate)) cycleGate_ = s.cycle;
  if (request & kRestartCycle) {
    stage_ = kIdle;
    phase_ = 0.0;
  }
  return s;
}

void ZimbleAR::releaseStep(double releaseIncrement, int32_t releaseCurve, Outputs& out,
                           bool cycle) {
  phase_ -= releaseIncrement;
  out.envelope = scale_ * curveValue(releaseCurve, phase_);
  // The stage ends at the threshold rather than at exact zero, which rounding could miss. In cycle
  // mode the gate is armed again here, so the next sample starts a new attack.
  if (out.envelope <= kArActivityThreshold) {
    stage_ = kIdle;
    out.endOfRelease = 1.0;
    if (cycle) cycleGate_ = true;
  }
}

void ZimbleAR::beginRelease(double releaseIncrement, int32_t releaseCurve, bool fromLevel,
                            Outputs& out, bool cycle) {
  stage_ = kRelease;
  // From an unfinished attack the release starts at the level reached, not at the peak.
  phase_ = fromLevel && scale_ > 0.0 ? phaseForFraction(releaseCurve, lastOutput_ / scale_)
                                     : arReleaseStart(releaseCurve);
  // The first release step is taken in the same sample: a linear release of 4 samples from 1 gives
  // 0.75, 0.5, 0.25, 0.
  releaseStep(releaseIncrement, releaseCurve, out, cycle);
}

// Advances the state machine by one sample. Cycle mode ignores the gate input and uses its own
// gate; a latched trigger acts as a gate of 1 until the peak; otherwise the gate's value is also
// the peak level. With attack and release of 4 samples, linear, cycle mode gives 0.25, 0.5, 0.75,
// 1, 0.75, 0.5, 0.25, 0 and then repeats, a period of 8 samples.
ZimbleAR::Outputs ZimbleAR::step(double attackSamples, double releaseSamples, double gate,
                                 double trigger, int32_t attackCurve, int32_t releaseCurve,
                                 bool cycle) {
  const bool triggered = trigger == 1.0;
  bool effective = false;
  double peak = 0.0;
  if (cycle) {
    effective = cycleGate_;
    peak = cycleGate_ ? 1.0 : 0.0;
  } else if (triggerLatch_) {
    effective = true;
    peak = 1.0;
  } else {
    effective = gate > 0.0;
    peak = gate;
  }
  const double attackIncrement = arStepFor(attackCurve, arAtLeastOne(attackSamples));
  const double releaseIncrement = arStepFor(releaseCurve, arAtLeastOne(releaseSamples));
  Outputs out{0.0, 0.0, 0.0, 0.0};
  auto attackStep = [&](double f) {
    // The peak is remembered because release and retrigger divide the last output by it to find
    // their place on the curve.
    scale_ = f;
    phase_ += attackIncrement;
    out.envelope = f * curveValue(attackCurve, phase_);
  };
  auto holdStep = [&](double f) {
    scale_ = f;
    out.envelope = f;
  };
  switch (stage_) {
    case kIdle:
      if (effective || triggered) {
        stage_ = kAttack;
        phase_ = arAttackStart(attackCurve);
        if (triggered) triggerLatch_ = true;
        attackStep(peak);
      } else {
        phase_ = 0.0;
      }
      break;
    case kAttack:
      // A gate that closes early still sends the end-of-attack pulse, then releases from the level
      // reached.
      if (!effective) {
        out.endOfAttack = 1.0;
        beginRelease(releaseIncrement, releaseCurve, true, out, cycle);
      } else if (peak - lastOutput_ > kArActivityThreshold) {
        attackStep(peak);
      } else {
        stage_ = kHold;
        out.endOfAttack = 1.0;
        if (cycle) {
          // The gate must drop here, or the next sample would see it open and turn the release
          // back into an attack.
          cycleGate_ = false;
          beginRelease(releaseIncrement, releaseCurve, false, out, cycle);
        } else if (triggerLatch_) {
          // With the latch cleared, the gate input decides again from the next sample on.
          triggerLatch_ = false;
          beginRelease(releaseIncrement, releaseCurve, false, out, cycle);
        } else {
          holdStep(peak);
        }
      }
      break;
    case kHold:
      if (effective) {
        // The output follows the gate's level while held, and a later release starts from the last
        // level held.
        holdStep(peak);
      } else {
        beginRelease(releaseIncrement, releaseCurve, false, out, cycle);
      }
      break;
    case kRelease:
      if (triggered || effective) {
        stage_ = kAttack;
        // The attack resumes at the fraction of the old peak still sounding: 0.5 left of a peak of
        // 1 starts a linear attack at phase 0.5. A zero peak would make the division meaningless,
        // so the curve then starts afresh.
        phase_ = scale_ > 0.0 ? phaseForFraction(attackCurve, lastOutput_ / scale_)
                              : arAttackStart(attackCurve);
        if (triggered) {
          peak = 1.0;
          triggerLatch_ = true;
        }
        attackStep(peak);
      } else {
        releaseStep(releaseIncrement, releaseCurve, out, cycle);
      }
      break;
  }
  out.activity = out.envelope > kArActivityThreshold ? 1.0 : 0.0;
  // Kept for the next sample, where the attack's end test and the phase lookups need it.
  lastOutput_ = out.envelope;
  return out;
}

void ZimbleAR::process() {
  // Settings are taken once, so a parameter change takes effect at a block boundary;
  // processOneValue takes them for each value.
  const Settings settings = takeRequests();
  const double* in[4] = {sampleInput(0), sampleInput(1), sampleInput(2), sampleInput(3)};
  double* out[4] = {sampleOutput(0), sampleOutput(1), sampleOutput(2), sampleOutput(3)};
  for (uint32_t s = 0; s < getDSPInfo()->bufferSize; ++s) {
    const Outputs o =
        step(in[0][s], in[1][s], in[2][s], in[3][s], settings.attackCurve, settings.releaseCurve,
             settings.cycle);
    out[0][s] = o.envelope;
    out[1][s] = o.activity;
    out[2][s] = o.endOfAttack;
    out[3][s] = o.endOfRelease;
  }
}

void ZimbleAR::processOneValue() {
  const Settings s = takeRequests();
  const Outputs o = step(inputValue(0), inputValue(1), inputValue(2), inputValue(3),
                         s.attackCurve, s.releaseCurve, s.cycle);
  outputValue(0) = o.envelope;
  outputValue(1) = o.activity;
  outputValue(2) = o.endOfAttack;
  outputValue(3) = o.endOfRelease;
}

}  // namespace korvane
