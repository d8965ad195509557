#include "modules/audio/tone_generator.h"

#include <cmath>

#include "modules/audio/shape_tables.h"
#include "runtime/random.h"
#include "runtime/text.h"

namespace korvane {

std::string frequencyInputName(double nyquist, bool twoBlanks) {
  char text[128];
  formatString(text, sizeof text,
               twoBlanks ? "Frequency Input (Hz)  [0, %f]" : "Frequency Input (Hz) [0, %f]",
               nyquist);
  return text;
}

double bandLimitedStartPhase(int shape) { return shape == kBandLimitedTriangle ? 0.75 : 0.0; }

namespace {
// Row t of a table set at m in [0, 1), linearly interpolated.
double sampleRow(const WaveTableSet& set, int t, double m) {
  const int L = set.columns;
  const double* row = set.row(t);
  const double pos = L * m;
  int k = int(pos);
  if (k < 0 || k >= L) k = 0;
  const int next = k + 1 == L ? 0 : k + 1;
  return row[k] + (pos - k) * (row[next] - row[k]);
}
}  // namespace

double renderBandLimited(const WaveOscillator& osc, double m, double ratio, double a) {
  if (osc.table == nullptr) return 0.0;
  const WaveTableSet& set = *osc.table;
  const int last = set.rows - 1;
  const double c = 0.5 / ratio - 1.0;
  if (c >= 1.0 && set.rows > 1) {
    const int b = int(c);
    if (b < last) {
      const double x = c - b;
      const double w = sampleRow(set, b, m) * (1.0 - x) + sampleRow(set, b + 1, m) * x;
      return osc.gain * w * a;
    }
    return osc.firstRowGain * sampleRow(set, last, m) * a;
  }
  int t = int(c);
  if (t < 0) t = 0;
  if (t > last) t = last;
  return osc.firstRowGain * sampleRow(set, t, m) * a;
}

ToneGenerator::ToneGenerator() {
  ensureShapeTables();
  setTypeId(kTypeId);
  setTypeName("Oscillator");
  setName("Oscillator");
  setPortCounts(PortKind::Sample, 4, 1);
  setFlags(getFlags() | kFlagCombined);
  Parameter* wave = insertParameter(
      new Parameter(this, 0, "Wave Type", 0.0, 3, true, "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
  wave->addChoices({"Sine", "Triangular", "Saw", "Square", "Noise", "Ramp"});
  insertParameter(new Parameter(this, 1, "Band Limited", true, 2, true, kScalingLinear));
}

ToneGenerator::~ToneGenerator() = default;

void ToneGenerator::describePorts() {
  setPortName(kSideInput, 0, frequencyInputName(getDSPInfo()->nyquist, false));
  setPortName(kSideInput, 1, "Amplitude Input [0, 1]");
  setPortName(kSideInput, 2, "Phase Reset");
  setPortName(kSideInput, 3, "Phase Offset [0, 1[");
}

void ToneGenerator::initialize() {
  buildWaveTables();
  for (int shape = 0; shape < kBandLimitedShapeCount; ++shape) {
    if (WaveOscillator* fresh = newWaveOscillator(shape)) {
      states_[shape] = *fresh;
      freeWaveOscillator(fresh);
    }
  }
}

void ToneGenerator::stop() {
  Zimble::stop();
  tablePhase_ = 0.0;
  for (int shape = 0; shape < kBandLimitedShapeCount; ++shape)
    states_[shape].phase = bandLimitedStartPhase(shape);
}

void ToneGenerator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    Parameter* limited = getParameter(1);
    setParameterEnabled(limited, true);
    int32_t wave = 0;
    if (Parameter* p = getParameter(0)) p->getValue(wave);
    if (wave < 0 || wave > 5) wave = 0;
    int family = 0;
    if (wave == 1) family = kBandLimitedTriangle;
    if (wave == 2) family = kBandLimitedSaw;
    if (wave == 3) family = kBandLimitedSquare;
    if (wave == 0 || wave == 4 || wave == 5) {
      family = 0;
      setParameterEnabled(limited, false);
    }
    family_.store(family, std::memory_order_relaxed);
    waveType_.store(wave, std::memory_order_relaxed);
  }
  if (id == 1 || id == kParamAll) {
    bool on = true;
    if (Parameter* p = getParameter(1)) p->getValue(on);
    bandLimited_.store(on, std::memory_order_relaxed);
  }
}

ToneGenerator::Settings ToneGenerator::settings(bool oneValue) const {
  const DSPInfo& dsp = *getDSPInfo();
  Settings s;
  s.wave = waveType_.load(std::memory_order_relaxed);
  s.family = family_.load(std::memory_order_relaxed);
  s.bandLimited = bandLimited_.load(std::memory_order_relaxed) && s.wave >= 1 && s.wave <= 3;
  s.oneValue = oneValue;
  s.sampleRate = dsp.sampleRate;
  s.nyquist = dsp.nyquist;
  s.nyquistFloat = double(dsp.nyquistFloat);
  s.increment = oneValue ? double(dsp.tableStep512Float) : 512.0 / dsp.sampleRate;
  s.points = shapeTablePoints(s.wave);
  return s;
}

inline double ToneGenerator::step(const Settings& s, double f, double a, double r, double o) {
  if (s.wave == kShapeNoise) return double(random11f()) * a;
  if (s.bandLimited) {
    WaveOscillator& osc = states_[s.family];
    if (s.oneValue) {
      if (!(f > 0.0) || f > s.nyquist || a == 0.0) return 0.0;
    } else if (!(std::fabs(f) < s.sampleRate * 0.5) || f == 0.0 || a == 0.0) {
      return 0.0;
    }
    if (r == 1.0) osc.phase = bandLimitedStartPhase(s.family);
    double m = osc.phase + o + osc.phaseOffset;
    m -= std::trunc(m);
    if (!(m >= 0.0 && m < 1.0)) m = 0.0;
    const double ratio = std::fabs(f) / s.sampleRate;
    double next = osc.phase + ratio;
    next -= std::trunc(next);
    osc.phase = next >= 0.0 && next < 1.0 ? next : 0.0;
    return renderBandLimited(osc, m, ratio, a);
  }
  if (r == 1.0) tablePhase_ = 0.0;
  if (!s.oneValue && f > s.nyquistFloat) return 0.0;
  double phase = tablePhase_ + f * s.increment;
  if (!(phase >= 0.0 && phase < 512.0)) phase = wrapTablePhase(phase);
  tablePhase_ = phase;
  double p = o * 512.0 + phase;
  if (!(p >= 0.0 && p < 512.0)) p = wrapTablePhase(p);
  return readShapePoints(s.points, p) * a;
}

void ToneGenerator::process() {
  const Settings s = settings(false);
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* f = sampleInput(0);
  const double* a = sampleInput(1);
  const double* r = sampleInput(2);
  const double* o = sampleInput(3);
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) out[i] = step(s, f[i], a[i], r[i], o[i]);
}

void ToneGenerator::processOneValue() {
  outputValue(0) = step(settings(true), inputValue(0), inputValue(1), inputValue(2), inputValue(3));
}

}  // namespace korvane
