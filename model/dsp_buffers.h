#pragma once
// Buffer helpers shared by the module base, the engine configuration and the
// module families: 32-byte aligned blocks for audio and spectral buffers, the
// per-port level meter and MIDI activity flags, the band-limited wave tables
// of the oscillator and the read-head state of the audio region streamer.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/records.h"

namespace korvane {

// Every audio and spectral buffer starts on a cache line (64 bytes, more than the
// 32 that 4-wide vector code needs): a block of 64 samples then spans 8 lines, not
// 9, and a board's blocks take that many fewer lines from memory every cycle.
inline constexpr size_t kBufferAlignment = 64;

// An uninitialised block aligned to kBufferAlignment; null when memory is exhausted.
// A request of 0 bytes still gives a block that alignedFree accepts.
void* alignedAlloc(size_t bytes);
// Resizes a block from alignedAlloc keeping the alignment and the contents up
// to the smaller size; null (old block untouched) when memory is exhausted.
// A null block is allocated afresh.
void* alignedRealloc(void* block, size_t bytes);
void alignedFree(void* block);
inline void alignedFreeIfSet(void* block) {
  if (block) alignedFree(block);
}

// Typed forms: count elements, uninitialised or zeroed.
template <typename T>
T* alignedAllocArray(size_t count) {
  return static_cast<T*>(alignedAlloc(count * sizeof(T)));
}
template <typename T>
T* alignedAllocZeroed(size_t count) {
  T* p = alignedAllocArray<T>(count);
  if (p) {
    for (size_t i = 0; i < count; ++i) p[i] = T();
  }
  return p;
}

// The meter of one audio port. Updated on the processing thread after each
// block, read on the GUI thread without a lock; each field is stored and
// loaded on its own, so a reading may mix two neighbouring blocks. An all
// zero record is a valid idle meter.
struct LevelMeter {
  uint8_t clipped = 0;      // a sample above 1.0001 was seen since the last reading
  uint8_t fresh = 0;        // update ran since the last reading
  float level = 0.0f;       // jumps to a new peak, else halves every 0.1 s
  float maxLevel = 0.0f;    // highest level since the last reading
  float hold = 0.0f;        // peak hold, cleared one second after it was set
  float peakSample = 0.0f;  // signed value of the last block's largest sample
  double holdTime = 0.0;    // seconds since hold was last set

  // One block of count samples at sampleRate lasting blockDuration seconds.
  void update(const double* samples, size_t count, double sampleRate, double blockDuration);
  // False (nothing written) when no update ran since the last reading;
  // otherwise gives the clip flag, maxLevel, hold and peakSample and clears
  // maxLevel, clipped and fresh.
  bool takeReading(uint8_t& clip, float& levelOut, float& holdOut, float& peakOut);
};

// Which MIDI channels of one port carried events since the last look.
struct MIDIActivityFlags {
  uint8_t any = 0;
  uint8_t channels[16] = {};

  void init();
  // Channel messages mark their channel, everything else channel 1; any is
  // set even for an empty vector.
  void update(const std::vector<MIDIEvent>& events);
  // False when nothing is new; otherwise copies the 16 flags out and clears.
  bool take(uint8_t out[16]);
};
static_assert(sizeof(MIDIActivityFlags) == 17);

// ---------------------------------------------------------------------------
// Band-limited wave tables of the oscillator.

// One shape of additive synthesis: harmonics 1, 1 + step, 1 + 2 step, ... up
// to count, each with the amplitude (A + B h + C h^2 + D h^3) /
// (E + F h + G h^2 + H h^3) and the phase frac(j * phaseStep + phaseOffset).
struct WaveShapeSpec {
  int32_t harmonicCount;
  int32_t harmonicStep;
  double phaseOffset;  // cycles
  double phaseStep;    // cycles
  double num[4];       // A, B, C, D
  double den[4];       // E, F, G, H
  int64_t shapeIndex;
  const char* name;
};

enum WaveShape : int {
  kBandLimitedSquare = 0,
  kBandLimitedSaw = 1,
  kBandLimitedTriangle = 2,
  kBandLimitedShapeCount = 3
};

extern const WaveShapeSpec kWaveShapeSpecs[kBandLimitedShapeCount];

struct HarmonicSeries {
  int32_t count = 0;
  double* amplitude = nullptr;
  double* phase = nullptr;  // cycles
};

// rows x columns samples, row after row; row r holds the wave band-limited to
// its first r + 1 harmonics.
struct WaveTableSet {
  int32_t rows = 0;
  int32_t columns = 0;
  double* samples = nullptr;

  const double* row(int r) const { return samples + static_cast<size_t>(r) * columns; }
};

inline constexpr int kWaveTableRows = 400;
inline constexpr int kWaveTableColumns = 4096;

HarmonicSeries* newHarmonicSeries(const WaveShapeSpec& row);
void freeHarmonicSeries(HarmonicSeries* series);
WaveTableSet* newWaveTableSet(const HarmonicSeries& series, int rows, int columns);
void freeWaveTableSet(WaveTableSet* set);

// Builds the three process-wide sets on the first call (and again after
// freeWaveTables); later calls do nothing. GUI thread.
void buildWaveTables();
// Frees the sets that exist; called at exit.
void freeWaveTables();
// The set of a shape, null before buildWaveTables or for another index.
const WaveTableSet* waveTableSet(int shape);

// The state of one oscillator voice on a shared table set.
struct WaveOscillator {
  const WaveTableSet* table = nullptr;  // shared, not owned
  double phase = 0.0;                   // cycles
  double phaseOffset = 0.0;
  double gain = 1.0;  // for rows with more than one harmonic
  double firstRowGain = 1.0;
};

// Shapes 0 to 2 give a new oscillator on that shape's table set (built
// first when needed); any other shape gives null.
WaveOscillator* newWaveOscillator(int shape);
void freeWaveOscillator(WaveOscillator* oscillator);

// ---------------------------------------------------------------------------
// One windowed read head of the audio region streamer.

struct RegionReadHead {
  double windowLength = 800.0;
  double windowPhaseStep = 0.0;  // step of the squared-sine window over windowLength
  double halfWindow = 400.0;
  double position = 0.0;
  int32_t segment = 0;
  double windowStart = -400.0;
  double ratio = 0.0;
  double readPosition = 0.0;
  double windowOffset = 0.0;
  uint8_t firstRun = 1;  // the first call re-anchors the head at the requested position
  int32_t headMode = 0;
  float fade = 1.0f;
  float fadeCoefficient = 0.0f;  // one-pole factor falling to 1 % in 6 ms
  int32_t fadeMode = 0;
};

// A head with its initial values for the given sample rate; null when memory
// is exhausted. The caller deletes it.
RegionReadHead* newRegionReadHead(double sampleRate);

}  // namespace korvane
