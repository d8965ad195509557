// "Exported group parameters" over a group of 100 modules with 20 parameters each, inside a
// real window: building the dialog (tree and list filled; target under 300 ms), and OK after the
// last of 50 exports was moved to the top, so that all 50 are renumbered and their 200 links
// made again (target under 200 ms). Needs an X display (DISPLAY).

#include <benchmark/benchmark.h>
#include <wx/listctrl.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "dialogs/virtual_parameters_dialog.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"

namespace korvane {
namespace {

constexpr int kModules = 100;
constexpr int kParameters = 20;
constexpr int kExports = 50;
constexpr int kLinksPerExport = 4;

class ExportBenchModule : public Zimble {
 public:
  ExportBenchModule() {
    for (int i = 0; i < kParameters; ++i)
      insertParameter(new Parameter(this, i, "Parameter " + std::to_string(i), 0.5, 1, true, "",
                                    2, 0.0, 1.0, 0.01, kScalingLinear, ""));
  }
  void process() override {}
};

struct ExportBenchBoard {
  ZimbleInstance instance;
  ZimbleGroupPtr root;
  ZimbleGroup* group = nullptr;
  std::vector<ExportBenchModule*> modules;
  ExportBenchModule* outside = nullptr;

  ExportBenchBoard() {
    bench::usePrivateSettings();
    root = bench::startMainGroup(instance, 48000, 64);
    group = new ZimbleGroup(root.get());
    group->setName("Bench");
    group->init(&instance, instance.getDSPInfo());
    root->addZimble(group);
    for (int m = 0; m < kModules; ++m) {
      auto* module = new ExportBenchModule();
      module->setName("Module " + std::to_string(m));
      module->init(&instance, instance.getDSPInfo());
      group->addZimble(module);
      modules.push_back(module);
    }
    outside = new ExportBenchModule();
    outside->init(&instance, instance.getDSPInfo());
    root->addZimble(outside);
  }
  ~ExportBenchBoard() { bench::closeMainGroup(instance, root); }

  // 50 exports (ids 0..49) with four links each from the outside module's parameters.
  void exportAndLink() {
    ParameterPool* pool = ParameterPool::instance();
    for (int e = 0; e < kExports; ++e) {
      Parameter* target = modules[size_t(e)]->getParameter(0);
      auto* exported = new VirtualParameter(group, e, target, "Export " + std::to_string(e), 1);
      pool->registerParameter(exported);
      group->addVirtualParameter(exported);
      for (int l = 0; l < kLinksPerExport; ++l)
        pool->link(outside->getParameter((e * kLinksPerExport + l) % kParameters), exported,
                   nullptr, true);
    }
  }
};

void BM_ExportedParametersDialogConstruction(benchmark::State& state) {
  if (!bench::startWxOnDisplay("exported_parameters_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  ExportBenchBoard board;
  for (auto _ : state) {
    VirtualParametersDialog dialog(nullptr, board.group);
    benchmark::DoNotOptimize(dialog.entries().size());
  }
}
BENCHMARK(BM_ExportedParametersDialogConstruction)->Unit(benchmark::kMillisecond);

void BM_ExportedParametersOkRenumbers50(benchmark::State& state) {
  if (!bench::startWxOnDisplay("exported_parameters_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    {
      ExportBenchBoard board;
      board.exportAndLink();
      VirtualParametersDialog dialog(nullptr, board.group);
      for (long row = kExports - 1; row > 0; --row) {
        for (long r = 0; r < dialog.list()->GetItemCount(); ++r)
          dialog.list()->SetItemState(r, 0, wxLIST_STATE_SELECTED);
        dialog.list()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        dialog.moveSelected(true);
      }
      state.ResumeTiming();
      dialog.apply();
      state.PauseTiming();
      // The moved export is first now and every link arrived at its new identifier.
      std::vector<ParameterLink> links;
      ParameterPool::instance()->getLinksOfZimble(board.group, links);
      VirtualParameter* first = board.group->getExport(0);
      if (first == nullptr || first->getName() != "Export 49" ||
          links.size() != size_t(kExports * kLinksPerExport)) {
        state.SkipWithError("the exports were not renumbered with their links");
        break;
      }
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ExportedParametersOkRenumbers50)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
