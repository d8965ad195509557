#pragma once
// Frame-level checks of the frame operators, transforms, breeders, buffers and variables: a
// module made by the catalogue from its type id, fed by hand-made frames written into the
// output frames of a feed module, on a context that keeps a real FFT frame clock and records
// the renames the modules post.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/dsp_info.h"
#include "model/fft.h"
#include "model/zimble.h"
#include "modules/spectral/spectral_binds.h"
#include "registry/builtin/binding.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/audio/generators_support.h"  // setReal, setBool

namespace korvane::testing {

// Binds the kinds once for the whole program (a second binding would be refused).
inline void bindSpectralOperatorKindsOnce() {
  static const int bound = bindSpectralOperatorKinds();
  (void)bound;
}

// The context event by which a module asks to be renamed.
inline constexpr int32_t kSpectralRenameEvent = 9;

class SpectralFrameContext : public NullZimbleContext {
 public:
  SpectralFrameContext(int32_t fft, int32_t overlap, int32_t block) : sync(fft, overlap, block) {}
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    if (kind == kSpectralRenameEvent && event != nullptr) renames.push_back(event->text);
  }
  void addFFTSyncListener(FFTSyncListener* listener) override {
    ++registrations;
    sync.addListener(listener);
  }
  void removeFFTSyncListener(FFTSyncListener* listener) override {
    if (sync.removeListener(listener)) --registrations;
  }

  FFTSync sync;
  int registrations = 0;  // entries on the clock
  std::vector<std::string> renames;
};

// Frequency outputs first, then Magnitude outputs; the test writes their frames.
class SpectralFeed : public Zimble {
 public:
  SpectralFeed(uint32_t frequencyOutputs, uint32_t magnitudeOutputs) {
    setPortCounts(PortKind::Frequency, 0, frequencyOutputs);
    setPortCounts(PortKind::Magnitude, 0, magnitudeOutputs);
  }
  void process() override {}
  // Every frame slot of output `output` (of its kind) gets bins[k] (the last value repeated).
  void set(PortKind kind, uint32_t output, const std::vector<float>& bins) {
    for (uint32_t f = 0; f < getDSPInfo()->framesPerBlock; ++f) setFrame(kind, output, f, bins);
  }
  void setFrame(PortKind kind, uint32_t output, uint32_t frame, const std::vector<float>& bins) {
    float* out = (kind == PortKind::Frequency ? frequencyOutput(output) : magnitudeOutput(output))[frame];
    for (uint32_t k = 0; k < getDSPInfo()->binCount; ++k)
      out[k] = bins.empty() ? 0.0f : bins[k < bins.size() ? k : bins.size() - 1];
  }
  void setFrame(PortKind kind, uint32_t output, uint32_t frame,
                const std::function<float(uint32_t)>& bin) {
    float* out = (kind == PortKind::Frequency ? frequencyOutput(output) : magnitudeOutput(output))[frame];
    for (uint32_t k = 0; k < getDSPInfo()->binCount; ++k) out[k] = bin(k);
  }
};

class SpectralFrameBench {
 public:
  explicit SpectralFrameBench(uint32_t block = 256, int32_t fft = 512, uint32_t overlap = 2,
                              int32_t rate = 44100)
      : dsp(rate, block, fft, overlap, 0, false),
        context(int32_t(dsp.fftSize), int32_t(dsp.fftOverlap), int32_t(dsp.bufferSize)) {
    useTemporarySettings();
    bindSpectralOperatorKindsOnce();
  }
  ~SpectralFrameBench() {
    // Modules leave the clock before it goes.
    modules.clear();
  }

  // A module of the kind, made by the catalogue and initialised on the bench.
  Zimble& make(const std::string& typeId) {
    std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
    EXPECT_NE(generator, nullptr) << typeId;
    Zimble* module = generator ? generator->create() : nullptr;
    EXPECT_NE(module, nullptr) << typeId;
    if (module == nullptr) {
      static SpectralFeed none(0, 0);
      return none;
    }
    modules.emplace_back(module);
    EXPECT_TRUE(module->init(&context, &dsp)) << typeId;
    return *module;
  }
  SpectralFeed& feed(uint32_t frequencyOutputs, uint32_t magnitudeOutputs) {
    auto* f = new SpectralFeed(frequencyOutputs, magnitudeOutputs);
    modules.emplace_back(f);
    EXPECT_TRUE(f->init(&context, &dsp));
    return *f;
  }
  static void connect(Zimble& source, int output, Zimble& target, int input) {
    ConnectionInfo info(source.getUID(), output, target.getUID(), input);
    target.addInputConnection(&source, info);
    target.channelConnectionOperation(kSideInput, input, 0);
    source.channelConnectionOperation(kSideOutput, output, 0);
  }

  // One cycle: m processed for the stamp (pulled at its first output), then the post-clock
  // tick of the frame clock.
  void cycle(Zimble& m) {
    std::vector<float*> frames(dsp.framesPerBlock, nullptr);
    std::vector<float*> other(dsp.framesPerBlock, nullptr);
    m.pull(&m.getPorts(kSideOutput)[0], stamp, nullptr, nullptr, frames.data(), other.data());
    context.sync.tick(uint64_t(stamp), false);
    stamp += dsp.bufferSize;
  }
  uint32_t bins() const { return dsp.binCount; }
  uint32_t frames() const { return dsp.framesPerBlock; }

  DSPInfo dsp;
  SpectralFrameContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  int64_t stamp = 0;
};

inline const float* spectralOut(const Zimble& m, PortKind kind, uint32_t output = 0,
                                uint32_t frame = 0) {
  return (kind == PortKind::Frequency ? m.frequencyOutput(output) : m.magnitudeOutput(output))[frame];
}

}  // namespace korvane::testing
