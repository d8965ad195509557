// The polyphony and DSP adapter commands on a group of 50 modules while the
// timer driver runs the board at block 64, 48 kHz, through the instance's
// undo history (no board window).
//
// BM_PolyphonizeTo16AndBack: one "Polyphonize" to 16 voices and its Undo per
// iteration; BM_DSPAdaptAndBack: one "DSP Adapt" (x2) and its Undo.
// The iteration time is the GUI thread's time for the round trip. Counters:
// longest_hold_ms (the longest stretch in which a probe thread found the graph
// lock taken: an upper bound of the longest single hold, one block is
// 1.33 ms), skipped_per_round_trip (blocks the timer driver skipped because an
// edit held the lock).

#include <benchmark/benchmark.h>
#include <wx/cmdproc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "board/board_services.h"
#include "board/commands/dsp_adapt_commands.h"
#include "board/commands/polyphony_commands.h"
#include "engine/board_io.h"
#include "engine/device_manager.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/board_file_services.h"
#include "files/board_io_binding.h"
#include "model/zimble.h"
#include "registry/factory.h"

namespace {

using namespace korvane;

constexpr int kSampleRate = 48000;
constexpr int kBlock = 64;
constexpr int kModules = 50;
constexpr char kVoiceType[] = "com.korvane.bench.Voice";
constexpr char kStageType[] = "com.korvane.bench.Stage";

// The group's members: the voice and its stages, each kind with its own type id.
class Stage : public bench::ChainStage {
 public:
  explicit Stage(bool voice) : ChainStage(voice, 0.5) {
    setTypeId(voice ? kVoiceType : kStageType);
  }
};

template <bool kVoice>
Zimble* makeStage() {
  return new Stage(kVoice);
}

void useBenchEnvironment() {
  static bool done = [] {
    bench::usePrivateSettings();
    bench::usePluginKinds(
        {{kVoiceType, "Voice", makeStage<true>}, {kStageType, "Stage", makeStage<false>}});
    setBoardSerializer(installBoardFileSerializer());
    return true;
  }();
  (void)done;
}

// Watches the graph lock from its own thread: the longest time it stayed taken.
class LockProbe {
 public:
  explicit LockProbe(ZimbleInstance* instance) : instance_(instance) {
    thread_ = std::thread([this] { run(); });
  }
  ~LockProbe() {
    stop_ = true;
    thread_.join();
  }
  double longestMs() const { return longest_.load() * 1e3; }

 private:
  void run() {
    using Clock = std::chrono::steady_clock;
    bool failing = false;
    Clock::time_point since;
    while (!stop_) {
      const Clock::time_point now = Clock::now();
      if (instance_->tryLockGraph()) {
        instance_->unlockGraph();
        if (failing) {
          const double held = std::chrono::duration<double>(now - since).count();
          if (held > longest_.load()) longest_ = held;
          failing = false;
        }
      } else if (!failing) {
        failing = true;
        since = now;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  ZimbleInstance* instance_;
  std::atomic<bool> stop_{false};
  std::atomic<double> longest_{0.0};
  std::thread thread_;
};

struct Board {
  Board() {
    useBenchEnvironment();
    root = bench::startMainGroup(instance, kSampleRate, kBlock);
    // The group: MIDI in -> voice -> 49 stages -> out 0; the voice's activity -> out 1.
    group = new ZimbleGroup(root.get());
    group->init(&instance, instance.getDSPInfo());
    root->addZimble(group);
    group->setChannels(0, 2, 1, 0, 0, 0, 0, 0, 0, 0);
    Zimble* previous = nullptr;
    for (int i = 0; i < kModules; ++i) {
      Zimble* m = Factory::instance()->newInstance(&instance, i == 0 ? kVoiceType : kStageType, "");
      m->init(&instance, group->getDSPInfo());
      group->addZimble(m);
      if (previous == nullptr) {
        group->linkZimbles(ZimbleLink(group->getUID(), 0, m->getUID(), 0), false);
        group->linkZimbles(ZimbleLink(m->getUID(), 1, group->getUID(), 1), false);
      } else {
        group->linkZimbles(ZimbleLink(previous->getUID(), 0, m->getUID(), 0), false);
      }
      previous = m;
    }
    group->linkZimbles(ZimbleLink(previous->getUID(), 0, group->getUID(), 0), false);
    root->setChannels(0, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    root->linkZimbles(ZimbleLink(group->getUID(), 0, root->getUID(), 0), false);
    editor = std::make_unique<BoardEditor>(&instance);

    skippedBefore = bench::playOnTimerDriver(instance);
  }
  ~Board() {
    DeviceManager::instance()->playStopRequest(&instance, false);
    editor->getCommandProcessor()->ClearCommands();
    editor.reset();
    bench::closeMainGroup(instance, root);
  }
  uint64_t skipped() {
    return DeviceManager::instance()->getSkippedBlocks(&instance) - skippedBefore;
  }

  ZimbleInstance instance;
  ZimbleGroupPtr root;
  ZimbleGroup* group = nullptr;
  std::unique_ptr<BoardEditor> editor;
  uint64_t skippedBefore = 0;
};

template <class MakeCommand>
void roundTrips(benchmark::State& state, MakeCommand make) {
  Board board;
  wxCommandProcessor* history = board.editor->getCommandProcessor();
  int64_t trips = 0;
  double longest = 0.0;
  {
    LockProbe probe(&board.instance);
    for (auto _ : state) {
      if (!submitCommand(&board.instance, make(board))) {
        state.SkipWithError("the command failed");
        break;
      }
      history->Undo();
      history->ClearCommands();
      ++trips;
    }
    longest = probe.longestMs();
  }
  state.counters["longest_hold_ms"] = longest;
  state.counters["skipped_per_round_trip"] =
      trips > 0 ? double(board.skipped()) / double(trips) : 0.0;
}

void BM_PolyphonizeTo16AndBack(benchmark::State& state) {
  roundTrips(state, [](Board& b) {
    return new PolyphonizeCommand(b.root.get(), b.group, &b.instance, 16, 0, 0, false);
  });
}
BENCHMARK(BM_PolyphonizeTo16AndBack)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DSPAdaptAndBack(benchmark::State& state) {
  roundTrips(state, [](Board& b) {
    return new DSPAdaptCommand(b.root.get(), b.group, &b.instance, true, 2.0);
  });
}
BENCHMARK(BM_DSPAdaptAndBack)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OneSampleAdaptAndBack(benchmark::State& state) {
  roundTrips(state, [](Board& b) {
    return new DSPAdaptCommand(b.root.get(), b.group, &b.instance, false, 1.0);
  });
}
BENCHMARK(BM_OneSampleAdaptAndBack)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
