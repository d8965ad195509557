// Start-up and shutdown of the real program under a private X server: from the start of the
// process to "initMainWindow DONE!" and to the board's first paint (the board's fonts are made
// on its first paint: "Scene initFonts out"), and from SIGTERM to "Zimble successful exit".
// Targets: start-up under 2 s, exit under 1 s. The example board runs on the timer driver.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/xvfb_display.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Xvfb and a private HOME for the whole run.
struct Surroundings {
  std::unique_ptr<testenv::XvfbDisplay> display;
  std::string home;
  std::string program;
  bool ok = false;

  Surroundings() {
    program =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app/zimble";
    if (!fs::exists(program)) return;
    char pattern[] = "/tmp/zimble-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    home = pattern;
    for (const char* sub : {"config", "data", "state", "cache", "docs", "run", "sysdata"}) {
      fs::create_directories(home + "/" + sub);
    }
    ::chmod((home + "/run").c_str(), 0700);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("ZIMBLE_CONFIG_DIR", (home + "/config/KorvaneZimble").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (home + "/docs").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home + "/sysdata").c_str(), 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + home + "/run/no-bus").c_str(), 1);
    display = std::make_unique<testenv::XvfbDisplay>();
    if (!display->ok()) return;
    ok = true;
  }
  ~Surroundings() {
    display.reset();
    std::error_code ignored;
    if (!home.empty()) fs::remove_all(home, ignored);
  }
  std::string logPath() const { return home + "/data/Korvane/Zimble/zimble.log"; }
};

Surroundings& surroundings() {
  static Surroundings s;
  return s;
}

bool waitFor(const std::string& path, const std::string& text, Clock::time_point deadline) {
  while (Clock::now() < deadline) {
    if (readFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_AppStartupAndExit(benchmark::State& state) {
  Surroundings& s = surroundings();
  if (!s.ok) {
    state.SkipWithError("no program or no Xvfb");
    return;
  }
  const std::string board = fs::path(s.program).parent_path().string() + "/layouts/example.zimble";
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
    if (!waitFor(s.logPath(), "initMainWindow DONE!", deadline)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      state.SkipWithError("no main window");
      return;
    }
    const auto shown = Clock::now();
    waitFor(s.logPath(), "Scene initFonts out", deadline);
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
