#pragma once
// A module under test on a running board, made by the catalogue and fed by a test source whose
// outputs the test sets: sample outputs 0-2 by absolute sample position, MIDI output 3 and
// discrete outputs 4-6 by block. `run` takes one block of every output of the module as the
// board's cycle does (the getters, which gather every kind of input).

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/zimble_test_support.h"
#include "tests/modules/support/fed_module_board_test.h"

namespace korvane::filetest {

// Sample outputs 0-2 (value, pop, push by sample position), MIDI output 3, discrete outputs 4-6.
class FeedBoardTest : public FedModuleBoardTest {
 protected:
  void SetUp() override {
    FedModuleBoardTest::SetUp();
    korvane::testing::TestModule::Ports ports;
    ports.sampleOut = 3;
    ports.midiOut = 1;
    ports.discreteOut = 3;
    feed = new korvane::testing::TestModule(ports);
    feed->body = [this](korvane::testing::TestModule& m) {
      for (uint32_t o = 0; o < 3; ++o) {
        for (uint32_t s = 0; s < kGroupBlockSize; ++s) {
          const auto it = samples[o].find(int64_t(block * kGroupBlockSize + s));
          m.sampleOutput(o)[s] = it == samples[o].end() ? 0.0 : it->second;
        }
      }
      m.midiOutput(0) = midi[block];
      for (uint32_t o = 0; o < 3; ++o) m.discreteOutput(o) = discrete[o][block];
    };
    EXPECT_TRUE(feed->init(instance.get(), dsp()));
    root->addZimble(feed);
  }

  // A `Module` of kind typeId from the catalogue under the root; cables: (feed output, module
  // input).
  template <class Module>
  Module& make(const std::vector<std::pair<int, int>>& cables,
               const std::string& typeId = Module::kTypeId) {
    auto* m = dynamic_cast<Module*>(Factory::instance()->newInstance(instance.get(), typeId, ""));
    EXPECT_NE(m, nullptr) << typeId;
    EXPECT_TRUE(m->init(instance.get(), dsp()));
    root->addZimble(m);
    for (auto [from, to] : cables) connectModules(*feed, from, *m, to);
    return *m;
  }

  // One block of every output of m: samples by output, then the events of its MIDI or discrete
  // outputs.
  struct Block {
    std::vector<std::vector<double>> samples;
    std::vector<MIDIEvent> midi;
    std::vector<std::vector<DiscreteEvent>> discrete;
  };
  Block run(Zimble& m) {
    Block b;
    for (PortDescriptor& port : m.getPorts(kSideOutput)) {
      if (port.kind == PortKind::Sample) {
        double* data = nullptr;
        m.getSampleOutput(&port, stamp, &data);
        b.samples.emplace_back(data, data + kGroupBlockSize);
      } else if (port.kind == PortKind::MIDI) {
        m.getMIDIOutput(&port, stamp, b.midi);
      } else if (port.kind == PortKind::Discrete) {
        m.getDiscreteOutput(&port, stamp, b.discrete.emplace_back());
      }
    }
    stamp += kGroupBlockSize;
    ++block;
    return b;
  }

  korvane::testing::TestModule* feed = nullptr;
  size_t block = 0;
  std::map<int64_t, double> samples[3];
  std::map<size_t, std::vector<MIDIEvent>> midi;
  std::map<size_t, std::vector<DiscreteEvent>> discrete[3];
};

}  // namespace korvane::filetest
