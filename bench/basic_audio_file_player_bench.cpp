// The Basic Audio File Player's six reads (nanoseconds per sample each) over a 48000-frame
// channel at positions that move by a non-integer step, and a whole 2-output block of the
// player on a media-pool file (time per 64-sample block).

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_pool_file.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/audiofile/basic_audio_file_player.h"

namespace korvane {
namespace {

constexpr int kPlayerBenchFrames = 48000;

void BM_BasicAudioFilePlayerRead(benchmark::State& state) {
  const int interpolation = int(state.range(0));
  // Guards as a pool file has them: 2 before, 39 after.
  std::vector<double> memory(kPlayerBenchFrames + 41);
  for (size_t k = 0; k < memory.size(); ++k) memory[k] = std::sin(double(k) * 0.01);
  const double* x = memory.data() + 2;
  double p = 0.0, sum = 0.0;
  for (auto _ : state) {
    for (int i = 0; i < 64; ++i) {
      sum += basicAudioFilePlayerRead(interpolation, x, p);
      p += 0.918;
      if (p >= kPlayerBenchFrames - 1) p -= kPlayerBenchFrames - 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * 64);
  state.SetLabel(std::string("interpolation ") + std::to_string(interpolation));
}
BENCHMARK(BM_BasicAudioFilePlayerRead)->DenseRange(0, 5);

// Feeds the four play inputs with constants and a moving position.
class PlayerBenchFeed : public Zimble {
 public:
  PlayerBenchFeed() { setPortCounts(PortKind::Sample, 0, 4); }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    for (uint32_t i = 0; i < n; ++i) {
      sampleOutput(0)[i] = 1.0;
      sampleOutput(1)[i] = 1.0;
      sampleOutput(2)[i] = position;
      sampleOutput(3)[i] = 0.5;
      position += 0.918;
      if (position >= 47999.0) position = 0.0;
    }
  }
  double position = 0.0;
};

void BM_BasicAudioFilePlayerBlock(benchmark::State& state) {
  bench::usePrivateSettings();
  bench::QuietLog quiet;
  std::vector<double> frames(2 * kPlayerBenchFrames);
  for (size_t k = 0; k < frames.size(); ++k) frames[k] = std::sin(double(k) * 0.003);
  const bench::BenchPoolFile file(state, "zimble-player-bench.wav", 48000, 2, frames);
  if (!file.loaded()) return;
  {
    NullZimbleContext context;
    DSPInfo dsp(48000, 64, 1024, 4, 0, false);
    PlayerBenchFeed feed;
    BasicAudioFilePlayer player(0, 2);
    feed.init(&context, &dsp);
    player.init(&context, &dsp);
    for (uint32_t k = 0; k < 4; ++k) {
      ConnectionInfo info(feed.getUID(), int(k), player.getUID(), int(k));
      player.addInputConnection(&feed, info);
      player.channelConnectionOperation(kSideInput, k, 0);
    }
    Parameter* choice = player.getParameter(BasicAudioFilePlayer::kAudioFile);
    player.setParameterText(choice, file.name());
    player.parameterChanged(BasicAudioFilePlayer::kAudioFile, choice);
    int64_t stamp = 0;
    for (auto _ : state) {
      double* block = nullptr;
      player.pull(&player.getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(block);
      stamp += 64;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64);
  }
}
BENCHMARK(BM_BasicAudioFilePlayerBlock);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
