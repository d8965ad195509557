// Processor time of the real program's GUI thread (its main thread) over 10 s with the example
// board in a 1500 x 950 window under a private X server: stopped with nothing changing
// ("idle", Application.autoProcess 0) and playing on the timer driver ("playing"); and, over
// 30 s as top would show it, the GUI thread's and the whole program's time with a board of
// 30,000 modules (10,000 chains Constant -> Oscillator -> Gain, laid out in rows of 20 chains)
// open and stopped ("big board idle"). The figure is the share of one core, from the user and
// system time in /proc/<pid>/task/<tid>/stat (and /proc/<pid>/stat for the program). Target:
// idle under 2 % of a core, the big board's too. ZIMBLE_BENCH_PROGRAM names another build of
// the program to measure the same way (the figures before a change).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
constexpr double kBigBoardSeconds = 30.0;
constexpr int kBigBoardChains = 10000;

// User plus system time of one thread (or of the whole program for tid 0), in seconds;
// negative when it cannot be read.
double threadSeconds(pid_t pid, pid_t tid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string stat =
      readFile(tid == 0 ? proc + "/stat" : proc + "/task/" + std::to_string(tid) + "/stat");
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

// A board file of `chains` chains Constant -> Oscillator -> Gain (Constant i holding 110 + i % 100)
// each module with its place: chain c at column c % 20, row c / 20, 480 by 160 board units apart.
std::string laidOutChainsBoard(int chains) {
  std::string modules, links;
  const char* const types[3] = {"com.korvane.Constant", "com.korvane.Oscillator", "com.korvane.Gain"};
  const char* const names[3] = {"Constant", "Oscillator", "Gain"};
  const char* const ids[3] = {"k", "o", "g"};
  for (int c = 0; c < chains; ++c) {
    const std::string n = std::to_string(c + 1);
    for (int k = 0; k < 3; ++k) {
      modules += "\t\t<Zimble id=\"" + std::string(ids[k]) + n + "\" type=\"" + types[k] +
                 "\" displayName=\"" + names[k] + " " + n + "\" processingMode=\"process\">\r\n" +
                 "\t\t\t<Geometry x=\"" + std::to_string((c % 20) * 480 + k * 160) + "\" y=\"" +
                 std::to_string(-(c / 20) * 160) + "\" w=\"0\" h=\"0\"/>\r\n";
      if (k == 0)
        modules += "\t\t\t<Parameter id=\"1\">" + std::to_string(110 + c % 100) + "</Parameter>\r\n";
      modules += "\t\t</Zimble>\r\n";
    }
    for (int k = 0; k < 2; ++k)
      links += "\t\t<Link producerId=\"" + std::string(ids[k]) + n +
               "\" producerChannel=\"0\" listenerId=\"" + ids[k + 1] + n +
               "\" listenerChannel=\"0\"/>\r\n";
  }
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
         "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation='Zimble.xsd' offline=\"true\" scaleFactor=\"1\">\r\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\r\n" +
         modules + links + "\t</ZimbleGroup>\r\n</BoardLayout>\r\n";
}

void writeAutoProcess(const ProgramSurroundings& s, int value) {
  const std::string previous = platform::settingsFolder();
  platform::setSettingsFolder(s.settingsFolder());
  korvane::writeRegistryInt(korvane::settingsRoot, korvane::Application_autoProcess, value);
  platform::setSettingsFolder(previous);
}

// range(0): 0 stopped (idle), 1 playing, 2 the big board stopped.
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
  const bool big = state.range(0) == 2;
  writeAutoProcess(s, playing ? 1 : 0);
  const std::string board = big ? s.home + "/big-board.zimble" : s.exampleBoard();
  if (big) {
    std::ofstream(board, std::ios::binary) << laidOutChainsBoard(kBigBoardChains);
  }
  const double measured = big ? kBigBoardSeconds : kMeasuredSeconds;
  double share = 0, programShare = 0;
  for (auto _ : state) {
    std::filesystem::remove(s.logPath());
    const pid_t pid = ::fork();
    if (pid == 0) {
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::execl(s.program.c_str(), s.program.c_str(), board.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    auto stop = [pid] {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    };
    if (!waitForText(s.logPath(), "Scene initFonts out",
                     Clock::now() + std::chrono::seconds(big ? 600 : 60))) {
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
    const std::string window =
        testenv::windowIdTitled(big ? "big-board[.]zimble" : "example[.]zimble", 30000);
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
    const double programBefore = threadSeconds(pid, 0);
    const auto from = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(measured));
    const double after = threadSeconds(pid, pid);
    const double programAfter = threadSeconds(pid, 0);
    const double wall = std::chrono::duration<double>(Clock::now() - from).count();
    stop();
    if (before < 0 || after < 0 || programBefore < 0 || programAfter < 0) {
      state.SkipWithError("the GUI thread's times could not be read");
      return;
    }
    share += (after - before) / wall * 100.0;
    programShare += (programAfter - programBefore) / wall * 100.0;
    state.SetIterationTime(wall);
  }
  state.counters["gui_thread_core_percent"] = share / double(state.iterations());
  state.counters["program_core_percent"] = programShare / double(state.iterations());
  if (big) std::filesystem::remove(board);
  state.SetLabel(playing ? "playing" : big ? "big board idle" : "idle");
}
BENCHMARK(BM_GuiThreadCpu)
    ->ArgName("playing")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
