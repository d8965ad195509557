// Time inside the audio device module's stream callback, as a fraction of the
// block period (64 frames at 48000 Hz): an empty board, and 8 device inputs
// cabled to 8 device outputs. The callback is called directly with PortAudio's
// buffer layout (32-bit float, non-interleaved); no device is opened.
//
// Counter: block_fraction (callback time / block period; the budget is 1).

#include <benchmark/benchmark.h>
#include <portaudio.h>
#include <stdlib.h>

#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "devices/audio_device.h"
#include "engine/zimble_instance.h"

namespace {

using namespace korvane;

constexpr int kRate = 48000;
constexpr int kBlock = 64;

void connect(Zimble& source, int output, Zimble& target, int input) {
  ConnectionInfo info(source.getUID(), output, target.getUID(), input);
  target.addInputConnection(&source, info);
  target.channelConnectionOperation(kSideInput, input, 0);
  source.channelConnectionOperation(kSideOutput, output, 0);
}

void runCallback(benchmark::State& state, uint32_t channels, bool cabled) {
  bench::usePrivateSettings();
  auto instance = std::make_unique<ZimbleInstance>();
  instance->init(kRate, kBlock);
  const uint32_t outs = channels == 0 ? 2 : channels;
  auto device = std::make_unique<AudioDevice>("AudioDuplex_bench", -1, channels, outs, 2);
  device->init(instance.get(), instance->getDSPInfo());
  instance->setRootModule(device.get());
  if (cabled)
    for (uint32_t c = 0; c < channels; ++c) connect(*device, int(c), *device, int(c));
  std::vector<std::vector<float>> in(channels, std::vector<float>(kBlock, 0.25f));
  std::vector<std::vector<float>> out(outs, std::vector<float>(kBlock, 0.0f));
  std::vector<const float*> inPtr;
  std::vector<float*> outPtr;
  for (auto& b : in) inPtr.push_back(b.data());
  for (auto& b : out) outPtr.push_back(b.data());
  PaStreamCallbackTimeInfo time{};
  for (auto _ : state) {
    AudioDevice::audioStreamCallback(inPtr.data(), outPtr.data(), kBlock, &time, 0, device.get());
    benchmark::DoNotOptimize(outPtr[0][kBlock - 1]);
  }
  const double period = double(kBlock) / kRate;
  state.counters["block_fraction"] =
      benchmark::Counter(double(state.iterations()) * period,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  instance->setRootModule(nullptr);
  device.reset();
  instance.reset();
}

void BM_CallbackEmptyBoard(benchmark::State& state) { runCallback(state, 0, false); }
void BM_Callback8In8Out(benchmark::State& state) { runCallback(state, 8, true); }

BENCHMARK(BM_CallbackEmptyBoard);
BENCHMARK(BM_Callback8In8Out);

}  // namespace

BENCHMARK_MAIN();
