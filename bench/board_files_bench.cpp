// Saving and loading a large board: 2000 modules in 20 groups, 4000 cables and 200 modules with
// presets (half of them identical, as copies are). Reports milliseconds per save or load and the
// process's peak resident memory. Target: a load under 200 ms.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/bench_support.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/xml_serializer.h"
#include "model/zimble.h"
#include "registry/factory.h"

namespace {

using namespace korvane;

constexpr char kType[] = "com.korvane.bench.Knob";

class Knob : public Zimble {
 public:
  // Both port kinds get one port each way, so index 0 is the audio port and index 1 the MIDI one
  // in the cables made below.
  Knob() {
    setTypeId(kType);
    setTypeName("Knob");
    setPortCounts(PortKind::Sample, 1, 1);
    setPortCounts(PortKind::MIDI, 1, 1);
    for (int32_t id = 0; id < 4; ++id) {
      insertParameter(new Parameter(this, id, "P" + std::to_string(id), 0.5 * id, 1, true, "", 2,
                                    0.0, 10.0, 0.1, 0, ""));
    }
  }
  void process() override {}
};

// Members are destroyed in reverse order, so the board goes before the instance it was initialised
// with.
struct BenchBoard {
  std::unique_ptr<ZimbleInstance> instance;
  ZimbleGroupPtr board;
  std::string text;

  BenchBoard() {
    bench::usePrivateSettings();
    // Has to come before the first newInstance call, which asks the factory for a Knob by this
    // type id.
    bench::usePluginKinds({{kType, "Knob", bench::makeModule<Knob>}});
    instance = std::make_unique<ZimbleInstance>();
    instance->init(44100, 256);
    board.reset(new ZimbleGroup(nullptr));
    ZimbleGroup* root = board.get();
    root->init(instance.get(), instance->getDSPInfo());
    root->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    int presets = 0;
    for (int g = 0; g < 20; ++g) {
      auto* group = new ZimbleGroup(root);
      group->init(instance.get(), instance->getDSPInfo());
      root->addZimble(group);
      // One audio channel in and one out, for the cables that join the group's own ports to its
      // first and last knob.
      group->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
      Zimble* previous = nullptr;
      for (int m = 0; m < 100; ++m) {
        Zimble* knob = Factory::instance()->newInstance(instance.get(), kType, "");
        knob->init(instance.get(), instance->getDSPInfo());
        knob->addViewRect(WindowRect(float(m * 10), float(g * 10), 120, 60));
        // Knobs 0, 10, ... 90 of a group get a preset: 10 x 20 groups = 200. The count runs on
        // across groups, and odd counts get a name of their own ("Own 1", "Own 3"), which leaves
        // 100 alike.
        if (m % 10 == 0 && presets < 200) {
          knob->addPreset(false, false);
          if (presets % 2 == 1) knob->renamePreset(0, "Own " + std::to_string(presets));
          ++presets;
        }
        group->addZimble(knob);
        // Cables per group: 99 neighbouring pairs x 2, plus one in and one out, make 200, so 4000
        // over 20 groups.
        if (previous != nullptr) {
          group->linkZimbles(ZimbleLink(previous->getUID(), 0, knob->getUID(), 0), true);
          group->linkZimbles(ZimbleLink(previous->getUID(), 1, knob->getUID(), 1), true);
        } else {
          group->linkZimbles(ZimbleLink(group->getUID(), 0, knob->getUID(), 0), true);
        }
        previous = knob;
      }
      group->linkZimbles(ZimbleLink(previous->getUID(), 0, group->getUID(), 0), true);
    }
    XMLSerializer writer;
    writer.saveToText(root, text, instance.get(), false);
  }
};

// Built on the first call, outside the timed loops, and shared by both benchmarks.
BenchBoard& bench() {
  bench::QuietLog quiet;
  static BenchBoard board;
  return board;
}

// ru_maxrss, in KiB on Linux, is a high-water mark of the whole process: it never falls, so it
// includes building the board and whatever benchmarks ran earlier.
void reportMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void BM_SaveBoard(benchmark::State& state) {
  BenchBoard& b = bench();
  bench::QuietLog quiet;
  for (auto _ : state) {
    XMLSerializer writer;
    std::string text;
    writer.saveToText(b.board.get(), text, b.instance.get(), false);
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = double(b.text.size());
  reportMemory(state);
}
BENCHMARK(BM_SaveBoard)->Unit(benchmark::kMillisecond);

void BM_LoadBoard(benchmark::State& state) {
  BenchBoard& b = bench();
  bench::QuietLog quiet;
  for (auto _ : state) {
    XMLSerializer reader;
    ZimbleGroupPtr loaded = reader.loadText(b.text, b.instance.get(), nullptr, "bench");
    // Freeing the loaded board is kept out of the load time, and happens before the next load so
    // that copies don't pile up in the peak.
    state.PauseTiming();
    loaded.reset(nullptr);
    state.ResumeTiming();
  }
  reportMemory(state);
}
BENCHMARK(BM_LoadBoard)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
