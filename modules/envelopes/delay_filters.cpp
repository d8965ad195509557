/*
 * Runs two families of delay-line filters and a two-band crossover, one sample at a time through
 * each class's step methods. The millisecond filters turn the delay time into a loop length and
 * walk one position through a plain array. The sample-delay filters take any prepared ring first,
 * then plan a read that fits it, write one value and read back an interpolated one. The crossover
 * halves its input, passes it through allpass sections and forms the bands as sum and difference.
 * Block processing and processOneValue share the same steps and state, so both continue the same
 * signal.
 */
#include "modules/envelopes/delay_filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/dsp_buffers.h"
#include "model/dsp_info.h"
#include "modules/audio/delay_line.h"
#include "modules/envelopes/frequency_limit.h"
#include "runtime/text.h"

namespace korvane {

std::string nyquistRangeName(const std::string& name, double nyquist) {
  char range[64];
  formatString(range, sizeof range, " [0, %f]", nyquist);
  return name + range;
}

namespace {

double parameterDouble(Zimble& module, int32_t id) {
  double v = 0.0;
  if (Parameter* p = module.getParameter(id)) p->getValue(v);
  return v;
}

Parameter* fractionSlider(Zimble* module, int32_t id, const char* name, const char* unit) {
  return new Parameter(module, id, name, 0.5, 1, true, unit, 3, 0.0, 1.0, 0.01, kScalingLinear,
                       "");
}

}  // namespace

// ---- millisecond family ----

MillisecondDelayFilter::MillisecondDelayFilter(const char* typeId, const char* name, bool comb)
    : comb_(comb) {
  setTypeId(typeId);
  setTypeName(name);
  setName(name);
  setPortCounts(PortKind::Sample, 2, 1);
  setFlags(getFlags() | kFlagCombined);
}

MillisecondDelayFilter::~MillisecondDelayFilter() { releaseLine(); }

void MillisecondDelayFilter::releaseLine() {
  alignedFreeIfSet(line_);
  line_ = nullptr;
  size_ = 0;
}

void MillisecondDelayFilter::allocateLine() {
  releaseLine();
  const DSPInfo* dsp = getDSPInfo();
  const int32_t rate = int32_t(dsp->sampleRateInt);
  samplesPerMs_ = dsp->sampleRate * 0.001;
  // The comb turns a rate of 22050 into 22052, while the allpass keeps 22050. The minimum of 3
  // ensures that size_ - 1, the longest loop setDelayTime picks, is at least 2.
  size_ = std::max(comb_ ? (rate + 3) & ~3 : rate, 3);
  line_ = alignedAllocZeroed<double>(size_t(size_));
  position_ = 0;
  length_ = 2;  // as for 0 ms, until the first delay time is read
  // Differs from ordinary delay times, so the first one read is applied. An input of exactly -1 is
  // skipped, but it would give the length of 2 already set above.
  lastDelay_ = -1.0;
}

void MillisecondDelayFilter::initialize() { allocateLine(); }

void MillisecondDelayFilter::dspSettingsChanged() { initialize(); }

void MillisecondDelayFilter::start() {
  Zimble::start();
  if (line_) std::memset(line_, 0, size_t(size_) * sizeof(double));
}

void MillisecondDelayFilter::describePorts() {
  setPortName(kSideInput, 1, "delay time (ms) [0, 1000]");
}

// Converts milliseconds to a loop length in whole samples. At 48000 Hz, 10 ms gives 480, 0 ms
// gives 2, and 1000 ms reaches the line size and is held at 47999. NaN keeps the previous length.
// The range is tested before the integer cast, so huge or infinite times never reach the
// conversion.
void MillisecondDelayFilter::setDelayTime(double ms) {
  if (std::isnan(ms) || ms == lastDelay_) return;
  const double samples = ms * samplesPerMs_;
  int32_t length;
  if (!(samples >= 1.0))
    length = 2;
  else if (samples >= double(size_))
    length = size_ - 1;
  else
    length = int32_t(samples);
  length_ = length;
  // A shorter loop can leave the position beyond its end, so it restarts at the first cell.
  if (position_ >= length_) position_ = 0;
  lastDelay_ = ms;
}

template <class Step>
void MillisecondDelayFilter::processBlock(Step step) {
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  const double* delay = sampleInput(1);
  double* out = sampleOutput(0);
  if (!line_) {
    std::memset(out, 0, n * sizeof(double));
    return;
  }
  // A block of 20 runs as groups of 8, 8 and 4 samples, using the delay inputs at 0, 8 and 16.
  for (uint32_t g = 0; g < n; g += 8) {
    setDelayTime(delay[g]);
    const uint32_t end = std::min(n, g + 8);
    for (uint32_t i = g; i < end; ++i) out[i] = step(in[i]);
  }
}

AllpassFilter::AllpassFilter()
    : MillisecondDelayFilter("com.korvane.AllpassFilter", "Allpass Filter", false) {
  insertParameter(fractionSlider(this, 0, "Allpass coefficient", "%"));
}

void AllpassFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) coefficient_ = parameterDouble(*this, 0);
}

// The cell is read before it is overwritten, which makes the delay exactly length_ samples. With a
// coefficient of 0.5 and a length of 2, an input of 1 followed by zeros gives -1, 0, 1, 0, 0.5, 0,
// 0.25.
double AllpassFilter::step(double x) {
  if (position_ >= length_) position_ = 0;
  const double d = line_[position_];
  line_[position_] = coefficient_ * d + x;
  ++position_;
  return d - x;
}

void AllpassFilter::process() {
  processBlock([this](double x) { return step(x); });
}

void AllpassFilter::processOneValue() {
  if (!line_) {
    outputValue(0) = 0.0;
    return;
  }
  setDelayTime(inputValue(1));
  outputValue(0) = step(inputValue(0));
}

CombFilter::CombFilter() : MillisecondDelayFilter("com.korvane.CombFilter", "Comb Filter", true) {
  insertParameter(fractionSlider(this, 0, "Feedback", "%"));
  insertParameter(fractionSlider(this, 1, "Dampening", "%"));
}

// The base class's dspSettingsChanged calls initialize virtually, so this override also clears
// store_ when the settings change.
void CombFilter::initialize() {
  MillisecondDelayFilter::initialize();
  store_ = 0.0;
}

void CombFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) feedback_ = parameterDouble(*this, 0);
  if (id == 1 || id == kParamAll) {
    damp_ = parameterDouble(*this, 1);
    damp2_ = 1.0 - damp_;
  }
}

double CombFilter::step(double x) {
  if (position_ >= length_) position_ = 0;
  const double out = line_[position_];
  // Low-passes the delayed signal for the feedback. The weights add up to 1, so a constant keeps
  // its level: with damp_ at 0.5 and out held at 1, store_ goes from 0 to 0.5, 0.75 and 0.875.
  store_ = damp2_ * out + damp_ * store_;
  line_[position_] = damp_ * x + feedback_ * store_;
  ++position_;
  return out;
}

void CombFilter::process() {
  processBlock([this](double x) { return step(x); });
}

void CombFilter::processOneValue() {
  if (!line_) {
    outputValue(0) = 0.0;
    return;
  }
  setDelayTime(inputValue(1));
  outputValue(0) = step(inputValue(0));
}

// ---- sample-delay family ----

SampleDelayFilter::SampleDelayFilter(const char* typeId, const char* name, uint32_t inputs) {
  setTypeId(typeId);
  setTypeName(name);
  setName(name);
  setPortCounts(PortKind::Sample, inputs, 1);
  setFlags(getFlags() | kFlagCombined);
}

SampleDelayFilter::~SampleDelayFilter() {
  // Unregisters before the ring is destroyed, because the idle callback uses the ring. The context
  // was remembered at registration, so the listener is removed from the same one.
  if (idleContext_ != nullptr) idleContext_->removeNonGuiIdleListener(this);
  destroyDelayBuffer(ring_);
}

void SampleDelayFilter::initialize() {
  if (!ring_) DelayBuffer::create(ring_);
  if (idleContext_ == nullptr && getContext() != nullptr) {
    idleContext_ = getContext();
    idleContext_->addNonGuiIdleListener(this);
  }
}

void SampleDelayFilter::start() {
  Zimble::start();
  if (!ring_)
    DelayBuffer::create(ring_);
  else
    std::memset(ring_->samples, 0, size_t(ring_->size) * sizeof(double));
  clearHistory();
}

void SampleDelayFilter::onNonGuiIdle() {
  if (ring_) ring_->prepareRequested();
}

// NaN needs its own test because clamp would return it unchanged. The bounds also keep the later
// integer conversions in range.
double SampleDelayFilter::sanitizeDelay(double delay) {
  if (std::isnan(delay)) return 1.0;
  return std::clamp(delay, -kMaxDelay, kMaxDelay);
}

SampleDelayFilter::DelayRead SampleDelayFilter::planRead(double delay) {
  const double d = std::max(delay, 1.0);
  DelayRead r{int64_t(d), 0.0};
  r.fraction = d - double(r.whole);
  if (r.whole + 2 > int64_t(ring_->size)) {
    // Too long for this ring: ask for a larger one and stay inside this one.
    ring_->requestLength(uint32_t(r.whole + 2));
    r.whole = int64_t(ring_->size) - 2;
    r.fraction = 0.0;
  }
  return r;
}

// The write index moves downwards, so a value written k samples ago lies k cells above the current
// one. The read therefore uses the index from before the decrement. At index 0 the unsigned
// subtraction wraps and the mask brings it back into the ring.
double SampleDelayFilter::writeAndRead(double w, const DelayRead& r) {
  DelayBuffer& ring = *ring_;
  const uint32_t written = ring.writeIndex;
  ring.samples[written] = w;
  const double v =
      DelayLine::interpolate(DelayLine::kHermite4, ring, written, r.whole, r.fraction);
  ring.writeIndex = (written - 1) & ring.mask;
  return v;
}

bool SampleDelayFilter::beginBlock() {
  if (!ring_) {
    std::memset(sampleOutput(0), 0, getDSPInfo()->bufferSize * sizeof(double));
    return false;
  }
  // Rings are exchanged here, before the first sample, so size and mask stay the same for the
  // whole block.
  ring_->adopt();
  return true;
}

AllpassFilter2::AllpassFilter2()
    : SampleDelayFilter("com.korvane.AllpassFilter2", "Allpass Filter 2", 2) {
  setEditorKind(2);
}

void AllpassFilter2::describePorts() {
  setPortName(kSideInput, 1, "Delay Length (in samples) [0, 65535]");
}

void AllpassFilter2::clearHistory() { vprev_ = yprev_ = 0.0; }

double AllpassFilter2::step(double x, double delay) {
  delay = sanitizeDelay(delay);
  const double v = writeAndRead(x, planRead(delay));
  const double u = delay - std::trunc(delay);
  // Keeps t within 0.5 to 2, so eta stays within a third of zero and the recursion below is
  // stable. A delay of 10.25 gives t = 1.25 and eta of about -0.11; a whole delay gives t = 1 and
  // eta = 0, so the output is the previous read.
  const double t = u < -0.5 ? u + 2.0 : u + 1.0;
  const double eta = (1.0 - t) / (1.0 + t);
  const double y = vprev_ + eta * (v - yprev_);
  vprev_ = v;
  yprev_ = y;
  return y;
}

void AllpassFilter2::process() {
  if (!beginBlock()) return;
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  const double* delay = sampleInput(1);
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i], delay[i]);
}

void AllpassFilter2::processOneValue() {
  if (!ring_) {
    outputValue(0) = 0.0;
    return;
  }
  ring_->adopt();
  outputValue(0) = step(inputValue(0), inputValue(1));
}

CombFilter2::CombFilter2() : SampleDelayFilter("com.korvane.CombFilter2", "Comb Filter 2", 3) {
  insertParameter(fractionSlider(this, 0, "Feedback", "x"));
}

void CombFilter2::describePorts() {
  setPortName(kSideInput, 1, "Delay Length (in samples) [0, 65535]");
  setPortName(kSideInput, 2,
              nyquistRangeName("Filter Frequency Input (Hz)", getDSPInfo()->sampleRate * 0.5));
}

void CombFilter2::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) feedback_ = parameterDouble(*this, 0);
}

void CombFilter2::clearHistory() { s_ = 0.0; }

double CombFilter2::step(double x, double delay, double frequency) {
  delay = sanitizeDelay(delay);
  const DelayRead r = planRead(delay);
  const int64_t e = delay > 0.0 ? std::min(int64_t(delay), r.whole) : 0;
  const DelayBuffer& ring = *ring_;
  // This read comes before the step's own write, so the newest value is at writeIndex + 1 and an e
  // of 1 means one sample back.
  const double fb = ring.samples[(ring.writeIndex + uint32_t(e)) & ring.mask];
  // The loop's one-pole is stable up to the Nyquist frequency, where it is
  // transparent; 0 (and not-a-number) also means no damping.
  const double fs = getDSPInfo()->sampleRate;
  const double nyquist = 0.5 * fs;
  if (!(frequency > 0.0) || frequency > nyquist) frequency = nyquist;
  // At a rate of 48000, a frequency of 12000 gives k = 0.5 and a = 0.25. At Nyquist both are 0,
  // and s_ simply follows its input.
  const double k = 1.0 - 2.0 * frequency / fs;
  const double a = k * k;
  s_ = (1.0 - a) * (feedback_ * fb + x) + a * s_;
  return writeAndRead(s_, r);
}

void CombFilter2::process() {
  if (!beginBlock()) return;
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  const double* delay = sampleInput(1);
  const double* frequency = sampleInput(2);
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i], delay[i], frequency[i]);
}

void CombFilter2::processOneValue() {
  if (!ring_) {
    outputValue(0) = 0.0;
    return;
  }
  ring_->adopt();
  outputValue(0) = step(inputValue(0), inputValue(1), inputValue(2));
}

// ---- crossover ----

CrossoverFilter::CrossoverFilter() {
  setTypeId("com.korvane.CrossoverFilter");
  setTypeName("Crossover Filter");
  setName("Crossover Filter");
  setPortCounts(PortKind::Sample, 2, 2);
  setFlags(getFlags() | kFlagCombined);
  Parameter* type = insertParameter(new Parameter(this, 0, "Crossover Type", 0.0, 3, true, "", 0,
                                                  0.0, 1.0, 1.0, kScalingLinear, ""));
  type->addChoices({"1-Pole, 1-Zero", "5th Order"});
}

void CrossoverFilter::describePorts() {
  setPortName(kSideInput, 0, "Sample Input");
  setPortName(kSideInput, 1,
              nyquistRangeName("Crossover Frequency Input (Hz)", getDSPInfo()->sampleRate * 0.5));
  setPortName(kSideOutput, 0, "LP Output");
  setPortName(kSideOutput, 1, "HP Output");
}

double CrossoverFilter::limitFrequency(double f) const {
  return limitFilterFrequency(f, 0.0, 0.99 * 0.5 * getDSPInfo()->sampleRate);
}

// The polynomial is the start of the Taylor series of tan(pi/2 * q), which stands in for (T - 1) /
// (T + 1) with T = tan(pi * f / fs). A quarter of the rate gives q = 0 and a coefficient of 0; f =
// 0 gives about -0.987. The clamp holds q within half of zero, so the magnitude stays below 1 and
// the allpass is stable.
double CrossoverFilter::firstOrderCoefficient(double f, double fs) {
  const double r = std::clamp(2.0 * f / fs, 0.0, 1.0);
  const double q = r - 0.5;
  const double q2 = q * q;
  return q * (1.570796327 + q2 * (1.291928198 + q2 * 1.275082032));
}

// Splits the fifth-order Butterworth poles between two allpasses through the bilinear transform:
// b1_ to b3_ belong to the third-order one, a1_ and a2_ to the second-order one. h3 and h2 scale
// each denominator to a leading 1. At a quarter of the sample rate t is 1, and b1_, b3_ and a1_
// become 0.
void CrossoverFilter::designFifthOrder(double g) {
  const double t = std::tan(M_PI * g / getDSPInfo()->sampleRate);
  const double e = 1.0 + 2.23606797749979;
  const double t2 = t * t;
  const double t3 = t2 * t;
  const double h3 = 1.0 / (e * (t2 + t) + 2.0 + 2.0 * t3);
  b1_ = (e * t2 - e * t + 6.0 * t3 - 6.0) * h3;
  b2_ = (6.0 + 6.0 * t3 - e * (t2 + t)) * h3;
  b3_ = (2.0 * t3 - e * t2 + e * t - 2.0) * h3;
  const double h2 = 1.0 / (e * t + 2.0 + 2.0 * t2);
  a1_ = (4.0 * t2 - 4.0) * h2;
  a2_ = (2.0 * t2 - e * t + 2.0) * h2;
}

void CrossoverFilter::clearState() {
  y_ = up_ = 0.0;
  p3_ = p2_ = p1_ = q2_ = q1_ = u3_ = u2_ = u1_ = 0.0;
}

void CrossoverFilter::initialize() {
  c_ = firstOrderCoefficient(0.5, getDSPInfo()->sampleRate);
  clearState();
  // Must be paired with the design for 0.25 Hz: followFrequency treats an input of 0 as unchanged
  // and would not design anything itself.
  lastFrequency_ = 0.0;
  designFifthOrder(0.25);  // what a frequency input of 0 asks for
}

void CrossoverFilter::dspSettingsChanged() { initialize(); }

void CrossoverFilter::stop() {
  Zimble::stop();
  clearState();
  lastFrequency_ = 0.0;
  designFifthOrder(0.25);
}

void CrossoverFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    int32_t v = 0;
    if (Parameter* p = getParameter(0)) p->getValue(v);
    type_ = v == 1 ? 1 : 0;
  }
}

// Compares after limiting, so at 48000 Hz inputs of 30000 and 40000 both count as 23760 and cause
// one redesign at most. The floor of 0.25 Hz keeps the poles off the unit circle, where a design
// for 0 would put them. The history is cleared because it was built up with the old coefficients.
void CrossoverFilter::followFrequency(double f) {
  f = limitFrequency(f);
  if (f == lastFrequency_) return;
  designFifthOrder(std::max(f, 0.25));
  clearState();
  lastFrequency_ = f;
}

void CrossoverFilter::stepFirstOrder(double x, double& lp, double& hp) {
  // An allpass keeps the magnitude, so the squared sum and difference of two halves add up to the
  // square of x at each frequency. For a constant input of 1, y_ settles at 0.5, giving lp = 1 and
  // hp = 0.
  const double u = 0.5 * x;
  y_ = c_ * (u - y_) + up_;
  up_ = u;
  lp = y_ + u;
  hp = u - y_;
}

void CrossoverFilter::stepFifthOrder(double x, double& lp, double& hp) {
  const double u = 0.5 * x;
  const double p = b3_ * (u - p3_) + b2_ * (u1_ - p2_) + b1_ * (u2_ - p1_) + u3_;
  const double q = a2_ * (u - q2_) + a1_ * (u1_ - q1_) + u2_;
  // The histories shift from the oldest entry to the newest; the reverse order would copy the new
  // value into all of them.
  p3_ = p2_;
  p2_ = p1_;
  p1_ = p;
  q2_ = q1_;
  q1_ = q;
  u3_ = u2_;
  u2_ = u1_;
  u1_ = u;
  lp = p + q;
  hp = p - q;
}

void CrossoverFilter::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* in = sampleInput(0);
  const double* frequency = sampleInput(1);
  double* lp = sampleOutput(0);
  double* hp = sampleOutput(1);
  if (type_ == 0) {
    const double fs = getDSPInfo()->sampleRate;
    for (uint32_t g = 0; g < n; g += 8) {
      c_ = firstOrderCoefficient(limitFrequency(frequency[g]), fs);
      const uint32_t end = std::min(n, g + 8);
      for (uint32_t i = g; i < end; ++i) stepFirstOrder(in[i], lp[i], hp[i]);
    }
  } else {
    // The frequency is taken once per block here, unlike the groups of eight above, since each
    // change clears the filter history.
    followFrequency(frequency[0]);
    for (uint32_t i = 0; i < n; ++i) stepFifthOrder(in[i], lp[i], hp[i]);
  }
}

void CrossoverFilter::processOneValue() {
  if (type_ == 0) {
    c_ = firstOrderCoefficient(limitFrequency(inputValue(1)), getDSPInfo()->sampleRate);
    stepFirstOrder(inputValue(0), outputValue(0), outputValue(1));
  } else {
    followFrequency(inputValue(1));
    stepFifthOrder(inputValue(0), outputValue(0), outputValue(1));
  }
}

}  // namespace korvane
