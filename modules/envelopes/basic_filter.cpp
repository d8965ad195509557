#include "modules/envelopes/basic_filter.h"

#include <emmintrin.h>

#include <cmath>
#include <numbers>

#include "modules/envelopes/frequency_limit.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The per-type coefficient of one frequency sample (period T): the one-pole c, the one-zero z,
// the bilinear k. `oneValue` selects the one-value limits of the one-zero low pass.
struct BasicFilterDesign {
  double rate, period, highest;

  double onePole(double f) const {
    return std::exp(-kTwoPi * limitFilterFrequency(f, 0.0, highest) * period);
  }
  // One-zero high pass: 0 .. fs/4 - 0.001 Hz.
  double oneZeroHP(double f) const {
    const double f0 = limitFilterFrequency(f, 0.0, rate * 0.25 - 0.001);
    const double c = std::cos(kTwoPi * f0 * period);
    const double t = 1.0 + 2.0 * c;
    return t - std::sqrt(t * t - 1.0);
  }
  // One-zero low pass: fs/4 + 0.001 Hz .. 0.99 x Nyquist in blocks; the angle within
  // pi/2 + 0.001 .. pi - 0.001 for one value.
  double oneZeroLP(double f, bool oneValue) const {
    double c;
    if (oneValue) {
      const double w = kTwoPi * f * period;
      constexpr double kHalfPi = std::numbers::pi / 2.0;
      c = std::cos(!(w > kHalfPi) ? kHalfPi + 0.001 : w >= std::numbers::pi ? std::numbers::pi - 0.001 : w);
    } else {
      c = std::cos(kTwoPi * limitFilterFrequency(f, rate * 0.25 + 0.001, highest) * period);
    }
    const double t = 1.0 - 2.0 * c;
    return t - std::sqrt(t * t - 1.0);
  }
  double bilinear(double f) const {
    const double t = std::tan(std::numbers::pi * limitFilterFrequency(f, 0.0, highest) * period);
    return (1.0 - t) / (1.0 + t);
  }
};

BasicFilterDesign basicFilterDesign(const DSPInfo& dsp) {
  return {dsp.sampleRate, dsp.samplePeriod, 0.99 * dsp.nyquist};
}

// Whether all n values equal the first (not-a-number never does), two at a time.
bool basicFilterSteadyFrequency(const double* f, uint32_t n) {
  const __m128d first = _mm_set1_pd(f[0]);
  __m128d differs = _mm_setzero_pd();
  uint32_t i = 0;
  for (; i + 2 <= n; i += 2)
    differs = _mm_or_pd(differs, _mm_cmpneq_pd(_mm_loadu_pd(f + i), first));
  bool steady = _mm_movemask_pd(differs) == 0;
  for (; i < n; ++i) steady = steady && f[i] == f[0];
  return steady;
}

// The one-pole recursion over a block with one coefficient: the low pass writes y, the high
// pass x - y.
template <bool LowPass>
double basicFilterOnePoleRun(const double* x, double* out, uint32_t n, double g, double c,
                             double y) {
  for (uint32_t i = 0; i < n; ++i) {
    y = g * x[i] + c * y;
    out[i] = LowPass ? y : x[i] - y;
  }
  return y;
}

}  // namespace

BasicFilter::BasicFilter() {
  setTypeId("com.korvane.BasicFilter");
  setTypeName("Basic Filter");
  setName("Basic Filter");
  setPortCounts(PortKind::Sample, 2, 1);
  setFlags(getFlags() | kFlagCombined);
  Parameter* type = insertParameter(
      new Parameter(this, 0, "Type", 0.0, 3, true, "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
  type->addChoices({"One-Pole HP", "One-Pole LP", "One-Zero HP", "One-Zero LP",
                    "One-Pole, One-Zero HP", "One-Pole, One-Zero LP"});
}

void BasicFilter::describePorts() {
  setPortName(kSideInput, 0, "Sample Input");
  char name[96];
  formatString(name, sizeof name, "Frequency Input (Hz) [0, %f]", getDSPInfo()->nyquist);
  setPortName(kSideInput, 1, name);
}

void BasicFilter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != 0 && id != kParamAll) return;
  int32_t type = 0;
  if (Parameter* p = getParameter(0)) p->getValue(type);
  if (type < 0 || type > 255) type = 255;  // writes nothing
  const uint32_t generation = (typeRequest_.load(std::memory_order_relaxed) >> 8) + 1;
  typeRequest_.store(uint32_t(type) | generation << 8, std::memory_order_release);
}

void BasicFilter::start() {
  Zimble::start();
  y_ = 0.0;
  x1_ = 0.0;
}

int32_t BasicFilter::takeType() {
  const uint32_t request = typeRequest_.load(std::memory_order_acquire);
  if ((request >> 8) != seenGeneration_) {
    seenGeneration_ = request >> 8;
    y_ = 0.0;
    x1_ = 0.0;
  }
  return int32_t(request & 0xFF);
}

void BasicFilter::process() {
  const DSPInfo& dsp = *getDSPInfo();
  const BasicFilterDesign design = basicFilterDesign(dsp);
  const int32_t type = takeType();
  const uint32_t n = dsp.bufferSize;
  const double* x = sampleInput(0);
  const double* f = sampleInput(1);
  double* out = sampleOutput(0);
  double y = y_, x1 = x1_;
  // Each coefficient is recomputed only when the frequency sample differs from the one before
  // (always at the first sample of a block).
  double lastF = f[0];
  switch (type) {
    case kOnePoleHP:
    case kOnePoleLP: {
      OnePoleCoefficient& start = onePoleAtBlockStart_;
      if (!(start.f == lastF && start.period == design.period && start.highest == design.highest))
        start = {lastF, design.period, design.highest, design.onePole(lastF)};
      double c = start.c, g = 1.0 - c;
      if (basicFilterSteadyFrequency(f, n)) {
        y = type == kOnePoleLP ? basicFilterOnePoleRun<true>(x, out, n, g, c, y)
                               : basicFilterOnePoleRun<false>(x, out, n, g, c, y);
        break;
      }
      for (uint32_t i = 0; i < n; ++i) {
        if (f[i] != lastF) lastF = f[i], c = design.onePole(lastF), g = 1.0 - c;
        y = g * x[i] + c * y;
        out[i] = type == kOnePoleLP ? y : x[i] - y;
      }
      break;
    }
    case kOneZeroHP:
    case kOneZeroLP: {
      const bool low = type == kOneZeroLP;
      double z = low ? design.oneZeroLP(lastF, false) : design.oneZeroHP(lastF);
      double g = 1.0 / (1.0 + z);
      for (uint32_t i = 0; i < n; ++i) {
        if (f[i] != lastF) {
          lastF = f[i];
          z = low ? design.oneZeroLP(lastF, false) : design.oneZeroHP(lastF);
          g = 1.0 / (1.0 + z);
        }
        out[i] = low ? g * z * x1 + g * x[i] : g * x[i] - g * z * x1;
        x1 = x[i];
      }
      break;
    }
    case kBilinearHP:
    case kBilinearLP: {
      double k = design.bilinear(lastF);
      for (uint32_t i = 0; i < n; ++i) {
        if (f[i] != lastF) lastF = f[i], k = design.bilinear(lastF);
        y = type == kBilinearLP ? 0.5 * (x[i] + x1) * (1.0 - k) + k * y
                                : 0.5 * (x[i] - x1) * (1.0 + k) + k * y;
        out[i] = y;
        x1 = x[i];
      }
      break;
    }
    default:
      return;  // an unknown type writes nothing
  }
  y_ = y, x1_ = x1;
}

void BasicFilter::processOneValue() {
  const BasicFilterDesign design = basicFilterDesign(*getDSPInfo());
  const int32_t type = takeType();
  const double x = inputValue(0), f = inputValue(1);
  double& out = outputValue(0);
  switch (type) {
    case kOnePoleHP:
    case kOnePoleLP: {
      const double c = design.onePole(f);
      y_ = (1.0 - c) * x + c * y_;
      out = type == kOnePoleLP ? y_ : x - y_;
      break;
    }
    case kOneZeroHP: {
      const double z = design.oneZeroHP(f), g = 1.0 / (1.0 + z);
      out = g * x - g * z * x1_;
      x1_ = x;
      break;
    }
    case kOneZeroLP: {
      const double z = design.oneZeroLP(f, true), g = 1.0 / (1.0 + z);
      out = g * z * x1_ + g * x;
      x1_ = x;
      break;
    }
    case kBilinearHP:
    case kBilinearLP: {
      const double k = design.bilinear(f);
      y_ = type == kBilinearLP ? 0.5 * (x + x1_) * (1.0 - k) + k * y_
                               : 0.5 * (x - x1_) * (1.0 + k) + k * y_;
      out = y_;
      x1_ = x;
      break;
    }
    default:
      break;
  }
}

}  // namespace korvane
