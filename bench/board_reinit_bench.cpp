// Re-init of a group of 100 modules (a chain of cabled pass-through modules):
// one "Replace zimble" command renews every member through its child
// commands, then its Undo renews them back. Through the instance's undo
// history, without a board window.
//
// Counters: reinit_time and undo_time (seconds per re-init of the whole group
// and per Undo of it), history_entries (entries one re-init leaves: 1),
// child_commands (member commands of that one entry: 100), links_kept (the
// chain's cables after the re-init: 99).

#include <benchmark/benchmark.h>
#include <wx/cmdproc.h>

#include <chrono>
#include <vector>

#include "bench/bench_support.h"
#include "board/board_services.h"
#include "board/commands/replace_command.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"
#include "registry/factory.h"

namespace {

using namespace korvane;

constexpr int kSampleRate = 48000;
constexpr int kBlock = 64;
constexpr int kMembers = 100;
constexpr char kPassType[] = "com.korvane.bench.Pass";

class Pass : public Zimble {
 public:
  Pass() {
    setTypeId(kPassType);
    setPortCounts(PortKind::Sample, 1, 1);
  }
  void process() override {}
};

void BM_ReinitGroupOf100(benchmark::State& state) {
  bench::usePrivateSettings();
  Factory::destroy();
  bench::usePluginKinds({{kPassType, "Pass", bench::makeModule<Pass>}});

  ZimbleInstance instance;
  ZimbleGroupPtr root = bench::startMainGroup(instance, kSampleRate, kBlock);
  auto* group = new ZimbleGroup(root.get());
  group->init(&instance, instance.getDSPInfo());
  root->addZimble(group);
  Zimble* previous = nullptr;
  for (int i = 0; i < kMembers; ++i) {
    Zimble* m = Factory::instance()->newInstance(&instance, kPassType, "");
    m->init(&instance, group->getDSPInfo());
    group->addZimble(m);
    if (previous != nullptr) {
      group->linkZimbles(ZimbleLink(previous->getUID(), 0, m->getUID(), 0), true);
    }
    previous = m;
  }
  BoardEditor editor(&instance);
  wxCommandProcessor* history = editor.getCommandProcessor();

  double reinitSeconds = 0.0, undoSeconds = 0.0;
  size_t entries = 0, children = 0, links = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    history->ClearCommands();
    auto* command = new ReplaceZimbleCommand(root.get(), group, group->getTypeId(), &instance);
    const auto t0 = std::chrono::steady_clock::now();
    submitCommand(&instance, command);
    const auto t1 = std::chrono::steady_clock::now();
    entries = history->GetCommands().GetCount();
    children = command->getChildCommands().size();
    links = group->getLinks().size();
    history->Undo();
    const auto t2 = std::chrono::steady_clock::now();
    reinitSeconds += std::chrono::duration<double>(t1 - t0).count();
    undoSeconds += std::chrono::duration<double>(t2 - t1).count();
    ++runs;
  }
  history->ClearCommands();
  if (runs > 0) {
    state.counters["reinit_time"] = reinitSeconds / double(runs);
    state.counters["undo_time"] = undoSeconds / double(runs);
  }
  state.counters["history_entries"] = double(entries);
  state.counters["child_commands"] = double(children);
  state.counters["links_kept"] = double(links);
  bench::closeMainGroup(instance, root);
  Factory::destroy();
  Factory::setEnvironment({});
}
BENCHMARK(BM_ReinitGroupOf100)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
