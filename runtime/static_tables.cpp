/*
 * Fills the process-wide note and waveform tables and supplies the logarithm and colour maths.
 * initStaticTables runs the builders once, in a fixed order: the colours are computed from the
 * frequencies, so those must exist first. The writable arrays stay private to the unnamed
 * namespace, and the public names are const references bound to them. Until the builders have run,
 * readers see zeros.
 */
#include "runtime/static_tables.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "runtime/random.h"
#include "runtime/text.h"

namespace korvane {

namespace {

std::array<std::array<char, 8>, kNoteCount> gNoteNames{};
std::array<float, kNoteCount> gNoteFrequencies{};
std::array<double, kNoteCount> gNoteFrequenciesDouble{};
std::array<double, kNoteCount> gNoteFrequencyReciprocals{};
std::array<NoteColor, kNoteCount> gNoteColors{};
std::array<std::array<WaveTableEntry, kWaveTableSmall>, kWaveformCount> gWaveTables512{};
std::array<std::array<float, kWaveTableLarge>, kWaveformCount> gWaveTables65536{};

void buildNoteNames() {
  static const char* const kFormats[12] = {"C%d",  "C#%d", "D%d",  "D#%d", "E%d",  "F%d",
                                           "F#%d", "G%d",  "G#%d", "A%d",  "A#%d", "B%d"};
  for (int n = 0; n < kNoteCount; ++n) {
    // Note 61 takes format 61 % 12 = 1 and octave 61 / 12 = 5, giving "C#5". The longest names,
    // such as "F#10", fit the 8 bytes with their terminator.
    formatString(gNoteNames[size_t(n)].data(), 8, kFormats[n % 12], n / 12);
  }
}

void buildNoteFrequencies() {
  // Note 0 in Hz. Each step is a semitone, so 12 steps double it to about 16.35 and 69 steps reach
  // about 440.
  double x = 8.175798915643709;
  for (size_t n = 0; n < kNoteCount; ++n) {
    gNoteFrequenciesDouble[n] = x;
    gNoteFrequencies[n] = float(x);
    gNoteFrequencyReciprocals[n] = 1.0 / x;
    x *= 1.0594630943592953;  // repeated, so the values match the stored tables exactly
  }
}

void buildNoteColors() {
  // These twelve notes run from about 370 to 698 Hz, which map to about 737 down to 390 nm, inside
  // the range that has colours.
  for (size_t n = 66; n <= 77; ++n) {
    wavelengthToRGB(frequencyToWavelength(gNoteFrequencies[n]), gNoteColors[n]);
  }
  for (size_t n = 0; n < kNoteCount; ++n) {
    // Picks the note of the same pitch class within 66 to 77: note 60 gives 66 + 66 % 12 = 72, and
    // note 78 gives 66. The first loop must be complete, as its entries are the source.
    if (n < 66 || n > 77) gNoteColors[n] = gNoteColors[66 + (n + 6) % 12];
  }
}

// The values of one waveform over a table of size entries, computed in
// double and stored as float; triangle and saw step by repeated float
// addition, as the stored tables were built.
std::vector<float> waveformValues(int wave, int size) {
  // A wave number that matches no case leaves the table all zero.
  std::vector<float> t(size_t(size), 0.0f);
  const double twoPi = 2.0 * std::numbers::pi;
  switch (wave) {
    case kWaveSine:
      // Spans one full period without repeating its first value at the end, so the table can be
      // read in a circle.
      for (int k = 0; k < size; ++k) t[size_t(k)] = float(std::sin(double(k) * twoPi / size));
      break;
    case kWaveTriangle: {
      // 0 rising to 1 over the first quarter, back to 0 over the second,
      // then the negated first half.
      const int quarter = size / 4;
      // For 512 entries the step is 1/128, so entry 128 is exactly 1 and entry 384 is -1. Both
      // table sizes give steps that float holds exactly, so the repeated addition loses nothing.
      const float step = 1.0f / float(quarter);
      float v = 0.0f;
      for (int k = 0; k < 2 * quarter; ++k) {
        t[size_t(k)] = v;
        v = k < quarter ? v + step : v - step;
      }
      for (int k = 0; k < 2 * quarter; ++k) t[size_t(k + 2 * quarter)] = -t[size_t(k)];
      break;
    }
    case kWaveFallingSaw: {
      // Ends one step short of -1: with 512 entries the last value is -1 + 1/256.
      const float step = 2.0f / float(size);
      float v = 1.0f;
      for (int k = 0; k < size; ++k) {
        t[size_t(k)] = v;
        v -= step;
      }
      break;
    }
    case kWaveSquare:
      for (int k = 0; k < size; ++k) t[size_t(k)] = k < size / 2 ? 1.0f : -1.0f;
      break;
    case kWaveNoise:
      // Takes one random number per entry, so the contents depend on the generator's state at the
      // first initialisation, and the small and large tables hold different noise.
      for (int k = 0; k < size; ++k) t[size_t(k)] = random11f();
      break;
    case kWaveRisingRamp:
      for (int k = 0; k < size; ++k) t[size_t(k)] = float(double(k) / size);
      break;
  }
  return t;
}

void buildWaveTables() {
  for (int w = 0; w < kWaveformCount; ++w) {
    const std::vector<float> values = waveformValues(w, kWaveTableSmall);
    auto& table = gWaveTables512[size_t(w)];
    // The wrap at entry 511 gives a jump its full height: the falling saw's last delta is 1 -
    // (-0.99609375) = 1.99609375.
    for (size_t k = 0; k < kWaveTableSmall; ++k) {
      table[k].value = values[k];
      // Noise keeps delta 0; every other table steps to its next entry.
      table[k].delta = w == kWaveNoise ? 0.0f : values[(k + 1) % kWaveTableSmall] - values[k];
    }
  }
  for (int w = 0; w < kWaveformCount; ++w) {
    // Computed afresh at the large size, not stretched from the small table; no deltas are stored
    // for it.
    const std::vector<float> values = waveformValues(w, kWaveTableLarge);
    std::copy(values.begin(), values.end(), gWaveTables65536[size_t(w)].begin());
  }
}

}  // namespace

// Binding a reference to a static array needs no run-time code, so these are valid even during the
// start-up of other modules.
const std::array<std::array<char, 8>, kNoteCount>& noteNames = gNoteNames;
const std::array<float, kNoteCount>& noteFrequencies = gNoteFrequencies;
const std::array<double, kNoteCount>& noteFrequenciesDouble = gNoteFrequenciesDouble;
const std::array<double, kNoteCount>& noteFrequencyReciprocals = gNoteFrequencyReciprocals;
const std::array<NoteColor, kNoteCount>& noteColors = gNoteColors;
const std::array<std::array<WaveTableEntry, kWaveTableSmall>, kWaveformCount>& waveTables512 =
    gWaveTables512;
const std::array<std::array<float, kWaveTableLarge>, kWaveformCount>& waveTables65536 =
    gWaveTables65536;

void initStaticTables() {
  static std::once_flag once;
  // Concurrent callers wait until the tables are complete. If a builder throws, the flag stays
  // unset and the next call tries again.
  std::call_once(once, [] {
    buildNoteNames();
    buildNoteFrequencies();
    buildNoteColors();
    buildWaveTables();
  });
}

double logBase(double x, double base) {
  // A successful log leaves errno as it was, so an old error has to be cleared for the tests below
  // to mean anything. On failure errno stays set for the caller.
  errno = 0;
  const double a = std::log(x);
  if (errno == EDOM || errno == ERANGE) return a;
  const double b = std::log(base);
  if (errno == EDOM || errno == ERANGE) return b;
  // The logarithm of base 1 is 0 and cannot be the divisor.
  if (b == 0.0) {
    errno = EDOM;
    return 0.0;
  }
  return a / b;
}

double frequencyToWavelength(double hz) { return 272659.6521824831 / hz; }

void wavelengthToRGB(double w, NoteColor& color) {
  double r = 0, g = 0, b = 0;
  // Mixes at most two components by linear ramps. 440 Hz stands for about 619.7 nm, giving red 1
  // and green (645 - 619.7) / 65, about 0.39.
  if (w >= 380 && w <= 439) {
    r = (440 - w) / 60;
    b = 1;
  } else if (w >= 440 && w <= 489) {
    g = (w - 440) * 0.02;
    b = 1;
  } else if (w >= 490 && w <= 509) {
    g = 1;
    b = (510 - w) * 0.05;
  } else if (w >= 510 && w <= 579) {
    r = (w - 510) / 70;
    g = 1;
  } else if (w >= 580 && w <= 644) {
    r = 1;
    g = (645 - w) / 65;
  } else if (w >= 645 && w <= 780) {
    r = 1;
  }
  double factor = 0;  // outside the covered ranges every component is 0
  // Dims both ends of the spectrum: 0.3 at 380 and at 780 nm, rising towards 1 further in.
  if (w >= 380 && w <= 419) {
    factor = 0.3 + 0.0175 * (w - 380);
  } else if (w >= 420 && w <= 650) {
    factor = 1;
  } else if (w >= 651 && w <= 780) {
    factor = 0.3 + (780 - w) * 0.7 / 130;
  }
  // The exponent brightens middle values: 0.5 at full factor becomes about 0.57. All three
  // components are assigned, so nothing of the old colour remains.
  auto component = [factor](double v) { return v == 0 ? 0.0f : float(std::pow(factor * v, 0.8)); };
  color.red = component(r);
  color.green = component(g);
  color.blue = component(b);
}

}  // namespace korvane
