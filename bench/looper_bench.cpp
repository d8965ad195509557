// Cost of the Looper at 48 kHz and blocks of 64 samples, per output sample ("ns_per_sample"),
// on a stereo media-pool file of one second looped at its own tempo (no sync source): direct
// rendering with the 6-point spline (stretch "None") and the overlap-add stretcher
// ("CHEAP-OLA", a fifth up).

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/offline_module_run.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "modules/audiofile/audio_file_looper2.h"

namespace korvane {
namespace {

constexpr int kLooperBenchFrames = 48000;

void runLooper(benchmark::State& state, double stretch) {
  bench::usePrivateSettings();
  bench::QuietLog quiet;
  if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1")) {
    state.SkipWithError("libsndfile is not installed");
    return;
  }
  const std::string path = std::filesystem::temp_directory_path() / "zimble-looper-bench.wav";
  {
    KxAudioFile out(path);
    if (!out.openForWrite(48000, 32, 2, 0)) {
      state.SkipWithError("cannot write the bench file");
      return;
    }
    std::vector<double> frames(2 * kLooperBenchFrames);
    for (size_t k = 0; k < frames.size(); ++k) frames[k] = 0.5 * std::sin(double(k) * 0.003);
    out.writeDoubleFrames(frames.data(), kLooperBenchFrames);
    out.close();
  }
  MediaPool* pool = MediaPool::instance();
  pool->load(path);
  const std::string name = pool->nameForPath(path);
  bench::runModuleOffline(state, new AudioFileLooper2(), 64, [&](Zimble& m) {
    Parameter* choice = m.getParameter(AudioFileLooper2::kAudioFile);
    m.setParameterText(choice, name);
    m.parameterChanged(AudioFileLooper2::kAudioFile, choice);
    bench::setModuleParameter(m, AudioFileLooper2::kTempo, 120.0);
    bench::setModuleParameter(m, AudioFileLooper2::kStretchType, stretch);
    bench::setModuleParameter(m, AudioFileLooper2::kPitchShift, 700.0);
  });
  pool->unload(path);
  std::filesystem::remove(path);
}

void BM_LooperStretchNone(benchmark::State& state) { runLooper(state, 0.0); }
void BM_LooperCheapOla(benchmark::State& state) { runLooper(state, 1.0); }

BENCHMARK(BM_LooperStretchNone);
BENCHMARK(BM_LooperCheapOla);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
