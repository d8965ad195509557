#pragma once
// A board for the memory buffer tests: each input of the module under test is fed by a source
// whose value the test sets between blocks (or a function of the absolute sample index), and
// every output of a block can be read after it.

#include <functional>
#include <map>
#include <vector>

#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

class MemoryBufferRig : public Board {
 public:
  explicit MemoryBufferRig(uint32_t block = 16, int rate = 48000) : Board(rate, block) {}

  // Feeds input `input` of m with signal(absolute sample index).
  void feed(Zimble& m, uint32_t input, std::function<double(int64_t)> signal) {
    connect(source(std::move(signal)), 0, m, int(input));
  }
  // Feeds input `input` of m with the value held in values[input], settable between blocks.
  void feedHeld(Zimble& m, uint32_t input, double initial = 0.0) {
    held[input] = initial;
    feed(m, input, [this, input](int64_t) { return held[input]; });
  }
  // Runs blocks for `count` samples; gives every output's samples.
  std::vector<std::vector<double>> run(Zimble& m, size_t count) {
    const uint32_t outputs = m.portCount(kSideOutput, PortKind::Sample);
    std::vector<std::vector<double>> out(outputs);
    size_t done = 0;
    while (done < count) {
      cycle(m, 0);
      for (uint32_t o = 0; o < outputs; ++o)
        out[o].insert(out[o].end(), m.sampleOutput(o), m.sampleOutput(o) + dsp.bufferSize);
      done += dsp.bufferSize;
    }
    for (auto& o : out) o.resize(count);
    return out;
  }

  std::map<uint32_t, double> held;
};

inline void setIntParameter(Zimble& m, int32_t id, int32_t v) {
  m.setParameterInt(m.getParameter(id), v);
  m.parameterChanged(id, m.getParameter(id));
}
inline void setTextParameter(Zimble& m, int32_t id, const std::string& v) {
  m.setParameterText(m.getParameter(id), v);
  m.parameterChanged(id, m.getParameter(id));
}

}  // namespace korvane::testing
