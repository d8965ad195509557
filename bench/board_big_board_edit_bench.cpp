// Edits of a big board in the board window, as the Edit menu makes them: the board of N chains
// of Constant -> Oscillator -> Gain (bench/big_board_support.h) in the real board window
// (Patchbay, needs an X display: DISPLAY), 1,000 of its modules selected (the first 333 chains
// whole, with their cables, and the next Constant) on every size, so that a figure that grows
// with the board is a cost of the rest of the board.
// - BM_BigBoardCopyPaste: Copy, Paste at a board point, Undo and Redo of the paste ("copy_us",
//   "paste_us", "undo_us" and "redo_us" per selected module; "us_per_module" the four together).
// - BM_BigBoardGroup: Ctrl+G of the selection (the properties dialog confirmed at once), Undo
//   and Redo of it (per selected module: "group_us", "undo_us", "redo_us", together
//   "us_per_module"), entering the new group and leaving it again ("enter_us", "leave_us" per
//   module of the board: each shows another group in place of a board-sized one).
// - BM_BigBoardPlayStop: Play, the first block processed, and Stop, with the board's own driver
//   (the board file asks for offline rendering: blocks follow each other at once) ("play_us",
//   "first_block_us", "stop_us" per module, together "us_per_module"; the driver's start and
//   stop each wait a fixed settling time, so "play_cpu_us" and "stop_cpu_us" give the work of
//   the two requests alone).
// Target: each per-module figure at 10,000 chains at most 1.3 times the one at 334 chains.
// Run pinned to one core (taskset -c 4) so that the sizes of one run compare.

#include <benchmark/benchmark.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <time.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/big_board_support.h"
#include "bench/gui_bench_support.h"
#include "board/board_dialogs.h"
#include "board/board_menus.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/device_manager.h"
#include "engine/zimble_group.h"

namespace korvane {
namespace {

using namespace bigboard;
using Clock = std::chrono::steady_clock;

constexpr int kSelectedChains = 333;
constexpr int kSelected = kSelectedChains * kModulesPerChain + 1;

// Sizes of the edit cases: chains of 334, 3,334 and 10,000 (1,002, 10,002 and 30,000 modules).
void editSizes(benchmark::internal::Benchmark* b) {
  b->ArgName("chains")->Arg(334)->Arg(3334)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
}

// The group properties dialog, confirmed as it opens with the ports the border needs.
class ConfirmingDialogs : public BoardDialogs {
 public:
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup* group) override {
    GroupPropertiesChoice choice;
    choice.result = kDialogConfirmed;
    choice.counts = ChannelCounts::ofPorts(*group);
    choice.name = "Selection";
    return choice;
  }
  PolyphonyChoice askPolyphony(wxWindow*, Zimble*) override { return {}; }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>&) override { return -1; }
  void learnParameter(wxWindow*, Parameter*, MIDIParamsSource*) override {}
  void editExportedParameters(wxWindow*, ZimbleGroup*) override {}
};

void pumpEvents() {
  wxTheApp->Yield(true);
  wxTheApp->ProcessPendingEvents();
}

// The board window of an open board in a frame, its scene built by its first frame; then the
// frame is hidden, so that no paint runs inside the timed edits (drawing has benchmarks of its
// own).
class EditWindow {
 public:
  explicit EditWindow(OpenBoard& open) : open_(open), editor_(&open.instance()) {
    frame_ = new wxFrame(nullptr, wxID_ANY, "board", wxPoint(0, 0), wxSize(1280, 800));
    frame_->SetClientSize(1280, 800);
    board_ = new Patchbay(&open.instance(), open.board(), frame_, wxID_ANY, wxPoint(0, 0),
                          wxSize(1280, 800));
    frame_->Show();
    while (board_->getFrameCount() == 0) {
      pumpEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    frame_->Hide();
    pumpEvents();
    // The scene again, as a new document's board shows before its first frame: no body keeps
    // the text layouts of the frame drawn.
    board_->setGroup(open.board(), true);
  }
  ~EditWindow() {
    bench::QuietLog quiet;
    editor_.getCommandProcessor()->ClearCommands();
    frame_->Destroy();
    pumpEvents();
  }
  EditWindow(const EditWindow&) = delete;
  EditWindow& operator=(const EditWindow&) = delete;

  Patchbay& board() { return *board_; }
  Scene& scene() { return *board_->getScene(); }
  wxCommandProcessor& history() { return *editor_.getCommandProcessor(); }

  // Selects the first chains' modules and the cables between them, and one more Constant:
  // kSelected modules.
  void selectFirstModules() {
    scene().unselectAll();
    std::map<std::string, Zimble*> byName;
    for (const auto& [uid, module] : open_.board()->getChildren()) byName[module->getName()] = module;
    auto select = [&](const std::string& name) {
      const auto it = byName.find(name);
      if (it == byName.end()) return;
      std::vector<Body*> bodies;
      scene().bodiesOf(it->second, bodies);
      for (Body* body : bodies) body->setSelected(true);
    };
    for (int c = 1; c <= kSelectedChains + 1; ++c) {
      const std::string n = std::to_string(c);
      select("Constant " + n);
      if (c > kSelectedChains) break;
      select("Oscillator " + n);
      select("Gain " + n);
    }
    // The cables whose two ends are selected.
    for (GLObject* child : scene().getChildren()) {
      auto* cable = dynamic_cast<Cable*>(child);
      if (cable == nullptr) continue;
      const ConnectionInfo& link = cable->getLink();
      Zimble* from = open_.board()->findZimble(link.sourceUID);
      Zimble* to = open_.board()->findZimble(link.targetUID);
      if (from == nullptr || to == nullptr) continue;
      if (selectedModule(from) && selectedModule(to)) cable->setSelected(true);
    }
  }
  size_t selectedBodies() { return size_t(scene().countSelectedBodies()); }

  // The bodies and cables on the scene.
  std::pair<int, int> counts() {
    int bodies = 0, cables = 0;
    for (GLObject* child : scene().getChildren()) {
      bodies += dynamic_cast<Body*>(child) != nullptr;
      cables += dynamic_cast<Cable*>(child) != nullptr;
    }
    return {bodies, cables};
  }

 private:
  bool selectedModule(Zimble* module) {
    std::vector<Body*> bodies;
    scene().bodiesOf(module, bodies);
    return !bodies.empty() && bodies.front()->isSelected();
  }

  OpenBoard& open_;
  BoardEditor editor_;
  wxFrame* frame_ = nullptr;
  Patchbay* board_ = nullptr;
};

// The calling thread's processor time: the work of a step without the waits it contains.
double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Adds the time `step` takes to `total`.
template <class Step>
void timed(double& total, Step&& step) {
  const auto start = Clock::now();
  step();
  total += std::chrono::duration<double>(Clock::now() - start).count();
}

// Times the undo of the last edit and its redo (timing runs when called and when it returns).
// back: the undo brought the board as it was (bodies, cables, members); again: `redone` after
// the redo. The edit is then undone once more, untimed, and the history emptied.
struct UndoRedo {
  bool back = false;
  bool again = false;
};
template <class Redone>
UndoRedo timeUndoRedo(benchmark::State& state, EditWindow& window, OpenBoard& open,
                      std::pair<int, int> before, int modules, double& undo, double& redo,
                      Redone redone) {
  UndoRedo result;
  timed(undo, [&] { window.history().Undo(); });
  state.PauseTiming();
  result.back =
      window.counts() == before && open.board()->getChildren().size() == size_t(modules);
  state.ResumeTiming();
  timed(redo, [&] { window.history().Redo(); });
  state.PauseTiming();
  result.again = redone();
  window.history().Undo();
  window.history().ClearCommands();
  return result;
}

void reportSteps(benchmark::State& state, const std::vector<std::pair<const char*, double>>& steps,
                 double modules) {
  const double iterations = double(std::max<int64_t>(state.iterations(), 1));
  for (const auto& [name, seconds] : steps)
    state.counters[name] = seconds * 1e6 / (modules * iterations);
}

bool startGui(benchmark::State& state) {
  if (bench::startWxOnDisplay("board_big_board_edit_bench")) return true;
  state.SkipWithError("no X display (set DISPLAY)");
  return false;
}

// The board of the case's size in its window.
struct EditBoard {
  int modules = 0;
  std::unique_ptr<OpenBoard> open;
  std::unique_ptr<EditWindow> window;
  std::pair<int, int> before;  // the bodies and cables on the scene as opened
};

// Null, the case skipped, without an X display or when the board did not open.
std::unique_ptr<EditBoard> editBoardOrSkip(benchmark::State& state) {
  if (!startGui(state)) return nullptr;
  auto board = std::make_unique<EditBoard>();
  board->modules = int(state.range(0)) * kModulesPerChain;
  board->open = openBoardOrSkip(state, int(state.range(0)));
  if (board->open == nullptr) return nullptr;
  board->window = std::make_unique<EditWindow>(*board->open);
  board->before = board->window->counts();
  return board;
}

void BM_BigBoardCopyPaste(benchmark::State& state) {
  const auto board = editBoardOrSkip(state);
  if (board == nullptr) return;
  OpenBoard* open = board->open.get();
  EditWindow& window = *board->window;
  const int modules = board->modules;
  const auto before = board->before;
  double copy = 0.0, paste = 0.0, undo = 0.0, redo = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    window.selectFirstModules();
    const bool selected = window.selectedBodies() == size_t(kSelected);
    state.ResumeTiming();
    bench::QuietLog quiet;
    timed(copy, [&] { window.board().onContextCommand(menuid::kCopy); });
    timed(paste, [&] { window.board().pasteAt(WindowRect(-4000.0f, 3000.0f, 0, 0)); });
    state.PauseTiming();
    const auto pasted = window.counts();
    const bool grew = size_t(pasted.first) == size_t(before.first + kSelected) &&
                      pasted.second == before.second + 2 * kSelectedChains &&
                      open->board()->getChildren().size() == size_t(modules + kSelected) &&
                      window.selectedBodies() == size_t(kSelected);
    state.ResumeTiming();
    const UndoRedo undone = timeUndoRedo(state, window, *open, before, modules, undo, redo,
                                         [&] { return window.counts() == pasted; });
    const bool back = undone.back, again = undone.again;
    if (!selected || !grew || !back || !again)
      state.SkipWithError(!selected ? "the selection is not the first modules"
                          : !grew   ? "the paste did not bring the selection"
                          : !back   ? "the undo left pasted modules"
                                    : "the redo did not bring the selection again");
    state.ResumeTiming();
  }
  reportSteps(state, {{"copy_us", copy}, {"paste_us", paste}, {"undo_us", undo}, {"redo_us", redo}},
              kSelected);
  reportPerModule(state, (copy + paste + undo + redo) / kSelected * modules, modules);
}

void BM_BigBoardGroup(benchmark::State& state) {
  const auto board = editBoardOrSkip(state);
  if (board == nullptr) return;
  static ConfirmingDialogs dialogs;
  setBoardDialogs(&dialogs);
  OpenBoard* open = board->open.get();
  EditWindow& window = *board->window;
  const int modules = board->modules;
  const auto before = board->before;
  double group = 0.0, enter = 0.0, leave = 0.0, undo = 0.0, redo = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    window.selectFirstModules();
    const bool selected = window.selectedBodies() == size_t(kSelected);
    state.ResumeTiming();
    bench::QuietLog quiet;
    timed(group, [&] { window.board().onGroupSelection(); });
    state.PauseTiming();
    // The selection became one group body; the cables into the selection from the Constant
    // of the next chain pass through the group's port.
    ZimbleGroup* made = nullptr;
    for (const auto& [uid, module] : open->board()->getChildren())
      if (auto* g = dynamic_cast<ZimbleGroup*>(module)) made = g;
    const bool grouped = made != nullptr && made->getChildren().size() == size_t(kSelected) &&
                         window.counts().first == before.first - kSelected + 1;
    std::vector<Body*> bodies;
    if (made != nullptr) window.scene().bodiesOf(made, bodies);
    window.scene().unselectAll();
    if (!bodies.empty()) bodies.front()->setSelected(true);
    state.ResumeTiming();
    timed(enter, [&] { window.board().onExpand(); });
    state.PauseTiming();
    const bool entered = window.board().getGroup() == made &&
                         window.counts().first == kSelected;
    state.ResumeTiming();
    timed(leave, [&] { window.board().onParentGroup(); });
    state.PauseTiming();
    const bool left = window.board().getGroup() == open->board();
    // Back to the grouping: the enter and the leave leave the history.
    window.history().Undo();
    window.history().Undo();
    state.ResumeTiming();
    const UndoRedo undone =
        timeUndoRedo(state, window, *open, before, modules, undo, redo,
                     [&] { return window.counts().first == before.first - kSelected + 1; });
    const bool back = undone.back, again = undone.again;
    if (!selected || !grouped || !entered || !left || !back || !again)
      state.SkipWithError(!selected  ? "the selection is not the first modules"
                          : !grouped ? "the group does not hold the selection"
                          : !entered ? "entering did not show the group"
                          : !left    ? "leaving did not show the board"
                          : !back    ? "the undo did not bring the modules back"
                                     : "the redo did not group them again");
    state.ResumeTiming();
  }
  setBoardDialogs(nullptr);
  reportSteps(state, {{"group_us", group}, {"undo_us", undo}, {"redo_us", redo}}, kSelected);
  reportSteps(state, {{"enter_us", enter}, {"leave_us", leave}}, modules);
  reportPerModule(state, (group + undo + redo) / kSelected * modules, modules);
}

void BM_BigBoardPlayStop(benchmark::State& state) {
  const int chains = int(state.range(0));
  const int modules = chains * kModulesPerChain;
  auto open = openBoardOrSkip(state, chains);
  if (open == nullptr) return;
  DeviceManager& devices = *DeviceManager::instance();
  ZimbleInstance* instance = &open->instance();
  double play = 0.0, first = 0.0, stop = 0.0, playCpu = 0.0, stopCpu = 0.0;
  bool played = true;
  for (auto _ : state) {
    bench::QuietLog quiet;
    const uint64_t stamp = devices.getCycleStamp(instance);
    const double cpuStart = threadCpuSeconds();
    const auto start = Clock::now();
    played = devices.playStopRequest(instance, true) && played;
    const auto requested = Clock::now();
    playCpu += threadCpuSeconds() - cpuStart;
    // The first block: polled, sleeping between looks, so that the driver has the core.
    while (played && devices.getCycleStamp(instance) == stamp)
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    const auto processed = Clock::now();
    play += std::chrono::duration<double>(requested - start).count();
    first += std::chrono::duration<double>(processed - requested).count();
    const double cpuBefore = threadCpuSeconds();
    timed(stop, [&] { played = devices.playStopRequest(instance, false) && played; });
    stopCpu += threadCpuSeconds() - cpuBefore;
  }
  if (!played) state.SkipWithError("the board did not play or stop");
  reportSteps(state,
              {{"play_us", play}, {"first_block_us", first}, {"stop_us", stop},
               {"play_cpu_us", playCpu}, {"stop_cpu_us", stopCpu}},
              modules);
  reportPerModule(state, play + first + stop, modules);
}

BENCHMARK(BM_BigBoardCopyPaste)->Apply(editSizes);
BENCHMARK(BM_BigBoardGroup)->Apply(editSizes);
BENCHMARK(BM_BigBoardPlayStop)->Apply(editSizes);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
