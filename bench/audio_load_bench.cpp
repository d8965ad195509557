// Loading a 10-minute stereo WAV into memory: seconds and peak memory,
// against `sox file -n stat` reading the same file.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/audio_backend.h"
#include "media/kx_audio_file.h"
#include "bench/ten_minute_wav.h"

namespace {

using namespace korvane;

constexpr unsigned kRate = bench::TenMinuteStereoWav::kRate;
constexpr unsigned kSeconds = bench::TenMinuteStereoWav::kSeconds;

struct TenMinutes : bench::TenMinuteStereoWav {
  TenMinutes() : TenMinuteStereoWav("load_bench") {}
};

// The WAV is made on the first call, before any timing starts, and later calls reuse it.
TenMinutes& file() {
  static TenMinutes f;
  return f;
}

// A memory figure of /proc/self/status ("VmHWM:" peak since the last
// reset, "VmRSS:" now), in bytes.
long statusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Both keys are six characters long, so substr(6) starts at the number; stol skips the blanks
    // and stops before "kB". "VmRSS:   2048 kB" gives 2048 * 1024 = 2097152. A key of another
    // length would need another offset.
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(6)) * 1024;
  }
  return 0;
}
// Writing 5 sets VmHWM back to the present resident size; the temporary stream flushes as it is
// destroyed, so the reset is done on return.
void resetPeakRss() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs sox on the file; its wall time and peak resident memory.
bool runSox(const std::string& path, double& seconds, long& peak) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stderr);
    execlp("sox", "sox", path.c_str(), "-n", "stat", static_cast<char*>(nullptr));
    // Reached only if sox could not be started; 127 then makes runSox return false, and _exit
    // skips the exit handlers copied from the parent.
    _exit(127);
  }
  if (pid < 0) return false;
  int status = 0;
  struct rusage usage {};
  // wait4 reports the usage of this one child; Linux gives ru_maxrss in kilobytes.
  if (wait4(pid, &status, 0, &usage) != pid) return false;
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  peak = usage.ru_maxrss * 1024;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_LoadTenMinuteStereoWav(benchmark::State& state) {
  TenMinutes& f = file();
  double seconds = 0;
  long peak = 0;
  for (auto _ : state) {
    resetPeakRss();
    // Read after the reset, so that the peak counts only growth during the load.
    const long before = statusBytes("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    KxAudioFile audio(f.path);
    if (!audio.open() || audio.loadIntoRam() != 0) {
      state.SkipWithError("load failed");
      return;
    }
    // Overwritten on each pass: the counters show the last load, not a mean.
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peak = statusBytes("VmHWM:") - before;
    benchmark::DoNotOptimize(audio.channelData(1)[audio.frameCount() - 1]);
  }
  state.counters["load_s"] = seconds;
  state.counters["peak_MB"] = peak / 1048576.0;
  double soxSeconds = 0;
  long soxPeak = 0;
  // Without a successful sox run, its figures and the ratios are left out. A time_ratio below 1
  // means this loader was faster.
  if (runSox(f.path, soxSeconds, soxPeak)) {
    state.counters["sox_stat_s"] = soxSeconds;
    state.counters["sox_peak_MB"] = soxPeak / 1048576.0;
    state.counters["time_ratio"] = seconds / soxSeconds;
    state.counters["memory_ratio"] = static_cast<double>(peak) / static_cast<double>(soxPeak);
  }
}

BENCHMARK(BM_LoadTenMinuteStereoWav)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
