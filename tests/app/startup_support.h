#pragma once
// Start-up scenarios of the application object. One application object per process: each
// scenario runs the whole start-up, a short run and the shutdown in a child process (a gtest
// death test in "threadsafe" style, which starts the test program afresh for that one test),
// and the parent reads the child's log. The parent keeps a bare X server for the children and
// a private HOME with every XDG folder and the settings inside it.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/command_output.h"
#include "tests/support/test_env.h"
#include "tests/support/xvfb_display.h"
#include "tests/support/source_path.h"

namespace startup_test {

inline bool inChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

inline std::string repoRoot() {
  std::filesystem::path here = std::filesystem::path(testenv::sourceFile(__FILE__)).parent_path();
  return here.parent_path().parent_path().string();
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The last bytes of a file (all of it when shorter).
inline std::string fileEnd(const std::string& path, size_t bytes = 3000) {
  const std::string text = readFile(path);
  return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

// True when every line of wanted occurs in text in this order (each as part of a log line).
inline ::testing::AssertionResult inOrder(const std::string& text,
                                          const std::vector<std::string>& wanted) {
  size_t at = 0;
  for (const std::string& line : wanted) {
    const size_t found = text.find(line, at);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure()
             << "missing after offset " << at << ": \"" << line << "\"";
    }
    at = found + line.size();
  }
  return ::testing::AssertionSuccess();
}

// The first whole line of text that holds part; empty when none.
inline std::string lineWith(const std::string& text, const std::string& part) {
  const size_t at = text.find(part);
  if (at == std::string::npos) return {};
  const size_t begin = text.rfind('\n', at);
  const size_t end = text.find('\n', at);
  const size_t from = begin == std::string::npos ? 0 : begin + 1;
  return text.substr(from, (end == std::string::npos ? text.size() : end) - from);
}

// A module of a board file without parameters: its id, kind and display name at (x, 100), with
// that many sample and MIDI inputs and outputs.
inline std::string boardModuleText(const std::string& id, const std::string& type,
                                   const std::string& name, int x, int sampleIn, int sampleOut,
                                   int midiIn, int midiOut) {
  return "<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + name +
         "\" processingMode=\"process\">\n<Geometry x=\"" + std::to_string(x) +
         "\" y=\"100\" w=\"0\" h=\"0\"/>\n<ChannelConfig numSampleIn=\"" +
         std::to_string(sampleIn) + "\" numSampleOut=\"" + std::to_string(sampleOut) +
         "\" numMidiIn=\"" + std::to_string(midiIn) + "\" numMidiOut=\"" +
         std::to_string(midiOut) +
         "\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" numDiscIn=\"0\" "
         "numDiscOut=\"0\"/>\n</Zimble>\n";
}

// Whether the last line of the run is "Zimble successful exit", followed only by the log file's
// own closing lines (a line of dashes and "... closed on: ...").
inline bool endsWithSuccessfulExit(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.size() < 3) return false;
  const size_t n = lines.size();
  return lines[n - 1].find(" closed on: ") != std::string::npos &&
         lines[n - 2].find("----------") != std::string::npos && lines[n - 3].size() >= 22 &&
         lines[n - 3].compare(lines[n - 3].size() - 22, 22, "Zimble successful exit") == 0;
}

// The X server for the children: started by the parent once per test program; a child finds
// DISPLAY already set.
inline bool ensureDisplay() {
  if (inChild()) return ::getenv("DISPLAY") != nullptr;
  static testenv::XvfbDisplay display;
  return display.ok();
}

// HOME and every XDG folder in one temporary folder; the child finds the same folder through
// ZIMBLE_TEST_SCENARIO_HOME.
class ScenarioHome {
 public:
  ScenarioHome() {
    if (inChild()) {
      const char* home = ::getenv("ZIMBLE_TEST_SCENARIO_HOME");
      base_ = home != nullptr ? home : "";
      return;
    }
    dir_ = std::make_unique<testenv::TempDir>();
    base_ = dir_->str();
    for (const char* sub :
         {"config", "data", "state", "cache", "docs", "run", "sysdata", "vst", ".vst3", ".clap"}) {
      std::filesystem::create_directories(base_ + "/" + sub);
    }
    ::chmod((base_ + "/run").c_str(), 0700);
    env_.set("ZIMBLE_TEST_SCENARIO_HOME", base_);
    env_.set("HOME", base_);
    // The plug-in scans look in folders of their own, not at the plug-ins installed here: the
    // VST2 scan in an empty one, the VST3 and CLAP scans in the user's folders of this home
    // (written to this home's settings file, whatever folder this process's settings use).
    env_.set("VST_PATH", base_ + "/vst");
    platform::SettingsFile(base_ + "/config/KorvaneZimble").update([&](platform::SettingsTree& tree) {
      tree.set(korvane::settingsRoot, korvane::VST3_path,
               platform::SettingValue::ofText(base_ + "/.vst3"));
      tree.set(korvane::settingsRoot, korvane::CLAP_path,
               platform::SettingValue::ofText(base_ + "/.clap"));
    });
    env_.set("XDG_CONFIG_HOME", base_ + "/config");
    env_.set("ZIMBLE_CONFIG_DIR", base_ + "/config/KorvaneZimble");
    env_.set("XDG_DATA_HOME", base_ + "/data");
    env_.set("XDG_STATE_HOME", base_ + "/state");
    env_.set("XDG_CACHE_HOME", base_ + "/cache");
    env_.set("XDG_DOCUMENTS_DIR", base_ + "/docs");
    env_.set("XDG_RUNTIME_DIR", base_ + "/run");
    env_.set("XDG_DATA_DIRS", base_ + "/sysdata");
    env_.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + base_ + "/run/no-bus");
    env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + base_ + "/run/no-session-bus");
    env_.unset("SSH_CONNECTION");
  }
  const std::string& path() const { return base_; }
  std::string logFolder() const { return base_ + "/data/Korvane/Zimble"; }
  std::string log(const char* name = "zimble.log") const {
    return readFile(logFolder() + "/" + name);
  }
  void setEnv(const std::string& name, const std::string& value) { env_.set(name, value); }
  void unsetEnv(const std::string& name) { env_.unset(name); }

 private:
  std::unique_ptr<testenv::TempDir> dir_;
  std::string base_;
  testenv::ScopedEnv env_;
};

// A setting of the program that runs in home (its settings folder), written from here.
inline void writeProgramSetting(const ScenarioHome& home, const char* key, int value) {
  const std::string previous = platform::settingsFolder();
  platform::setSettingsFolder(home.path() + "/config/KorvaneZimble");
  korvane::writeRegistryInt(korvane::settingsRoot, key, value);
  platform::setSettingsFolder(previous);
}
inline void writeProgramSetting(const ScenarioHome& home, const char* key, const std::string& value) {
  const std::string previous = platform::settingsFolder();
  platform::setSettingsFolder(home.path() + "/config/KorvaneZimble");
  korvane::writeRegistryString(korvane::settingsRoot, key, value);
  platform::setSettingsFolder(previous);
}

// A process started with arguments (no shell), ended by its id.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::string& outputPath) {
    pid_ = ::fork();
    if (pid_ == 0) {
      FILE* out = std::fopen(outputPath.c_str(), "w");
      if (out != nullptr) {
        ::dup2(fileno(out), 1);
        ::dup2(fileno(out), 2);
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Process() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // SIGTERM and the exit status (-1 when it had to be killed after timeoutMs).
  int terminate(int timeoutMs = 10000) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    return wait(timeoutMs);
  }
  int wait(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
};

// DISPLAY as it was, given back when this goes: later tests talk to their own X server.
struct KeptDisplay {
  bool had = ::getenv("DISPLAY") != nullptr;
  std::string value = had ? ::getenv("DISPLAY") : "";
  ~KeptDisplay() { had ? (void)::setenv("DISPLAY", value.c_str(), 1) : (void)::unsetenv("DISPLAY"); }
};

// How often part occurs in text.
inline size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++count;
  return count;
}

// Waits until the file holds text at least count times.
inline bool waitForCount(const std::string& path, const std::string& text, size_t count,
                         int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (occurrences(readFile(path), text) >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Waits until the file holds text.
inline bool waitForText(const std::string& path, const std::string& text, int timeoutMs) {
  return waitForCount(path, text, 1, timeoutMs);
}

// The built program beside the test programs ("<build>/app/zimble"); empty when it is not built.
inline std::string programBesideTests() {
  const std::string program =
      std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
      "/app/zimble";
  return std::filesystem::exists(program) ? program : std::string();
}


// A user who reads and answers each message box of the program ("Zimble" dialogs) with Return
// while this lives: the boxes that tell what a start-up's plug-in scans found wait for that.
class MessageBoxAnswerer {
 public:
  MessageBoxAnswerer() : thread_([this] { run(); }) {}
  ~MessageBoxAnswerer() {
    done_ = true;
    thread_.join();
  }
  MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
  MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;
  int answered() const { return answered_.load(); }

 private:
  void run() {
    while (!done_.load()) {
      std::istringstream ids(testenv::trimmedCommandOutput(
          "xdotool search --onlyvisible --name '^zimble$' 2>/dev/null"));
      for (std::string id; std::getline(ids, id);) {
        if (testenv::trimmedCommandOutput("xdotool getwindowname " + id + " 2>/dev/null") !=
                "Zimble" ||
            testenv::trimmedCommandOutput("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null")
                    .find("_NET_WM_WINDOW_TYPE_DIALOG") == std::string::npos)
          continue;
        if (std::system(("xdotool windowfocus --sync " + id +
                         " key --clearmodifiers Return >/dev/null 2>&1")
                            .c_str()) == 0)
          ++answered_;
        // The box goes before the next look, or it would be answered twice.
        for (int i = 0; i < 50 && !done_.load(); ++i) {
          if (testenv::trimmedCommandOutput("xdotool getwindowname " + id + " 2>/dev/null").empty())
            break;
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  std::atomic<bool> done_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace startup_test
