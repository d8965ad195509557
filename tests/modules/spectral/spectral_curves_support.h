#pragma once
// Drawn-curve modules on a small running board: the kinds made by the catalogue's generators,
// fed by a source of hand-made frames, pulled block by block.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "modules/spectral/bind_spectral.h"
#include "modules/spectral/spectral_using_graph.h"
#include "registry/builtin/binding.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

// Binds the spectral kinds once, as start-up does.
inline void bindSpectralKindsOnce() {
  if (!BuiltinBindings::instance().isBound("com.korvane.SpectralGraph")) bindSpectralKinds();
}

// A module of the kind as the catalogue's generator makes it (not initialised).
inline std::unique_ptr<Zimble> makeKind(const std::string& typeId) {
  bindSpectralKindsOnce();
  std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
  EXPECT_NE(generator, nullptr) << typeId;
  return std::unique_ptr<Zimble>(generator ? generator->create() : nullptr);
}

// Frequency and Magnitude outputs (ports 0 .. n - 1 and n .. 2n - 1): bin j of frame number f
// (counted over the whole run) is frequency(f, j) and magnitude(f, j).
class FrameSource : public Zimble {
 public:
  using Fill = std::function<float(int64_t frame, int32_t bin)>;
  FrameSource(Fill frequency, Fill magnitude, uint32_t channels = 1)
      : frequency_(std::move(frequency)), magnitude_(std::move(magnitude)) {
    setPortCounts(PortKind::Frequency, 0, channels);
    setPortCounts(PortKind::Magnitude, 0, channels);
  }
  void process() override {
    const DSPInfo* dsp = getDSPInfo();
    const uint32_t channels = portCount(kSideOutput, PortKind::Magnitude);
    for (uint32_t k = 0; k < dsp->framesPerBlock; ++k, ++frame) {
      for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t j = 0; j < dsp->binCount; ++j) {
          frequencyOutput(c)[k][j] = frequency_(frame, int32_t(j)) + float(c);
          magnitudeOutput(c)[k][j] = magnitude_(frame, int32_t(j)) * float(c + 1);
        }
      }
    }
  }
  int64_t frame = 0;

 private:
  Fill frequency_, magnitude_;
};

// A board at the given settings with one drawn-curve module of a kind.
struct CurveBoard : Board {
  CurveBoard(const std::string& typeId, int rate, uint32_t block, int fft, uint32_t overlap)
      : Board(rate, block, fft, overlap) {
    owned = makeKind(typeId);
    module = dynamic_cast<SpectralUsingGraph*>(owned.get());
    EXPECT_NE(module, nullptr) << typeId;
    EXPECT_TRUE(module->init(&context, &dsp));
  }
  ~CurveBoard() {
    owned.reset();  // before the sources it reads
  }
  // Feeds the module's inputs (Frequency ports first, then Magnitude ports).
  FrameSource& feed(FrameSource::Fill frequency, FrameSource::Fill magnitude,
                    uint32_t channels = 1) {
    FrameSource& source = add<FrameSource>(std::move(frequency), std::move(magnitude), channels);
    const uint32_t frequencyIn = module->portCount(kSideInput, PortKind::Frequency);
    for (uint32_t c = 0; c < frequencyIn; ++c) connect(source, int(c), *module, int(c));
    const uint32_t magnitudeIn = module->portCount(kSideInput, PortKind::Magnitude);
    for (uint32_t c = 0; c < magnitudeIn; ++c)
      connect(source, int(channels + c), *module, int(frequencyIn + c));
    return source;
  }
  // One cycle that pulls the module.
  void cycle() {
    context.tickPre(uint64_t(stamp));
    std::vector<float*> magnitudes(dsp.framesPerBlock), frequencies(dsp.framesPerBlock);
    module->pull(&module->getPorts(kSideOutput)[0], stamp, nullptr, nullptr, magnitudes.data(),
                 frequencies.data());
    context.tickPost(uint64_t(stamp));
    stamp += dsp.bufferSize;
  }
  float magnitudeOut(uint32_t channel, uint32_t frame, uint32_t bin) const {
    return module->magnitudeOutput(channel)[frame][bin];
  }
  float frequencyOut(uint32_t frame, uint32_t bin) const {
    return module->frequencyOutput(0)[frame][bin];
  }

  std::unique_ptr<Zimble> owned;
  SpectralUsingGraph* module = nullptr;
};

}  // namespace korvane::testing
