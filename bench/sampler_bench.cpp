// Cost of the Vandrio Sampler at 48 kHz and blocks of 64 samples with all twelve keys sounding:
// every key plays one 44.1 kHz media-pool file (a non-integer step, so every sample is
// interpolated), restarted by note-ons every 2048 blocks before it ends. "ns_per_sample" is the
// time per sample of the block (all twelve outputs), "ns_per_key_sample" per sample of one
// output.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/bench_pool_file.h"
#include "bench/bench_support.h"
#include "model/dsp_info.h"
#include "model/zimble_context.h"
#include "modules/envelopes/vandrio_sampler.h"

namespace korvane {
namespace {

constexpr int kSamplerBenchFrames = 150000;  // about 3.4 s of output at the step 44100/48000
constexpr int64_t kSamplerBenchRestart = 2048;

// Note-ons for the twelve keys in the first block and every kSamplerBenchRestart blocks after.
class SamplerBenchNotes : public Zimble {
 public:
  SamplerBenchNotes() {
    setPortCounts(PortKind::Sample, 0, 1);
    setPortCounts(PortKind::MIDI, 0, 1);
  }
  void process() override {
    if (blocks_++ % kSamplerBenchRestart != 0) return;
    for (uint8_t k = 0; k < 12; ++k)
      midiOutput(0).push_back(MIDIEvent::make(0x90, uint8_t(60 + k), 100, 0));
  }

 private:
  int64_t blocks_ = 0;
};

void BM_SamplerTwelveKeys(benchmark::State& state) {
  bench::usePrivateSettings();
  bench::QuietLog quiet;
  std::vector<double> frames(kSamplerBenchFrames);
  for (size_t k = 0; k < frames.size(); ++k) frames[k] = 0.5 * std::sin(double(k) * 0.031);
  const bench::BenchPoolFile file(state, "zimble-sampler-bench.wav", 44100, 1, frames);
  if (!file.loaded()) return;
  {
    NullZimbleContext context;
    DSPInfo dsp(48000, 64, 1024, 4, 0, false);
    SamplerBenchNotes notes;
    CheapoSampler sampler;
    notes.init(&context, &dsp);
    sampler.init(&context, &dsp);
    ConnectionInfo info(notes.getUID(), 1, sampler.getUID(), 0);
    sampler.addInputConnection(&notes, info);
    sampler.channelConnectionOperation(kSideInput, 0, 0);
    for (int32_t k = 0; k < CheapoSampler::kKeys; ++k) {
      Parameter* choice = sampler.getParameter(k);
      sampler.setParameterText(choice, file.name());
      sampler.parameterChanged(k, choice);
    }
    int64_t stamp = 0;
    for (auto _ : state) {
      double* block = nullptr;
      sampler.pull(&sampler.getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(block);
      stamp += 64;
    }
    if (sampler.sampleOutput(11)[63] == 0.0 && sampler.sampleOutput(11)[62] == 0.0)
      state.SkipWithError("key B is silent");
    state.counters["ns_per_sample"] = benchmark::Counter(
        64.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_key_sample"] = benchmark::Counter(
        64.0 * 12, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  }
}
BENCHMARK(BM_SamplerTwelveKeys);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
