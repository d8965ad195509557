/*
 * Supplies aligned memory blocks, port activity records passed between two threads, and the wave
 * tables oscillators play from. For the tables, a specification row is expanded into amplitudes
 * and start phases per harmonic, these are summed into rows of growing bandwidth, and the finished
 * sets are kept in one process-wide array behind a mutex. Oscillators only borrow a set from that
 * array, so freeing the tables has to wait until no oscillator uses them. Allocation failures are
 * reported as null rather than thrown, and partly built objects are released first.
 */
#include "model/dsp_buffers.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/log.h"

namespace korvane {

// ---------------------------------------------------------------------------
// Aligned blocks

void* alignedAlloc(size_t bytes) {
  void* p = nullptr;
  // Asking for at least one byte makes a null result mean failure only, since posix_memalign may
  // answer a zero size with null.
  if (posix_memalign(&p, kBufferAlignment, bytes ? bytes : 1) != 0) return nullptr;
  return p;
}

void* alignedRealloc(void* block, size_t bytes) {
  if (!block) return alignedAlloc(bytes);
  // realloc would not keep the alignment: move into a fresh aligned block,
  // so that the old one stays valid when memory is exhausted.
  void* moved = alignedAlloc(bytes);
  if (!moved) return nullptr;
  // The usable size can exceed what was once requested, so some slack bytes may be copied too, but
  // the smaller of the two sizes keeps the copy inside both blocks.
  std::memcpy(moved, block, std::min(bytes, malloc_usable_size(block)));
  std::free(block);
  return moved;
}

void alignedFree(void* block) { std::free(block); }

// ---------------------------------------------------------------------------
// Level meter and MIDI activity

namespace {

// Fields shared between the processing thread and the GUI thread are stored
// and loaded one at a time, without ordering.
template <typename T>
inline void put(T& field, T v) {
  // atomic_ref lets the records keep plain fields. While two threads share a field, both must go
  // through these helpers, because a plain access beside an atomic one is a data race.
  std::atomic_ref<T>(field).store(v, std::memory_order_relaxed);
}
template <typename T>
inline T get(T& field) {
  return std::atomic_ref<T>(field).load(std::memory_order_relaxed);
}
template <typename T>
inline T swapOut(T& field, T v) {
  // Reading and clearing in one step means a flag raised by the other thread is either returned
  // now or left standing, not wiped unseen.
  return std::atomic_ref<T>(field).exchange(v, std::memory_order_relaxed);
}

}  // namespace

void LevelMeter::update(const double* samples, size_t count, double sampleRate,
                        double blockDuration) {
  // The exponent counts tenths of a second in the block, so the decay speed does not depend on
  // block size: 4410 samples at 44100 give 1 and a factor of 0.5. A rate of zero gives exponent 0,
  // a factor of 1 and no decay.
  const double exponent = sampleRate > 0.0 ? 10.0 * static_cast<double>(count) / sampleRate : 0.0;
  const float decay = static_cast<float>(std::pow(0.5, exponent));

  double peak = 0.0;
  double signedPeak = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double a = std::fabs(samples[i]);
    // The strict comparison keeps the sign of the first of several equally large samples and
    // passes over NaN, which compares false. An empty block leaves the peak at 0, so the level
    // just decays.
    if (a > peak) {
      peak = a;
      signedPeak = samples[i];
    }
  }

  put(peakSample, static_cast<float>(signedPeak));
  if (peak > 1.0001) put(clipped, uint8_t{1});
  // An infinite level would stay infinite however often it was multiplied by the decay, so the
  // peak is capped at the largest finite float.
  const double v = std::min(peak, static_cast<double>(FLT_MAX));

  float lv = get(level);
  lv = v > lv ? static_cast<float>(v) : lv * decay;
  put(level, lv);
  if (lv > get(maxLevel)) put(maxLevel, lv);

  double ht = get(holdTime);
  // The block that sets the hold counts towards its second. With blocks of 0.25 s the time reads
  // 0.25 when set, and the third block without a higher peak brings it to 1.0 and clears the hold.
  if (v > get(hold)) {
    put(hold, static_cast<float>(v));
    ht = blockDuration;
  } else {
    ht += blockDuration;
  }
  put(holdTime, ht);
  put(fresh, uint8_t{1});
  if (ht >= 1.0) put(hold, 0.0f);
}

// Only what was gathered since the last reading is reset. The running level and the hold stay,
// because update decays the one and times out the other.
bool LevelMeter::takeReading(uint8_t& clip, float& levelOut, float& holdOut, float& peakOut) {
  if (!get(fresh)) return false;
  clip = get(clipped);
  levelOut = get(maxLevel);
  holdOut = get(hold);
  peakOut = get(peakSample);
  put(maxLevel, 0.0f);
  put(clipped, uint8_t{0});
  put(fresh, uint8_t{0});
  return true;
}

void MIDIActivityFlags::init() {
  put(any, uint8_t{0});
  for (uint8_t& c : channels) put(c, uint8_t{0});
}

void MIDIActivityFlags::update(const std::vector<MIDIEvent>& events) {
  for (const MIDIEvent& e : events) {
    const uint8_t s = e.status;
    // The low four bits of a channel message are the channel index: 0x93 marks entry 3, while 0xF8
    // lies outside the range and marks entry 0.
    const int channel = (s >= 0x80 && s <= 0xEF) ? (s & 0x0F) : 0;
    put(channels[channel], uint8_t{1});
  }
  put(any, uint8_t{1});
}

bool MIDIActivityFlags::take(uint8_t out[16]) {
  // The summary flag is taken before the channels. If update raises it again during the copy, it
  // stays set and the next call looks at the channels once more.
  if (!swapOut(any, uint8_t{0})) return false;
  for (int i = 0; i < 16; ++i) out[i] = swapOut(channels[i], uint8_t{0});
  return true;
}

// ---------------------------------------------------------------------------
// Wave tables

const WaveShapeSpec kWaveShapeSpecs[kBandLimitedShapeCount] = {
    {401, 2, 0.0, 0.0, {1, 0, 0, 0}, {0, 1, 0, 0}, 0, "square"},
    {401, 1, 0.0, 0.0, {1, 0, 0, 0}, {0, 2, 0, 0}, 1, "sawtooth"},
    {401, 2, 0.25, 0.0, {1, 0, 0, 0}, {0, 0, 1, 0}, 2, "triangle"},
};

HarmonicSeries* newHarmonicSeries(const WaveShapeSpec& row) {
  auto* series = new (std::nothrow) HarmonicSeries;
  if (!series) return nullptr;
  const int32_t count = row.harmonicCount > 0 ? row.harmonicCount : 0;
  series->count = count;
  // The trailing parentheses zero the array, so harmonics passed over by the step below keep
  // amplitude 0 and are skipped when the table is summed.
  series->amplitude = new (std::nothrow) double[count ? count : 1]();
  series->phase = new (std::nothrow) double[count ? count : 1]();
  if (!series->amplitude || !series->phase) {
    freeHarmonicSeries(series);
    return nullptr;
  }
  for (int32_t j = 0; j < count; ++j) {
    const double y = j * row.phaseStep + row.phaseOffset;
    // Subtracting the floor wraps negative phases into the cycle as well: 1.25 becomes 0.25 and
    // -0.25 becomes 0.75.
    series->phase[j] = y - std::floor(y);
  }
  // A step of zero or less would keep the loop from ending, so it is taken as 1.
  const int32_t step = row.harmonicStep > 0 ? row.harmonicStep : 1;
  for (int32_t h = 1; h <= count; h += step) {
    const double dh = h;
    const double num =
        row.num[0] + row.num[1] * dh + row.num[2] * dh * dh + row.num[3] * dh * dh * dh;
    const double den =
        row.den[0] + row.den[1] * dh + row.den[2] * dh * dh + row.den[3] * dh * dh * dh;
    // Harmonic h is stored at index h - 1. For h = 3 the square row gives 1/3, the sawtooth row
    // 1/6 and the triangle row 1/9.
    series->amplitude[h - 1] = num / den;
  }
  return series;
}

void freeHarmonicSeries(HarmonicSeries* series) {
  if (!series) return;
  delete[] series->amplitude;
  delete[] series->phase;
  delete series;
}

WaveTableSet* newWaveTableSet(const HarmonicSeries& series, int rows, int columns) {
  if (rows <= 0 || columns <= 0) return nullptr;
  auto* set = new (std::nothrow) WaveTableSet;
  if (!set) return nullptr;
  set->rows = rows;
  set->columns = columns;
  // The product is formed in size_t. The standard 400 by 4096 set holds 1,638,400 doubles, about
  // 13 MB.
  set->samples = new (std::nothrow) double[static_cast<size_t>(rows) * columns];
  // One exact sine and cosine period of the row length: the sine of harmonic
  // h at column k is then an index ((h k) mod columns) plus a rotation by the
  // harmonic's start phase.
  double* sinT = new (std::nothrow) double[columns];
  double* cosT = new (std::nothrow) double[columns];
  if (!set->samples || !sinT || !cosT) {
    delete[] sinT;
    delete[] cosT;
    freeWaveTableSet(set);
    return nullptr;
  }
  for (int k = 0; k < columns; ++k) {
    const double a = 2.0 * M_PI * k / columns;
    sinT[k] = std::sin(a);
    cosT[k] = std::cos(a);
  }

  // Adds harmonic r + 1 to a row, using sin(p + a) = sin p cos a + cos p sin a so that no sine is
  // computed per sample.
  auto addHarmonic = [&](double* row, int r) {
    const double amp = series.amplitude[r];
    if (amp == 0.0) return;
    const double ph = 2.0 * M_PI * series.phase[r];
    const double s0 = std::sin(ph), c0 = std::cos(ph);
    // Reducing the step below the row length lets one subtraction wrap the index. With 4096
    // columns and r = 2 the index goes 0, 3, ... 4095, then 4098 wraps to 2. Integer steps gather
    // no rounding error.
    const long long step = (static_cast<long long>(r) + 1) % columns;
    long long m = 0;
    for (int k = 0; k < columns; ++k) {
      row[k] += amp * (s0 * cosT[m] + c0 * sinT[m]);
      m += step;
      if (m >= columns) m -= columns;
    }
  };

  double* row0 = set->samples;
  std::fill(row0, row0 + columns, 0.0);
  if (series.count > 0) addHarmonic(row0, 0);
  for (int r = 1; r < rows; ++r) {
    double* row = set->samples + static_cast<size_t>(r) * columns;
    // Each row starts as a copy of the one before, so it costs one more harmonic instead of a full
    // sum. Rows beyond the series' count repeat the last full wave.
    std::memcpy(row, row - columns, sizeof(double) * columns);
    if (r < series.count) addHarmonic(row, r);
  }
  delete[] sinT;
  delete[] cosT;
  return set;
}

void freeWaveTableSet(WaveTableSet* set) {
  if (!set) return;
  delete[] set->samples;
  delete set;
}

namespace {

std::mutex gWaveTableLock;
WaveTableSet* gWaveTables[kBandLimitedShapeCount] = {};
// Forces the first build; after that, a null entry in the array is what calls for another.
bool gWaveTablesRebuild = true;

bool allWaveTablesBuilt() {
  for (WaveTableSet* set : gWaveTables) {
    if (!set) return false;
  }
  return true;
}

}  // namespace

void buildWaveTables() {
  std::lock_guard<std::mutex> lock(gWaveTableLock);
  if (gWaveTablesRebuild) {
    gWaveTablesRebuild = false;
  } else if (allWaveTablesBuilt()) {
    return;
  }
  for (int shape = 0; shape < kBandLimitedShapeCount; ++shape) {
    freeWaveTableSet(gWaveTables[shape]);
    gWaveTables[shape] = nullptr;
    HarmonicSeries* series = newHarmonicSeries(kWaveShapeSpecs[shape]);
    if (series) {
      gWaveTables[shape] = newWaveTableSet(*series, kWaveTableRows, kWaveTableColumns);
      freeHarmonicSeries(series);
    }
    if (!gWaveTables[shape]) {
      logErrorf("buildWaveTables: no memory for the %s table", kWaveShapeSpecs[shape].name);
    }
  }
}

void freeWaveTables() {
  std::lock_guard<std::mutex> lock(gWaveTableLock);
  for (WaveTableSet*& set : gWaveTables) {
    freeWaveTableSet(set);
    set = nullptr;
  }
}

const WaveTableSet* waveTableSet(int shape) {
  if (shape < 0 || shape >= kBandLimitedShapeCount) return nullptr;
  // The lock covers only the pointer lookup; the caller reads the samples without it.
  std::lock_guard<std::mutex> lock(gWaveTableLock);
  return gWaveTables[shape];
}

WaveOscillator* newWaveOscillator(int shape) {
  struct Start {
    double phase, gain, firstRowGain;
  };
  // The triangle's harmonics all start at 0.25 cycles and are therefore cosines. At phase 0.75
  // each odd one is 0, so the voice begins on a zero crossing.
  static constexpr Start kStart[kBandLimitedShapeCount] = {
      {0.0, 1.0599058803578243, 1.0},
      {0.0, 1.0705491917353602, 1.0},
      {0.75, 0.8120640231275834, 0.8120640231275834},
  };
  if (shape < 0 || shape >= kBandLimitedShapeCount) return nullptr;
  const WaveTableSet* table = waveTableSet(shape);
  if (!table) {
    // No lock may be held here, since buildWaveTables takes the same non-recursive mutex. The
    // second lookup catches a build that ran out of memory.
    buildWaveTables();
    table = waveTableSet(shape);
    if (!table) return nullptr;
  }
  auto* osc = new (std::nothrow) WaveOscillator;
  if (!osc) return nullptr;
  osc->table = table;
  osc->phase = kStart[shape].phase;
  osc->phaseOffset = 0.0;
  osc->gain = kStart[shape].gain;
  osc->firstRowGain = kStart[shape].firstRowGain;
  return osc;
}

void freeWaveOscillator(WaveOscillator* oscillator) { delete oscillator; }

// ---------------------------------------------------------------------------
// Region read head

RegionReadHead* newRegionReadHead(double sampleRate) {
  auto* head = new (std::nothrow) RegionReadHead;
  if (!head) return nullptr;
  // This is pi / 800, so the default window length of 800 covers exactly one period of the squared
  // sine.
  head->windowPhaseStep = M_PI * 0.00125;
  // Solves c^(0.006 * rate) = 0.01 for c: at 48000 that is 288 samples and c is about 0.984.
  head->fadeCoefficient =
      sampleRate > 0.0 ? static_cast<float>(std::exp(-std::log(100.0) / (0.006 * sampleRate)))
                       : 0.0f;
  return head;
}

}  // namespace korvane
