/*
 * Runs two four-stage resonant low passes sample by sample, either over a block or one value at a
 * time on the same filter state. In MoogVCF, a parameter change or, in the input form, every
 * sample goes through setCoefficients before step uses the results. LadderFilter derives its gains
 * inside step from that sample's controls. Both step methods advance the stage memories, so they
 * must run once per output sample, in time order.
 */
#include "modules/envelopes/resonant_low_pass.h"

#include <algorithm>
#include <cmath>

#include "model/dsp_info.h"
#include "modules/envelopes/delay_filters.h"
#include "modules/envelopes/frequency_limit.h"

namespace korvane {

namespace {

// A cutoff input in Hz as used: 0 .. 0.99 x Nyquist, not-a-number as 0.
double limitCutoff(double hz, double nyquist) {
  return limitFilterFrequency(hz, 0.0, 0.99 * nyquist);
}

// The negated test also sends not-a-number to 0; infinity ends at top.
double limitUnit(double v, double top) {
  if (!(v > 0.0)) return 0.0;
  return std::min(v, top);
}

}  // namespace

MoogVCF::MoogVCF(bool inputDriven) : inputDriven_(inputDriven) {
  setTypeId(inputDriven ? "com.korvane.BasicMoogVCF" : "com.korvane.MoogVCF");
  setTypeName("Moog VCF");
  setName("Moog VCF");
  setPortCounts(PortKind::Sample, inputDriven ? 3 : 1, 1);
  if (inputDriven) {
    setFlags((getFlags() | kFlagCombined) & ~kFlagPresets);
    setEditorKind(2);
  } else {
    setFlags(getFlags() | kFlagCombined);
    // The default 0.58 matches an input-form cutoff of half Nyquist, since 1.16 x 0.5 = 0.58.
    insertParameter(new Parameter(this, 0, "Cutoff Frequency", 0.58, 1, true, "", 3, 0.0, 1.16,
                                  0.01, kScalingLinear, ""));
    insertParameter(new Parameter(this, 1, "Resonance", 2.0, 1, true, "", 3, 0.0, 4.0, 0.01,
                                  kScalingLinear, ""));
  }
}

// The coefficients are cleared too, so the parameter form is silent until parameterChanged sets
// them; stop keeps them and clears just the stage memories.
void MoogVCF::initialize() {
  i1_ = i2_ = i3_ = i4_ = o1_ = o2_ = o3_ = o4_ = 0.0;
  fb_ = g4_ = f_ = r_ = 0.0;
}

void MoogVCF::stop() {
  Zimble::stop();
  i1_ = i2_ = i3_ = i4_ = o1_ = o2_ = o3_ = o4_ = 0.0;
}

void MoogVCF::describePorts() {
  if (!inputDriven_) return;
  setPortName(kSideInput, 1,
              nyquistRangeName("Cutoff Frequency Input (Hz)", getDSPInfo()->sampleRate * 0.5));
  setPortName(kSideInput, 2, "Resonance [0, 1.0]");
}

// One stage passes a constant with gain 1.3 / f, so four give 2.8561 / f^4; g4_ = 0.35013 f^4
// brings that back to about 1 before feedback. The feedback gain falls slightly as f rises: at f =
// 1 it is 0.85 r.
void MoogVCF::setCoefficients(double f, double r) {
  f_ = f;
  r_ = r;
  fb_ = (1.0 - 0.15 * f * f) * r;
  g4_ = 0.35013 * (f * f) * (f * f);
}

void MoogVCF::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (inputDriven_ || (id != kParamAll && id != 0 && id != 1)) return;
  double f = 0.0, r = 0.0;
  if (Parameter* p = getParameter(0)) p->getValue(f);
  if (Parameter* p = getParameter(1)) p->getValue(r);
  // Negated so that not-a-number takes the floor too. With f = 0 the pole would be 1 and the input
  // gain 0.
  if (!(f >= 0.05)) f = 0.05;
  if (!(r > 0.0)) r = 0.0;
  setCoefficients(f, r);
}

// At 48 kHz, 12000 Hz gives f = 0.58, and cutoffs below about 1034 Hz act as the floor 0.05.
void MoogVCF::coefficientsFromInputs(double cutoff, double resonance) {
  const double nyquist = getDSPInfo()->sampleRate * 0.5;
  const double f = 1.16 * limitCutoff(cutoff, nyquist) / nyquist;
  setCoefficients(f < 0.05 ? 0.05 : f, 4.0 * limitUnit(resonance, 1.0));
}

double MoogVCF::step(double x) {
  // The feedback uses o4_ from the previous sample. Below, each stage's old input is replaced
  // after that stage has used it.
  const double u = (x - o4_ * fb_) * g4_;
  const double pole = 1.0 - f_;
  o1_ = u + 0.3 * i1_ + pole * o1_;
  i1_ = u;
  o2_ = o1_ + 0.3 * i2_ + pole * o2_;
  i2_ = o1_;
  o3_ = o2_ + 0.3 * i3_ + pole * o3_;
  i3_ = o2_;
  o4_ = o3_ + 0.3 * i4_ + pole * o4_;
  i4_ = o3_;
  return o4_;
}

void MoogVCF::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  double* out = sampleOutput(0);
  if (inputDriven_) {
    const double* cutoff = sampleInput(1);
    const double* resonance = sampleInput(2);
    for (uint32_t i = 0; i < n; ++i) {
      coefficientsFromInputs(cutoff[i], resonance[i]);
      out[i] = step(in[i]);
    }
  } else {
    for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i]);
  }
}

void MoogVCF::processOneValue() {
  if (inputDriven_) coefficientsFromInputs(inputValue(1), inputValue(2));
  outputValue(0) = step(inputValue(0));
}

LadderFilter::LadderFilter() {
  setTypeId("com.korvane.LadderFilter");
  setTypeName("Ladder Filter");
  setName("Ladder Filter");
  setPortCounts(PortKind::Sample, 3, 1);
  setFlags((getFlags() | kFlagCombined) & ~kFlagPresets);
  setEditorKind(2);
}

void LadderFilter::describePorts() {
  setPortName(kSideInput, 1,
              nyquistRangeName("Cutoff Frequency Input (Hz)", getDSPInfo()->sampleRate * 0.5));
  setPortName(kSideInput, 2, "Resonance [0, 1.0]");
}

double LadderFilter::step(double x, double cutoff, double resonance) {
  constexpr double kScale = 2.5e-5;  // the saturation's input scale; 40000 is its reciprocal
  const DSPInfo& dsp = *getDSPInfo();
  const double r = limitUnit(resonance, 0.994);
  const double w = limitCutoff(cutoff, 0.5 * dsp.sampleRate) * dsp.samplePeriod;
  // For small w the exponent is close to -pi w, half a sample's worth, because the stages advance
  // twice below. A cutoff of 0 gives u = 0, which freezes the stages at their levels.
  const double u =
      (1.0 - std::exp(-2.0 * M_PI * w * (((0.9365 * w + 0.24775) * w - 0.3245) * w + 0.4994))) *
      40000.0;
  const double k = r * (7.3636 * w - 15.7456 * w * w + 3.9872);

  // The first pass needs the saturations left by the previous sample, so t0_ to t2_ may be
  // overwritten only in the second pass.
  const double s0a = s0_ + u * (std::tanh((x - k * d5_) * kScale) - t0_);
  const double t0a = std::tanh(s0a * kScale);
  const double s1a = s1_ + u * (t0a - t1_);
  const double t1a = std::tanh(s1a * kScale);
  const double s2a = s2_ + u * (t1a - t2_);
  const double t2a = std::tanh(s2a * kScale);
  const double s3a = s3_ + u * (t2a - std::tanh(s3_ * kScale));
  const double t3a = std::tanh(s3a * kScale);

  // The second pass goes on from the first, with the mean of the fresh s3a and the previous
  // sample's final s3 as feedback.
  const double s0b = s0a + u * (std::tanh((x - k * 0.5 * (s3a + d4_)) * kScale) - t0a);
  t0_ = std::tanh(s0b * kScale);
  const double s1b = s1a + u * (t0_ - t1a);
  t1_ = std::tanh(s1b * kScale);
  const double s2b = s2a + u * (t1_ - t2a);
  t2_ = std::tanh(s2b * kScale);
  const double s3b = s3a + u * (t2_ - t3a);

  const double y = 0.5 * (s3b + s3a);
  s0_ = s0b;
  s1_ = s1b;
  s2_ = s2b;
  s3_ = s3b;
  d4_ = s3b;
  d5_ = y;
  return y;
}

void LadderFilter::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  const double* cutoff = sampleInput(1);
  const double* resonance = sampleInput(2);
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i], cutoff[i], resonance[i]);
}

void LadderFilter::processOneValue() {
  outputValue(0) = step(inputValue(0), inputValue(1), inputValue(2));
}

}  // namespace korvane
