#pragma once
// Bin Delay: delays each FFT bin of a phase-vocoder stream by its own number of frames, drawn
// as one curve (0 to 5000 for up to five seconds). Two type ids: "SpectralBinDelay2" rounds the
// frame history up to a power of two; the older "SpectralBinDelay" keeps the plain length,
// which the position mask addresses only partly (boards saved with it sound as they did).

#include <cstdint>

#include "modules/spectral/spectral_using_graph.h"

namespace korvane {

class SpectralBinDelay : public SpectralUsingGraph {
 public:
  explicit SpectralBinDelay(bool roundsToPowerOfTwo);
  ~SpectralBinDelay() override;

  void dspSettingsChanged() override;
  void process() override;
  void start() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  void setBinValue(int32_t index, float value) override;
  float binValue(int32_t index) override;
  float rangeLow() override { return 0.0f; }
  float rangeHigh() override { return 5000.0f; }
  float maxValue() override { return 5000.0f; }
  float minValue() override { return 0.0f; }

  int32_t historyLength() const { return historyLength_; }
  // The delay of bin j in frames as process() uses it (0 outside the bins).
  int32_t delayOf(int32_t bin) const;

 private:
  // Frames for a curve value: NaN and negatives give 0, and at most L - 1 frames, so the top of
  // the scale still delays (L frames would land on the row just written).
  float framesFor(float value) const;
  void allocateHistory();
  void freeHistory();

  bool roundsToPowerOfTwo_;
  int32_t historyLength_ = 0;
  float unitsPerFrame_ = 0.0f;
  float framesPerUnit_ = 0.0f;
  float* delayFrames_ = nullptr;
  float* frequencyHistory_ = nullptr;  // historyLength_ rows of binCount floats
  float* magnitudeHistory_ = nullptr;
  int32_t writePosition_ = 0;
  int32_t positionMask_ = 0;
};

}  // namespace korvane
