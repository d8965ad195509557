// Cost of the Vandrio Looper at 48 kHz and blocks of 64 samples, per output sample
// ("ns_per_sample"): a stereo media-pool file looped at a non-integer speed with each of the six
// interpolations, and the same file stretched to a bar of a playing 120 bpm sync source. The
// module is made by its class and processed offline once per block.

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
#include "modules/audiofile/vandrio_looper.h"

namespace korvane {
namespace {

constexpr int kLooperBenchFrames = 96000;

// A stereo 48 kHz pool file of two seconds; its short name, or empty when it cannot be made.
std::string looperBenchFile(benchmark::State& state, std::string& path) {
  bench::usePrivateSettings();
  if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1")) {
    state.SkipWithError("libsndfile is not installed");
    return {};
  }
  path = std::filesystem::temp_directory_path() / "zimble-vandrio-looper-bench.wav";
  KxAudioFile out(path);
  if (!out.openForWrite(48000, 32, 2, 0)) {
    state.SkipWithError("cannot write the bench file");
    return {};
  }
  std::vector<double> frames(2 * kLooperBenchFrames);
  for (size_t k = 0; k < frames.size(); ++k) frames[k] = std::sin(double(k) * 0.003);
  out.writeDoubleFrames(frames.data(), kLooperBenchFrames);
  out.close();
  MediaPool::instance()->load(path);
  return MediaPool::instance()->nameForPath(path);
}

void chooseLooperFile(Zimble& m, const std::string& name) {
  Parameter* choice = m.getParameter(AudioFileLooper::kAudioFile);
  m.setParameterText(choice, name);
  m.parameterChanged(AudioFileLooper::kAudioFile, choice);
}

void BM_VandrioLooperSpeed(benchmark::State& state) {
  bench::QuietLog quiet;
  std::string path;
  const std::string name = looperBenchFile(state, path);
  if (name.empty()) return;
  const double interpolation = double(state.range(0));
  bench::runModuleOffline(state, new AudioFileLooper(), 64, [&](Zimble& m) {
    bench::setModuleParameter(m, AudioFileLooper::kSpeed, 0.918);
    bench::setModuleParameter(m, AudioFileLooper::kInterpolation, interpolation);
    chooseLooperFile(m, name);
  });
  state.SetLabel("interpolation " + std::to_string(state.range(0)));
  MediaPool::instance()->unload(path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_VandrioLooperSpeed)->DenseRange(0, 5);

// A source that plays 4/4 at 120 bpm from position 0, advanced by the looper's own block.
class LooperBenchTransport : public SyncSource {
 public:
  void tick(uint32_t block, double rate) {
    TransportInfo& t = getTransportRecord();
    t.tempo = 120.0;
    t.timeSigNumerator = 4;
    t.timeSigDenominator = 4;
    t.playing = 1;
    t.ppqPos = double(sample_) / rate * 2.0;
    t.barStartPpq = std::floor(t.ppqPos / 4.0) * 4.0;
    t.validate(block, rate, "bench transport");
    notifyListeners();
    sample_ += block;
  }

 private:
  int64_t sample_ = 0;
};

// The looper that follows the source, ticked before every block.
class SyncedBenchLooper : public AudioFileLooper {
 public:
  void process() override {
    transport.tick(getDSPInfo()->bufferSize, getDSPInfo()->sampleRate);
    AudioFileLooper::process();
  }
  LooperBenchTransport transport;
};

void BM_VandrioLooperSynced(benchmark::State& state) {
  bench::QuietLog quiet;
  std::string path;
  const std::string name = looperBenchFile(state, path);
  if (name.empty()) return;
  auto* looper = new SyncedBenchLooper();
  looper->setSyncSource(&looper->transport);
  looper->transport.addListener(looper);
  bench::runModuleOffline(state, looper, 64, [&](Zimble& m) { chooseLooperFile(m, name); });
  MediaPool::instance()->unload(path);
  std::filesystem::remove(path);
}
BENCHMARK(BM_VandrioLooperSynced);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
