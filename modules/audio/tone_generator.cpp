#include "modules/audio/tone_generator.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "model/vector_kernels.h"
#include "modules/audio/shape_tables.h"
#include "platform/cpu.h"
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
// Row `row` of `columns` points at m in [0, 1), linearly interpolated.
inline double sampleRow(const double* row, int columns, double m) {
  const double pos = columns * m;
  int k = int(pos);
  if (k < 0 || k >= columns) k = 0;
  const int next = k + 1 == columns ? 0 : k + 1;
  return row[k] + (pos - k) * (row[next] - row[k]);
}

// x - trunc(x), taking the common case of a phase in (0, 2) without the general rounding.
inline double fractionOf(double x) {
  if (x > 0.0 && x < 2.0) return x >= 1.0 ? x - 1.0 : x;
  return x - std::trunc(x);
}

// What a band-limited sample reads for one frequency ratio: one row, or two rows blended. The
// row choice and blend weights depend on the ratio only, so a run of equal frequencies reuses
// them.
struct BandLimitedRows {
  const double* first = nullptr;  // null: no table set, silence
  const double* second = nullptr;
  double firstWeight = 0.0, secondWeight = 0.0;
  double gain = 0.0;
  int columns = 0;
  bool blend = false;

  BandLimitedRows() = default;
  BandLimitedRows(const WaveOscillator& osc, double ratio) {
    if (osc.table == nullptr) return;
    const WaveTableSet& set = *osc.table;
    columns = set.columns;
    const int last = set.rows - 1;
    const double c = 0.5 / ratio - 1.0;
    if (c >= 1.0 && set.rows > 1) {
      // Compared before the conversion: a frequency of a few micro-hertz gives a c beyond int.
      if (c < last) {
        const int b = int(c);
        const double x = c - b;
        first = set.row(b);
        second = set.row(b + 1);
        firstWeight = 1.0 - x;
        secondWeight = x;
        gain = osc.gain;
        blend = true;
        return;
      }
      first = set.row(last);
      gain = osc.firstRowGain;
      return;
    }
    int t = int(c);
    if (t < 0) t = 0;
    if (t > last) t = last;
    first = set.row(t);
    gain = osc.firstRowGain;
  }

  double sample(double m, double a) const {
    if (first == nullptr) return 0.0;
    if (blend) {
      const double w =
          sampleRow(first, columns, m) * firstWeight + sampleRow(second, columns, m) * secondWeight;
      return gain * w * a;
    }
    return gain * sampleRow(first, columns, m) * a;
  }
};

// One band-limited sample after the frequency and amplitude tests: the phase reset, the reading
// position from the phase offset input o, the phase advance by the ratio.
// Without an offset (withOffset false) o is taken as zero.
template <bool Resets = true>
inline double bandLimitedSample(double& phase, const BandLimitedRows& rows, double ratio,
                                double startPhase, double phaseOffset, double a, double r, double o,
                                bool withOffset = true) {
  if (Resets && r == 1.0) phase = startPhase;
  double m = fractionOf((withOffset ? phase + o : phase) + phaseOffset);
  if (!(m >= 0.0 && m < 1.0)) m = 0.0;
  const double next = fractionOf(phase + ratio);
  phase = next >= 0.0 && next < 1.0 ? next : 0.0;
  return rows.sample(m, a);
}

// One sample of a 512-point shape table after the phase-reset and frequency tests, into out.
// `wrap(p)` brings a phase outside [0, 512) back, or answers false when it cannot: the sample
// is then left undone (out and tablePhase untouched).
template <typename Wrap>
inline bool tableSample(double& tablePhase, const float* points, double increment, double f,
                        double a, double o, double& out, Wrap wrap) {
  double phase = tablePhase + f * increment;
  if (!(phase >= 0.0 && phase < 512.0) && !wrap(phase)) return false;
  double p = o * 512.0 + phase;
  if (!(p >= 0.0 && p < 512.0) && !wrap(p)) return false;
  tablePhase = phase;
  // readShapePoints without its index guard: p is in [0, 512) here, so the index is too.
  const int k = int(p);
  out = (double(points[2 * k]) + (p - k) * double(points[2 * k + 1])) * a;
  return true;
}

inline bool wrapTablePhaseAnywhere(double& p) {
  p = wrapTablePhase(p);
  return true;
}

// The block rules of the table path from sample i on, until the end or a phase that needs the
// general remainder (left undone); answers where it stopped. Kept out of line and free of calls
// so the phase stays in a register.
template <bool Resets>
[[gnu::noinline]] uint32_t renderTableRun(double& tablePhase, const float* points, double increment,
                                          double limit, const double* f, const double* a,
                                          const double* r, const double* o, double* out, uint32_t i,
                                          uint32_t n) {
  double phase = tablePhase;
  for (; i < n; ++i) {
    if (Resets && r[i] == 1.0) phase = 0.0;
    if (f[i] > limit) {
      out[i] = 0.0;
    } else if (!tableSample(phase, points, increment, f[i], a[i], o[i], out[i],
                            wrapTablePhaseNearby)) {
      break;
    }
  }
  tablePhase = phase;
  return i;
}

// renderTableRun for a block of one frequency (at most the limit), no phase offset and no reset:
// the advance f * increment is the same product every sample, and the reading position is the
// phase itself (a zero offset of either sign gives 0 * 512 + phase == phase for a phase in
// [0, 512), and the phase is never -0). With Forward (advance >= 0) the phase cannot fall below
// 0, so only the upper end is tested.
// The steady loop's sample at a phase in [0, 512): the point's value and slope in one load,
// both widened exactly.
inline double steadyTableValue(double phase, const float* points, double a) {
  const int k = int(phase);
  const __m128d point = _mm_cvtps_pd(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(points + 2 * k))));
  const double value = _mm_cvtsd_f64(point), slope = _mm_cvtsd_f64(_mm_unpackhi_pd(point, point));
  return (value + (phase - k) * slope) * a;
}

template <bool Forward>
[[gnu::noinline]] uint32_t renderSteadyTableRun(double& tablePhase, const float* points,
                                                double advance, const double* a, double* out,
                                                uint32_t i, uint32_t n) {
  double phase = tablePhase;
  for (; i < n; ++i) {
    double next = phase + advance;
    if (!((Forward || next >= 0.0) && next < 512.0) && !wrapTablePhaseNearby(next)) break;
    phase = next;
    out[i] = steadyTableValue(phase, points, a[i]);
  }
  tablePhase = phase;
  return i;
}

// One sample of a forward steady block as process() makes it: the steady loop's step, or
// where the phase leaves the table by more than the nearby wrap takes back, the general one.
inline void steadyTableSample(double& phase, const float* points, double advance, double increment,
                              double f, double a, double o, double& out) {
  double next = phase + advance;
  if (next < 512.0 || wrapTablePhaseNearby(next)) {
    phase = next;
    out = steadyTableValue(phase, points, a);
    return;
  }
  tableSample(phase, points, increment, f, a, o, out, wrapTablePhaseAnywhere);
}

// The block rules of the band-limited path over a block. Steady: one frequency, no phase offset
// and no reset in the block, so the frequency tests and the offset add (phase + 0 == phase, the
// phase being in [0, 1)) are left out of the loop.
template <bool Resets, bool Steady = false>
void renderBandLimitedBlock(WaveOscillator& osc, double sampleRate, double startPhase,
                            const double* f, const double* a, const double* r, const double* o,
                            double* out, uint32_t n) {
  const double half = sampleRate * 0.5, phaseOffset = osc.phaseOffset;
  double phase = osc.phase;
  if constexpr (Steady) {
    const double fi = f[0];
    if (!(std::fabs(fi) < half) || fi == 0.0) {
      for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
      return;
    }
    const double ratio = std::fabs(fi) / sampleRate;
    const BandLimitedRows rows(osc, ratio);
    for (uint32_t i = 0; i < n; ++i) {
      const double ai = a[i];
      if (ai == 0.0) {
        out[i] = 0.0;
        continue;
      }
      out[i] = bandLimitedSample<false>(phase, rows, ratio, startPhase, phaseOffset, ai, 0.0, 0.0,
                                        false);
    }
    osc.phase = phase;
    return;
  }
  // The rows of the last frequency seen; recomputed when the frequency changes.
  double lastF = 0.0, ratio = 0.0;
  BandLimitedRows rows;
  for (uint32_t i = 0; i < n; ++i) {
    const double fi = f[i], ai = a[i];
    if (!(std::fabs(fi) < half) || fi == 0.0 || ai == 0.0) {
      out[i] = 0.0;
      continue;
    }
    if (fi != lastF) {
      lastF = fi;
      ratio = std::fabs(fi) / sampleRate;
      rows = BandLimitedRows(osc, ratio);
    }
    out[i] = bandLimitedSample<Resets>(phase, rows, ratio, startPhase, phaseOffset, ai, r[i], o[i]);
  }
  osc.phase = phase;
}

// Whether any one of the n values equals v, two at a time; not-a-number equals nothing.
bool anyValueEquals(const double* x, uint32_t n, double v) {
  const __m128d value = _mm_set1_pd(v);
  __m128d hits = _mm_setzero_pd();
  uint32_t i = 0;
  for (; i + 2 <= n; i += 2) hits = _mm_or_pd(hits, _mm_cmpeq_pd(_mm_loadu_pd(x + i), value));
  bool result = _mm_movemask_pd(hits) != 0;
  for (; i < n; ++i) result = result || x[i] == v;
  return result;
}
// The shape tables' points as doubles, value and slope each the table's float widened: one
// 16-byte load gives a lane both. Filled when the first oscillator is made.
struct WideShapeTables {
  double points[6][1024];
};

const WideShapeTables& wideShapeTables() {
  static WideShapeTables tables;
  static const bool filled = [] {
    for (int wave = 0; wave < 6; ++wave) {
      const float* points = shapeTablePoints(wave);
      for (int i = 0; i < 1024; ++i) tables.points[wave][i] = double(points[i]);
    }
    return true;
  }();
  (void)filled;
  return tables;
}

}  // namespace

double renderBandLimited(const WaveOscillator& osc, double m, double ratio, double a) {
  return BandLimitedRows(osc, ratio).sample(m, a);
}

ToneGenerator::ToneGenerator() {
  ensureShapeTables();
  wideShapeTables();
  setTypeId(kTypeId);
  setTypeName("Oscillator");
  setName("Oscillator");
  setPortCounts(PortKind::Sample, 4, 1);
  setFlags(getFlags() | kFlagCombined);
  setCycleState(&own_, sizeof own_);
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
      state().states[shape] = *fresh;
      freeWaveOscillator(fresh);
    }
  }
}

void ToneGenerator::stop() {
  Zimble::stop();
  CycleState& st = state();
  st.tablePhase = 0.0;
  for (int shape = 0; shape < kBandLimitedShapeCount; ++shape)
    st.states[shape].phase = bandLimitedStartPhase(shape);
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

// Inlined: the batch tests read a few of the fields, and the rest fold away.
[[gnu::always_inline]] inline ToneGenerator::Settings ToneGenerator::settings(bool oneValue) const {
  const DSPInfo& dsp = *getDSPInfo();
  Settings s;
  s.wave = waveType_.load(std::memory_order_relaxed);
  s.family = family_.load(std::memory_order_relaxed);
  s.bandLimited = bandLimited_.load(std::memory_order_relaxed) && s.wave >= 1 && s.wave <= 3;
  s.sampleRate = dsp.sampleRate;
  s.nyquist = dsp.nyquist;
  s.nyquistFloat = double(dsp.nyquistFloat);
  s.increment = oneValue ? double(dsp.tableStep512Float) : 512.0 / dsp.sampleRate;
  s.points = shapeTablePoints(s.wave);
  return s;
}

inline double ToneGenerator::step(const Settings& s, double f, double a, double r, double o) {
  if (s.wave == kShapeNoise) return double(random11f()) * a;
  CycleState& st = state();
  if (s.bandLimited) {
    WaveOscillator& osc = st.states[s.family];
    if (!(f > 0.0) || f > s.nyquist || a == 0.0) return 0.0;
    const double ratio = std::fabs(f) / s.sampleRate;
    return bandLimitedSample(osc.phase, BandLimitedRows(osc, ratio), ratio,
                             bandLimitedStartPhase(s.family), osc.phaseOffset, a, r, o);
  }
  if (r == 1.0) st.tablePhase = 0.0;
  double out = 0.0;
  tableSample(st.tablePhase, s.points, s.increment, f, a, o, out, wrapTablePhaseAnywhere);
  return out;
}

// One loop per path, the per-block choices taken before it; each sample follows the same rules
// as the one-value step.
void ToneGenerator::process() { process(cycle(nullptr)); }

ToneGenerator::Cycle ToneGenerator::cycle(CycleRecord* record) {
  if (record == nullptr)
    return {&state(),       sampleInput(0),  sampleInput(1),      sampleInput(2),
            sampleInput(3), sampleOutput(0), inputHoldsOneValue(0)};
  return {static_cast<CycleState*>(record->state()),
          record->in[0],
          record->in[1],
          record->in[2],
          record->in[3],
          record->out,
          record->firstInputHoldsOneValue()};
}

void ToneGenerator::process(const Cycle& c) {
  const Settings s = settings(false);
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* f = c.f;
  const double* a = c.a;
  const double* r = c.r;
  const double* o = c.o;
  double* out = c.out;
  CycleState& st = *c.state;
  if (s.wave == kShapeNoise) {
    for (uint32_t i = 0; i < n; ++i) out[i] = double(random11f()) * a[i];
    return;
  }
  // Phase resets are rare (an unconnected input has none): without one the loops leave out
  // the test, which as a select would move the phase through an integer register.
  const double* silent = getDSPInfo()->silentBuffer;
  const bool resets = r != silent && anyValueEquals(r, n, 1.0);
  // The common block: one frequency (a Constant feeding it), the offset unconnected or zero, no
  // reset; the steady loops hoist what is the same for every sample.
  const bool steady = !resets && (c.oneFrequency || doubleVectorHolds(f, n, f[0])) &&
                      (o == silent || doubleVectorHolds(o, n, 0.0));
  if (s.bandLimited) {
    WaveOscillator& osc = st.states[s.family];
    const double start = bandLimitedStartPhase(s.family);
    (steady   ? renderBandLimitedBlock<false, true>
     : resets ? renderBandLimitedBlock<true>
              : renderBandLimitedBlock<false>)(osc, s.sampleRate, start, f, a, r, o, out, n);
    return;
  }
  if (steady && f[0] > s.nyquistFloat) {
    for (uint32_t i = 0; i < n; ++i) out[i] = 0.0;
    return;
  }
  const double advance = f[0] * s.increment;
  for (uint32_t i = 0;; ++i) {
    if (steady)
      i = (advance >= 0.0
               ? renderSteadyTableRun<true>
               : renderSteadyTableRun<false>)(st.tablePhase, s.points, advance, a, out, i, n);
    else
      i = (resets ? renderTableRun<true> : renderTableRun<false>)(st.tablePhase, s.points,
                                                                  s.increment, s.nyquistFloat, f, a,
                                                                  r, o, out, i, n);
    if (i >= n) break;
    tableSample(st.tablePhase, s.points, s.increment, f[i], a[i], o[i], out[i],
                wrapTablePhaseAnywhere);
  }
}

bool ToneGenerator::steadyInputs(const Cycle& c) const {
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* f = c.f;
  const double* r = c.r;
  const double* o = c.o;
  const double* silent = getDSPInfo()->silentBuffer;
  return !(r != silent && anyValueEquals(r, n, 1.0)) &&
         (c.oneFrequency || doubleVectorHolds(f, n, f[0])) &&
         (o == silent || doubleVectorHolds(o, n, 0.0));
}

bool ToneGenerator::steadyTableBlock(const Cycle& c, SteadyTableBlock& block,
                                     const double (*wide)[1024]) {
  const Settings s = settings(false);
  if (s.wave == kShapeNoise || s.bandLimited) return false;
  const double* f = c.f;
  if (!steadyInputs(c) || f[0] > s.nyquistFloat) return false;
  const double advance = f[0] * s.increment;
  // Forward by less than a table length from a phase inside the table: each sample's phase
  // leaves the table by less than one length, and one subtraction brings it back.
  double& phase = c.state->tablePhase;
  if (!(advance >= 0.0 && advance < 512.0) || !(phase >= 0.0 && phase < 512.0)) return false;
  block = {s.points, wide[s.wave], advance, s.increment, f, c.a, c.o, c.out, &phase};
  return true;
}

bool ToneGenerator::steadyBandLimitedBlock(const Cycle& c, SteadyBandLimitedBlock& block) {
  const Settings s = settings(false);
  if (s.wave == kShapeNoise || !s.bandLimited) return false;
  const double* f = c.f;
  if (!steadyInputs(c)) return false;
  // The steady loop of process(): a silent block (left to process()) or one ratio and its rows.
  // Without a phase offset the reading position is the phase itself, inside [0, 1).
  WaveOscillator& osc = c.state->states[s.family];
  const double fi = f[0];
  if (!(std::fabs(fi) < s.sampleRate * 0.5) || fi == 0.0 || osc.phaseOffset != 0.0 ||
      !(osc.phase >= 0.0 && osc.phase < 1.0))
    return false;
  const double ratio = std::fabs(fi) / s.sampleRate;
  const BandLimitedRows rows(osc, ratio);
  // A power-of-two row length: the next column wraps by a mask.
  if (rows.first == nullptr || rows.columns < 2 || (rows.columns & (rows.columns - 1)) != 0)
    return false;
  block = {rows.first,
           rows.blend ? rows.second : rows.first,
           rows.firstWeight,
           rows.secondWeight,
           rows.gain,
           ratio,
           uint32_t(rows.columns),
           rows.blend,
           c.a,
           c.out,
           &osc.phase};
  return true;
}

namespace {

using SteadyTableBlock = ToneGenerator::SteadyTableBlock;
using SteadyBandLimitedBlock = ToneGenerator::SteadyBandLimitedBlock;

// Two steady table blocks side by side, lane 0 and lane 1 of the vector registers. A sample
// where either lane's phase leaves the table is made lane by lane by steadyTableSample;
// otherwise each lane takes the steady loop's operations in its order. The loop's work per
// sample outweighs the phase add it waits for, so one pair at a time keeps the units busy.
void steadyTablePair(const SteadyTableBlock& a, const SteadyTableBlock& b, uint32_t n) {
  const float* const pa = a.points;
  const float* const pb = b.points;
  const double* const aa = a.a;
  const double* const ab = b.a;
  double* const oa = a.out;
  double* const ob = b.out;
  const __m128d end = _mm_set1_pd(512.0);
  const __m128d advance = _mm_set_pd(b.advance, a.advance);
  __m128d phase = _mm_set_pd(*b.phase, *a.phase);
  for (uint32_t i = 0; i < n; ++i) {
    const __m128d next = _mm_add_pd(phase, advance);
    if (_mm_movemask_pd(_mm_cmplt_pd(next, end)) != 3) [[unlikely]] {
      alignas(16) double lanes[2];
      _mm_store_pd(lanes, phase);
      steadyTableSample(lanes[0], pa, a.advance, a.increment, a.f[i], aa[i], a.o[i], oa[i]);
      steadyTableSample(lanes[1], pb, b.advance, b.increment, b.f[i], ab[i], b.o[i], ob[i]);
      phase = _mm_load_pd(lanes);
      continue;
    }
    phase = next;
    const __m128i k = _mm_cvttpd_epi32(next);
    const int ka = _mm_cvtsi128_si32(k), kb = _mm_cvtsi128_si32(_mm_srli_si128(k, 4));
    // Value and slope of each lane's point, exactly widened: [va sa vb sb] -> [va vb], [sa sb].
    const __m128 points = _mm_castsi128_ps(
        _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pa + 2 * ka)),
                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pb + 2 * kb))));
    const __m128 split = _mm_shuffle_ps(points, points, _MM_SHUFFLE(3, 1, 2, 0));
    const __m128d value = _mm_cvtps_pd(split), slope = _mm_cvtps_pd(_mm_movehl_ps(split, split));
    const __m128d amplitude = _mm_loadh_pd(_mm_load_sd(aa + i), ab + i);
    const __m128d out = _mm_mul_pd(
        _mm_add_pd(value, _mm_mul_pd(_mm_sub_pd(next, _mm_cvtepi32_pd(k)), slope)), amplitude);
    _mm_storel_pd(oa + i, out);
    _mm_storeh_pd(ob + i, out);
  }
  _mm_storel_pd(a.phase, phase);
  _mm_storeh_pd(b.phase, phase);
}

// ---- four lanes to a register (AVX2), only reached where the processor has it ----
//
// A group is four blocks, one per lane; a kernel runs one or two groups in one loop, so the
// phase updates, each waiting for the one before, overlap. Lanes past the real blocks repeat
// the last one: they compute its very values and store them to its own output again, and only
// the real lanes' phases are written back. Four samples at a time, the four lanes' outputs are
// turned into four runs of four samples, one store each. The operations are those of the
// oscillator's own steady loops, lane by lane in the same order, with no fused multiply-add
// (the kernels are built for AVX2 alone).

bool toneLanesAVX2Usable() {
  static const bool usable = platform::cpuFeatures().avx2;
  return usable;
}

// The byte distance of p from base, for the gathers that read every lane's own table.
inline long long toneByteOffset(const void* p, const void* base) {
  return static_cast<long long>(reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base));
}

// Stores four vectors of four lanes (one vector per sample) as four samples of each lane.
[[gnu::target("avx2"), gnu::always_inline]] inline void storeLaneRuns(const __m256d (&v)[4],
                                                                      double* const (&out)[4],
                                                                      uint32_t i) {
  const __m256d t0 = _mm256_unpacklo_pd(v[0], v[1]), t1 = _mm256_unpackhi_pd(v[0], v[1]);
  const __m256d t2 = _mm256_unpacklo_pd(v[2], v[3]), t3 = _mm256_unpackhi_pd(v[2], v[3]);
  _mm256_storeu_pd(out[0] + i, _mm256_permute2f128_pd(t0, t2, 0x20));
  _mm256_storeu_pd(out[1] + i, _mm256_permute2f128_pd(t1, t3, 0x20));
  _mm256_storeu_pd(out[2] + i, _mm256_permute2f128_pd(t0, t2, 0x31));
  _mm256_storeu_pd(out[3] + i, _mm256_permute2f128_pd(t1, t3, 0x31));
}

// One sample of each lane, stored lane by lane (the samples after the last run of four).
[[gnu::target("avx2"), gnu::always_inline]] inline void storeLaneSample(__m256d v,
                                                                        double* const (&out)[4],
                                                                        uint32_t i) {
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, v);
  for (int j = 0; j < 4; ++j) out[j][i] = lanes[j];
}

[[gnu::target("avx2"), gnu::always_inline]] inline void writeBackPhases(__m256d phase,
                                                                        double* const (&to)[4],
                                                                        uint32_t real) {
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, phase);
  for (uint32_t j = 0; j < 4 && j < real; ++j) *to[j] = lanes[j];
}

// The amplitude of each lane at sample i: one value for lanes sharing one block, else each
// lane's own.
template <bool SharedAmplitude>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d laneAmplitude(const double* a0,
                                                                         __m256i offsets,
                                                                         uint32_t i) {
  if constexpr (SharedAmplitude) return _mm256_broadcast_sd(a0 + i);
  return _mm256_i64gather_pd(a0 + i, offsets, 1);
}

// Each lane's 16 bytes at base + its offset: four loads (quicker here than gathers).
[[gnu::target("avx2"), gnu::always_inline]] inline void laneLoads(const char* base, __m256i offsets,
                                                                  __m128d (&to)[4]) {
  const __m128i low = _mm256_castsi256_si128(offsets), high = _mm256_extracti128_si256(offsets, 1);
  to[0] = _mm_loadu_pd(reinterpret_cast<const double*>(base + _mm_cvtsi128_si64(low)));
  to[1] = _mm_loadu_pd(reinterpret_cast<const double*>(base + _mm_extract_epi64(low, 1)));
  to[2] = _mm_loadu_pd(reinterpret_cast<const double*>(base + _mm_cvtsi128_si64(high)));
  to[3] = _mm_loadu_pd(reinterpret_cast<const double*>(base + _mm_extract_epi64(high, 1)));
}

// Four lanes' pairs [x y] as [x0 x1 x2 x3] and [y0 y1 y2 y3].
[[gnu::target("avx2"), gnu::always_inline]] inline void splitLanePairs(const __m128d (&p)[4],
                                                                       __m256d& x, __m256d& y) {
  const __m256d a = _mm256_insertf128_pd(_mm256_castpd128_pd256(p[0]), p[2], 1);
  const __m256d b = _mm256_insertf128_pd(_mm256_castpd128_pd256(p[1]), p[3], 1);
  x = _mm256_unpacklo_pd(a, b);
  y = _mm256_unpackhi_pd(a, b);
}

// The samples of one or two groups: `sample(group, i)` gives sample i of a group's four lanes,
// advancing its phases; runs of four samples stored lane by lane, then the real lanes' phases
// written back.
template <int Groups, typename Lanes, typename Sample>
[[gnu::target("avx2"), gnu::always_inline]] inline void renderLaneGroups(Lanes (&g)[Groups],
                                                                         uint32_t n, uint32_t real,
                                                                         Sample sample) {
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m256d v[Groups][4];
#pragma GCC unroll 4
    for (uint32_t t = 0; t < 4; ++t)
#pragma GCC unroll 2
      for (int q = 0; q < Groups; ++q) v[q][t] = sample(g[q], i + t);
#pragma GCC unroll 2
    for (int q = 0; q < Groups; ++q) storeLaneRuns(v[q], g[q].out, i);
  }
  for (; i < n; ++i)
#pragma GCC unroll 2
    for (int q = 0; q < Groups; ++q) storeLaneSample(sample(g[q], i), g[q].out, i);
  for (int q = 0; q < Groups; ++q)
    writeBackPhases(g[q].phase, g[q].phases, real > uint32_t(4 * q) ? real - 4 * q : 0);
}

// The lanes' outputs and phases.
template <typename Lanes, typename Block>
[[gnu::target("avx2"), gnu::always_inline]] inline void takeLaneBlocks(Lanes& g,
                                                                       const Block* const* l) {
  for (int j = 0; j < 4; ++j) {
    g.out[j] = l[j]->out;
    g.phases[j] = l[j]->phase;
  }
}

// The lambdas the kernels hand renderLaneGroups are built for AVX2 as the kernels are.
#define TONE_LANES_AVX2 __attribute__((target("avx2"), always_inline))

struct TableLanes {
  __m256d phase, advance;
  __m256i points, amplitudes;  // byte offsets of each lane's wide table and amplitude block
  double* out[4];
  double* phases[4];
};

// renderSteadyTableRun<true>'s sample for four lanes: the phase advance, the one-length wrap
// (the phase itself where it stays below one length), the point's value and slope
// (the table's floats widened), the interpolation and the amplitude. SharedTable: every lane
// reads the table at `wide`.
template <bool SharedTable>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d tableLaneSample(TableLanes& g,
                                                                           const double* wide,
                                                                           __m256d amplitude) {
  const __m256d end = _mm256_set1_pd(512.0);
  const __m256d advanced = _mm256_add_pd(g.phase, g.advance);
  // The wrapped phase is chosen where a subtraction of 0 or 512 would give the same values: the
  // subtraction is then off the chain that carries the phase from one sample to the next.
  const __m256d next = _mm256_blendv_pd(advanced, _mm256_sub_pd(advanced, end),
                                        _mm256_cmp_pd(advanced, end, _CMP_GE_OQ));
  g.phase = next;
  const __m128i k = _mm256_cvttpd_epi32(next);
  __m128d pairs[4];
  if constexpr (SharedTable) {
    // Two doubles a point; the four positions (0 to 1022) come out two to a 64-bit move.
    const __m128i at = _mm_add_epi32(k, k);
    const uint64_t low = uint64_t(_mm_cvtsi128_si64(at)), high = uint64_t(_mm_extract_epi64(at, 1));
    pairs[0] = _mm_loadu_pd(wide + uint32_t(low));
    pairs[1] = _mm_loadu_pd(wide + (low >> 32));
    pairs[2] = _mm_loadu_pd(wide + uint32_t(high));
    pairs[3] = _mm_loadu_pd(wide + (high >> 32));
  } else {
    laneLoads(reinterpret_cast<const char*>(wide),
              _mm256_add_epi64(g.points, _mm256_slli_epi64(_mm256_cvtepi32_epi64(k), 4)), pairs);
  }
  __m256d value, slope;
  splitLanePairs(pairs, value, slope);
  // The point's position as a double by rounding toward zero, the same value as k converted
  // back (the phase is never negative), in one operation instead of a conversion.
  const __m256d fraction =
      _mm256_sub_pd(next, _mm256_round_pd(next, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
  return _mm256_mul_pd(_mm256_add_pd(value, _mm256_mul_pd(fraction, slope)), amplitude);
}

template <int Groups, bool SharedAmplitude, bool SharedTable>
[[gnu::target("avx2")]] void steadyTableLanes(const SteadyTableBlock* const* lanes, uint32_t real,
                                              uint32_t n) {
  const double* const points = lanes[0]->wide;
  const double* const a0 = lanes[0]->a;
  TableLanes g[Groups];
  for (int q = 0; q < Groups; ++q) {
    const SteadyTableBlock* const* l = lanes + 4 * q;
    g[q].phase = _mm256_setr_pd(*l[0]->phase, *l[1]->phase, *l[2]->phase, *l[3]->phase);
    g[q].advance = _mm256_setr_pd(l[0]->advance, l[1]->advance, l[2]->advance, l[3]->advance);
    g[q].points =
        _mm256_setr_epi64x(toneByteOffset(l[0]->wide, points), toneByteOffset(l[1]->wide, points),
                           toneByteOffset(l[2]->wide, points), toneByteOffset(l[3]->wide, points));
    g[q].amplitudes = _mm256_setr_epi64x(toneByteOffset(l[0]->a, a0), toneByteOffset(l[1]->a, a0),
                                         toneByteOffset(l[2]->a, a0), toneByteOffset(l[3]->a, a0));
    takeLaneBlocks(g[q], l);
  }
  renderLaneGroups(g, n, real, [points, a0](TableLanes& lanes, uint32_t i) TONE_LANES_AVX2 {
    return tableLaneSample<SharedTable>(lanes, points,
                                        laneAmplitude<SharedAmplitude>(a0, lanes.amplitudes, i));
  });
}

struct BandLimitedLanes {
  __m256d phase, ratio, columns, firstWeight, secondWeight, gain, blend;
  __m256i first, second, lastColumn;  // byte offsets of the rows; (columns - 1) * 8
  __m256i amplitudes;
  __m128i lastIndex;  // columns - 1
  double* out[4];
  double* phases[4];
};

// renderBandLimitedBlock's steady sample for four lanes. The reading position is the phase (no
// offset); the advance phase + ratio lies in (0, 1.5), so its fraction is one subtraction of 1
// or of 0, as fractionOf takes it. Where the amplitude is 0 (Silences) the phase holds and the
// sample is 0. Both columns of both rows are read; a lane without the blend reads its one row
// twice and keeps the first.
template <bool Silences>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d bandLimitedLaneSample(
    BandLimitedLanes& g, const double* rows, __m256d amplitude) {
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d m = g.phase;
  const __m256d y = _mm256_add_pd(m, g.ratio);
  __m256d next = _mm256_sub_pd(y, _mm256_and_pd(_mm256_cmp_pd(y, one, _CMP_GE_OQ), one));
  __m256d silent = _mm256_setzero_pd();
  if constexpr (Silences) {
    silent = _mm256_cmp_pd(amplitude, _mm256_setzero_pd(), _CMP_EQ_OQ);
    next = _mm256_blendv_pd(next, m, silent);
  }
  g.phase = next;
  const __m256d pos = _mm256_mul_pd(g.columns, m);
  const __m128i k = _mm256_cvttpd_epi32(pos);
  const __m256d u =
      _mm256_sub_pd(pos, _mm256_round_pd(pos, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
  const __m256i at = _mm256_slli_epi64(_mm256_cvtepi32_epi64(k), 3);
  __m256d fk, fn, sk, sn;
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(k, g.lastIndex)) == 0) [[likely]] {
    // Each lane's column and the next one side by side: one 16-byte load per row.
    const char* const base = reinterpret_cast<const char*>(rows);
    __m128d pairs[4];
    laneLoads(base, _mm256_add_epi64(g.first, at), pairs);
    splitLanePairs(pairs, fk, fn);
    laneLoads(base, _mm256_add_epi64(g.second, at), pairs);
    splitLanePairs(pairs, sk, sn);
  } else {
    // Some lane reads its last column, whose next one is column 0.
    const __m256i after =
        _mm256_and_si256(_mm256_add_epi64(at, _mm256_set1_epi64x(8)), g.lastColumn);
    fk = _mm256_i64gather_pd(rows, _mm256_add_epi64(g.first, at), 1);
    fn = _mm256_i64gather_pd(rows, _mm256_add_epi64(g.first, after), 1);
    sk = _mm256_i64gather_pd(rows, _mm256_add_epi64(g.second, at), 1);
    sn = _mm256_i64gather_pd(rows, _mm256_add_epi64(g.second, after), 1);
  }
  const __m256d s1 = _mm256_add_pd(fk, _mm256_mul_pd(u, _mm256_sub_pd(fn, fk)));
  const __m256d s2 = _mm256_add_pd(sk, _mm256_mul_pd(u, _mm256_sub_pd(sn, sk)));
  const __m256d blended =
      _mm256_add_pd(_mm256_mul_pd(s1, g.firstWeight), _mm256_mul_pd(s2, g.secondWeight));
  const __m256d w = _mm256_blendv_pd(s1, blended, g.blend);
  const __m256d out = _mm256_mul_pd(_mm256_mul_pd(g.gain, w), amplitude);
  if constexpr (Silences) return _mm256_andnot_pd(silent, out);
  return out;
}

template <int Groups, bool SharedAmplitude, bool Silences>
[[gnu::target("avx2")]] void steadyBandLimitedLanes(const SteadyBandLimitedBlock* const* lanes,
                                                    uint32_t real, uint32_t n) {
  const double* const rows = lanes[0]->first;
  const double* const a0 = lanes[0]->a;
  BandLimitedLanes g[Groups];
  for (int q = 0; q < Groups; ++q) {
    const SteadyBandLimitedBlock* const* l = lanes + 4 * q;
    alignas(32) double phase[4], ratio[4], columns[4], firstWeight[4], secondWeight[4], gain[4];
    alignas(32) long long blend[4], rowFirst[4], rowSecond[4], lastColumn[4], amplitudes[4];
    alignas(16) int lastIndex[4];
    for (int j = 0; j < 4; ++j) {
      const SteadyBandLimitedBlock& b = *l[j];
      phase[j] = *b.phase;
      ratio[j] = b.ratio;
      columns[j] = double(b.columns);
      firstWeight[j] = b.firstWeight;
      secondWeight[j] = b.secondWeight;
      gain[j] = b.gain;
      blend[j] = b.blend ? -1 : 0;
      rowFirst[j] = toneByteOffset(b.first, rows);
      rowSecond[j] = toneByteOffset(b.second, rows);
      lastColumn[j] = (long long)(b.columns - 1) * 8;
      lastIndex[j] = int(b.columns - 1);
      amplitudes[j] = toneByteOffset(b.a, a0);
    }
    const auto wide = [](const long long* x) { return reinterpret_cast<const __m256i*>(x); };
    g[q].phase = _mm256_load_pd(phase);
    g[q].ratio = _mm256_load_pd(ratio);
    g[q].columns = _mm256_load_pd(columns);
    g[q].firstWeight = _mm256_load_pd(firstWeight);
    g[q].secondWeight = _mm256_load_pd(secondWeight);
    g[q].gain = _mm256_load_pd(gain);
    g[q].blend = _mm256_castsi256_pd(_mm256_load_si256(wide(blend)));
    g[q].first = _mm256_load_si256(wide(rowFirst));
    g[q].second = _mm256_load_si256(wide(rowSecond));
    g[q].lastColumn = _mm256_load_si256(wide(lastColumn));
    g[q].amplitudes = _mm256_load_si256(wide(amplitudes));
    g[q].lastIndex = _mm_load_si128(reinterpret_cast<const __m128i*>(lastIndex));
    takeLaneBlocks(g[q], l);
  }
  renderLaneGroups(g, n, real, [rows, a0](BandLimitedLanes& lanes, uint32_t i) TONE_LANES_AVX2 {
    return bandLimitedLaneSample<Silences>(lanes, rows,
                                           laneAmplitude<SharedAmplitude>(a0, lanes.amplitudes, i));
  });
}

#undef TONE_LANES_AVX2

// The blocks in groups of MaxWidth lanes (4 or 8), the rest in one group of four or MaxWidth,
// padded with repeats of the last block.
template <uint32_t MaxWidth, typename Block, typename Run>
void runLaneGroups(const Block* blocks, uint32_t count, Run run) {
  const Block* lanes[MaxWidth];
  for (uint32_t i = 0; i < count;) {
    const uint32_t left = count - i;
    const uint32_t width = left > 4 ? MaxWidth : 4;
    const uint32_t real = std::min(left, width);
    for (uint32_t j = 0; j < width; ++j) lanes[j] = &blocks[i + std::min(j, real - 1)];
    bool shared = true;
    for (uint32_t j = 1; j < width; ++j) shared = shared && lanes[j]->a == lanes[0]->a;
    run(lanes, real, width, shared);
    i += real;
  }
}

void steadyTableBlocksAVX2(const SteadyTableBlock* blocks, uint32_t count, uint32_t n) {
  runLaneGroups<8>(
      blocks, count,
      [n](const SteadyTableBlock* const* lanes, uint32_t real, uint32_t width, bool shared) {
        bool oneTable = true;
        for (uint32_t j = 1; j < width; ++j)
          oneTable = oneTable && lanes[j]->wide == lanes[0]->wide;
        using Kernel = void (*)(const SteadyTableBlock* const*, uint32_t, uint32_t);
        static constexpr Kernel kernels[2][2][2] = {
            {{steadyTableLanes<1, false, false>, steadyTableLanes<1, false, true>},
             {steadyTableLanes<1, true, false>, steadyTableLanes<1, true, true>}},
            {{steadyTableLanes<2, false, false>, steadyTableLanes<2, false, true>},
             {steadyTableLanes<2, true, false>, steadyTableLanes<2, true, true>}}};
        kernels[width == 8][shared][oneTable](lanes, real, n);
      });
}

// One group at a time: its work per sample outweighs the phase update it waits for (and two
// would not fit the registers).
void steadyBandLimitedBlocksAVX2(const SteadyBandLimitedBlock* blocks, uint32_t count, uint32_t n) {
  // The last amplitude block tested for a 0, and the answer: lanes mostly share one.
  const double* tested = nullptr;
  bool holdsZero = false;
  runLaneGroups<4>(
      blocks, count,
      [n, &tested, &holdsZero](const SteadyBandLimitedBlock* const* lanes, uint32_t real,
                               uint32_t width, bool shared) {
        // Whether any lane's amplitude block holds a 0.
        bool silences = false;
        for (uint32_t j = 0; j < width; ++j) {
          if (lanes[j]->a != tested) {
            tested = lanes[j]->a;
            holdsZero = anyValueEquals(tested, n, 0.0);
          }
          silences = silences || holdsZero;
        }
        using Kernel = void (*)(const SteadyBandLimitedBlock* const*, uint32_t, uint32_t);
        static constexpr Kernel kernels[2][2] = {
            {steadyBandLimitedLanes<1, false, false>, steadyBandLimitedLanes<1, false, true>},
            {steadyBandLimitedLanes<1, true, false>, steadyBandLimitedLanes<1, true, true>}};
        kernels[shared][silences](lanes, real, n);
      });
}

}  // namespace

void ToneGenerator::processBatch(Zimble* const* modules, CycleRecord* const* records,
                                 uint32_t count) {
  processBatchWith(modules, records, count, toneLanesAVX2Usable());
}

void ToneGenerator::processBatchTwoLanes(Zimble* const* modules, CycleRecord* const* records,
                                         uint32_t count) {
  processBatchWith(modules, records, count, false);
}

void ToneGenerator::processBatchWith(Zimble* const* modules, CycleRecord* const* records,
                                     uint32_t count, bool lanes4) {
  constexpr uint32_t kChunk = 32;
  SteadyTableBlock tables[kChunk];
  SteadyBandLimitedBlock limited[kChunk];
  const double(*const wide)[1024] = wideShapeTables().points;
  for (uint32_t first = 0; first < count; first += kChunk) {
    const uint32_t end = std::min(count, first + kChunk);
    // Every frequency and output block of the chunk requested at once: the tests below read
    // each frequency block whole and the kernels write the outputs, and one module after
    // another each would wait for its lines (and for its output pointer) in turn.
    for (uint32_t k = first; k < end; ++k) {
      auto* osc = static_cast<ToneGenerator*>(modules[k]);
      __builtin_prefetch(&osc->waveType_);  // the settings, then the phases
      const Cycle c = osc->cycle(records != nullptr ? records[k] : nullptr);
      __builtin_prefetch(&c.state->states[kBandLimitedSaw]);
      const double* f = c.f;
      const double* out = c.out;
      // A frequency block marked as one value is read at its first sample alone.
      const bool oneFrequency = c.oneFrequency;
      if (oneFrequency) __builtin_prefetch(f);
      // Four lines a step (a prefetch past a block's end reads nothing it must not).
      const uint32_t size = std::min(osc->getDSPInfo()->bufferSize, 256u);
      for (uint32_t i = 0; i < size; i += 32) {
        if (!oneFrequency) {
          __builtin_prefetch(f + i);
          __builtin_prefetch(f + i + 8);
          __builtin_prefetch(f + i + 16);
          __builtin_prefetch(f + i + 24);
        }
        __builtin_prefetch(out + i, 1);
        __builtin_prefetch(out + i + 8, 1);
        __builtin_prefetch(out + i + 16, 1);
        __builtin_prefetch(out + i + 24, 1);
      }
    }
    uint32_t tableLanes = 0, limitedLanes = 0, n = 0;
    for (uint32_t k = first; k < end; ++k) {
      auto* osc = static_cast<ToneGenerator*>(modules[k]);
      CycleRecord* const record = records != nullptr ? records[k] : nullptr;
      const Cycle c = osc->cycle(record);
      const uint32_t size = osc->getDSPInfo()->bufferSize;
      if (n == 0 || size == n) {  // the lanes run one length
        if (osc->steadyTableBlock(c, tables[tableLanes], wide)) {
          n = size;
          ++tableLanes;
          continue;
        }
        if (lanes4 && osc->steadyBandLimitedBlock(c, limited[limitedLanes])) {
          n = size;
          ++limitedLanes;
          continue;
        }
      }
      osc->processInto(record);
    }
    if (lanes4) {
      steadyTableBlocksAVX2(tables, tableLanes, n);
      steadyBandLimitedBlocksAVX2(limited, limitedLanes, n);
      continue;
    }
    uint32_t i = 0;
    for (; i + 2 <= tableLanes; i += 2) steadyTablePair(tables[i], tables[i + 1], n);
    if (i < tableLanes) {
      const SteadyTableBlock& last = tables[i];
      for (uint32_t j = 0; j < n; ++j)
        steadyTableSample(*last.phase, last.points, last.advance, last.increment, last.f[j],
                          last.a[j], last.o[j], last.out[j]);
    }
  }
}

void ToneGenerator::processOneValue() {
  outputValue(0) = step(settings(true), inputValue(0), inputValue(1), inputValue(2), inputValue(3));
}

}  // namespace korvane
