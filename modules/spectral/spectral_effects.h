#pragma once
// Frame effects on phase-vocoder frames, each frame of a block on its own, bin by bin:
//  - SpectralCherizer pulls every bin's frequency to the nearest equal-tempered MIDI note;
//  - SpectralCrossFader crossfades two frame streams (equal-power magnitudes, linear
//    frequencies);
//  - SpectralInverter gives the loudest bins the magnitudes of the quietest;
//  - SpectralSustain holds each bin's peak and lets it decay while its gate is high.
// Parameters are plain atomics written by parameterChanged on whatever thread set them and read
// once per block by process.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/zimble.h"

namespace korvane {

// The nearest MIDI note of a frequency in Hz (half a semitone rounds up): true with the note
// when the frequency is above zero and the note lies in 0..127. Everything is decided in double
// before the conversion, so NaN, infinities and frequencies of 0 or below never reach it.
inline bool nearestMIDINote(double hz, int32_t& note) {
  if (!(hz > 0.0)) return false;
  const double k = std::floor(std::log(hz * 0.14545454545454545) * 17.312340490667548 - 2.5);
  if (!(k >= 0.0 && k <= 127.0)) return false;
  note = static_cast<int32_t>(k);
  return true;
}

class SpectralCherizer : public Zimble {
 public:
  static constexpr char kTypeId[] = "com.korvane.SpectralCherizer";
  SpectralCherizer();
  void process() override;
};

class SpectralCrossFader : public Zimble {
 public:
  static constexpr char kTypeId[] = "com.korvane.SpectralCrossFader";
  SpectralCrossFader();
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  std::atomic<double> fader_{0.5};
};

class SpectralInverter : public Zimble {
 public:
  static constexpr char kTypeId[] = "com.korvane.SpectralInverter";
  SpectralInverter();
  void initialize() override;
  void dspSettingsChanged() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  double peak() const { return peak_; }
  int32_t swapLimit() const { return swapLimit_.load(std::memory_order_relaxed); }

  // One entry of the magnitude lists.
  struct BinMagnitude {
    float magnitude;
    int32_t bin;
  };

 private:
  void reserveLists();
  void invertFrame(const float* in, float* out, uint32_t bins, float threshold);

  std::atomic<int32_t> swapLimit_{0};
  std::atomic<double> minimumFactor_{0.001};
  double peak_ = 0.0;  // processing thread; never decreases
  std::vector<BinMagnitude> loud_, loudDescending_, quiet_;
};

class SpectralSustain : public Zimble {
 public:
  static constexpr char kTypeId[] = "com.korvane.SpectralSustain";
  SpectralSustain();
  void initialize() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // Held frequency of bin j in frame slot i (zero until the bin first rises).
  float heldFrequency(uint32_t frame, uint32_t bin) const { return held_[frame * bins_ + bin]; }

 private:
  void allocateHeldFrequencies();

  std::atomic<double> magnitudeMultiplier_{0.965};
  std::atomic<double> frequencyMultiplier_{1.0};
  std::vector<float> held_;  // frames x bins, reallocated with the configuration
  uint32_t bins_ = 0;
};

}  // namespace korvane
