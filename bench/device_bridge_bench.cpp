// The bridge between the device library and the program, beyond the board's work:
//   BM_RoundTrip: one host block of 256 frames and 16 channels from the device object through
//     the bridge client, the socket and the program's bridge server (whose block writes the 16
//     channels as the endpoint does) and back into the host's buffers. Targets: median under
//     50 us, 99th percentile under 200 us (idle machine). Counters p50_us and p99_us.
//   BM_Adapter: the block adapter with 200-frame host blocks on a server size of 256, 16
//     channels, the program side a copy. Target: under 10 ns per frame and channel (counter
//     ns_per_frame_channel).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "device_library/device_object.h"
#include "device_library/slave_adapter.h"
#include "devices/bridge_server.h"
#include "platform/settings_store.h"
#include "tests/support/test_env.h"

namespace {

using namespace korvane;
using namespace korvane::devlib;

constexpr int32_t kChannels = 16;

void programBlock(bridge::BridgeSection* s, void*) {
  const int32_t B = s->buffSizeClient;
  for (int32_t c = 0; c < kChannels; ++c) {
    if (float* channel = bridge::channelBuffer(s, kChannels, B, c))
      for (int32_t k = 0; k < B; ++k) channel[k] = 0.25f;
  }
  s->midiStreamOutNumEvents = 0;
}

void programGone(void*) {}

// A private folder for the socket and the params file, and settings of its own.
struct BenchFolders {
  BenchFolders() {
    folder = temp.str();
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    platform::setSettingsFolder(folder);
  }
  testenv::TempDir temp{"zimble-bench"};
  std::string folder;
};

void BM_RoundTrip(benchmark::State& state) {
  static BenchFolders folders;
  BridgeServer* server = kvn_ah_server_create();
  if (kvn_ah_server_attach(server, programBlock, programGone, nullptr) != 0) {
    state.SkipWithError("the bridge server did not start");
    return;
  }
  ZimbleDevice device(44100, 256, kChannels);
  device.init();
  std::vector<std::vector<float>> buffers(kChannels, std::vector<float>(256));
  std::vector<float*> out;
  for (auto& b : buffers) out.push_back(b.data());
  std::vector<int> active(kChannels, 1);
  MIDIList fromHost, toHost;
  fromHost.reserve(64);
  toHost.reserve(2048);
  TransportInfo transport;
  auto call = [&] {
    toHost.clear();
    device.driveAudio(out.data(), 256, fromHost, toHost, transport, active.data());
  };
  // Until the program answers.
  for (int i = 0; i < 100000 && !device.isLaunched(); ++i) call();
  std::vector<double> times;
  times.reserve(1 << 20);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    call();
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["p50_us"] = times[times.size() / 2];
    state.counters["p99_us"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  }
  benchmark::DoNotOptimize(buffers[15][255]);
  kvn_ah_server_free(server);
}
BENCHMARK(BM_RoundTrip)->Iterations(20000)->Unit(benchmark::kMicrosecond);

class CopyProgram : public SlaveAdapterListener {
 public:
  void slaveCallback(float* const*, float* const* out, int32_t frames, MIDIList&, MIDIList&,
                     TransportInfo&) override {
    for (int32_t c = 0; c < kChannels; ++c) std::memcpy(out[c], source, size_t(frames) * sizeof(float));
  }
  float source[512] = {};
};

void BM_Adapter(benchmark::State& state) {
  CopyProgram program;
  SlaveAdapter adapter(0, kChannels, 256, 200, false, &program);
  std::vector<std::vector<float>> buffers(kChannels, std::vector<float>(200));
  std::vector<float*> out;
  for (auto& b : buffers) out.push_back(b.data());
  MIDIList fromHost, toHost;
  toHost.reserve(64);
  TransportInfo transport;
  for (auto _ : state) {
    toHost.clear();
    adapter.process(nullptr, out.data(), 200, fromHost, toHost, transport, nullptr);
    benchmark::DoNotOptimize(buffers[0][199]);
  }
  state.counters["ns_per_frame_channel"] = benchmark::Counter(
      double(state.iterations()) * 200.0 * kChannels,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Adapter);

}  // namespace

BENCHMARK_MAIN();
