#pragma once
// A small board for the switcher and selector tests: a source with two audio outputs, a selector
// signal and MIDI outputs fed per block, the module under test pulled block by block, and a
// context whose pre-clock list is ticked before each block as the running board's clock does.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "model/clock_listener.h"
#include "model/dsp_info.h"
#include "model/zimble.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {

class ClockedContext : public EventContext {
 public:
  void addPreClockListener(ClockListener* l) override { pre.push_back(l); }
  void removePreClockListener(ClockListener* l) override { std::erase(pre, l); }
  std::vector<ClockListener*> pre;
};

class SwitchRig {
 public:
  static constexpr uint32_t kMidiPorts = 2;

  explicit SwitchRig(uint32_t block = 256, int32_t rate = 44100)
      : dsp_(std::make_unique<DSPInfo>(rate, block, 1024, 4, 0, false, CpuFeatureFlags{})) {
    useTemporarySettings();
    TestModule::Ports ports;
    ports.sampleOut = 3;
    ports.midiOut = kMidiPorts;
    source_ = std::make_unique<TestModule>(ports);
    source_->body = [this](TestModule& m) {
      for (uint32_t o = 0; o < 3; ++o) {
        for (uint32_t s = 0; s < this->block(); ++s) m.sampleOutput(o)[s] = signal(o, stamp_ + s);
      }
      for (uint32_t p = 0; p < kMidiPorts; ++p) {
        m.midiOutput(p) = events[p][blockIndex_];
      }
    };
    EXPECT_TRUE(source_->init(&context, dsp_.get()));
  }

  uint32_t block() const { return dsp_->bufferSize; }
  DSPInfo& dsp() { return *dsp_; }
  TestModule& source() { return *source_; }

  template <typename M, typename... Args>
  M& add(Args&&... args) {
    auto module = std::make_unique<M>(std::forward<Args>(args)...);
    M& ref = *module;
    EXPECT_TRUE(ref.init(&context, dsp_.get()));
    ref.parameterChanged(kParamAll, nullptr);
    modules_.push_back(std::move(module));
    return ref;
  }

  void connect(Zimble& from, int output, Zimble& to, int input) {
    ConnectionInfo info(from.getUID(), output, to.getUID(), input);
    to.addInputConnection(&from, info);
    to.channelConnectionOperation(kSideInput, input, 0);
    from.channelConnectionOperation(kSideOutput, output, 0);
  }
  static void claimOutputs(Zimble& module) {
    for (uint32_t o = 0; o < module.getPorts(kSideOutput).size(); ++o)
      module.channelConnectionOperation(kSideOutput, o, 0);
  }

  // One block: the clock ticks, then every output is pulled. Audio lands in audio[port] (all
  // blocks appended), MIDI of this block in midi[port].
  void run(Zimble& module, uint32_t blocks = 1, bool tick = true) {
    for (uint32_t b = 0; b < blocks; ++b) {
      if (tick) {
        for (ClockListener* l : context.pre) l->tick(uint64_t(stamp_), true);
      }
      midi.clear();
      std::vector<PortDescriptor>& ports = module.getPorts(kSideOutput);
      for (uint32_t o = 0; o < ports.size(); ++o) {
        if (ports[o].kind == PortKind::Sample) {
          double* data = nullptr;
          module.pull(&ports[o], stamp_, &data, nullptr, nullptr, nullptr);
          audio[o].insert(audio[o].end(), data, data + block());
        } else if (ports[o].kind == PortKind::MIDI) {
          std::vector<MIDIEvent> got;
          module.pull(&ports[o], stamp_, nullptr, &got, nullptr, nullptr);
          midi[o] = got;
        }
      }
      stamp_ += block();
      ++blockIndex_;
    }
  }
  // Lets cycles go by without the module (the clock still ticks).
  void skip(uint32_t blocks) {
    for (uint32_t b = 0; b < blocks; ++b) {
      for (ClockListener* l : context.pre) l->tick(uint64_t(stamp_), true);
      stamp_ += block();
      ++blockIndex_;
    }
  }
  size_t blockIndex() const { return blockIndex_; }

  // Source audio output o at absolute sample position s.
  std::function<double(uint32_t, int64_t)> signal = [](uint32_t o, int64_t s) {
    return o == 0 ? 0.5 + 0.001 * double(s % 97) : -0.25 - 0.001 * double(s % 89);
  };
  // events[port][block index]
  std::map<uint32_t, std::map<size_t, std::vector<MIDIEvent>>> events;
  std::map<uint32_t, std::vector<double>> audio;
  std::map<uint32_t, std::vector<MIDIEvent>> midi;
  ClockedContext context;

 private:
  std::unique_ptr<DSPInfo> dsp_;
  std::unique_ptr<TestModule> source_;
  std::vector<std::unique_ptr<Zimble>> modules_;
  int64_t stamp_ = 0;
  size_t blockIndex_ = 0;
};

inline MIDIEvent programChange(uint8_t channel, uint8_t program, int32_t offset) {
  return MIDIEvent::make(static_cast<uint8_t>(0xC0 | channel), program, 0, offset);
}

inline int32_t intParameter(Zimble& m, int32_t id) {
  int32_t v = -99;
  if (Parameter* p = m.getParameter(id)) p->getValue(v);
  return v;
}

}  // namespace korvane::testing
