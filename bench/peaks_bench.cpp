// The peak summary of a 10-minute stereo file in the media pool (44.1 kHz,
// 26.46 million frames per channel): both channels summarised again, as the
// first view asks after a data change. Target: under 50 ms.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ten_minute_wav.h"
#include "media/audio_data_provider.h"
#include "media/kx_audio_file.h"

namespace {

using namespace korvane;

constexpr unsigned kPeaksFrames =
    bench::TenMinuteStereoWav::kRate * bench::TenMinuteStereoWav::kSeconds;

struct TenMinuteStereo {
  bench::TenMinuteStereoWav wav{"peaks_bench"};
  std::unique_ptr<KxAudioFile> file = std::make_unique<KxAudioFile>(wav.path);
  TenMinuteStereo() {
    if (!file->open() || file->loadIntoRam() != 0) file.reset();
  }
};

TenMinuteStereo& tenMinutes() {
  static TenMinuteStereo f;
  return f;
}

// Both channels' summaries recomputed: every view released them, the next
// request summarises the data again.
void BM_PeaksSummaryTenMinuteStereo(benchmark::State& state) {
  KxAudioFile* file = tenMinutes().file.get();
  if (file == nullptr || file->frameCount() != kPeaksFrames) {
    state.SkipWithError("the 10-minute file did not load");
    return;
  }
  for (unsigned c = 0; c < 2; ++c) {
    file->getPeaksModel(c);
    file->releasePeaksModel(c);
  }
  for (auto _ : state) {
    for (unsigned c = 0; c < 2; ++c) {
      PeaksModel* m = file->getPeaksModel(c);
      benchmark::DoNotOptimize(m->peaks());
      file->releasePeaksModel(c);
    }
  }
  state.counters["frames"] = file->frameCount();
  state.SetBytesProcessed(int64_t(state.iterations()) * 2 * file->frameCount() * 8);
}
BENCHMARK(BM_PeaksSummaryTenMinuteStereo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first request builds the summary: allocation included.
void BM_PeaksModelBuildOneChannel(benchmark::State& state) {
  KxAudioFile* file = tenMinutes().file.get();
  if (file == nullptr) {
    state.SkipWithError("the 10-minute file did not load");
    return;
  }
  for (auto _ : state) {
    PeaksModel m(file->channelData(0), file->frameCount(), PeaksModel::kFramesPerPeak);
    benchmark::DoNotOptimize(m.peaks());
  }
}
BENCHMARK(BM_PeaksModelBuildOneChannel)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
