// The plug-in host module around the test gain library (2 audio inputs and outputs, block 64):
// the module's whole process step, and the library's process called alone with ready float
// buffers. Their difference over 128 channel-samples (64 samples x 2 channels, each converted
// in and out) is the host's cost per channel-sample.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <vector>

#include "bench/bench_support.h"
#include "hosts/vst2/sdk/zimble_plugin.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "hosts/vst2/zimble_plug.h"

namespace {

using namespace korvane;

constexpr int kBlock = 64;
constexpr int kChannelSamples = kBlock * 2;

std::string gainLibrary() { return std::string(ZIMBLE_PLUG_FIXTURE_DIR) + "/plug_gain.so"; }

void hostOfNothing(ZimbleHost*, int32_t, int32_t, void*) {}

void BM_ZimblePlugProcess(benchmark::State& state) {
  bench::usePrivateSettings();
  bench::QuietLog quiet;
  korvane::ZimbleInstance instance;
  ZimbleGroupPtr root = bench::startMainGroup(instance, 44100, kBlock);
  auto* plug = new ZimblePlug("test.gain", "Test Gain", gainLibrary());
  if (!plug->init(&instance, root->getDSPInfo())) {
    state.SkipWithError("the gain library did not start");
    delete plug;
    return;
  }
  root->addZimble(plug);
  for (auto _ : state) {
    plug->process();
    benchmark::DoNotOptimize(plug->sampleOutput(1)[kBlock - 1]);
  }
  state.counters["ns_per_channel_sample"] = benchmark::Counter(
      double(state.iterations()) * kChannelSamples,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  bench::closeMainGroup(instance, root);
}
BENCHMARK(BM_ZimblePlugProcess);

void BM_GainLibraryAlone(benchmark::State& state) {
  void* library = dlopen(gainLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    state.SkipWithError("the gain library did not load");
    return;
  }
  auto create = reinterpret_cast<ZimbleNewInstance>(dlsym(library, "newInstance"));
  auto destroy = reinterpret_cast<ZimbleDeleteInstance>(dlsym(library, "deleteInstance"));
  ZimbleHost host{&hostOfNothing, nullptr};
  ZimblePlugin* instance = create("test.gain", &host);
  // The spectral work of the library as the module's configuration asks for it.
  bench::usePrivateSettings();
  korvane::ZimbleInstance board;
  ZimbleGroupPtr root = bench::startMainGroup(board, 44100, kBlock);
  const DSPInfo& info = *root->getDSPInfo();
  const int bins = int(info.binCount);
  ZimbleDSP dsp{};
  dsp.sampleRate = 44100;
  dsp.blockSize = kBlock;
  dsp.fftSize = int32_t(info.fftSize);
  dsp.bins = bins;
  dsp.framesPerBlock = int32_t(info.framesPerBlock);
  bench::closeMainGroup(board, root);
  instance->dispatcher(instance, ZIMBLE_OP_SET_DSP, &dsp, nullptr);
  std::vector<float> audio(4 * kBlock, 0.25f);
  float* in[2] = {audio.data(), audio.data() + kBlock};
  float* out[2] = {audio.data() + 2 * kBlock, audio.data() + 3 * kBlock};
  std::vector<ZimbleMidiBuffer> midi(4, ZimbleMidiBuffer{});
  const int perPort = dsp.framesPerBlock;
  std::vector<float> store(size_t(8 * perPort * bins), 0.0f);
  std::vector<float*> frames(size_t(8 * perPort));
  for (size_t i = 0; i < frames.size(); ++i) frames[i] = store.data() + i * size_t(bins);
  float** ports[8];
  for (int i = 0; i < 8; ++i) ports[i] = frames.data() + i * perPort;
  for (auto _ : state) {
    instance->process(instance, in, out, &midi[0], &midi[2], &ports[0], &ports[2], &ports[4],
                      &ports[6], nullptr, nullptr);
    benchmark::DoNotOptimize(out[1][kBlock - 1]);
  }
  state.counters["ns_per_channel_sample"] = benchmark::Counter(
      double(state.iterations()) * kChannelSamples,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  destroy(instance);
  dlclose(library);
}
BENCHMARK(BM_GainLibraryAlone);

}  // namespace

BENCHMARK_MAIN();
