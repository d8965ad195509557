#include "modules/envelopes/basic_filter.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/vector_kernels.h"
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
      c = std::cos(!(w > kHalfPi)          ? kHalfPi + 0.001
                   : w >= std::numbers::pi ? std::numbers::pi - 0.001
                                           : w);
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
  setCycleState(&own_, sizeof own_);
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
  state().y = 0.0;
  state().x1 = 0.0;
}

int32_t BasicFilter::takeType(CycleState& state) {
  const uint32_t request = typeRequest_.load(std::memory_order_acquire);
  if ((request >> 8) != state.seenGeneration) {
    state.seenGeneration = request >> 8;
    state.y = 0.0;
    state.x1 = 0.0;
  }
  return int32_t(request & 0xFF);
}

BasicFilter::Cycle BasicFilter::cycle(CycleRecord* record) {
  if (record == nullptr) return {&state(), sampleInput(0), sampleInput(1), sampleOutput(0)};
  return {static_cast<CycleState*>(record->state()), record->in[0], record->in[1], record->out};
}

BasicFilter::OnePoleRun BasicFilter::prepareOnePole(const Cycle& cycle, FrequencyTest* tested) {
  const DSPInfo& dsp = *getDSPInfo();
  OnePoleRun run;
  run.x = cycle.x;
  run.f = cycle.f;
  run.out = cycle.out;
  const double first = run.f[0];
  OnePoleCoefficient& start = cycle.state->onePoleAtBlockStart;
  if (!(start.f == first && start.period == dsp.samplePeriod &&
        start.highest == 0.99 * dsp.nyquist)) {
    const BasicFilterDesign design = basicFilterDesign(dsp);
    start = {first, design.period, design.highest, design.onePole(first)};
  }
  run.c = start.c;
  run.g = 1.0 - run.c;
  const uint32_t n = dsp.bufferSize;
  if (tested != nullptr && tested->f == run.f && tested->count == n) {
    run.steady = tested->steady;
  } else {
    run.steady = doubleVectorHolds(run.f, n, first);
    if (tested != nullptr) *tested = {run.f, n, run.steady};
  }
  return run;
}

void BasicFilter::process() {
  const DSPInfo& dsp = *getDSPInfo();
  const BasicFilterDesign design = basicFilterDesign(dsp);
  const Cycle own = cycle(nullptr);
  CycleState& state = *own.state;
  const int32_t type = takeType(state);
  const uint32_t n = dsp.bufferSize;
  const double* x = own.x;
  const double* f = own.f;
  double* out = own.out;
  double y = state.y, x1 = state.x1;
  // Each coefficient is recomputed only when the frequency sample differs from the one before
  // (always at the first sample of a block).
  double lastF = f[0];
  switch (type) {
    case kOnePoleHP:
    case kOnePoleLP: {
      const OnePoleRun run = prepareOnePole(own);
      double c = run.c, g = run.g;
      if (run.steady) {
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
      keepSampleOutputs();  // an unknown type writes nothing
      return;
  }
  state.y = y, state.x1 = x1;
}

void BasicFilter::processOneValue() {
  const BasicFilterDesign design = basicFilterDesign(*getDSPInfo());
  CycleState& state = this->state();
  const int32_t type = takeType(state);
  const double x = inputValue(0), f = inputValue(1);
  double& out = outputValue(0);
  switch (type) {
    case kOnePoleHP:
    case kOnePoleLP: {
      const double c = design.onePole(f);
      state.y = (1.0 - c) * x + c * state.y;
      out = type == kOnePoleLP ? state.y : x - state.y;
      break;
    }
    case kOneZeroHP: {
      const double z = design.oneZeroHP(f), g = 1.0 / (1.0 + z);
      out = g * x - g * z * state.x1;
      state.x1 = x;
      break;
    }
    case kOneZeroLP: {
      const double z = design.oneZeroLP(f, true), g = 1.0 / (1.0 + z);
      out = g * z * state.x1 + g * x;
      state.x1 = x;
      break;
    }
    case kBilinearHP:
    case kBilinearLP: {
      const double k = design.bilinear(f);
      state.y = type == kBilinearLP ? 0.5 * (x + state.x1) * (1.0 - k) + k * state.y
                               : 0.5 * (x - state.x1) * (1.0 + k) + k * state.y;
      out = state.y;
      state.x1 = x;
      break;
    }
    default:
      break;
  }
}

namespace {

// One steady one-pole block of the batch.
struct OnePoleLane {
  const double* x;
  double* out;
  double g, c;
  double* y;
};

// Pairs of steady one-pole blocks side by side, Pairs pairs at once so that their recursions
// overlap: lane k of pair p is lanes[2p + k], and each lane computes g * x + c * y, then x - y
// for the high pass, in the order of basicFilterOnePoleRun.
template <bool LowPass, int Pairs>
void onePoleLanes(const OnePoleLane* lanes, uint32_t n) {
  __m128d g[Pairs], c[Pairs], y[Pairs];
  for (int p = 0; p < Pairs; ++p) {
    const OnePoleLane &a = lanes[2 * p], &b = lanes[2 * p + 1];
    g[p] = _mm_set_pd(b.g, a.g);
    c[p] = _mm_set_pd(b.c, a.c);
    y[p] = _mm_set_pd(*b.y, *a.y);
  }
  for (uint32_t i = 0; i < n; ++i) {
#pragma GCC unroll 4
    for (int p = 0; p < Pairs; ++p) {
      const OnePoleLane &a = lanes[2 * p], &b = lanes[2 * p + 1];
      const __m128d x = _mm_loadh_pd(_mm_load_sd(a.x + i), b.x + i);
      y[p] = _mm_add_pd(_mm_mul_pd(g[p], x), _mm_mul_pd(c[p], y[p]));
      const __m128d out = LowPass ? y[p] : _mm_sub_pd(x, y[p]);
      _mm_storel_pd(a.out + i, out);
      _mm_storeh_pd(b.out + i, out);
    }
  }
  for (int p = 0; p < Pairs; ++p) {
    _mm_storel_pd(lanes[2 * p].y, y[p]);
    _mm_storeh_pd(lanes[2 * p + 1].y, y[p]);
  }
}

// Four samples from i on of four steady one-pole blocks: the rows of four lanes are turned
// into one register per sample (lane k of a register the block x[k]), run through the
// recursion, and turned back. Each lane computes g * x + c * y, then x - y for the high pass, in
// the order of basicFilterOnePoleRun.
template <bool LowPass>
__attribute__((target("avx"), always_inline)) inline void onePoleQuadStep(
    const double* const* x, double* const* out, uint32_t i, __m256d g, __m256d c, __m256d& y) {
  const __m256d a = _mm256_loadu_pd(x[0] + i), b = _mm256_loadu_pd(x[1] + i);
  const __m256d cc = _mm256_loadu_pd(x[2] + i), d = _mm256_loadu_pd(x[3] + i);
  const __m256d abLow = _mm256_unpacklo_pd(a, b), abHigh = _mm256_unpackhi_pd(a, b);  // a0 b0 a2 b2
  const __m256d cdLow = _mm256_unpacklo_pd(cc, d), cdHigh = _mm256_unpackhi_pd(cc, d);
  const __m256d x0 = _mm256_permute2f128_pd(abLow, cdLow, 0x20);
  const __m256d x1 = _mm256_permute2f128_pd(abHigh, cdHigh, 0x20);
  const __m256d x2 = _mm256_permute2f128_pd(abLow, cdLow, 0x31);
  const __m256d x3 = _mm256_permute2f128_pd(abHigh, cdHigh, 0x31);
  __m256d v = y;
  v = _mm256_add_pd(_mm256_mul_pd(g, x0), _mm256_mul_pd(c, v));
  const __m256d y0 = LowPass ? v : _mm256_sub_pd(x0, v);
  v = _mm256_add_pd(_mm256_mul_pd(g, x1), _mm256_mul_pd(c, v));
  const __m256d y1 = LowPass ? v : _mm256_sub_pd(x1, v);
  v = _mm256_add_pd(_mm256_mul_pd(g, x2), _mm256_mul_pd(c, v));
  const __m256d y2 = LowPass ? v : _mm256_sub_pd(x2, v);
  v = _mm256_add_pd(_mm256_mul_pd(g, x3), _mm256_mul_pd(c, v));
  const __m256d y3 = LowPass ? v : _mm256_sub_pd(x3, v);
  y = v;
  const __m256d lo01 = _mm256_unpacklo_pd(y0, y1), hi01 = _mm256_unpackhi_pd(y0, y1);  // a0 a1 c0 c1
  const __m256d lo23 = _mm256_unpacklo_pd(y2, y3), hi23 = _mm256_unpackhi_pd(y2, y3);
  _mm256_storeu_pd(out[0] + i, _mm256_permute2f128_pd(lo01, lo23, 0x20));
  _mm256_storeu_pd(out[1] + i, _mm256_permute2f128_pd(hi01, hi23, 0x20));
  _mm256_storeu_pd(out[2] + i, _mm256_permute2f128_pd(lo01, lo23, 0x31));
  _mm256_storeu_pd(out[3] + i, _mm256_permute2f128_pd(hi01, hi23, 0x31));
}

// Groups of four steady one-pole blocks, lane k of group q the block lanes[4q + k], Groups
// groups at once so that their recursions overlap.
template <bool LowPass, int Groups>
__attribute__((target("avx"))) void onePoleQuads(const OnePoleLane* lanes, uint32_t n) {
  const double* x[4 * Groups];
  double* out[4 * Groups];
  __m256d g[Groups], c[Groups], y[Groups];
  for (int k = 0; k < 4 * Groups; ++k) x[k] = lanes[k].x, out[k] = lanes[k].out;
  for (int q = 0; q < Groups; ++q) {
    const OnePoleLane* l = lanes + 4 * q;
    g[q] = _mm256_set_pd(l[3].g, l[2].g, l[1].g, l[0].g);
    c[q] = _mm256_set_pd(l[3].c, l[2].c, l[1].c, l[0].c);
    y[q] = _mm256_set_pd(*l[3].y, *l[2].y, *l[1].y, *l[0].y);
  }
  for (uint32_t i = 0; i < n; i += 4) {
#pragma GCC unroll 8
    for (int q = 0; q < Groups; ++q)
      onePoleQuadStep<LowPass>(x + 4 * q, out + 4 * q, i, g[q], c[q], y[q]);
  }
  for (int q = 0; q < Groups; ++q) {
    alignas(32) double last[4];
    _mm256_store_pd(last, y[q]);
    for (int k = 0; k < 4; ++k) *lanes[4 * q + k].y = last[k];
  }
}

// The most groups one pass interleaves: three hide the recursion's latency behind the work of
// the others; more run out of registers.
constexpr uint32_t kOnePoleGroups = 3;

template <bool LowPass>
void onePoleGroupPass(const OnePoleLane* lanes, uint32_t groups, uint32_t n) {
  switch (groups) {
    case 1: return onePoleQuads<LowPass, 1>(lanes, n);
    case 2: return onePoleQuads<LowPass, 2>(lanes, n);
    default: return onePoleQuads<LowPass, 3>(lanes, n);
  }
}

// The lanes of one pass type. With AVX and a block of whole groups of four samples: groups of
// four lanes, up to three groups a pass, the passes as even as the count allows; a last group
// short of lanes is filled with copies of its first lane, which write that lane's samples to
// its own output again (the same values) and their last y to a spare. Otherwise four pairs at a
// time, the last odd one by the filter's own loop.
template <bool LowPass>
void runOnePoleLanes(OnePoleLane* lanes, uint32_t count, uint32_t n) {
  if (count == 0) return;
  uint32_t i = 0;
  if (n % 4 == 0 && vector_kernels::avxAvailable() && count >= 2) {
    const uint32_t whole = count / 4 * 4;
    double spare = whole < count ? *lanes[whole].y : 0.0;  // the copies' y starts as theirs
    uint32_t groups = (count + 3) / 4;
    // Copies of the last group's first lane fill it up (lanes has room for them).
    for (uint32_t k = count; k < groups * 4; ++k) {
      lanes[k] = lanes[whole];
      lanes[k].y = &spare;
    }
    const uint32_t passes = (groups + kOnePoleGroups - 1) / kOnePoleGroups;
    for (uint32_t p = 0; p < passes; ++p) {
      const uint32_t take = (groups + (passes - p) - 1) / (passes - p);
      onePoleGroupPass<LowPass>(lanes + i, take, n);
      i += 4 * take;
      groups -= take;
    }
    return;
  }
  for (; i + 8 <= count; i += 8) onePoleLanes<LowPass, 4>(lanes + i, n);
  if (i + 4 <= count) onePoleLanes<LowPass, 2>(lanes + i, n), i += 4;
  if (i + 2 <= count) onePoleLanes<LowPass, 1>(lanes + i, n), i += 2;
  if (i < count) {
    OnePoleLane& last = lanes[i];
    *last.y = basicFilterOnePoleRun<LowPass>(last.x, last.out, n, last.g, last.c, *last.y);
  }
}

// A chain of steady one-pole stages of one type, each reading the one before in place, 2 * Pairs
// at once: lane j runs stage j one sample behind stage j - 1, whose output of the step before is
// its input, so the stages' recursions overlap where one stage after another would each wait for
// its own. Two lanes to a register: the input of a pair is one shuffle of its outputs and those
// of the pair below (a wider register would move values across its halves, slower on the chain
// from step to step). The samples before the lanes are all under way (stage j's first
// 2 * Pairs - 1 - j) and after the first lanes are done (stage j's last j) are taken stage by
// stage. Each sample is g * x + c * y, then x - y for the high pass, in the order of
// basicFilterOnePoleRun. Needs n >= 2 * Pairs.
template <bool LowPass, int Pairs>
void onePoleStaggered(const OnePoleLane* stages, uint32_t n) {
  constexpr int kLanes = 2 * Pairs;
  const double* in[kLanes];
  double* out[kLanes];
  alignas(16) double y[kLanes], first[kLanes];
  for (int j = 0; j < kLanes; ++j) {
    const OnePoleLane& s = stages[j];
    in[j] = j == 0 ? s.x : out[j - 1];
    out[j] = s.out;
    y[j] = *s.y;
  }
  for (int j = 0; j + 1 < kLanes; ++j) {
    const OnePoleLane& s = stages[j];
    y[j] = basicFilterOnePoleRun<LowPass>(in[j], out[j], uint32_t(kLanes - 1 - j), s.g, s.c, y[j]);
    first[j] = out[j][kLanes - 2 - j];  // what lane j + 1 reads at the first step
  }
  first[kLanes - 1] = 0.0;
  __m128d g[Pairs], c[Pairs], state[Pairs], o[Pairs];
#pragma GCC unroll 8
  for (int p = 0; p < Pairs; ++p) {
    const OnePoleLane* l = stages + 2 * p;
    g[p] = _mm_setr_pd(l[0].g, l[1].g);
    c[p] = _mm_setr_pd(l[0].c, l[1].c);
    state[p] = _mm_load_pd(y + 2 * p);
    o[p] = _mm_load_pd(first + 2 * p);
  }
  const double* const x = in[0];
  for (int t = kLanes - 1; t < int(n); ++t) {
    // Each lane's input: the output of the lane below it one step earlier, lane 0's the chain's
    // input sample t.
    __m128d shifted[Pairs];
    shifted[0] = _mm_shuffle_pd(_mm_load_sd(x + t), o[0], 0);
#pragma GCC unroll 8
    for (int p = 1; p < Pairs; ++p) shifted[p] = _mm_shuffle_pd(o[p - 1], o[p], 1);
#pragma GCC unroll 8
    for (int p = 0; p < Pairs; ++p) {
      state[p] = _mm_add_pd(_mm_mul_pd(g[p], shifted[p]), _mm_mul_pd(c[p], state[p]));
      o[p] = LowPass ? state[p] : _mm_sub_pd(shifted[p], state[p]);
      const int j = 2 * p;
      _mm_storel_pd(out[j] + (t - j), o[p]);
      _mm_storeh_pd(out[j + 1] + (t - j - 1), o[p]);
    }
  }
#pragma GCC unroll 8
  for (int p = 0; p < Pairs; ++p) _mm_store_pd(y + 2 * p, state[p]);
  for (int j = 1; j < kLanes; ++j) {
    const OnePoleLane& s = stages[j];
    y[j] = basicFilterOnePoleRun<LowPass>(in[j] + (n - j), out[j] + (n - j), uint32_t(j), s.g, s.c,
                                          y[j]);
  }
  for (int j = 0; j < kLanes; ++j) *stages[j].y = y[j];
}

// The stages of a chain in order: twelve, eight or four side by side where the block is long
// enough, the rest one by one.
template <bool LowPass>
void runOnePoleChain(const OnePoleLane* stages, uint32_t count, uint32_t n) {
  for (uint32_t i = 0; i < count;) {
    if (count - i >= 12 && n >= 12) {
      onePoleStaggered<LowPass, 6>(stages + i, n);
      i += 12;
    } else if (count - i >= 8 && n >= 8) {
      onePoleStaggered<LowPass, 4>(stages + i, n);
      i += 8;
    } else if (count - i >= 4 && n >= 4) {
      onePoleStaggered<LowPass, 2>(stages + i, n);
      i += 4;
    } else {
      const OnePoleLane& s = stages[i++];
      *s.y = basicFilterOnePoleRun<LowPass>(s.x, s.out, n, s.g, s.c, *s.y);
    }
  }
}

}  // namespace

void BasicFilter::processChain(Zimble* const* modules, CycleRecord* const* records,
                               uint32_t count) {
  constexpr uint32_t kPass = 12;   // the stages of one pass
  constexpr uint32_t kChains = 4;  // chains followed at once (a run may interleave several)
  struct Chain {
    OnePoleLane stages[kPass];
    uint32_t length = 0, n = 0;
    bool lowPass = true;
  };
  Chain chains[kChains];
  FrequencyTest tested;
  // The cutoff block last found among no waiting stage's outputs: the next filter with the same
  // one need not look again (a block becomes a waiting output only as a stage is taken, and is
  // forgotten then).
  const double* clearF = nullptr;
  auto flush = [](Chain& c) {
    if (c.length == 0) return;
    (c.lowPass ? runOnePoleChain<true> : runOnePoleChain<false>)(c.stages, c.length, c.n);
    c.length = 0;
  };
  for (uint32_t k = 0; k < count; ++k) {
    auto* filter = static_cast<BasicFilter*>(modules[k]);
    CycleRecord* const record = records != nullptr ? records[k] : nullptr;
    const Cycle cycle = filter->cycle(record);
    // A waiting stage's output that this filter reads other than as the next stage of its chain
    // is made first: the frequency test and the filter's own loop read it.
    const double* x = cycle.x;
    const double* f = cycle.f;
    Chain* next = nullptr;  // the chain whose last stage is this filter's input
    for (Chain& c : chains)
      if (c.length != 0 && c.stages[c.length - 1].out == x) next = &c;
    // An input that is no chain's last stage may still be a waiting output further down one.
    if (next == nullptr || f != clearF) {
      for (Chain& c : chains)
        for (uint32_t j = 0; j < c.length; ++j)
          if (f == c.stages[j].out || (next == nullptr && x == c.stages[j].out)) {
            flush(c);
            break;
          }
      if (next != nullptr && next->length == 0) next = nullptr;
      clearF = f;
    }
    const int32_t type = filter->takeType(*cycle.state);
    if (type == kOnePoleLP || type == kOnePoleHP) {
      const OnePoleRun run = filter->prepareOnePole(cycle, &tested);
      const uint32_t size = filter->getDSPInfo()->bufferSize;
      const bool low = type == kOnePoleLP;
      if (run.steady) {
        if (next != nullptr && (next->length == kPass || low != next->lowPass || size != next->n))
          flush(*next);
        if (next == nullptr) {
          // A chain of its own: a free place, else the longest waiting chain's, made first.
          next = &chains[0];
          for (Chain& c : chains)
            if (next->length != 0 && (c.length == 0 || c.length > next->length)) next = &c;
          flush(*next);
        }
        next->stages[next->length++] = {run.x, run.out, run.g, run.c, &cycle.state->y};
        if (run.out == clearF) clearF = nullptr;
        if (run.out == tested.f) tested = {};
        next->lowPass = low;
        next->n = size;
        continue;
      }
    }
    if (next != nullptr) flush(*next);
    filter->processInto(record);
  }
  for (Chain& c : chains) flush(c);
}

void BasicFilter::processBatch(Zimble* const* modules, CycleRecord* const* records,
                               uint32_t count) {
  constexpr uint32_t kChunk = 48;
  // Room for the copies that fill a last group of four.
  OnePoleLane low[kChunk + 3], high[kChunk + 3];
  FrequencyTest tested;
  for (uint32_t first = 0; first < count; first += kChunk) {
    const uint32_t end = std::min(count, first + kChunk);
    // The chunk's type words and states asked for at once: one filter after another each would
    // wait for its lines in turn.
    for (uint32_t k = first; k < end; ++k) {
      __builtin_prefetch(&static_cast<const BasicFilter*>(modules[k])->typeRequest_);
      if (records != nullptr)
        __builtin_prefetch(reinterpret_cast<const char*>(records[k]->state()) + 32);
    }
    uint32_t lows = 0, highs = 0, n = 0;
    for (uint32_t k = first; k < end; ++k) {
      auto* filter = static_cast<BasicFilter*>(modules[k]);
      CycleRecord* const record = records != nullptr ? records[k] : nullptr;
      const Cycle cycle = filter->cycle(record);
      const int32_t type = filter->takeType(*cycle.state);
      if (type == kOnePoleLP || type == kOnePoleHP) {
        const OnePoleRun run = filter->prepareOnePole(cycle, &tested);
        const uint32_t size = filter->getDSPInfo()->bufferSize;
        if (run.steady && (n == 0 || size == n)) {  // lanes run one length
          n = size;
          (type == kOnePoleLP ? low[lows++] : high[highs++]) = {run.x, run.out, run.g, run.c,
                                                                &cycle.state->y};
          continue;
        }
      }
      filter->processInto(record);
    }
    runOnePoleLanes<true>(low, lows, n);
    runOnePoleLanes<false>(high, highs, n);
  }
}

}  // namespace korvane
