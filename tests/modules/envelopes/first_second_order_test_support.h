#pragma once
// Steady-sine measurements for the biquad and first-order filter tests: the gain of a module at
// one frequency (Goertzel over whole cycles after the transient) and a cookbook transcription of
// the biquad responses to compare with.

#include <cmath>
#include <complex>
#include <numbers>

#include "modules/envelopes/biquad_filter.h"
#include "tests/modules/envelopes/delay_resonant_test_support.h"

namespace korvane::testing {

inline constexpr int kSteadyRate = 48000;

// |DFT| at `hz` of x[from, from + count) by the Goertzel recursion.
inline double goertzelMagnitude(const std::vector<double>& x, double hz, double fs, size_t from,
                                size_t count) {
  const double w = 2.0 * std::numbers::pi * hz / fs;
  const double k = 2.0 * std::cos(w);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = from; i < from + count; ++i) {
    const double s = x[i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2));
}

// The gain of a rig's module for a steady sine at `hz` (an integer frequency: the one-second
// window after half a second of transient holds whole cycles).
template <class T>
double steadyGain(FilterRig<T>& rig, double hz) {
  const size_t settle = kSteadyRate / 2, window = kSteadyRate;
  const auto y = rig.renderOutputs(settle + window);
  std::vector<double> x(settle + window);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.5 * std::sin(2.0 * std::numbers::pi * hz * double(i) / kSteadyRate);
  return goertzelMagnitude(y, hz, kSteadyRate, settle, window) /
         goertzelMagnitude(x, hz, kSteadyRate, settle, window);
}

inline SignalOf steadySine(double hz) {
  return [hz](int64_t i) {
    return 0.5 * std::sin(2.0 * std::numbers::pi * hz * double(i) / kSteadyRate);
  };
}

// The cookbook's raw coefficients (b0 b1 b2 a0 a1 a2), written from its Q form: 1/Q =
// 2 sinh(ln 2 / 2 * BW * w0 / sin w0) and, for the shelves, 2 sqrt(A) alpha at slope 1.
struct CookbookBiquad {
  double b[3], a[3];
  std::complex<double> at(double hz, double fs) const {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / fs);
    return (b[0] + b[1] * z1 + b[2] * z1 * z1) / (a[0] + a[1] * z1 + a[2] * z1 * z1);
  }
};

inline CookbookBiquad cookbookBiquad(int type, double f0, double bw, double dB, double fs) {
  const double A = std::pow(10.0, dB / 40.0);
  const double w0 = 2.0 * std::numbers::pi * f0 / fs;
  const double c = std::cos(w0);
  const double inverseQ = 2.0 * std::sinh(std::log(2.0) / 2.0 * bw * w0 / std::sin(w0));
  const double alpha = std::sin(w0) / 2.0 * inverseQ;
  const double shelf = 2.0 * std::sqrt(A) * (std::sin(w0) / 2.0 * std::sqrt(2.0));
  switch (type) {
    case Filter::kLowPass: return {{(1 - c) / 2, 1 - c, (1 - c) / 2}, {1 + alpha, -2 * c, 1 - alpha}};
    case Filter::kHighPass: return {{(1 + c) / 2, -1 - c, (1 + c) / 2}, {1 + alpha, -2 * c, 1 - alpha}};
    case Filter::kBandPass: return {{alpha, 0, -alpha}, {1 + alpha, -2 * c, 1 - alpha}};
    case Filter::kNotch: return {{1, -2 * c, 1}, {1 + alpha, -2 * c, 1 - alpha}};
    case Filter::kPeaking:
      return {{1 + alpha * A, -2 * c, 1 - alpha * A}, {1 + alpha / A, -2 * c, 1 - alpha / A}};
    case Filter::kLowShelf:
      return {{A * ((A + 1) - (A - 1) * c + shelf), 2 * A * ((A - 1) - (A + 1) * c),
               A * ((A + 1) - (A - 1) * c - shelf)},
              {(A + 1) + (A - 1) * c + shelf, -2 * ((A - 1) + (A + 1) * c),
               (A + 1) + (A - 1) * c - shelf}};
    case Filter::kHighShelf:
      return {{A * ((A + 1) + (A - 1) * c + shelf), -2 * A * ((A - 1) + (A + 1) * c),
               A * ((A + 1) + (A - 1) * c - shelf)},
              {(A + 1) - (A - 1) * c + shelf, 2 * ((A - 1) - (A + 1) * c),
               (A + 1) - (A - 1) * c - shelf}};
    default: return {{1 - alpha, -2 * c, 1 + alpha}, {1 + alpha, -2 * c, 1 - alpha}};
  }
}

// A biquad rig: signal, frequency, bandwidth and gain inputs, the type set.
struct BiquadRig : FilterRig<Filter> {
  BiquadRig(int type, SignalOf signal, double f0, double bw, double dB)
      : FilterRig<Filter>(kSteadyRate, 64, std::move(signal),
                          {constantSignal(f0), constantSignal(bw), constantSignal(dB)}) {
    setReal(*filter, 0, type);
  }
};

}  // namespace korvane::testing
