#pragma once
// A rig for the envelope, follower and smoother tests: one module under test on a small running
// board, its inputs fed by sources that play functions of the absolute sample index, rendered
// either block by block (the pull of the board's cycle) or one value at a time (the pull of a
// group that runs one sample per block).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "registry/builtin/binding.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

using EnvelopeSignal = std::function<double(int64_t)>;

inline EnvelopeSignal constantSignal(double v) {
  return [v](int64_t) { return v; };
}
// 1.0 from `from` (inclusive) to `to` (exclusive), else 0.
inline EnvelopeSignal pulseSignal(int64_t from, int64_t to) {
  return [from, to](int64_t n) { return n >= from && n < to ? 1.0 : 0.0; };
}

class EnvelopeRig {
 public:
  explicit EnvelopeRig(uint32_t block = 64, int sampleRate = 44100) : board(sampleRate, block) {}

  template <typename T>
  T& make() {
    T& m = board.add<T>();
    module = &m;
    return m;
  }
  // The kind bound to typeId, made by its catalogue generator as a board file makes it; null
  // when the id is not bound.
  Zimble* makeKind(const std::string& typeId) {
    std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
    if (generator == nullptr) return nullptr;
    Zimble* m = generator->create();
    if (m == nullptr) return nullptr;
    EXPECT_TRUE(m->init(&board.context, &board.dsp)) << typeId;
    board.modules.emplace_back(m);
    module = m;
    return m;
  }
  void feed(int input, EnvelopeSignal signal) {
    Board::connect(board.source(std::move(signal)), 0, *module, input);
  }
  void set(int32_t id, double value) {
    Parameter* p = module->getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    if (p->getValueKind() == kParameterBool) {
      setBool(*module, id, value != 0.0);
    } else {
      setReal(*module, id, value);
    }
  }
  uint32_t outputs() const { return module->portCount(kSideOutput, PortKind::Sample); }

  // Block path: out[o][n] is sample n of output o.
  std::vector<std::vector<double>> render(size_t count) {
    std::vector<std::vector<double>> out(outputs());
    const uint32_t block = board.dsp.bufferSize;
    while (out[0].size() < count) {
      board.cycle(*module, 0);
      for (uint32_t o = 0; o < outputs(); ++o)
        out[o].insert(out[o].end(), module->sampleOutput(o), module->sampleOutput(o) + block);
    }
    for (auto& o : out) o.resize(count);
    return out;
  }
  // One-value path, one step per sample.
  std::vector<std::vector<double>> renderOneValue(size_t count) {
    std::vector<std::vector<double>> out(outputs());
    for (size_t n = 0; n < count; ++n) {
      double value = 0.0;
      module->pullEvents(&module->getPorts(kSideOutput)[0], oneValueStamp_++, &value, nullptr,
                         nullptr);
      for (uint32_t o = 0; o < outputs(); ++o) out[o].push_back(module->outputValue(o));
    }
    return out;
  }

  Board board;
  Zimble* module = nullptr;

 private:
  int64_t oneValueStamp_ = 1;
};

// Index of the first sample equal to v (or count when none).
inline size_t firstIndexOf(const std::vector<double>& x, double v) {
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] == v) return i;
  return x.size();
}

// Indices of the samples equal to 1.0.
inline std::vector<size_t> pulseIndices(const std::vector<double>& x) {
  std::vector<size_t> at;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] == 1.0) at.push_back(i);
  return at;
}

}  // namespace korvane::testing
