// Board link edits while the timer driver runs the board at block 64, 48 kHz:
// one "Link zimbles" command and its undo per iteration, through the
// instance's undo history (no board window).
//
// Counters: hold_per_edit (seconds per link or unlink: each takes the graph
// lock once, so this bounds how long a cycle can find the lock taken; one
// block is 1.33 ms), skipped_per_1000_links (blocks the timer driver skipped
// because an edit held the lock, per 1000 links made).

#include <benchmark/benchmark.h>
#include <wx/cmdproc.h>

#include <vector>

#include "bench/bench_support.h"
#include "board/board_services.h"
#include "board/commands/link_commands.h"
#include "engine/device_manager.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"

namespace {

using namespace korvane;

constexpr int kSampleRate = 48000;
constexpr int kBlock = 64;
constexpr int kChain = 32;

class Pass : public Zimble {
 public:
  Pass() { setPortCounts(PortKind::Sample, 1, 1); }
  void process() override {
    double* out = sampleOutput(0);
    const double* in = sampleInput(0);
    for (uint32_t i = 0; i < getDSPInfo()->bufferSize; ++i) out[i] = in[i] * 0.5;
  }
};

void BM_LinkUnlinkWhileTimerRuns(benchmark::State& state) {
  bench::usePrivateSettings();
  ZimbleInstance instance;
  ZimbleGroupPtr root = bench::startMainGroup(instance, kSampleRate, kBlock);
  std::vector<Pass*> chain;
  for (int i = 0; i < kChain; ++i) {
    auto* m = new Pass();
    m->init(&instance, instance.getDSPInfo());
    root->addZimble(m);
    if (!chain.empty()) {
      root->linkZimbles(ZimbleLink(chain.back()->getUID(), 0, m->getUID(), 0), true);
    }
    chain.push_back(m);
  }
  root->setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  root->linkZimbles(ZimbleLink(chain.back()->getUID(), 0, root->getUID(), 0), true);
  BoardEditor editor(&instance);
  wxCommandProcessor* history = editor.getCommandProcessor();

  DeviceManager& dm = *DeviceManager::instance();
  const uint64_t skippedBefore = bench::playOnTimerDriver(instance);

  // The edited cable: the chain's first module into an extra module.
  auto* extra = new Pass();
  extra->init(&instance, instance.getDSPInfo());
  root->addZimble(extra);
  const ZimbleLink link(chain.front()->getUID(), 0, extra->getUID(), 0);
  int64_t links = 0;
  for (auto _ : state) {
    submitCommand(&instance, new LinkZimblesCommand(root.get(), link, &instance));
    history->Undo();
    ++links;
  }
  const uint64_t skipped = dm.getSkippedBlocks(&instance) - skippedBefore;
  dm.playStopRequest(&instance, false);
  history->ClearCommands();

  state.counters["hold_per_edit"] = benchmark::Counter(
      double(links) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["skipped_per_1000_links"] =
      links > 0 ? double(skipped) * 1000.0 / double(links) : 0.0;
  bench::closeMainGroup(instance, root);
}
BENCHMARK(BM_LinkUnlinkWhileTimerRuns)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
