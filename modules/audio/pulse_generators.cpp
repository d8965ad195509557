/*
 * Generates pulse trains without the aliasing of hard edges, in two ways. BLITGenerator walks from
 * edge to edge through the block and adds 16 table taps at each, choosing the row by the edge's
 * position between two samples; taps that reach past the block are carried into the next one.
 * PulseGenerator evaluates a closed formula per sample from a sine table and a running phase. Both
 * prepare their tables in the constructor, ahead of processing. The edge position and the phase
 * persist between blocks and keep the waveform continuous.
 */
#include "modules/audio/pulse_generators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "model/dsp_buffers.h"
#include "modules/audio/shape_tables.h"
#include "modules/audio/tone_generator.h"

namespace korvane {

const std::array<std::array<double, 16>, 128>& blitTable() {
  static const std::array<std::array<double, 16>, 128> table = [] {
    std::array<std::array<double, 16>, 128> rows{};
    std::vector<double> step(2048);
    for (int e = 0; e < 2048; ++e) {
      // Builds a smoothed step from the odd sine terms 1 to 127, with weights that shrink slightly
      // faster than 1/a. The middle entry, 1024, is exactly 0.5, because every sine is zero there.
      double sum = 0.5;
      double g = 0.6435006435006435;
      for (int a = 1; a <= 127; a += 2) {
        sum += (g / a) * std::sin(a * M_PI * (e - 1024) / 16385.0);
        g *= 0.999;
      }
      step[size_t(e)] = sum;
    }
    for (int r = 0; r < 128; ++r) {
      double x[16];
      // Neighbouring taps are 128 entries, one sample, apart, and each row shifts them by one
      // entry. The indices run from 0 (row 127, tap 0) to 2047 (row 0, tap 15), just filling the
      // table.
      for (int k = 0; k < 16; ++k) x[k] = step[size_t(127 - r + 128 * k)];
      rows[size_t(r)][0] = x[0];
      // Differences of the step give the impulse. They add up to x[15], so the remainder to 1 is
      // split over the two middle taps to make every row sum to exactly one unit.
      for (int k = 1; k < 16; ++k) rows[size_t(r)][size_t(k)] = x[k] - x[k - 1];
      const double rest = 1.0 - x[15];
      rows[size_t(r)][7] += rest * 0.5;
      rows[size_t(r)][8] += rest * 0.5;
    }
    return rows;
  }();
  return table;
}

// ---- BLIT ----

BLITGenerator::BLITGenerator() {
  blitTable();
  setTypeId(kTypeId);
  setTypeName("BLIT");
  setName("BLIT");
  setPortCounts(PortKind::Sample, 3, 2);
  setEditorKind(2);
}

BLITGenerator::~BLITGenerator() { release(); }

void BLITGenerator::describePorts() {
  setPortName(kSideInput, 0, frequencyInputName(getDSPInfo()->nyquist, false));
  setPortName(kSideInput, 1, "Amplitude Input [0, 1]");
  setPortName(kSideInput, 2, "Impulse Width ]0, 1[ (0.5 default)");
  setPortName(kSideOutput, 0, "Unipolar pulse output");
  setPortName(kSideOutput, 1, "Bipolar pulse output");
}

void BLITGenerator::allocate() {
  release();
  // An edge in the last sample of the block writes 15 taps beyond it, hence the extra room. The
  // tails are cleared with the buffers, while the edge position and current half are kept.
  const size_t n = size_t(getDSPInfo()->bufferSize) + kTaps;
  unipolar_ = static_cast<double*>(alignedAlloc(n * sizeof(double)));
  bipolar_ = static_cast<double*>(alignedAlloc(n * sizeof(double)));
  if (unipolar_ != nullptr) std::memset(unipolar_, 0, n * sizeof(double));
  if (bipolar_ != nullptr) std::memset(bipolar_, 0, n * sizeof(double));
  std::memset(tailUnipolar_, 0, sizeof tailUnipolar_);
  std::memset(tailBipolar_, 0, sizeof tailBipolar_);
}

void BLITGenerator::release() {
  alignedFreeIfSet(unipolar_);
  alignedFreeIfSet(bipolar_);
  // Nulling the pointers lets allocate() and the destructor call this repeatedly, and process()
  // checks them to output silence after a failed allocation.
  unipolar_ = bipolar_ = nullptr;
}

void BLITGenerator::initialize() { allocate(); }
void BLITGenerator::dspSettingsChanged() { allocate(); }

void BLITGenerator::process() {
  const DSPInfo& dsp = *getDSPInfo();
  const uint32_t B = dsp.bufferSize;
  double* uniOut = sampleOutput(0);
  double* biOut = sampleOutput(1);
  double f = sampleInput(0)[0];
  // Written as a negation so that not-a-number is caught too. Edge position and tails stay as they
  // are, so the train resumes where it stopped.
  if (!(f > 0.0) || unipolar_ == nullptr || bipolar_ == nullptr) {
    std::memset(uniOut, 0, B * sizeof(double));
    std::memset(biOut, 0, B * sizeof(double));
    return;
  }
  // A period of at least two samples keeps the edges apart, so the edge loop
  // below always ends.
  f = std::min(f, dsp.nyquist);
  double w = 0.5;
  if (isPortConnected(kSideInput, 2)) {
    w = sampleInput(2)[0];
    if (!(w >= 0.0)) w = 0.0;
    if (w > 1.0) w = 1.0;
  }
  std::memset(unipolar_, 0, (B + kTaps) * sizeof(double));
  std::memset(bipolar_, 0, (B + kTaps) * sizeof(double));
  // The taps left over from the last block go in first; the edges below add to them.
  std::memcpy(unipolar_, tailUnipolar_, sizeof tailUnipolar_);
  std::memcpy(bipolar_, tailBipolar_, sizeof tailBipolar_);
  const double period = dsp.sampleRate / f;
  // At 48000 Hz, f = 100 and w = 0.25 the period is 480 samples, split into 120 and 360. After
  // each edge the length of the half just entered leads to the next edge.
  duration_[0] = period * w;
  duration_[1] = period * (1.0 - w);
  double d = nextEdge_;
  if (!(d >= 0.0)) d = 0.0;
  const auto& table = blitTable();
  if (d >= B) {
    d -= B;
  } else {
    // Two edges per period of at least two samples: at most B + 2 edges.
    for (uint32_t guard = 0; d < B && guard < 2 * B + 4; ++guard) {
      const int from = half_;
      const int to = 1 - from;
      half_ = to;
      // An edge at 10.5 starts at sample 10 and uses row 64, which lies half a sample later than
      // row 0. As d is below B, the last tap lands at B + 14 at most.
      const uint32_t l = uint32_t(d);
      int row = int((d - l) * 128.0);
      if (row < 0 || row > 127) row = 0;
      const double sign = kLevel[from] - kLevel[to];
      const auto& taps = table[size_t(row)];
      for (int k = 0; k < kTaps; ++k) {
        unipolar_[l + k] += taps[size_t(k)];
        bipolar_[l + k] += taps[size_t(k)] * sign;
      }
      d += duration_[to];
    }
    // Makes the position relative to the start of the next block.
    d -= B;
    if (d < 0.0) d = 0.0;  // only after the guard cut the run short
  }
  nextEdge_ = d;
  // Saved before the amplitude is applied, so carried taps are scaled by the amplitude of the
  // samples they sound in. This also works for blocks shorter than 16, where part of the old tail
  // moves on once more.
  std::memcpy(tailUnipolar_, unipolar_ + B, sizeof tailUnipolar_);
  std::memcpy(tailBipolar_, bipolar_ + B, sizeof tailBipolar_);
  const double* a = sampleInput(1);
  for (uint32_t i = 0; i < B; ++i) {
    uniOut[i] = a[i] * unipolar_[i];
    biOut[i] = a[i] * bipolar_[i];
  }
}

// ---- Pulse ----

PulseGenerator::PulseGenerator() {
  ensureShapeTables();
  setTypeId(kTypeId);
  setTypeName("Pulse");
  setName("Pulse");
  setPortCounts(PortKind::Sample, 3, 1);
  setEditorKind(2);
  setFlags(getFlags() | kFlagCombined);
}

void PulseGenerator::describePorts() {
  setPortName(kSideInput, 0, frequencyInputName(getDSPInfo()->nyquist, true));
  setPortName(kSideInput, 1, "Amplitude Input [0, 1]");
  setPortName(kSideInput, 2, "Number of harmonics");
}

void PulseGenerator::stop() {
  Zimble::stop();
  phase_ = 0.0;
}

double PulseGenerator::step(double f, double a, double harmonics, double increment) {
  // Truncation toward zero; not-a-number and huge counts give no harmonics.
  const double t = std::trunc(harmonics);
  // Returns before the phase moves, so the phase stands still while the harmonic count is invalid.
  if (!(t >= 1.0) || t > 1.0e6) return 0.0;
  const double n = t;
  const double x = wrapTablePhase((2.0 * n + 1.0) * phase_);
  const double y = wrapTablePhase(phase_);
  const double den = readShapeTable(kShapeSine, y);
  const double limit = double(0.0002f);
  double out;
  // Where the sine nears zero the quotient tends to 2n + 1, so the whole expression tends to a;
  // using a directly avoids dividing by almost nothing.
  if (den >= -limit && den <= limit)
    out = a;
  else
    out = (readShapeTable(kShapeSine, x) / den - 1.0) * a / (2.0 * n);
  phase_ = wrapTablePhase(phase_ + f * increment);
  return out;
}

void PulseGenerator::process() {
  const DSPInfo& dsp = *getDSPInfo();
  // The factor 0.5 makes the phase run at half the frequency, because the cosines contain 2y. At
  // 51200 Hz, f = 100 moves it by 0.5 table steps per sample.
  const double increment = 0.5 * 512.0 / dsp.sampleRate;
  const double* f = sampleInput(0);
  const double* a = sampleInput(1);
  const double* h = sampleInput(2);
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < dsp.bufferSize; ++i) out[i] = step(f[i], a[i], h[i], increment);
}

void PulseGenerator::processOneValue() {
  const double increment = 0.5 * double(getDSPInfo()->tableStep512Float);
  outputValue(0) = step(inputValue(0), inputValue(1), inputValue(2), increment);
}

}  // namespace korvane
