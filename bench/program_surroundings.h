#pragma once
// The real program for the benchmarks that start it: a private X server and a private HOME with
// every XDG folder for the whole run, the program beside the benchmark folder (app/zimble) or
// the one ZIMBLE_BENCH_PROGRAM names, and waits on its log.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/test_env.h"
#include "tests/support/xvfb_display.h"

namespace korvane::bench {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct ProgramSurroundings {
  testenv::TempDir folder{"zimble-bench"};  // the program's home, removed last
  std::unique_ptr<testenv::XvfbDisplay> display;
  std::string home;
  std::string program;
  bool ok = false;

  ProgramSurroundings() {
    namespace fs = std::filesystem;
    const std::string built =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app/zimble";
    const char* chosen = ::getenv("ZIMBLE_BENCH_PROGRAM");
    program = chosen != nullptr && *chosen != '\0' ? chosen : built;
    if (!fs::exists(program)) return;
    if (folder.path.empty()) return;
    home = folder.str();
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
  ~ProgramSurroundings() { display.reset(); }
  std::string settingsFolder() const { return home + "/config/KorvaneZimble"; }
  std::string logPath() const { return home + "/data/Korvane/Zimble/zimble.log"; }
  // The example board beside the program.
  std::string exampleBoard() const {
    return std::filesystem::path(program).parent_path().string() + "/layouts/example.zimble";
  }
};

inline ProgramSurroundings& programSurroundings() {
  static ProgramSurroundings s;
  return s;
}

// Whether the file holds text before the deadline.
inline bool waitForText(const std::string& path, const std::string& text,
                        std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    if (readFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace korvane::bench
