#pragma once
// A small board for the gain, pan, crossfade and mixer module tests: signal sources feeding the
// module under test, renders over consecutive blocks, and a context that keeps posted events.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/dsp_info.h"
#include "model/zimble.h"
#include "modules/audio/gain_ramp.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kQuarterPi = 0.7853981633974483;
inline constexpr double kHalfPi = 1.5707963267948966;

inline CpuFeatureFlags cpuWithAVX(bool avx) {
  CpuFeatureFlags flags;
  flags.hasSSE = flags.hasSSE2 = true;
  flags.hasAVX = avx;
  return flags;
}

// Signal of source output `output` at absolute sample position `sample`.
using Signal = std::function<double(uint32_t output, int64_t sample)>;

inline double testSignal(uint32_t output, int64_t sample) {
  // Distinct, non-trivial values per output; never exactly representable sums by accident.
  return std::sin(0.01 * static_cast<double>(sample) * (output + 1) + 0.3 * output) * 0.8 +
         0.01 * (output + 1);
}

class AudioBoard {
 public:
  explicit AudioBoard(int32_t sampleRate = 44100, uint32_t block = 256, bool avx = false)
      : dsp_(std::make_unique<DSPInfo>(sampleRate, block, 1024, 4, 0, false, cpuWithAVX(avx))) {
    useTemporarySettings();
  }

  DSPInfo& dsp() { return *dsp_; }
  uint32_t block() const { return dsp_->bufferSize; }

  template <typename M, typename... Args>
  M& add(Args&&... args) {
    auto module = std::make_unique<M>(std::forward<Args>(args)...);
    M& ref = *module;
    EXPECT_TRUE(ref.init(&context, dsp_.get()));
    modules_.push_back(std::move(module));
    return ref;
  }

  // A source with `outputs` audio outputs playing `signal`.
  TestModule& source(uint32_t outputs, Signal signal = testSignal) {
    TestModule::Ports ports;
    ports.sampleOut = outputs;
    auto module = std::make_unique<TestModule>(ports);
    TestModule& ref = *module;
    ref.body = [this, outputs, signal](TestModule& m) {
      for (uint32_t o = 0; o < outputs; ++o) {
        double* out = m.sampleOutput(o);
        for (uint32_t s = 0; s < block(); ++s) out[s] = signal(o, stamp_ + s);
      }
    };
    EXPECT_TRUE(ref.init(&context, dsp_.get()));
    modules_.push_back(std::move(module));
    return ref;
  }

  static void connect(Zimble& from, int output, Zimble& to, int input) {
    ConnectionInfo info(from.getUID(), output, to.getUID(), input);
    to.addInputConnection(&from, info);
    to.channelConnectionOperation(kSideInput, input, 0);
    from.channelConnectionOperation(kSideOutput, output, 0);
  }
  // Source output i into input i of the module, for every input.
  void feed(Zimble& module, TestModule& src) {
    const uint32_t inputs = module.portCount(kSideInput, PortKind::Sample);
    for (uint32_t i = 0; i < inputs; ++i) connect(src, static_cast<int>(i), module, i);
  }
  // Marks every audio output as connected (as a cable would).
  static void claimOutputs(Zimble& module) {
    const uint32_t outputs = module.portCount(kSideOutput, PortKind::Sample);
    for (uint32_t o = 0; o < outputs; ++o) module.channelConnectionOperation(kSideOutput, o, 0);
  }

  // Pulls every audio output for the next `blocks` blocks; result[o] holds the samples.
  std::vector<std::vector<double>> render(Zimble& module, uint32_t blocks) {
    const uint32_t outputs = module.portCount(kSideOutput, PortKind::Sample);
    std::vector<std::vector<double>> result(outputs);
    for (uint32_t b = 0; b < blocks; ++b) {
      for (uint32_t o = 0; o < outputs; ++o) {
        double* data = nullptr;
        module.pull(&module.getPorts(kSideOutput)[o], stamp_, &data, nullptr, nullptr, nullptr);
        result[o].insert(result[o].end(), data, data + block());
      }
      stamp_ += block();
    }
    return result;
  }
  int64_t stamp() const { return stamp_; }

  EventContext context;

 private:
  std::unique_ptr<DSPInfo> dsp_;
  std::vector<std::unique_ptr<Zimble>> modules_;
  int64_t stamp_ = 0;
};

// The last sample of every output once the initial ramp is over.
inline std::vector<double> settled(AudioBoard& board, Zimble& module) {
  auto out = board.render(module, 4);
  std::vector<double> last;
  for (auto& o : out) last.push_back(o.back());
  return last;
}

// Runs the one-value path sample by sample for `samples` samples, the source's one-value outputs
// set from testSignal; result[o] holds output o.
inline std::vector<std::vector<double>> renderOneValue(Zimble& module, TestModule& source,
                                                       size_t samples, Signal signal = testSignal) {
  const uint32_t inputs = source.portCount(kSideOutput, PortKind::Sample);
  const uint32_t outputs = module.portCount(kSideOutput, PortKind::Sample);
  std::vector<std::vector<double>> result(outputs);
  for (size_t s = 0; s < samples; ++s) {
    for (uint32_t i = 0; i < inputs; ++i)
      source.outputValue(i) = signal(i, static_cast<int64_t>(s));
    double value = 0.0;
    module.pullEvents(&module.getPorts(kSideOutput)[0], (1ll << 40) + static_cast<int64_t>(s),
                      &value, nullptr, nullptr);
    for (uint32_t o = 0; o < outputs; ++o) result[o].push_back(module.outputValue(o));
  }
  return result;
}

// Sets a parameter and delivers the change to its module, as a fire would.
inline void setParam(Zimble& module, int32_t id, double value) {
  Parameter* p = module.getParameter(id);
  ASSERT_NE(p, nullptr) << id;
  if (p->getValueKind() == kParameterBool) {
    module.setParameterBool(p, value != 0.0);
  } else {
    module.setParameterDouble(p, value);
  }
  module.parameterChanged(id, p);
}

inline std::string formatted(Zimble& module, int32_t id) {
  std::string text;
  module.formatValue(module.getParameter(id), text);
  return text;
}

// Restores the process-wide vector switch at the end of a test.
struct VectorSwitch {
  explicit VectorSwitch(bool on) : saved(vectorKernelsEnabled()) { setVectorKernelsEnabled(on); }
  ~VectorSwitch() { setVectorKernelsEnabled(saved); }
  bool saved;
};

}  // namespace korvane::testing
