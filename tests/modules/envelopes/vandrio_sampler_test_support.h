#pragma once
// The Vandrio Sampler as the catalogue makes it, on a small board whose MIDI source plays a
// script of timed events into it; its twelve outputs rendered block by block.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/vandrio_sampler.h"
#include "registry/builtin/binding.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"
#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {

constexpr const char* kSampler = "com.korvane.VandrioSampler";

// A ramp that never repeats within the test files: frame k of a file.
inline float samplerRamp(size_t k) { return float(k + 1) / 16384.0f; }

// The sampler as the catalogue makes it, its MIDI input fed by a script of timed events.
struct SamplerRig {
  explicit SamplerRig(uint32_t block = 64, int rate = 44100) : board(rate, block) {
    if (!BuiltinBindings::instance().isBound(kSampler)) bindSamplerKinds();
    std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(kSampler);
    Zimble* made = generator != nullptr ? generator->create() : nullptr;
    sampler = dynamic_cast<CheapoSampler*>(made);
    if (sampler == nullptr) {
      delete made;
      ADD_FAILURE() << "no sampler from the catalogue";
      return;
    }
    EXPECT_TRUE(sampler->init(&board.context, &board.dsp));
    board.modules.emplace_back(sampler);
    feed = &board.add<MIDIFeed>(1u);
    Board::connect(*feed, 1, *sampler, 0);  // the feed's MIDI output follows its sample output
  }
  void choose(int32_t key, const std::string& name) {
    Parameter* p = sampler->getParameter(key);
    sampler->setParameterText(p, name);
    sampler->parameterChanged(key, p);
  }
  void play(std::vector<Timed> script) { feed->script[0] = std::move(script); }
  // out[k][n]: sample n of output k over the next `samples` samples.
  std::vector<std::vector<double>> render(size_t samples) {
    std::vector<std::vector<double>> out(CheapoSampler::kKeys);
    const uint32_t block = board.dsp.bufferSize;
    for (size_t done = 0; done < samples; done += block) {
      board.cycle(*sampler);
      for (uint32_t k = 0; k < CheapoSampler::kKeys; ++k)
        out[k].insert(out[k].end(), sampler->sampleOutput(k), sampler->sampleOutput(k) + block);
    }
    return out;
  }

  Board board;
  CheapoSampler* sampler = nullptr;
  MIDIFeed* feed = nullptr;
};

}  // namespace korvane::testing
