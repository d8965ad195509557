#pragma once
// Breeders mix two frames bin by bin (a fixed ratio, or a fresh random ratio per bin); buffers
// record one entry of frames per block and play the entries back in a loop; variables output a
// constant frame.

#include <atomic>
#include <cstdint>

#include "modules/spectral/spectral_operators.h"

namespace korvane {

class SpectralBreeder : public SpectralFrameZimble {
 public:
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  SpectralBreeder(PortKind kind, const char* typeId, const char* typeName);

 private:
  PortKind kind_;
  std::atomic<double> ratio_{0.5};
  std::atomic<bool> crazy_{false};
};

class FrequencyBreeder final : public SpectralBreeder {
 public:
  FrequencyBreeder();
};

class MagnitudeBreeder final : public SpectralBreeder {
 public:
  MagnitudeBreeder();
};

// Storage: per frame slot C entries of one frame, C the blocks of five seconds at one entry per
// block of B samples. Zeroed when allocated, so never-captured entries play back as silence.
class SpectralBuffer : public SpectralFrameZimble {
 public:
  static constexpr int32_t kBypass = 0;
  static constexpr int32_t kCapture = 1;
  static constexpr int32_t kPlayback = 2;

  ~SpectralBuffer() override;

  void dspSettingsChanged() override;
  void process() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  int32_t capacity() const { return capacity_; }
  int32_t length() const { return length_.load(std::memory_order_relaxed); }
  int32_t position() const { return position_; }
  bool hasStorage() const { return storage_ != nullptr; }

  // C = truncate(truncate(sample rate x 5) / bins), divided in single precision.
  static int32_t capacityFor(double sampleRate, uint32_t bins);

 protected:
  SpectralBuffer(PortKind kind, const char* typeId, const char* typeName);

 private:
  void allocateStorage();
  void freeStorage();
  void computeLength();
  float* entry(uint32_t frame, int32_t position) const {
    return storage_ + (size_t(frame) * size_t(capacity_) + size_t(position)) * bins_;
  }

  PortKind kind_;
  std::atomic<int32_t> mode_{0};
  std::atomic<int32_t> length_{0};
  int32_t previousMode_ = 3;  // no mode: the first block starts at entry 0
  int32_t capacity_ = 0;
  int32_t position_ = 0;
  uint32_t bins_ = 0;
  uint32_t frames_ = 0;
  float* storage_ = nullptr;  // frames_ x capacity_ entries of bins_ floats
};

class FrequencyBuffer final : public SpectralBuffer {
 public:
  FrequencyBuffer();
};

class MagnitudeBuffer final : public SpectralBuffer {
 public:
  MagnitudeBuffer();
};

// The editor panel of the spectral variables: a slider over "Value"'s user range. The module
// editors install it; without one the generic parameter editor is used.
using SpectralVariableEditorFactory = ContainedGUI* (*)(Zimble* module, void* parentWindow);
void setSpectralVariableEditorFactory(SpectralVariableEditorFactory factory);

// Writes its output frames only when the value differs from what they hold.
class SpectralVariable : public SpectralFrameZimble {
 public:
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  double value() const { return value_.load(std::memory_order_relaxed); }

 protected:
  SpectralVariable(PortKind kind, const char* typeId, const char* typeName, double userMax);

 private:
  PortKind kind_;
  std::atomic<double> value_{0.0};
};

class FrequencyVariable final : public SpectralVariable {
 public:
  FrequencyVariable();
};

class MagnitudeVariable final : public SpectralVariable {
 public:
  MagnitudeVariable();
};

}  // namespace korvane
