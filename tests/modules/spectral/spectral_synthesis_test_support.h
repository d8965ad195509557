#pragma once
// Boards for the resynthesizer, freeze and file looper tests: a context that keeps the events
// modules post (kind and texts), a source of hand-made spectral frames, and pulls of spectral
// outputs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/static_tables.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

// Keeps every posted event whole.
class SynthesisEventContext : public ClockContext {
 public:
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    ClockContext::pushEvent(kind, event);
    posted.push_back(event != nullptr ? *event : ContextEvent(kind));
    posted.back().kind = kind;
  }
  std::vector<ContextEvent> posted;
  bool has(int32_t kind) const {
    for (const ContextEvent& e : posted)
      if (e.kind == kind) return true;
    return false;
  }
};

// Frequency output 0 and Magnitude output 1, each frame filled by `fill` (frame index within
// the block, the block's stamp, magnitudes, frequencies). By default every bin has its centre
// frequency, so no bin takes its neighbour's values.
class SynthesisFrameSource : public Zimble {
 public:
  using Fill = std::function<void(uint32_t frame, int64_t block, float* magnitudes,
                                  float* frequencies)>;
  explicit SynthesisFrameSource(Fill f = {}) : fill(std::move(f)) {
    setPortCounts(PortKind::Frequency, 0, 1);
    setPortCounts(PortKind::Magnitude, 0, 1);
  }
  void process() override {
    const DSPInfo& dsp = *getDSPInfo();
    for (uint32_t f = 0; f < dsp.framesPerBlock; ++f) {
      float* m = magnitudeOutput(0)[f];
      float* q = frequencyOutput(0)[f];
      for (uint32_t j = 0; j < dsp.binCount; ++j) {
        m[j] = 0.0f;
        q[j] = dsp.binFrequencies[j];
      }
      if (fill) fill(f, block, m, q);
    }
    ++block;
  }
  Fill fill;
  int64_t block = 0;
};

// A board whose context keeps the events.
struct SynthesisBoard : Board {
  SynthesisBoard(uint32_t block, int fft, uint32_t overlap, int rate = 44100)
      : Board(rate, block, fft, overlap) {
    initStaticTables();
  }
  // The modules leave the context's lists before it goes.
  ~SynthesisBoard() { modules.clear(); }
  template <typename T, typename... A>
  T& make(A&&... args) {
    auto m = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *m;
    EXPECT_TRUE(ref.init(&events, &dsp));
    modules.push_back(std::move(m));
    return ref;
  }
  // One cycle pulling the spectral outputs of m (Frequency output 0); the frames stay in m.
  void cycleFrames(Zimble& m) {
    events.tickPre(uint64_t(stamp));
    std::vector<float*> frames(dsp.framesPerBlock, nullptr);
    m.pull(&m.getPorts(kSideOutput)[0], stamp, nullptr, nullptr, nullptr, frames.data());
    events.tickPost(uint64_t(stamp));
    stamp += dsp.bufferSize;
  }
  // One cycle pulling Sample output 0 of m.
  const double* cycleSamples(Zimble& m) {
    events.tickPre(uint64_t(stamp));
    double* out = nullptr;
    m.pull(&m.getPorts(kSideOutput)[0], stamp, &out, nullptr, nullptr, nullptr);
    events.tickPost(uint64_t(stamp));
    stamp += dsp.bufferSize;
    return out;
  }
  std::vector<double> renderSamples(Zimble& m, size_t count) {
    std::vector<double> out;
    while (out.size() < count) {
      const double* b = cycleSamples(m);
      out.insert(out.end(), b, b + dsp.bufferSize);
    }
    out.resize(count);
    return out;
  }
  // A cycle in which nothing is pulled.
  void skipCycle() {
    events.tickPre(uint64_t(stamp));
    events.tickPost(uint64_t(stamp));
    stamp += dsp.bufferSize;
  }
  SynthesisEventContext events;
};

inline void setSynthesisText(Zimble& m, int32_t id, const std::string& text) {
  m.setParameterText(m.getParameter(id), text);
  m.parameterChanged(id, m.getParameter(id));
}

}  // namespace korvane::testing
