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
// - BM_ToolsParametersDeleteModules: with the "Parameters" window shown over the board and a
//   link per chain, every module selected on the board window and deleted with the Delete key:
//   each module's node and each link's row leave the shown window ("us_per_module").
// - BM_ToolsOSCAddressTree: the OSC server's address tree alone, as a board's open and close
//   change it: a container per module under the root (its name first checked for uniqueness),
//   three methods in each, a message to each module's address, then every container removed in
//   the order they came.
// - BM_ToolsMediaPoolClear: "Clear contents" of the shown "Media Pool" window over a pool of
//   1,000, 10,000 and 30,000 audio files: every file unloaded and its row gone
//   ("us_per_file", flat in the count as "us_per_module" is).
// Needs an X display (DISPLAY). Run pinned to one core (taskset -c 5).

#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/big_board_support.h"
#include "bench/gui_bench_support.h"
#include "board/commands/cut_paste_commands.h"
#include "dialogs/media_pool_gui.h"
#include "dialogs/osc_windows.h"
#include "dialogs/parameter_pool_gui.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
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

// A link per chain: each Constant's value to its Oscillator's first parameter.
LinkPairs chainLinks(OpenBoard& open) {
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
}

void BM_ToolsParametersLinkRows(benchmark::State& state) {
  const double seconds = timeOverBoard(
      state,
      [](ToolWindows& w, OpenBoard& open) {
        w.parameters->Show(true);
        return chainLinks(open);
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

// A folder of `count` audio files: one short WAV and links to it under names of their own.
class MediaFolder {
 public:
  explicit MediaFolder(int count) {
    char pattern[] = "/tmp/zimble_tools_media_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    folder_ = pattern;
    const std::string first = folder_ + "/take_0.wav";
    {
      KxAudioFile file(first);
      if (!file.openForWrite(48000, 16, 1, 0)) return;
      const float frames[32] = {0.25f};
      file.writeFloatFrames(frames, 32);
    }
    paths_.push_back(first);
    for (int i = 1; i < count; ++i) {
      paths_.push_back(folder_ + "/take_" + std::to_string(i) + ".wav");
      if (symlink(first.c_str(), paths_.back().c_str()) != 0) return;
    }
    ok_ = true;
  }
  ~MediaFolder() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  bool ok() const { return ok_; }
  const std::vector<std::string>& paths() const { return paths_; }

 private:
  std::string folder_;
  std::vector<std::string> paths_;
  bool ok_ = false;
};

void BM_ToolsMediaPoolClear(benchmark::State& state) {
  if (!toolsReady(state)) return;
  if (!loadAudioLibraries("", kDefaultSndfileLibrary)) {
    state.SkipWithError("libsndfile is not installed");
    return;
  }
  MediaPool* pool = MediaPool::instance();
  pool->buildFileTypeLists();
  const MediaFolder folder(int(state.range(0)));
  if (!folder.ok()) {
    state.SkipWithError("cannot write the media files");
    return;
  }
  double seconds = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      bench::QuietLog quiet;
      for (const std::string& path : folder.paths()) pool->load(path);
    }
    auto* window = new MediaPoolGUI(nullptr, wxDefaultPosition, wxSize(600, 400));
    window->Show(true);
    MediaPoolList* list = window->getList(kMediaAudio);
    if (list->getRowPaths().size() != folder.paths().size())
      state.SkipWithError("a file lacks its row");
    state.ResumeTiming();
    const double start = threadSeconds();
    window->valueChanged(window->getButton(MediaPoolGUI::kClearTag));
    seconds += threadSeconds() - start;
    state.PauseTiming();
    std::vector<std::string> left;
    pool->getAllFileNames(left);
    if (!left.empty() || !list->getRowPaths().empty()) state.SkipWithError("a file stayed");
    delete window;
    state.ResumeTiming();
  }
  state.counters["us_per_file"] =
      seconds * 1e6 / (double(state.range(0)) * double(std::max<int64_t>(state.iterations(), 1)));
}

void BM_ToolsParametersDeleteModules(benchmark::State& state) {
  static bool installed = [] {
    installDeleteSelectionKey();
    return true;
  }();
  (void)installed;
  std::unique_ptr<SceneWindow> scene;
  const double seconds = timeOverBoard(
      state,
      [&scene](ToolWindows& w, OpenBoard& open) {
        w.parameters->Show(true);
        for (const auto& [from, to] : chainLinks(open))
          ParameterPool::instance()->link(from, to, nullptr, true);
        scene = std::make_unique<SceneWindow>(open);
        return &open;
      },
      [&scene](ToolWindows&, OpenBoard*) {
        bench::QuietLog quiet;
        scene->getScene()->keyDown(keyPress('A', true));
        scene->getScene()->keyDown(keyPress(WXK_DELETE, false));
      },
      [&scene](ToolWindows& w, OpenBoard* open, int chains) -> std::string {
        std::string fault;
        if (!open->board()->getChildren().empty() || scene->counts() != std::pair<int, int>(0, 0))
          fault = "the delete left modules, bodies or cables";
        else if (topNodes(w.parameters->getSourceTree()) != 0 ||
                 topNodes(w.parameters->getTargetTree()) != 0)
          fault = "a deleted module kept its node";
        else if (w.parameters->getLinkList()->GetItemCount() != 0)
          fault = "a deleted module's link kept its row";
        (void)chains;
        w.parameters->Show(false);
        scene.reset();
        return fault;
      });
  reportPerModule(state, seconds, int(state.range(0)) * kModulesPerChain);
}

BENCHMARK(BM_ToolsBoardOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsParametersOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsOSCAddressesOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsMediaPoolOpen)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsFindHighlight)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsParametersLinkRows)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsParametersDeleteModules)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsOSCAddressTree)->Apply(bigBoardSizes);
BENCHMARK(BM_ToolsMediaPoolClear)
    ->ArgName("files")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
