// The cost of the VST 2.x plug-in module around a plug-in: the test gain plug-in at 64 samples a
// block, 2 in / 2 out, processed through the module (time information, events, input copies or
// conversions, the plug-in call, latency and MIDI steps) against the same plug-in called
// directly, in both precisions. "ns_per_channel_sample" is the time per block over 2 x 64. The
// VST3 module the same way with the VST3 gain bundle (64 bits, and its 32-bit-only twin) against
// its processor called directly with the same process data.
// The same for the CLAP module with the CLAP test gain (64 bits; 32 bits with the gain whose
// output port has no 64-bit samples), in the same run; then 256 notes into one block's input
// events of the CLAP test instrument (which only reads them), a warm start of the CLAP factory
// from caches of 200 plug-ins (no probe), and
// a cold scan of 20 ".clap" files in the probe program; the same two for the VST3 factory over
// 20 gain bundles with their own class ids.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>
#include <vector>

#include "bench/offline_module_run.h"
#include "hosts/clap/host/clap_dll_cache.h"
#include "hosts/clap/scanner/clap_factory.h"
#include "hosts/clap/zimble_clap.h"
#include "hosts/common/plugin_scan.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "hosts/vst2/zimble_vst.h"
#include "hosts/vst3/abi/vst3_fuid.h"
#include "hosts/vst3/abi/vst3_interfaces.h"
#include "hosts/vst3/host/vst3_host_objects.h"
#include "hosts/vst3/host/vst3_class_record.h"
#include "hosts/vst3/scanner/vst3_factory.h"
#include "hosts/vst3/zimble_vst3.h"
#include "platform/library_loader.h"
#include "tests/hosts/clap/fixtures/clap_fixture_probe.h"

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

// ---- CLAP

std::string clapFixture(const char* relative) {
  return std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/" + relative;
}

void clapModuleRun(benchmark::State& state, const char* id, const char* file) {
  auto* clap = new ZimbleCLAP(id, "Gain", "Zimble Tests", clapFixture(file), id);
  runModuleOffline(state, clap, kBlock, [](Zimble& m) { setModuleParameter(m, 0, 0.5); });
  perChannelSample(state);
}

// The plug-in's own process call with buffers of the module's layout and empty event lists.
template <class T>
void clapDirectRun(benchmark::State& state, const char* id, const char* file) {
  void* library = platform::openLibrary(clapFixture(file)).handle;
  const auto* entry = static_cast<const clap::clap_plugin_entry*>(
      platform::findLibrarySymbol(library, "clap_entry"));
  entry->init(clapFixture(file).c_str());
  const auto* factory = static_cast<const clap::clap_plugin_factory*>(
      entry->get_factory(clap::CLAP_PLUGIN_FACTORY_ID));
  clap::clap_host host{};
  host.clap_version = clap::CLAP_VERSION;
  host.get_extension = [](const clap::clap_host*, const char*) -> const void* { return nullptr; };
  const clap::clap_plugin* plugin = factory->create_plugin(factory, &host, id);
  plugin->init(plugin);
  plugin->activate(plugin, 48000, kBlock, kBlock);
  plugin->start_processing(plugin);
  std::vector<T> in(2 * kBlock, T(0.25)), out(2 * kBlock);
  T* inputs[2] = {in.data(), in.data() + kBlock};
  T* outputs[2] = {out.data(), out.data() + kBlock};
  clap::clap_audio_buffer ins{}, outs{};
  ins.channel_count = outs.channel_count = 2;
  if constexpr (sizeof(T) == 8) {
    ins.data64 = inputs;
    outs.data64 = outputs;
  } else {
    ins.data32 = inputs;
    outs.data32 = outputs;
  }
  clap::clap_input_events none{};
  none.size = [](const clap::clap_input_events*) -> uint32_t { return 0; };
  none.get = [](const clap::clap_input_events*, uint32_t) -> const clap::clap_event_header* {
    return nullptr;
  };
  clap::clap_output_events sink{};
  sink.try_push = [](const clap::clap_output_events*, const clap::clap_event_header*) { return false; };
  clap::clap_process proc{};
  proc.frames_count = kBlock;
  proc.audio_inputs = &ins;
  proc.audio_outputs = &outs;
  proc.audio_inputs_count = proc.audio_outputs_count = 1;
  proc.in_events = &none;
  proc.out_events = &sink;
  for (auto _ : state) {
    plugin->process(plugin, &proc);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  plugin->stop_processing(plugin);
  plugin->deactivate(plugin);
  plugin->destroy(plugin);
  entry->deinit();
  platform::closeLibrary(library);
  perChannelSample(state);
}

// 256 notes on the instrument's first MIDI input, converted into one block's input events.
void BM_CLAPNotes256(benchmark::State& state) {
  DSPInfo dsp(48000, kBlock, 1024, 4, 0, false);
  OfflineModuleContext context;
  auto module = std::make_unique<ZimbleCLAP>("com.zimble.tests.synth", "Synth", "Zimble Tests",
                                             clapFixture("more/Synth.clap"), "com.zimble.tests.synth");
  module->init(&context, &dsp);
  module->start();
  // The instrument only reads them (it sends nothing back).
  auto probe = reinterpret_cast<ClapFixtureProbeFn>(platform::findLibrarySymbol(
      CLAPDLLCache::instance()->handle(clapFixture("more/Synth.clap")), "clap_fixture_probe"));
  probe()->echoNotes = false;
  // As an input gives them: in time order, four at each of the block's 64 samples.
  std::vector<MIDIEvent>& notes = module->midiInput(0);
  for (int k = 0; k < 256; ++k)
    notes.push_back(MIDIEvent::make(uint8_t(k % 2 ? 0x80 : 0x90), uint8_t(36 + k / 2 % 64), 100,
                                    int32_t(k / 4)));
  for (auto _ : state) {
    module->process();
    module->midiOutput(0).clear();
    benchmark::ClobberMemory();
  }
  module->stop();
  probe()->echoNotes = true;
}

namespace fs = std::filesystem;

// A private home whose plug-in folder (~/.clap, ~/.vst3) holds the given plug-ins (files or
// bundles, copied under the given names), and a data folder; no other folder from the
// environment.
struct PluginBenchHome {
  PluginBenchHome(const std::string& folder,
                  const std::vector<std::pair<fs::path, std::string>>& plugins) {
    root = fs::temp_directory_path() / ("zimble-plugin-bench-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / folder);
    fs::create_directories(root / "data");
    for (const auto& [source, name] : plugins)
      fs::copy(source, root / folder / name, fs::copy_options::recursive);
    ::setenv("HOME", root.c_str(), 1);
    ::unsetenv("CLAP_PATH");
  }
  ~PluginBenchHome() { fs::remove_all(root); }
  // A factory's options: the data folder and the probe program.
  template <class Options>
  Options factoryOptions() const {
    Options o;
    o.dataFolder = (root / "data").string();
    o.probeProgram = ZIMBLE_PROBE_PROGRAM;
    return o;
  }
  fs::path root;
};

// count copies of the CLAP test gain in ~/.clap.
struct CLAPBenchHome : PluginBenchHome {
  explicit CLAPBenchHome(int count) : PluginBenchHome(".clap", copies(count)) {}
  static std::vector<std::pair<fs::path, std::string>> copies(int count) {
    std::vector<std::pair<fs::path, std::string>> list;
    for (int k = 0; k < count; ++k)
      list.emplace_back(clapFixture("Gain.clap"), "Gain" + std::to_string(k) + ".clap");
    return list;
  }
  CLAPFactoryOptions options() const { return factoryOptions<CLAPFactoryOptions>(); }
};

// The caches as a first start over home leaves them, then 10 plug-ins per file, each cache line
// made by line(first factory, file path, running number).
template <class Factory, class Home, class Line>
void writeCachedCopies(const Home& home, const char* cacheName, Line line) {
  Factory first(home.options());
  std::ofstream cache(home.root / "data" / cacheName, std::ios::binary | std::ios::trunc);
  int n = 0;
  for (const auto& [path, row] : first.fileList())
    for (int k = 0; k < 10; ++k, ++n) writePluginCacheLine(cache, line(first, path, n));
}

// Factory starts over home, each after removing the given files of its data folder.
template <class Factory, class Home>
void factoryStarts(benchmark::State& state, const Home& home,
                   std::initializer_list<const char*> removed = {}) {
  int probes = 0;
  size_t entries = 0;
  for (auto _ : state) {
    for (const char* name : removed) fs::remove(home.root / "data" / name);
    Factory factory(home.options());
    probes += factory.probeCount();
    entries = factory.menuEntries().size();
  }
  state.counters["probes"] = probes;
  state.counters["entries"] = double(entries);
}

// The factory's start from caches of 200 plug-ins in 20 files: nothing probed.
void BM_CLAPWarmStart200(benchmark::State& state) {
  CLAPBenchHome home(20);
  writeCachedCopies<CLAPFactory>(home, "clap_x64.cache",
                                 [](const CLAPFactory& first, const std::string& path, int n) {
                                   CLAPPluginRecord r = first.records().begin()->second;
                                   r.path = path;
                                   r.id += "." + std::to_string(n);
                                   r.name += " " + std::to_string(n);
                                   return formatCLAPCacheLine(r);
                                 });
  factoryStarts<CLAPFactory>(state, home);
}

// A first start over 20 ".clap" files, each probed in the probe program.
void BM_CLAPColdScan20(benchmark::State& state) {
  CLAPBenchHome home(20);
  factoryStarts<CLAPFactory>(state, home, {"clap_x64.cache", "clapfilelist_x64.cache"});
}

void BM_CLAPModule64(benchmark::State& state) {
  clapModuleRun(state, "com.zimble.tests.gain", "Gain.clap");
}
void BM_CLAPDirect64(benchmark::State& state) {
  clapDirectRun<double>(state, "com.zimble.tests.gain", "Gain.clap");
}
void BM_CLAPModule32(benchmark::State& state) {
  clapModuleRun(state, "com.zimble.tests.mixed", "more/Mixed.clap");
}
void BM_CLAPDirect32(benchmark::State& state) {
  clapDirectRun<float>(state, "com.zimble.tests.mixed", "more/Mixed.clap");
}

void BM_VST2Module64(benchmark::State& state) { moduleRun(state, "module_gain"); }
void BM_VST2Direct64(benchmark::State& state) { directRun<double>(state, "module_gain"); }
void BM_VST2Module32(benchmark::State& state) { moduleRun(state, "module_gain32"); }
void BM_VST2Direct32(benchmark::State& state) { directRun<float>(state, "module_gain32"); }
BENCHMARK(BM_VST2Module64);
BENCHMARK(BM_VST2Direct64);
BENCHMARK(BM_VST2Module32);
BENCHMARK(BM_VST2Direct32);
BENCHMARK(BM_CLAPModule64);
BENCHMARK(BM_CLAPDirect64);
BENCHMARK(BM_CLAPModule32);
BENCHMARK(BM_CLAPDirect32);
BENCHMARK(BM_CLAPNotes256);
BENCHMARK(BM_CLAPWarmStart200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CLAPColdScan20)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// The 20 benchmark gain bundles (each with its own class ids) in ~/.vst3.
struct VST3BenchHome : PluginBenchHome {
  VST3BenchHome() : PluginBenchHome(".vst3", bundles()) {}
  static std::vector<std::pair<fs::path, std::string>> bundles() {
    std::vector<std::pair<fs::path, std::string>> list;
    for (int k = 10; k < 30; ++k) {
      const std::string name = "GainBench" + std::to_string(k) + ".vst3";
      list.emplace_back(fs::path(ZIMBLE_VST3_BENCH_FIXTURE_DIR) / name, name);
    }
    return list;
  }
  VST3FactoryOptions options() const { return factoryOptions<VST3FactoryOptions>(); }
};

// The factory's start from caches of 200 classes in 20 bundles: nothing probed.
void BM_VST3WarmStart200(benchmark::State& state) {
  VST3BenchHome home;
  writeCachedCopies<VST3Factory>(home, "vst3_x64.cache",
                                 [](const VST3Factory& first, const std::string& path, int n) {
                                   VST3ClassRecord r = first.classRecords().begin()->second;
                                   r.modulePath = path;
                                   char id[48];
                                   std::snprintf(id, sizeof id,
                                                 "{5A474342-%04X-0000-5A69-6D626C654742}", n);
                                   r.typeId = id;
                                   r.name += " " + std::to_string(n);
                                   return formatVST3CacheLine(r);
                                 });
  factoryStarts<VST3Factory>(state, home);
}

// A first start over 20 bundles, each probed in the probe program.
void BM_VST3ColdScan20(benchmark::State& state) {
  VST3BenchHome home;
  factoryStarts<VST3Factory>(state, home, {"vst3_x64.cache", "vst3filelist_x64.cache",
                                           "vst2_to_vst3_x64.cache"});
}
BENCHMARK(BM_VST3WarmStart200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VST3ColdScan20)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace korvane::bench
BENCHMARK_MAIN();
