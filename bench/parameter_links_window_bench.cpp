// The parameter links window built over 10,000 registered parameters (500 modules of 20) and
// 2,000 links, inside a real window: both trees and the link list filled (target under 1 s).
// Needs an X display (DISPLAY).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "dialogs/parameter_pool_gui.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"

namespace korvane {
namespace {

constexpr int kLinksBenchModules = 500;
constexpr int kLinksBenchParameters = 20;
constexpr int kLinksBenchLinks = 2000;

class LinksBenchModule : public Zimble {
 public:
  LinksBenchModule() {
    for (int i = 0; i < kLinksBenchParameters; ++i)
      insertParameter(new Parameter(this, i, "Parameter " + std::to_string(i), 0.5, 1, true, "",
                                    2, 0.0, 1.0, 0.01, kScalingLinear, ""));
  }
  void process() override {}
};

void BM_ParameterLinksWindowConstruction(benchmark::State& state) {
  if (!bench::startWxOnDisplay("parameter_links_window_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  bench::usePrivateSettings();
  ZimbleInstance instance;
  ZimbleGroupPtr root = bench::startMainGroup(instance, 48000, 64);
  std::vector<LinksBenchModule*> modules;
  ParameterPool* pool = ParameterPool::instance();
  for (int m = 0; m < kLinksBenchModules; ++m) {
    auto* module = new LinksBenchModule();
    module->setName("Module " + std::to_string(m));
    module->init(&instance, instance.getDSPInfo());
    root->addZimble(module);
    pool->addParameterSource(module);
    modules.push_back(module);
  }
  // Each link from a module's parameter to the same parameter of the next module.
  for (int l = 0; l < kLinksBenchLinks; ++l) {
    const int m = l % (kLinksBenchModules - 1);
    const int p = l / (kLinksBenchModules - 1);
    pool->link(modules[size_t(m)]->getParameter(p), modules[size_t(m + 1)]->getParameter(p),
               nullptr, true);
  }
  for (auto _ : state) {
    auto* window = new ParameterPoolGUI(nullptr, wxDefaultPosition, wxSize(600, 600));
    benchmark::DoNotOptimize(window->getLinkList()->GetItemCount());
    state.PauseTiming();
    if (window->getLinkList()->GetItemCount() != kLinksBenchLinks ||
        window->getSourceTree()->GetCount() <
            size_t(kLinksBenchModules * (kLinksBenchParameters + 1))) {
      state.SkipWithError("the window did not show every parameter and link");
    }
    delete window;
    state.ResumeTiming();
  }
  for (const ParameterLink& link : pool->getLinks()) pool->unlink(link.start, link.follower, nullptr);
  for (LinksBenchModule* module : modules) pool->removeZimble(module, false);
  bench::closeMainGroup(instance, root);
}
BENCHMARK(BM_ParameterLinksWindowConstruction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
