// Cut, then paste, of a board of 200 modules (2 audio ports each way) and 300
// cables, every object selected, on a board window made of a real Scene.
// With an X display (DISPLAY set) the cut puts its text on the system
// clipboard; without one the same selection is deleted (mode 2), which differs
// only by that one clipboard call. The paste loads the cut's text.
//
// Counters: cut_ms and paste_ms (per operation; target for the paste: under
// 300 ms), longest_hold_ms (the longest time a probing thread waited for the
// instance's graph lock while the edits ran: the longest single hold, to
// within the probe interval of 20 us; target: under one 64-sample block at
// 48 kHz, 1.33 ms; a probe that was itself preempted while waiting is left
// out and counted in probes_preempted), clipboard (1 when the cut used the
// system clipboard).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "board/board_services.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/commands/cut_paste_commands.h"
#include "board/scene.h"
#include "board/scene_fill.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"
#include "registry/factory.h"

namespace {

using namespace korvane;
using Clock = std::chrono::steady_clock;

constexpr int kModules = 200;
constexpr int kCables = 300;
constexpr char kPassType[] = "com.korvane.bench.Pass";

class Pass : public Zimble {
 public:
  Pass() {
    setTypeId(kPassType);
    setTypeName("Pass");
    setPortCounts(PortKind::Sample, 2, 2);
  }
  void process() override {}
};

class SceneWindow : public BoardWindow {
 public:
  SceneWindow(ZimbleInstance* instance, ZimbleGroup* group)
      : scene(std::make_unique<Scene>(instance, group)), group(group) {
    scene->setViewSize(1920, 1080);
  }
  Scene* getScene() override { return scene.get(); }
  ZimbleGroup* getGroup() override { return group; }
  void refresh() override {}
  int32_t getPasteCount() override { return 0; }
  void setPasteCount(int32_t) override {}
  std::unique_ptr<Scene> scene;
  ZimbleGroup* group;
};

// Waits for the graph lock over and over; the longest wait is the longest hold.
class LockProbe {
 public:
  explicit LockProbe(ZimbleInstance* instance) : instance_(instance) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        const long preemptedBefore = preemptions();
        const auto t0 = Clock::now();
        if (instance_->lockGraph()) instance_->unlockGraph();
        const double waited = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // A wait during which the probe itself was preempted measures the machine's load, not
        // the lock: such samples are left out.
        if (preemptions() != preemptedBefore) {
          ++discarded_;
          continue;
        }
        double held = longest_.load();
        while (waited > held && !longest_.compare_exchange_weak(held, waited)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
    });
  }
  ~LockProbe() {
    stop_ = true;
    thread_.join();
  }
  double longestMs() const { return longest_.load(); }
  double discarded() const { return double(discarded_.load()); }

 private:
  static long preemptions() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
  }

  ZimbleInstance* instance_;
  std::atomic<bool> stop_{false};
  std::atomic<double> longest_{0.0};
  std::atomic<int64_t> discarded_{0};
  std::thread thread_;
};

struct Board {
  std::unique_ptr<ZimbleInstance> instance;
  ZimbleGroupPtr root;
  std::unique_ptr<BoardEditor> editor;
  std::unique_ptr<SceneWindow> window;
  bool clipboard = false;

  Board() {
    bench::usePrivateSettings();
    clipboard = bench::startWxOnDisplay("board_cut_paste_bench");
    bench::usePluginKinds({{kPassType, "Pass", bench::makeModule<Pass>}});
    bench::useDefaultSkin();

    instance = std::make_unique<ZimbleInstance>();
    root = bench::startMainGroup(*instance, 48000, 64);
    editor = std::make_unique<BoardEditor>(instance.get());
    window = std::make_unique<SceneWindow>(instance.get(), root.get());
    editor->setWindow(window.get());

    std::vector<std::string> uids;
    for (int i = 0; i < kModules; ++i) {
      Zimble* m = Factory::instance()->newInstance(instance.get(), kPassType, "");
      m->setName("Pass " + std::to_string(i));
      m->init(instance.get(), instance->getDSPInfo());
      m->setViewRect(0, WindowRect(float(i % 20) * 90.0f, float(i / 20) * -60.0f, 0, 0));
      root->addZimble(m);
      uids.push_back(m->getUID());
    }
    // Each module to the next on port 0; the first 101 also to the one after next on port 1.
    int cables = 0;
    for (int i = 0; i + 1 < kModules && cables < kCables; ++i, ++cables) {
      root->linkZimbles(ZimbleLink(uids[i], 0, uids[i + 1], 0), true);
    }
    for (int i = 0; i + 2 < kModules && cables < kCables; ++i, ++cables) {
      root->linkZimbles(ZimbleLink(uids[i], 1, uids[i + 2], 1), true);
    }
    populateScene(window->scene.get());
  }
  ~Board() {
    editor->setWindow(nullptr);
    window.reset();
    editor.reset();
    bench::closeMainGroup(*instance, root);
  }

  std::vector<GLObject*> everything() {
    std::vector<GLObject*> all;
    for (GLObject* child : window->scene->getChildren())
      if (dynamic_cast<Body*>(child) || dynamic_cast<Cable*>(child)) all.push_back(child);
    return all;
  }
};

void BM_CutThenPaste200Modules300Cables(benchmark::State& state) {
  Board board;
  double cutMs = 0.0, pasteMs = 0.0;
  int64_t rounds = 0;
  LockProbe probe(board.instance.get());
  for (auto _ : state) {
    const auto t0 = Clock::now();
    CutSelectionCommand cut(board.root.get(), board.everything(), board.instance.get(),
                            board.clipboard ? kCutModeCut : kCutModeDelete, "Cut Selection");
    cut.Do();
    const auto t1 = Clock::now();
    PasteSelectionCommand paste(board.root.get(), board.instance.get(), cut.getSelectionText());
    paste.Do();
    const auto t2 = Clock::now();
    cutMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    pasteMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    ++rounds;
    if (board.root->getChildren().size() != size_t(kModules) ||
        board.root->getLinks().size() != size_t(kCables)) {
      state.SkipWithError("the paste did not bring the whole board back");
      break;
    }
  }
  state.counters["cut_ms"] = rounds ? cutMs / double(rounds) : 0.0;
  state.counters["paste_ms"] = rounds ? pasteMs / double(rounds) : 0.0;
  state.counters["longest_hold_ms"] = probe.longestMs();
  state.counters["clipboard"] = board.clipboard ? 1.0 : 0.0;
  state.counters["probes_preempted"] = probe.discarded();
}
BENCHMARK(BM_CutThenPaste200Modules300Cables)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
