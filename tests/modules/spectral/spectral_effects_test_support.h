#pragma once
// Hand-made phase-vocoder frames fed to a module of the frame effects, value displays or
// spectrum-to-MIDI families that the catalogue makes from its type id, on a small board whose
// cycle ticks the clock lists around the pull (tests/modules/audio/generators_support.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "modules/spectral/spectral_binds.h"
#include "registry/builtin/binding.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

// Frequency and magnitude frames set by the test, copied to the outputs every block. A frame
// the test leaves unset is silent.
class FrameFeed : public Zimble {
 public:
  FrameFeed() {
    setPortCounts(PortKind::Frequency, 0, 1);
    setPortCounts(PortKind::Magnitude, 0, 1);
  }
  // Frame i: bin -> (frequency, magnitude) for the listed bins, every other bin 0.
  struct Bin {
    uint32_t bin;
    float frequency;
    float magnitude;
  };
  void setFrame(uint32_t i, const std::vector<Bin>& bins) {
    const DSPInfo* dsp = getDSPInfo();
    if (frequencies.size() < dsp->framesPerBlock) {
      frequencies.assign(dsp->framesPerBlock, std::vector<float>(dsp->binCount, 0.0f));
      magnitudes.assign(dsp->framesPerBlock, std::vector<float>(dsp->binCount, 0.0f));
    }
    std::fill(frequencies[i].begin(), frequencies[i].end(), 0.0f);
    std::fill(magnitudes[i].begin(), magnitudes[i].end(), 0.0f);
    for (const Bin& b : bins) {
      frequencies[i][b.bin] = b.frequency;
      magnitudes[i][b.bin] = b.magnitude;
    }
  }
  // The same bins in every frame of the block.
  void setEveryFrame(const std::vector<Bin>& bins) {
    for (uint32_t i = 0; i < getDSPInfo()->framesPerBlock; ++i) setFrame(i, bins);
  }
  void process() override {
    const DSPInfo* dsp = getDSPInfo();
    for (uint32_t i = 0; i < dsp->framesPerBlock; ++i) {
      const bool set = i < frequencies.size();
      for (uint32_t j = 0; j < dsp->binCount; ++j) {
        frequencyOutput(0)[i][j] = set ? frequencies[i][j] : 0.0f;
        magnitudeOutput(0)[i][j] = set ? magnitudes[i][j] : 0.0f;
      }
    }
  }
  std::vector<std::vector<float>> frequencies, magnitudes;  // [frame][bin]
};

// The family's rows bound once for the program (a later binding of the same row is refused).
inline void bindSpectralEffectsOnce() {
  static const int bound = bindSpectralEffectKinds();
  (void)bound;
}

// A module of the frame families made by the catalogue's binding of `typeId`, on `board`; null
// (with a failure) when the kind is not bound to T.
template <class T>
T* makeSpectralKind(Board& board, const std::string& typeId) {
  bindSpectralEffectsOnce();
  std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
  EXPECT_NE(generator, nullptr) << typeId;
  Zimble* made = generator ? generator->create() : nullptr;
  T* module = dynamic_cast<T*>(made);
  EXPECT_NE(module, nullptr) << typeId;
  if (module == nullptr) {
    delete made;
    return nullptr;
  }
  EXPECT_TRUE(module->init(&board.context, &board.dsp));
  board.modules.emplace_back(module);
  return module;
}

// One cycle: pre-clock ticks, a pull of output `output` of m (any kind), post-clock ticks.
inline void spectralCycle(Board& board, Zimble& m, int output = 0) {
  board.context.tickPre(uint64_t(board.stamp));
  PortDescriptor& port = m.getPorts(kSideOutput)[size_t(output)];
  std::vector<float*> frames(board.dsp.framesPerBlock, nullptr);
  double* samples = nullptr;
  std::vector<MIDIEvent> events;
  switch (port.kind) {
    case PortKind::Sample:
      m.pull(&port, board.stamp, &samples, nullptr, nullptr, nullptr);
      break;
    case PortKind::MIDI:
      m.pull(&port, board.stamp, nullptr, &events, nullptr, nullptr);
      break;
    case PortKind::Magnitude:
      m.pull(&port, board.stamp, nullptr, nullptr, frames.data(), nullptr);
      break;
    default:
      m.pull(&port, board.stamp, nullptr, nullptr, nullptr, frames.data());
      break;
  }
  board.context.tickPost(uint64_t(board.stamp));
  board.stamp += board.dsp.bufferSize;
}

// The two frame configurations of the tables: one frame per block (FFT 512, block 256, overlap
// 2) and four (FFT 512, block 512, overlap 4).
struct FrameShape {
  uint32_t block;
  uint32_t overlap;
  uint32_t frames;
};
inline const FrameShape kFrameShapes[] = {{256, 2, 1}, {512, 4, 4}};

}  // namespace korvane::testing
