// The Audio File Recorder at 64 channels, 32-bit float, 48 kHz, block 64: the processing
// thread's time per block (the post-clock tick: pulling 64 inputs, interleaving, handing the
// samples to the write request; the streamer thread writes to disk), as a share of the block
// period (1.333 ms; target under 5 %), the allocations in the tick, and the frames that did not
// reach the file.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

#include "bench/allocation_counter.h"
#include "bench/bench_support.h"
#include "media/media_host.h"
#include "media/streamer.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/zimble_context.h"
#include "modules/audiofile/audio_file_output.h"
#include "runtime/processing_thread.h"

namespace korvane::bench {
namespace {

constexpr int kRecorderBenchChannels = 64;
constexpr uint32_t kRecorderBenchBlock = 64;
constexpr int32_t kRecorderBenchRate = 48000;

// 64 sine outputs, one frequency each.
class RecorderBenchSource : public Zimble {
 public:
  RecorderBenchSource() {
    setPortCounts(PortKind::Sample, 0, kRecorderBenchChannels);
    for (size_t k = 0; k < kRecorderBenchTable; ++k)
      table_[k] = 0.5 * std::sin(6.283185307179586 * double(k) / double(kRecorderBenchTable));
  }
  // Table reads: the recorder, not the source, is what the figure is about.
  void process() override {
    for (uint32_t o = 0; o < uint32_t(kRecorderBenchChannels); ++o) {
      double* out = sampleOutput(o);
      const size_t step = o + 1;
      for (uint32_t k = 0; k < kRecorderBenchBlock; ++k)
        out[k] = table_[((position_ + k) * step) % kRecorderBenchTable];
    }
    position_ += kRecorderBenchBlock;
  }

 private:
  static constexpr size_t kRecorderBenchTable = 4096;
  double table_[kRecorderBenchTable];
  size_t position_ = 0;
};

void setRecorderParameter(AudioFileOutput& r, int32_t id, double value) {
  Parameter* p = r.getParameter(id);
  p->setValue(value);
  r.parameterChanged(id, p);
}

void BM_AudioFileOutput64ChannelFloat(benchmark::State& state) {
  usePrivateSettings();
  QuietLog quiet;
  if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1")) {
    state.SkipWithError("libsndfile is not installed");
    return;
  }
  NullZimbleContext context;
  DSPInfo dsp(kRecorderBenchRate, kRecorderBenchBlock, 1024, 4, 0, false, CpuFeatureFlags{});
  char folder[] = "/tmp/zimble-recorder-bench-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string file = std::string(folder) + "/bench.wav";
  int64_t frames = 0;
  uint64_t allocations = 0;
  {
    RecorderBenchSource source;
    source.init(&context, &dsp);
    auto recorder = std::make_unique<AudioFileOutput>(kRecorderBenchChannels);
    recorder->init(&context, &dsp);
    recorder->parameterChanged(kParamAll, nullptr);
    for (int i = 0; i < kRecorderBenchChannels; ++i) {
      ConnectionInfo info(source.getUID(), i, recorder->getUID(), i);
      recorder->addInputConnection(&source, info);
      recorder->channelConnectionOperation(kSideInput, uint32_t(i), 0);
      source.channelConnectionOperation(kSideOutput, uint32_t(i), 0);
    }
    setRecorderParameter(*recorder, AudioFileOutput::kBitDepth, 2.0);
    Parameter* name = recorder->getParameter(AudioFileOutput::kFile);
    name->setValue(file);
    recorder->setFilename();
    setRecorderParameter(*recorder, AudioFileOutput::kRecording, 1.0);
    uint64_t stamp = 0;
    {
      ProcessingThreadScope scope;
      // The first cycle records the evaluation plan; the count is of the steady state.
      recorder->tick(stamp, false);
      stamp += kRecorderBenchBlock;
      const uint64_t before = countedThreadAllocations();
      for (auto _ : state) {
        recorder->tick(stamp, false);
        stamp += kRecorderBenchBlock;
      }
      allocations = countedThreadAllocations() - before;
    }
    frames = recorder->framesRecorded();
    setRecorderParameter(*recorder, AudioFileOutput::kRecording, 0.0);
    recorder.reset();
  }
  while (Streamer::instance()->isFileOpenedInWrite(file))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(file, error);
  const int64_t inFile = error ? 0 : int64_t(bytes / (kRecorderBenchChannels * sizeof(float)));
  std::filesystem::remove_all(folder, error);
  const double blocks = double(state.iterations());
  state.counters["block_period_share_pct"] = benchmark::Counter(
      blocks * double(kRecorderBenchBlock) / (double(kRecorderBenchRate) * 100.0),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocations_per_block"] = double(allocations) / blocks;
  state.counters["dropped_frames"] = double(std::max<int64_t>(0, frames - inFile));
  state.counters["frames"] = double(frames);
}
BENCHMARK(BM_AudioFileOutput64ChannelFloat)->Iterations(30000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane::bench

BENCHMARK_MAIN();
