// The media pool window's audio list with 200 files, inside a real window: one redraw of the
// list (every row's cells and texts, the RAM line) painted at once (target under 4 ms). Needs an
// X display (DISPLAY).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/frame.h>

#include <filesystem>
#include <string>

#include "bench/bench_support.h"
#include "bench/gui_bench_support.h"
#include "dialogs/media_pool_gui.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "model/gui_timer.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"

namespace korvane {
namespace {

constexpr int kMediaBenchFiles = 200;

void BM_MediaListRedraw200Files(benchmark::State& state) {
  if (!bench::startWxOnDisplay("media_list_redraw_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  bench::usePrivateSettings();
  char pattern[] = "/tmp/zimble_media_bench_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  if (!loadAudioLibraries("", kDefaultSndfileLibrary)) {
    state.SkipWithError("libsndfile missing");
    return;
  }
  MediaPool* pool = MediaPool::instance();
  pool->buildFileTypeLists();
  for (int i = 0; i < kMediaBenchFiles; ++i) {
    const std::string path = folder + "/take_" + std::to_string(1000 + i) + ".wav";
    {
      KxAudioFile file(path);
      file.openForWrite(48000, 16, 2, 0);
      const float frames[64] = {0.25f};
      file.writeFloatFrames(frames, 32);
    }
    pool->load(path);
  }
  auto* window = new MediaPoolGUI(nullptr, wxPoint(0, 0), wxSize(850, 440));
  window->SetClientSize(850, 440);
  window->Show(true);
  for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
  MediaPoolList* list = window->getList(0);
  if (list->getRowPaths().size() != size_t(kMediaBenchFiles)) state.SkipWithError("files missing");
  wxWindow* host = VSTGUI::wxWindowOf(window->getFrame());
  for (auto _ : state) {
    list->invalid();
    host->Update();
  }
  state.SetLabel("ms per redraw of the 200-row list");
  window->Destroy();
  for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
  pool->unloadAll();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MediaListRedraw200Files)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
