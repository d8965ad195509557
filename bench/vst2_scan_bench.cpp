// VST2 scanning: a start with warm caches over Debian's plug-ins (target: under 50 ms, no
// probe), and the time of one probe in the probe program per library.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <iostream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/probe_runner.h"
#include "hosts/vst2/vst2_factory.h"
#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace {

struct ScanBenchFolders {
  std::string base;
  ScanBenchFolders() {
    char pattern[] = "/tmp/zimble-vst2-bench-XXXXXX";
    base = ::mkdtemp(pattern);
    std::filesystem::create_directories(base + "/config");
    std::filesystem::create_directories(base + "/data");
    platform::setSettingsFolder(base + "/config");
    ::setenv("HOME", base.c_str(), 1);
    korvane::writeRegistryString(korvane::settingsRoot, korvane::VST_path_x64,
                                 "/usr/lib/vst|/usr/lib/lxvst|/usr/local/lib/vst");
  }
  ~ScanBenchFolders() { std::filesystem::remove_all(base); }
};

korvane::VSTFactoryOptions scanBenchOptions(const ScanBenchFolders& folders) {
  korvane::VSTFactoryOptions options;
  options.dataFolder = folders.base + "/data";
  options.probeProgram = ZIMBLE_PROBE_PROGRAM;
  return options;
}

// The log goes nowhere while measuring.
struct QuietLog {
  std::ostringstream sink;
  std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
  ~QuietLog() { std::cout.rdbuf(old); }
};

void BM_VST2StartWithWarmCaches(benchmark::State& state) {
  if (!std::filesystem::exists("/usr/lib/vst/3BandEQ-vst.so")) {
    state.SkipWithError("Debian VST plug-ins not installed (tools/deps)");
    return;
  }
  ScanBenchFolders folders;
  QuietLog quiet;
  const korvane::VSTFactoryOptions options = scanBenchOptions(folders);
  size_t kinds = 0;
  {
    korvane::VSTFactory first(options);  // the full scan fills the caches
    kinds = first.infoToPath().size();
  }
  for (auto _ : state) {
    korvane::VSTFactory factory(options);
    if (factory.probeCount() != 0) {
      state.SkipWithError("a warm start probed a library");
      break;
    }
    benchmark::DoNotOptimize(factory.infoToPath().size());
  }
  state.counters["kinds"] = double(kinds);
}
BENCHMARK(BM_VST2StartWithWarmCaches)->Unit(benchmark::kMillisecond);

const char* const kProbedLibraries[] = {ZIMBLE_VST2_FIXTURE_DIR "/gain.so",
                                        "/usr/lib/vst/3BandEQ-vst.so",
                                        "/usr/lib/lxvst/DragonflyRoomReverb-vst.so",
                                        "/usr/lib/vst/lsp-plugins/compressor-stereo.so"};

void BM_VST2ProbeOneLibrary(benchmark::State& state) {
  const std::string library = kProbedLibraries[state.range(0)];
  if (!std::filesystem::exists(library)) {
    state.SkipWithError(("missing " + library).c_str());
    return;
  }
  QuietLog quiet;
  korvane::ProbeRunOptions options;
  options.program = ZIMBLE_PROBE_PROGRAM;
  options.arguments = {"vst2", std::filesystem::path(library).parent_path().string(), library};
  for (auto _ : state) {
    const korvane::ProbeRun run = korvane::runProbeProgram(options);
    if (run.end != korvane::ProbeRun::End::Done) {
      state.SkipWithError("the probe failed");
      break;
    }
  }
  state.SetLabel(std::filesystem::path(library).filename().string());
}
BENCHMARK(BM_VST2ProbeOneLibrary)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
