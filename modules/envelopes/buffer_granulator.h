#pragma once
// Buffer Granulator: records its stereo input into a ring of the last hundred blocks and plays it
// back through the grain engine. Freeze stops the recording so that the grains keep scanning the
// frozen material. Lengths in "buffers" are multiples of the block size.
//
// Parameter changes arrive on any thread: the values are atomics read once per block, and a Fade
// change reaches the engine's crossfade table through its own request.

#include <atomic>
#include <cstdint>

#include "model/zimble.h"
#include "modules/audiofile/grain_engine.h"

namespace korvane {

class BufferGranulator : public Zimble {
 public:
  static constexpr int32_t kRingBlocks = 100;
  enum ParameterId : int32_t {
    kMinStatic = 0,
    kMaxStatic,
    kZeroPercent,
    kMinPitch,
    kMaxPitch,
    kChangePitch,
    kStretch1,
    kStretch2,
    kFade,
    kFreeze,
    kParameterCount
  };

  BufferGranulator();
  ~BufferGranulator() override;

  void process() override;
  void initialize() override;
  void dspSettingsChanged() override;
  void stop() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  GrainEngine& engine() { return engine_; }
  const GrainEngine& engine() const { return engine_; }
  // A ring channel (0 left, 1 right): kRingBlocks blocks plus four spare samples.
  const double* ring(int channel) const { return channel == 0 ? ringLeft_ : ringRight_; }
  int32_t writeBlock() const { return writeBlock_; }

 private:
  void allocate();
  void freeMemory();
  void takeParameter(int32_t id);
  uint32_t blockSize() const;
  int32_t fadeSamples() const;

  GrainEngine engine_{GrainEngine::UniformDraw::Double};
  double* ringLeft_ = nullptr;
  double* ringRight_ = nullptr;
  size_t ringLength_ = 0;
  int32_t writeBlock_ = 0;
  std::atomic<double> values_[kFreeze];
  std::atomic<bool> freeze_{false};
};

}  // namespace korvane
