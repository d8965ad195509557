// The cost of the VST 2.x plug-in module around a plug-in: the test gain plug-in at 64 samples a
// block, 2 in / 2 out, processed through the module (time information, events, input copies or
// conversions, the plug-in call, latency and MIDI steps) against the same plug-in called
// directly, in both precisions. "ns_per_channel_sample" is the time per block over 2 x 64.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/offline_module_run.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "hosts/vst2/zimble_vst.h"
#include "platform/library_loader.h"

namespace korvane::bench {
namespace {

constexpr uint32_t kBlock = 64;
constexpr double kChannelSamples = 2.0 * kBlock;

std::string fixture(const char* name) {
  return std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/module/" + name + ".so";
}

void perChannelSample(benchmark::State& state) {
  state.counters["ns_per_channel_sample"] =
      benchmark::Counter(kChannelSamples, benchmark::Counter::kIsIterationInvariantRate |
                                              benchmark::Counter::kInvert);
}

void moduleRun(benchmark::State& state, const char* name) {
  auto* vst = new ZimbleVST("1517119342_2_2", name, "Zimble Fixtures", fixture(name));
  runModuleOffline(state, vst, kBlock, [](Zimble& m) { setModuleParameter(m, 0, 0.5); });
  perChannelSample(state);
}

template <class T>
void directRun(benchmark::State& state, const char* name) {
  void* library = platform::openLibrary(fixture(name)).handle;
  auto entry = reinterpret_cast<vst2::VSTPluginMainProc>(
      platform::findLibrarySymbol(library, vst2::kEntryName));
  vst2::AEffect* e = entry(&ZimbleVST::audioMaster);
  e->dispatcher(e, vst2::effOpen, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
  e->setParameter(e, 0, 0.5f);
  std::vector<T> in(2 * kBlock, T(0.25)), out(2 * kBlock);
  T* inputs[2] = {in.data(), in.data() + kBlock};
  T* outputs[2] = {out.data(), out.data() + kBlock};
  for (auto _ : state) {
    if constexpr (sizeof(T) == 8) {
      e->processDoubleReplacing(e, inputs, outputs, kBlock);
    } else {
      e->processReplacing(e, inputs, outputs, kBlock);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  e->dispatcher(e, vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
  e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.0f);
  platform::closeLibrary(library);
  perChannelSample(state);
}

void BM_VST2Module64(benchmark::State& state) { moduleRun(state, "module_gain"); }
void BM_VST2Direct64(benchmark::State& state) { directRun<double>(state, "module_gain"); }
void BM_VST2Module32(benchmark::State& state) { moduleRun(state, "module_gain32"); }
void BM_VST2Direct32(benchmark::State& state) { directRun<float>(state, "module_gain32"); }
BENCHMARK(BM_VST2Module64);
BENCHMARK(BM_VST2Direct64);
BENCHMARK(BM_VST2Module32);
BENCHMARK(BM_VST2Direct32);

}  // namespace
}  // namespace korvane::bench
BENCHMARK_MAIN();
