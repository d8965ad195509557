/*
 * Reads the runtime's waveform tables by shape number and phase, with shape 0 standing in for
 * numbers out of range; ensureShapeTables has to run first, since the readers do not build the
 * tables.
 */
#include "modules/audio/shape_tables.h"

#include <cmath>

#include "runtime/static_tables.h"

namespace korvane {

void ensureShapeTables() { initStaticTables(); }

double wrapTablePhase(double p) {
  if (p >= 512.0) {
    p = std::fmod(p, 512.0);
  } else if (p < 0.0) {
    p = std::fmod(p, 512.0) + 512.0;
  }
  // fmod of -512 gives -0, and not-a-number or infinities pass the tests above.
  if (!(p >= 0.0 && p < 512.0)) p = 0.0;
  return p;
}

// shapeTablePoints hands the entries out as plain floats in pairs, so padding or another member
// would break the 2i indexing.
static_assert(sizeof(WaveTableEntry) == 2 * sizeof(float));

const float* shapeTablePoints(int wave) {
  if (wave < 0 || wave >= kWaveformCount) wave = 0;
  return &waveTables512[size_t(wave)][0].value;
}

double readShapeTable(int wave, double p) {
  if (wave < 0 || wave >= kWaveformCount) wave = 0;
  const auto& table = waveTables512[size_t(wave)];
  int i = int(p);
  if (i < 0 || i > 511) i = 0;
  const WaveTableEntry& e = table[size_t(i)];
  return double(e.value) + (p - i) * double(e.delta);
}

}  // namespace korvane
