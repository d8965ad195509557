#pragma once
// Read-only tables shared by many modules, built once at start-up by
// initStaticTables (after the random generator is seeded) and afterwards
// read from any thread without locks.

#include <array>
#include <cstddef>
#include <cstdint>

namespace korvane {

inline constexpr int kNoteCount = 128;

struct NoteColor {
  float red = 0, green = 0, blue = 0;  // each 0 to 1
};

// One entry of a 512-entry waveform table: the value and the step to the
// next entry (entry 511 wraps to entry 0). A reader at fractional position
// p takes value + (p - floor p) * delta.
struct WaveTableEntry {
  float value = 0, delta = 0;
};

enum Waveform : int {
  kWaveSine = 0,
  kWaveTriangle = 1,
  kWaveFallingSaw = 2,
  kWaveSquare = 3,
  kWaveNoise = 4,
  kWaveRisingRamp = 5,
};
inline constexpr int kWaveformCount = 6;
inline constexpr int kWaveTableSmall = 512;
inline constexpr int kWaveTableLarge = 65536;

// Note names "C0" ... "G10" (note 60 is "C5"), each at most 7 characters
// and zero-padded to 8 bytes.
extern const std::array<std::array<char, 8>, kNoteCount>& noteNames;
// Equal-tempered frequencies in Hz, A5 (note 69) = 440 Hz.
extern const std::array<float, kNoteCount>& noteFrequencies;
extern const std::array<double, kNoteCount>& noteFrequenciesDouble;
extern const std::array<double, kNoteCount>& noteFrequencyReciprocals;
// A colour per note from the light wavelength of notes 66 to 77, repeating
// by octave.
extern const std::array<NoteColor, kNoteCount>& noteColors;

extern const std::array<std::array<WaveTableEntry, kWaveTableSmall>, kWaveformCount>& waveTables512;
extern const std::array<std::array<float, kWaveTableLarge>, kWaveformCount>& waveTables65536;

// The bytes of one MIDI short message.
struct MidiShortMessage {
  uint8_t status = 0, data1 = 0, data2 = 0;
};

// "All sound off" (controller 123) and "all notes off" (controller 120),
// value 0, for each channel 0 to 15 in turn: 32 control changes. Block
// offset and every other event field are 0.
inline constexpr std::array<MidiShortMessage, 32> allNotesOffMessages = [] {
  std::array<MidiShortMessage, 32> m{};
  for (int c = 0; c < 16; ++c) {
    m[size_t(2 * c)] = {uint8_t(0xB0 | c), 123, 0};
    m[size_t(2 * c + 1)] = {uint8_t(0xB0 | c), 120, 0};
  }
  return m;
}();

// Builds every table once (thread-safe); later calls return at once.
void initStaticTables();

// Logarithm of x to the given base. When log(x) or log(base) sets errno
// (domain or range error) that logarithm is given; a base of 1 sets errno
// to EDOM and gives 0.
double logBase(double x, double base);

// Light wavelength in nm standing for a frequency: 272659.6521824831 / hz.
double frequencyToWavelength(double hz);

// The visible colour of a wavelength from 380 to 780 nm; black outside.
void wavelengthToRGB(double nm, NoteColor& color);

}  // namespace korvane
