// Processor time of the real program's GUI thread (its main thread) over 10 s with the example
// board in a 1500 x 950 window under a private X server: stopped with nothing changing
// ("idle", Application.autoProcess 0) and playing on the timer driver ("playing"). The figure is
// the share of one core, from the thread's user and system time in /proc/<pid>/task/<tid>/stat.
// Target: idle under 2 % of a core. ZIMBLE_BENCH_PROGRAM names another build of the program to
// measure the same way (the figures before a change).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "bench/program_surroundings.h"
#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/x_window_close.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvane::bench::ProgramSurroundings;
using korvane::bench::readFile;
using korvane::bench::waitForText;

constexpr int kWidth = 1500;
constexpr int kHeight = 950;
constexpr double kMeasuredSeconds = 10.0;

// User plus system time of one thread, in seconds; negative when it cannot be read.
double threadSeconds(pid_t pid, pid_t tid) {
  const std::string stat =
      readFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // After the command's closing parenthesis: state (field 3) ... utime (14), stime (15).
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int n = 3; n <= 15 && fields >> field; ++n) {
    if (n == 14) utime = std::stoull(field);
    if (n == 15) stime = std::stoull(field);
  }
  return double(utime + stime) / double(::sysconf(_SC_CLK_TCK));
}

void writeAutoProcess(const ProgramSurroundings& s, int value) {
  const std::string previous = platform::settingsFolder();
  platform::setSettingsFolder(s.settingsFolder());
  korvane::writeRegistryInt(korvane::settingsRoot, korvane::Application_autoProcess, value);
  platform::setSettingsFolder(previous);
}

// range(0): 0 stopped (idle), 1 playing.
void BM_GuiThreadCpu(benchmark::State& state) {
  ProgramSurroundings& s = korvane::bench::programSurroundings();
  if (!s.ok) {
    state.SkipWithError("no program or no Xvfb");
    return;
  }
  // No plug-in scan of the machine's plug-ins at the first start.
  std::filesystem::create_directories(s.home + "/vst");
  ::setenv("VST_PATH", (s.home + "/vst").c_str(), 1);
  const bool playing = state.range(0) == 1;
  writeAutoProcess(s, playing ? 1 : 0);
  double share = 0;
  for (auto _ : state) {
    std::filesystem::remove(s.logPath());
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      const std::string board = s.exampleBoard();
      ::execl(s.program.c_str(), s.program.c_str(), board.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    auto stop = [pid] {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    };
    if (!waitForText(s.logPath(), "Scene initFonts out", Clock::now() + std::chrono::seconds(60))) {
      stop();
      state.SkipWithError("the board was never painted");
      return;
    }
    const bool started = readFile(s.logPath()).find("playReq 3") != std::string::npos;
    if (started != playing) {
      stop();
      state.SkipWithError(playing ? "the board does not play" : "the board plays");
      return;
    }
    // The main window, titled with the board's file name (the splash has another title).
    const std::string window = testenv::windowIdTitled("example[.]zimble", 30000);
    const std::string size = "xdotool windowsize --sync " + window + " " +
                             std::to_string(kWidth) + " " + std::to_string(kHeight);
    const int rc = window.empty() ? -1 : std::system(size.c_str());
    if (rc != 0) {
      stop();
      state.SkipWithError("no main window to size");
      return;
    }
    // The frames of the new size are drawn first.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double before = threadSeconds(pid, pid);
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasuredSeconds));
    const double after = threadSeconds(pid, pid);
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    stop();
    if (before < 0 || after < 0) {
      state.SkipWithError("the GUI thread's times could not be read");
      return;
    }
    share += (after - before) / wall * 100.0;
    state.SetIterationTime(wall);
  }
  state.counters["gui_thread_core_percent"] = share / double(state.iterations());
  state.SetLabel(playing ? "playing" : "idle");
}
BENCHMARK(BM_GuiThreadCpu)
    ->ArgName("playing")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
