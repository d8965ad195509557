// The tool windows that list the whole board, on big boards of N chains of Constant ->
// Oscillator -> Gain (1,002, 10,002 and 30,000 modules), with the OSC server running. The
// windows are made hidden before the board opens, as the main window makes them; each case
// reports "us_per_module" (flat in N for a path linear in the board: the figure at 30,000
// modules at most 1.3 times the one at 1,002). Times are the benchmark thread's processor time,
// which other loads of a shared machine leave alone.
// - BM_ToolsBoardOpen: the board opened (engine load and the pool's and OSC server's
//   registration of every module) without the windows ("us_per_module"), and again with the
//   three windows made and never shown ("hidden_windows_us_per_module"), in turns; the two
//   should cost the same ("hidden_windows_ratio" close to 1).
// - BM_ToolsParametersOpen, BM_ToolsOSCAddressesOpen, BM_ToolsMediaPoolOpen: the first show of
//   the "Parameters", "OSC Server" and "Media Pool" windows over the opened board (what the
//   menu command runs), with their content checked.
// - BM_ToolsFindHighlight: Find/Highlight's selection of the modules whose name holds a text
//   on the board window's scene.
// - BM_ToolsParametersLinkRows: with the "Parameters" window shown over the board, a parameter
//   link per chain (each Constant's value to its Oscillator's first parameter), each row put in
//   its sorted place in the shown list ("us_per_link", flat in N as "us_per_module" is).
// - BM_ToolsOSCAddressTree: the OSC server's address tree alone, as a board's open and close
//   change it: a container per module under the root (its name first checked for uniqueness),
//   three methods in each, a message to each module's address, then every container removed in
//   the order they came.
// Needs an X display (DISPLAY). Run pinned to one core (taskset -c 5).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/big_board_support.h"
#include "bench/gui_bench_support.h"
#include "dialogs/media_pool_gui.h"
#include "dialogs/osc_windows.h"
#include "dialogs/parameter_pool_gui.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "osc/osc_address_space.h"
#include "osc/osc_server.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/free_port.h"

namespace korvane {
namespace {

using namespace bigboard;

// The display and the OSC server (on a port of its own), once.
bool toolsReady(benchmark::State& state) {
  if (!bench::startWxOnDisplay("board_big_board_tools_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return false;
  }
  static bool started = [] {
    bench::usePrivateSettings();
    writeRegistryInt(settingsRoot, OSC_server, 1);
    writeRegistryInt(settingsRoot, OSC_serverPort, testenv::freeUdpPort());
    bench::QuietLog quiet;
    OSCServer::instance();
    return OSCServer::instance()->isRunning();
  }();
  if (!started) state.SkipWithError("the OSC server did not start");
  return started;
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The three windows as the main window makes them: hidden, before any board.
struct ToolWindows {
  ToolWindows()
      : parameters(new ParameterPoolGUI(nullptr, wxDefaultPosition, wxSize(600, 600))),
        osc(new OSCGUI(nullptr, wxDefaultPosition, wxSize(430, 600))),
        media(new MediaPoolGUI(nullptr, wxDefaultPosition, wxSize(600, 400))) {
    for (wxFrame* w : {static_cast<wxFrame*>(parameters), static_cast<wxFrame*>(osc),
                       static_cast<wxFrame*>(media)})
      w->Show(false);
  }
  ~ToolWindows() {
    delete parameters;
    delete osc;
    delete media;
  }
  ParameterPoolGUI* parameters;
  OSCGUI* osc;
  MediaPoolGUI* media;
};

void BM_ToolsBoardOpen(benchmark::State& state) {
  if (!toolsReady(state)) return;
  const int chains = int(state.range(0));
  double seconds[2] = {0.0, 0.0};
  for (auto _ : state) {
    for (int withWindows = 0; withWindows < 2; ++withWindows) {
      state.PauseTiming();
      std::unique_ptr<ToolWindows> windows;
      if (withWindows != 0) windows = std::make_unique<ToolWindows>();
      state.ResumeTiming();
      const double start = threadSeconds();
      auto open = openBoardOrSkip(state, chains);
      seconds[withWindows] += threadSeconds() - start;
      if (open == nullptr) return;
      state.PauseTiming();
      if (windows != nullptr && (windows->parameters->treesFilled() || windows->osc->treeFilled()))
        state.SkipWithError("a window never shown filled its tree");
      open.reset();
      windows.reset();
      state.ResumeTiming();
    }
  }
  const int modules = chains * kModulesPerChain;
  reportPerModule(state, seconds[0], modules);
  const double perModule = state.counters["us_per_module"];
  reportPerModule(state, seconds[1], modules);
  state.counters["hidden_windows_us_per_module"] = double(state.counters["us_per_module"]);
  state.counters["us_per_module"] = perModule;
  state.counters["hidden_windows_ratio"] = seconds[0] > 0 ? seconds[1] / seconds[0] : 0.0;
}

// Per iteration: the windows made and the board opened, `prepare` run on them, `act` timed,
// then `check` (answering what is missing). Answers the seconds `act` took in all.
template <class Prepare, class Act, class Check>
double timeOverBoard(benchmark::State& state, Prepare prepare, Act act, Check check) {
  if (!toolsReady(state)) return 0.0;
  const int chains = int(state.range(0));
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    auto windows = std::make_unique<ToolWindows>();
    auto open = openBoardOrSkip(state, chains);
    if (open == nullptr) return 0.0;
    auto prepared = prepare(*windows, *open);
    state.ResumeTiming();
    const double start = threadSeconds();
    act(*windows, prepared);
    seconds += threadSeconds() - start;
    state.PauseTiming();
    const std::string fault = check(*windows, prepared, chains);
    if (!fault.empty()) state.SkipWithError(fault.c_str());
    open.reset();
    windows.reset();
    state.ResumeTiming();
  }
  return seconds;
}

// Times the first show of one window over the opened board; `check` answers what it lacks.
template <class Window, class Check>
void timeFirstShow(benchmark::State& state, Window* ToolWindows::*which, Check check) {
  const double seconds = timeOverBoard(
      state, [](ToolWindows&, OpenBoard&) { return 0; },
      [which](ToolWindows& w, int) { (w.*which)->Show(true); },
      [which, check](ToolWindows& w, int, int chains) {
        const std::string fault = check(*(w.*which), chains);
        (w.*which)->Show(false);
        return fault;
      });
  reportPerModule(state, seconds, int(state.range(0)) * kModulesPerChain);
}

size_t topNodes(wxTreeCtrl* tree) { return tree->GetChildrenCount(tree->GetRootItem(), false); }

void BM_ToolsParametersOpen(benchmark::State& state) {
  timeFirstShow(state, &ToolWindows::parameters, [](ParameterPoolGUI& w, int chains) -> std::string {
    const size_t modules = size_t(chains * kModulesPerChain);
    if (topNodes(w.getSourceTree()) != modules || topNodes(w.getTargetTree()) != modules)
      return "a tree lacks a module's node";
    return "";
  });
}

void BM_ToolsOSCAddressesOpen(benchmark::State& state) {
  timeFirstShow(state, &ToolWindows::osc, [](OSCGUI& w, int chains) -> std::string {
    // Under the root: the global commands, then a node per module.
    wxTreeCtrl* tree = w.getTree();
    size_t nodes = 0;
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(tree->GetRootItem(), cookie); child.IsOk();
         child = tree->GetNextChild(tree->GetRootItem(), cookie))
      nodes += tree->ItemHasChildren(child) ? 1 : 0;
    return nodes == size_t(chains * kModulesPerChain) ? "" : "the tree lacks a module's node";
  });
}

void BM_ToolsMediaPoolOpen(benchmark::State& state) {
  timeFirstShow(state, &ToolWindows::media, [](MediaPoolGUI& w, int) -> std::string {
    return w.IsShown() ? "" : "the window did not show";
  });
}

void BM_ToolsFindHighlight(benchmark::State& state) {
  if (!toolsReady(state)) return;
  const int chains = int(state.range(0));
  auto open = openBoardOrSkip(state, chains);
  if (open == nullptr) return;
  auto window = std::make_unique<SceneWindow>(*open);
  double seconds = 0.0;
  for (auto _ : state) {
    const double start = threadSeconds();
    window->getScene()->selectMatching("Gain");
    seconds += threadSeconds() - start;
    std::vector<GLObject*> selected;
    window->getScene()->collectSelected(selected, kSelectBodies);
    if (selected.size() != size_t(chains)) state.SkipWithError("not every Gain was selected");
  }
  reportPerModule(state, seconds, chains * kModulesPerChain);
}

void noMessage(const char*, void*, int, const uint8_t*, uint64_t, const OSCSenderRecord*) {}

void BM_ToolsOSCAddressTree(benchmark::State& state) {
  const int modules = int(state.range(0)) * kModulesPerChain;
  std::vector<std::string> names, addresses;
  for (int m = 0; m < modules; ++m) {
    names.push_back("Oscillator_" + std::to_string(m + 1));
    addresses.push_back("/" + names.back() + "/Frequency");
  }
  double seconds = 0.0;
  size_t found = 0;
  for (auto _ : state) {
    OSCAddressSpace space;
    OSCContainer* root = space.createRoot();
    std::vector<OSCContainer*> containers;
    OSCCallbackList list;
    const double start = threadSeconds();
    for (const std::string& name : names) {
      if (root->hasChild(name)) continue;
      OSCContainer* container = root->addChild(name);
      for (const char* method : {"Frequency", "Gain", "Phase"})
        container->addMethod(method, &noMessage, container);
      containers.push_back(container);
    }
    for (const std::string& address : addresses) {
      space.lookup(address, list);
      found += list.count;
    }
    for (OSCContainer* container : containers) root->removeChild(container);
    seconds += threadSeconds() - start;
  }
  if (found != size_t(modules) * size_t(state.iterations()))
    state.SkipWithError("a message missed its method");
  reportPerModule(state, seconds, modules);
}

using LinkPairs = std::vector<std::pair<Parameter*, Parameter*>>;

void BM_ToolsParametersLinkRows(benchmark::State& state) {
  const double seconds = timeOverBoard(
      state,
      [](ToolWindows& w, OpenBoard& open) {
        w.parameters->Show(true);
        LinkPairs pairs;
        for (int c = 1;; ++c) {
          Zimble* constant = open.board()->findZimble("k" + std::to_string(c));
          Zimble* oscillator = open.board()->findZimble("o" + std::to_string(c));
          if (constant == nullptr || oscillator == nullptr) break;
          std::vector<Parameter*> from, to;
          constant->collectExposedParameters(from, false);
          oscillator->collectExposedParameters(to, false);
          if (!from.empty() && !to.empty()) pairs.emplace_back(from[0], to[0]);
        }
        return pairs;
      },
      [](ToolWindows&, const LinkPairs& pairs) {
        for (const auto& [from, to] : pairs) ParameterPool::instance()->link(from, to, nullptr, true);
      },
      [](ToolWindows& w, const LinkPairs& pairs, int chains) -> std::string {
        std::string fault;
        wxListCtrl* list = w.parameters->getLinkList();
        if (pairs.size() != size_t(chains) || list->GetItemCount() != chains)
          fault = "a link lacks its row";
        for (long row = 1; row < list->GetItemCount() && fault.empty(); ++row)
          if (list->GetItemText(row - 1, 0).utf8_string() > list->GetItemText(row, 0).utf8_string())
            fault = "the rows are out of order";
        for (const auto& [from, to] : pairs) ParameterPool::instance()->unlink(from, to, nullptr);
        w.parameters->Show(false);
        return fault;
      });
  state.counters["us_per_link"] =
      seconds * 1e6 / (state.range(0) * double(std::max<int64_t>(state.iterations(), 1)));
}

BENCHMARK(BM_ToolsBoardOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsParametersOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsOSCAddressesOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsMediaPoolOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsFindHighlight)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsParametersLinkRows)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsOSCAddressTree)->Apply(bigBoardSizes);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
