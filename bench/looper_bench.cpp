// Cost of the Looper at 48 kHz and blocks of 64 samples, per output sample ("ns_per_sample"),
// on a stereo media-pool file of one second looped at its own tempo (no sync source): direct
// rendering with the 6-point spline (stretch "None") and the overlap-add stretcher
// ("CHEAP-OLA", a fifth up); and with a new layout every block ("Number of beats" changed
// before each), counting the heap allocations the processing makes ("allocs_per_block", 0: the
// segment list lives in storage reserved when the streamer is made).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "bench/offline_module_run.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "modules/audiofile/audio_file_looper2.h"

namespace korvane {
namespace {

constexpr int kLooperBenchFrames = 48000;

// A stereo file of one second in the pool; its short name, or empty when it cannot be made.
std::string looperBenchFile(benchmark::State& state, std::string& path) {
  if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1")) {
    state.SkipWithError("libsndfile is not installed");
    return std::string();
  }
  path = std::filesystem::temp_directory_path() / "zimble-looper-bench.wav";
  {
    KxAudioFile out(path);
    if (!out.openForWrite(48000, 32, 2, 0)) {
      state.SkipWithError("cannot write the bench file");
      return std::string();
    }
    std::vector<double> frames(2 * kLooperBenchFrames);
    for (size_t k = 0; k < frames.size(); ++k) frames[k] = 0.5 * std::sin(double(k) * 0.003);
    out.writeDoubleFrames(frames.data(), kLooperBenchFrames);
    out.close();
  }
  MediaPool::instance()->load(path);
  return MediaPool::instance()->nameForPath(path);
}

void setUpLooper(Zimble& m, const std::string& name, double stretch) {
  Parameter* choice = m.getParameter(AudioFileLooper2::kAudioFile);
  m.setParameterText(choice, name);
  m.parameterChanged(AudioFileLooper2::kAudioFile, choice);
  bench::setModuleParameter(m, AudioFileLooper2::kTempo, 120.0);
  bench::setModuleParameter(m, AudioFileLooper2::kStretchType, stretch);
  bench::setModuleParameter(m, AudioFileLooper2::kPitchShift, 700.0);
}

void runLooper(benchmark::State& state, double stretch) {
  bench::usePrivateSettings();
  bench::QuietLog quiet;
  std::string path;
  const std::string name = looperBenchFile(state, path);
  if (name.empty()) return;
  bench::runModuleOffline(state, new AudioFileLooper2(), 64,
                          [&](Zimble& m) { setUpLooper(m, name, stretch); });
  MediaPool::instance()->unload(path);
  std::filesystem::remove(path);
}

void BM_LooperRelayoutEveryBlock(benchmark::State& state) {
  bench::usePrivateSettings();
  bench::QuietLog quiet;
  std::string path;
  const std::string name = looperBenchFile(state, path);
  if (name.empty()) return;
  {
    DSPInfo dsp(48000, 64, 1024, 4, 0, false);
    bench::OfflineModuleContext context;
    AudioFileLooper2 looper;
    looper.init(&context, &dsp);
    setUpLooper(looper, name, 0.0);
    looper.start();
    looper.process();  // commits the file
    uint64_t allocations = 0;
    double beats = 2.0;
    for (auto _ : state) {
      beats = beats == 2.0 ? 3.0 : 2.0;
      bench::setModuleParameter(looper, AudioFileLooper2::kBeats, beats);
      const uint64_t before = bench::countedThreadAllocations();
      looper.process();
      allocations += bench::countedThreadAllocations() - before;
      benchmark::DoNotOptimize(looper.sampleOutput(0));
    }
    state.counters["allocs_per_block"] =
        benchmark::Counter(double(allocations) / double(std::max<int64_t>(1, state.iterations())));
    state.counters["ns_per_sample"] = benchmark::Counter(
        64.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
  MediaPool::instance()->unload(path);
  std::filesystem::remove(path);
}

void BM_LooperStretchNone(benchmark::State& state) { runLooper(state, 0.0); }
void BM_LooperCheapOla(benchmark::State& state) { runLooper(state, 1.0); }

BENCHMARK(BM_LooperStretchNone);
BENCHMARK(BM_LooperCheapOla);
BENCHMARK(BM_LooperRelayoutEveryBlock);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
