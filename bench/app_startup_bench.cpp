// Start-up and shutdown of the real program under a private X server: from the start of the
// process to "initMainWindow DONE!" and to the board's first paint (the board's fonts are made
// on its first paint: "Scene initFonts out"), and from SIGTERM to "Zimble successful exit".
// Targets: start-up under 2 s, exit under 1 s. The example board runs on the timer driver.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/program_surroundings.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using korvane::bench::readFile;
using korvane::bench::waitForText;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_AppStartupAndExit(benchmark::State& state) {
  korvane::bench::ProgramSurroundings& s = korvane::bench::programSurroundings();
  if (!s.ok) {
    state.SkipWithError("no program or no Xvfb");
    return;
  }
  const std::string board = s.exampleBoard();
  double startup = 0, painted = 0, exitTime = 0;
  for (auto _ : state) {
    fs::remove(s.logPath());
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::execl(s.program.c_str(), s.program.c_str(), board.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto deadline = start + std::chrono::seconds(30);
    if (!waitForText(s.logPath(), "initMainWindow DONE!", deadline)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      state.SkipWithError("no main window");
      return;
    }
    const auto shown = Clock::now();
    waitForText(s.logPath(), "Scene initFonts out", deadline);
    const auto paintedAt = Clock::now();
    const auto stop = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto ended = Clock::now();
    const bool clean = readFile(s.logPath()).find("Zimble successful exit") != std::string::npos;
    if (!clean) {
      state.SkipWithError("no successful exit");
      return;
    }
    startup += seconds(shown - start);
    painted += seconds(paintedAt - start);
    exitTime += seconds(ended - stop);
    state.SetIterationTime(seconds(ended - start));
  }
  const double n = double(state.iterations());
  state.counters["startup_to_main_window_s"] = startup / n;
  state.counters["startup_to_painted_board_s"] = painted / n;
  state.counters["exit_to_successful_exit_s"] = exitTime / n;
}
BENCHMARK(BM_AppStartupAndExit)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
