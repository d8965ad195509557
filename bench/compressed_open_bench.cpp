// Opening a 10-minute mono FLAC and Ogg Vorbis file (44.1 kHz, made by sox once):
//  - PoolLoad: the media pool's load into memory (open, then decoding once);
//  - StreamOpen: the streamed reader's construction for a file whose length is not known yet
//    (the length is counted by decoding it), and CountedBefore for one counted before;
//  - PlayerChoose: how long choosing the file in the Audio File Player holds the calling (GUI)
//    thread, and how long until the file is open on its own thread.

#include <benchmark/benchmark.h>
#include <sys/time.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "media/streamed_read.h"
#include "model/dsp_info.h"
#include "model/zimble_commands.h"
#include "model/zimble_context.h"
#include "modules/audiofile/audio_file_streamer.h"

namespace {

using namespace korvane;

struct CompressedFiles {
  std::string flac, ogg;
  CompressedFiles() {
    const std::string dir =
        (std::filesystem::temp_directory_path() / "zimble_compressed_open_bench").string();
    std::filesystem::create_directories(dir);
    flac = dir + "/ten.flac";
    ogg = dir + "/ten.ogg";
    const std::string synth = " synth 600 sine 100-4000 vol 0.5 2>/dev/null";
    if (!std::filesystem::exists(flac))
      std::system(("sox -D -n -r 44100 -c 1 -b 16 " + flac + synth).c_str());
    if (!std::filesystem::exists(ogg))
      std::system(("sox -D -n -r 44100 -c 1 -C 3 " + ogg + synth).c_str());
    loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1");
  }
  const std::string& of(int64_t which) const { return which == 0 ? flac : ogg; }
};

CompressedFiles& files() {
  static CompressedFiles f;
  return f;
}

// A new modification time: the file counts as not counted before.
void touch(const std::string& path) {
  static long tick = 0;
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_usec = (times[0].tv_usec + ++tick) % 1000000;
  times[1] = times[0];
  utimes(path.c_str(), times);
}

void BM_PoolLoad(benchmark::State& state) {
  const std::string& path = files().of(state.range(0));
  for (auto _ : state) {
    KxAudioFile audio(path);
    if (!audio.open() || audio.loadIntoRam() != 0) {
      state.SkipWithError("load failed");
      return;
    }
    benchmark::DoNotOptimize(audio.channelData(0)[audio.frameCount() - 1]);
  }
}
BENCHMARK(BM_PoolLoad)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr uint32_t kFlags =
    StreamedAudioFileRead::kPreloadFirst | StreamedAudioFileRead::kPreloadLast |
    StreamedAudioFileRead::kFreeOnReturn | StreamedAudioFileRead::kPlayThroughUnderflow;

void BM_StreamOpen(benchmark::State& state) {
  const std::string& path = files().of(state.range(0));
  const bool countedBefore = state.range(1) != 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!countedBefore) touch(path);
    state.ResumeTiming();
    auto* r = new StreamedAudioFileRead(path, nullptr, nullptr, 1000, 0, 4096, kFlags);
    benchmark::DoNotOptimize(r->frameCount());
    state.PauseTiming();
    Streamer::instance()->closeFile(r, true);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StreamOpen)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"ogg", "counted_before"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// Keeps the player's posts; the command that installs an opened file is run as the GUI idle would.
class BenchContext : public NullZimbleContext {
 public:
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    std::lock_guard<std::mutex> hold(mutex);
    if (kind == kEventModuleCommand && event) commands.push_back(event->name);
    changed.notify_all();
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> commands;
};

void BM_PlayerChoose(benchmark::State& state) {
  bench::usePrivateSettings();
  const std::string& path = files().of(state.range(0));
  DSPInfo dsp(44100, 256, 1024, 4, 0, false);
  BenchContext context;
  double guiSeconds = 0, openSeconds = 0;
  for (auto _ : state) {
    AudioFileStreamer player(1);
    player.init(&context, &dsp);
    touch(path);
    const auto t0 = std::chrono::steady_clock::now();
    player.setAudioFile(path);
    const auto t1 = std::chrono::steady_clock::now();
    {
      std::unique_lock<std::mutex> hold(context.mutex);
      context.changed.wait(hold, [&] { return !player.isOpening() || !context.commands.empty(); });
      context.commands.clear();
    }
    player.executeCommand(AudioFileStreamer::kFileOpenedCommand, "");
    const auto t2 = std::chrono::steady_clock::now();
    if (player.stream() == nullptr) {
      state.SkipWithError("not opened");
      return;
    }
    guiSeconds += std::chrono::duration<double>(t1 - t0).count();
    openSeconds += std::chrono::duration<double>(t2 - t0).count();
  }
  state.counters["gui_thread_ms"] = 1000.0 * guiSeconds / double(state.iterations());
  state.counters["open_ms"] = 1000.0 * openSeconds / double(state.iterations());
}
BENCHMARK(BM_PlayerChoose)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("ogg")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
