// The cost of the VST 2.x plug-in module around a plug-in: the test gain plug-in at 64 samples a
// block, 2 in / 2 out, processed through the module (time information, events, input copies or
// conversions, the plug-in call, latency and MIDI steps) against the same plug-in called
// directly, in both precisions. "ns_per_channel_sample" is the time per block over 2 x 64. The
// VST3 module the same way with the VST3 gain bundle (64 bits, and its 32-bit-only twin) against
// its processor called directly with the same process data.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/offline_module_run.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "hosts/vst2/zimble_vst.h"
#include "hosts/vst3/abi/vst3_fuid.h"
#include "hosts/vst3/abi/vst3_interfaces.h"
#include "hosts/vst3/host/vst3_host_objects.h"
#include "hosts/vst3/zimble_vst3.h"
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

// The VST3 gain bundle's class ids: 64-bit gain, and the one refusing 64-bit samples.
constexpr const char* kVST3Gain = "{5A474E31-0000-0000-5A69-6D626C654731}";
constexpr const char* kVST3Gain32 = "{5A474E32-0000-0000-5A69-6D626C654732}";

std::string vst3Bundle(const char* relative) {
  return std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/" + relative;
}

void vst3ModuleRun(benchmark::State& state, const char* classId, const char* bundle) {
  auto* m = new ZimbleVST3(classId, "Gain", "Zimble Tests", vst3Bundle(bundle), classId);
  m->setChannelRequest(2, 2);
  runModuleOffline(state, m, kBlock, [](Zimble& z) { setModuleParameter(z, 1, 0.5); });
  perChannelSample(state);
}

template <class T>
void vst3DirectRun(benchmark::State& state, const char* classId, const char* bundle,
                   const char* library) {
  using namespace vst3;
  void* handle = platform::openLibrary(vst3Bundle(bundle) + "/Contents/x86_64-linux/" + library +
                                       ".so")
                     .handle;
  auto entry = reinterpret_cast<ModuleEntryProc>(platform::findLibrarySymbol(handle, "ModuleEntry"));
  auto factoryOf =
      reinterpret_cast<GetFactoryProc>(platform::findLibrarySymbol(handle, "GetPluginFactory"));
  entry(handle);
  IPluginFactory* factory = factoryOf();
  ClassId cid{};
  fuidFromRegistryString(classId, cid);
  void* made = nullptr;
  factory->createInstance(cid.data(), iid::IComponent.data(), &made);
  auto* component = static_cast<IComponent*>(made);
  component->initialize(nullptr);
  auto* processor = queryAs<IAudioProcessor>(component, iid::IAudioProcessor);
  SpeakerArrangement stereo = 0x3;
  processor->setBusArrangements(&stereo, 1, &stereo, 1);
  const int32 size = sizeof(T) == 8 ? kSample64 : kSample32;
  ProcessSetup setup{kRealtime, size, int32(kBlock), 48000.0};
  processor->setupProcessing(setup);
  component->setActive(true);
  processor->setProcessing(true);
  std::vector<T> in(2 * kBlock, T(0.25)), out(2 * kBlock);
  T* inputs[2] = {in.data(), in.data() + kBlock};
  T* outputs[2] = {out.data(), out.data() + kBlock};
  AudioBusBuffers inBus{}, outBus{};
  inBus.numChannels = outBus.numChannels = 2;
  if constexpr (sizeof(T) == 8) {
    inBus.channelBuffers64 = inputs;
    outBus.channelBuffers64 = outputs;
  } else {
    inBus.channelBuffers32 = inputs;
    outBus.channelBuffers32 = outputs;
  }
  ZimbleVST3ParameterChanges inChanges(1), outChanges(1);
  ZimbleVST3EventList inEvents(256), outEvents(256);
  ProcessContext context{};
  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = size;
  data.numSamples = int32(kBlock);
  data.numInputs = data.numOutputs = 1;
  data.inputs = &inBus;
  data.outputs = &outBus;
  data.inputParameterChanges = &inChanges;
  data.outputParameterChanges = &outChanges;
  data.inputEvents = &inEvents;
  data.outputEvents = &outEvents;
  data.processContext = &context;
  for (auto _ : state) {
    processor->process(data);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  processor->setProcessing(false);
  component->setActive(false);
  processor->release();
  component->terminate();
  component->release();
  platform::closeLibrary(handle);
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

void BM_VST3Module64(benchmark::State& state) { vst3ModuleRun(state, kVST3Gain, "Gain.vst3"); }
void BM_VST3Direct64(benchmark::State& state) {
  vst3DirectRun<double>(state, kVST3Gain, "Gain.vst3", "Gain");
}
void BM_VST3Module32(benchmark::State& state) {
  vst3ModuleRun(state, kVST3Gain32, "module/Gain32.vst3");
}
void BM_VST3Direct32(benchmark::State& state) {
  vst3DirectRun<float>(state, kVST3Gain32, "module/Gain32.vst3", "Gain32");
}
BENCHMARK(BM_VST3Module64);
BENCHMARK(BM_VST3Direct64);
BENCHMARK(BM_VST3Module32);
BENCHMARK(BM_VST3Direct32);

}  // namespace
}  // namespace korvane::bench
BENCHMARK_MAIN();
