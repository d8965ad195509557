#pragma once
// Offline rigs for the delay-based, crossover and resonant filters: a board at
// a chosen rate whose module gets a signal on input 0 and constant (or
// scripted) controls on the others, the frequency response of an impulse
// response, and the check that the one-value step gives the block path's
// samples.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/modules/audio/generators_support.h"
#include "tests/modules/envelopes/envelope_test_support.h"  // constantSignal

namespace korvane::testing {

inline double unitImpulse(int64_t i) { return i == 0 ? 1.0 : 0.0; }

// Deterministic white noise in [-1, 1].
inline double whiteNoiseAt(int64_t i) {
  uint64_t z = uint64_t(i) * 0x9E3779B97F4A7C15ull + 0x1234567ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return double(z >> 11) / double(1ull << 52) - 1.0;
}

// H(e^jw) at hz from an impulse response (long enough to have decayed).
inline std::complex<double> responseAt(const std::vector<double>& h, double hz, double fs) {
  const double w = 2.0 * M_PI * hz / fs;
  std::complex<double> sum = 0.0;
  for (size_t n = 0; n < h.size(); ++n) sum += h[n] * std::polar(1.0, -w * double(n));
  return sum;
}

inline double decibels(double gain) { return 20.0 * std::log10(gain); }

using SignalOf = std::function<double(int64_t)>;

// A module on a board, input 0 fed by `signal`, input k by controls[k - 1].
template <class T>
struct FilterRig : Board {
  template <typename... A>
  FilterRig(int sr, uint32_t block, SignalOf signal, std::vector<SignalOf> controls, A&&... args)
      : Board(sr, block) {
    filter = &add<T>(std::forward<A>(args)...);
    connect(source(std::move(signal)), 0, *filter, 0);
    for (size_t k = 0; k < controls.size(); ++k)
      if (controls[k]) connect(source(std::move(controls[k])), 0, *filter, int(k + 1));
  }
  // Output `output` of the next count samples (block path; every output is
  // computed by one pull of output 0).
  std::vector<double> renderOutputs(size_t count, std::vector<double>* second = nullptr) {
    std::vector<double> out;
    while (out.size() < count) {
      const double* b = cycle(*filter, 0);
      out.insert(out.end(), b, b + dsp.bufferSize);
      if (second) {
        const double* s = filter->sampleOutput(1);
        second->insert(second->end(), s, s + dsp.bufferSize);
      }
    }
    out.resize(count);
    if (second) second->resize(count);
    return out;
  }
  // The same through the one-value step, one sample per pull.
  std::vector<double> renderOneValue(size_t count, std::vector<double>* second = nullptr) {
    std::vector<double> out;
    for (size_t s = 0; s < count; ++s) {
      double v = 0.0;
      filter->pullEvents(&filter->getPorts(kSideOutput)[0], (int64_t(1) << 40) + int64_t(s), &v,
                         nullptr, nullptr);
      out.push_back(filter->outputValue(0));
      if (second) second->push_back(filter->outputValue(1));
    }
    return out;
  }
  T* filter = nullptr;
};

// Constant controls: the one-value step gives the block path's samples on
// every output.
template <class T, typename... A>
void expectOneValueMatchesBlocks(const std::string& label, const std::vector<double>& controls,
                                 const std::function<void(T&)>& setUp, A... args) {
  std::vector<SignalOf> sources;
  for (double c : controls) sources.push_back(constantSignal(c));
  FilterRig<T> block(48000, 64, whiteNoiseAt, sources, args...);
  FilterRig<T> single(48000, 64, whiteNoiseAt, sources, args...);
  if (setUp) {
    setUp(*block.filter);
    setUp(*single.filter);
  }
  const bool two = block.filter->portCount(kSideOutput, PortKind::Sample) > 1;
  std::vector<double> b2, s2;
  const auto b = block.renderOutputs(640, two ? &b2 : nullptr);
  const auto s = single.renderOneValue(640, two ? &s2 : nullptr);
  for (size_t i = 0; i < b.size(); ++i) {
    ASSERT_EQ(b[i], s[i]) << label << " sample " << i;
    if (two) {
      ASSERT_EQ(b2[i], s2[i]) << label << " second output, sample " << i;
    }
  }
}

}  // namespace korvane::testing
