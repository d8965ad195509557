// The main window's idle tick while the board plays on the timer driver:
// the steady tick as the GUI timer calls it, and the tick that does all its
// work at once (load texts, play text and a changed title). Needs an X
// display (run under xvfb-run when there is none). Target: under 50 us.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "app/main_window.h"
#include "app/status_bar.h"
#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "engine/device_manager.h"
#include "engine/timers.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "model/gui_timer.h"

namespace {

using namespace korvane;

struct PlayingWindow {
  std::unique_ptr<ZimbleInstance> instance;
  ZimbleGroupPtr group;
  ZimbleMainWindow* window = nullptr;
  bool ok = false;

  PlayingWindow() {
    bench::usePrivateSettings();
    if (!bench::startWxOnDisplay("app_idle_bench")) return;
    Timer::setSettleMilliseconds(0);
    HostGUITimer::instance()->start();
    instance = std::make_unique<ZimbleInstance>();
    group = bench::startMainGroup(*instance, 48000, 256);
    window = new ZimbleMainWindow(nullptr, wxID_ANY, "Korvane Zimble", wxPoint(0, 0), wxDefaultSize,
                                  wxDEFAULT_FRAME_STYLE, instance.get());
    window->buildGUI();
    window->updateTitle();
    window->Show();
    window->togglePlay(false, false);
    ok = DeviceManager::instance()->isPlaying(instance.get(), true);
  }
};

PlayingWindow& playing() {
  static PlayingWindow* p = new PlayingWindow;  // lives for the program
  return *p;
}

void BM_app_idle_tick_steady(benchmark::State& state) {
  PlayingWindow& p = playing();
  if (!p.ok) {
    state.SkipWithError("no X display or the board did not start");
    return;
  }
  for (auto _ : state) p.window->onGuiIdle(66.0);
}
BENCHMARK(BM_app_idle_tick_steady);

void BM_app_idle_tick_full(benchmark::State& state) {
  PlayingWindow& p = playing();
  if (!p.ok) {
    state.SkipWithError("no X display or the board did not start");
    return;
  }
  DSPInfo* info = p.instance->getDSPInfo();
  int flip = 0;
  for (auto _ : state) {
    // Every piece of the tick at once: the load texts, the play text and a title change.
    p.window->updateLoadStatus();
    p.window->setStatusText(
        flip ? "x" : playingText(int(info->sampleRateInt), int(info->bufferSize)),
        kStatusPlayField);
    p.instance->modifiedFlag.store(flip);
    p.window->onGuiIdle(66.0);
    flip ^= 1;
  }
}
BENCHMARK(BM_app_idle_tick_full);

}  // namespace

BENCHMARK_MAIN();
