#pragma once
// A window manager on the tests' private X server (DISPLAY): openbox with its own settings in a
// folder of the caller's, as a user's desktop places, frames and sizes top-level windows. Ready
// once it has announced itself on the root window; stopped by its process id.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/command_output.h"

namespace testenv {

class XWindowManager {
 public:
  // configHome: the XDG_CONFIG_HOME the manager reads (a folder of the test's).
  explicit XWindowManager(const std::string& configHome) {
    if (trimmedCommandOutput("command -v openbox").empty()) return;
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) return;
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
      // Its theme is the system's.
      ::setenv("XDG_DATA_DIRS", "/usr/local/share:/usr/share", 1);
      ::freopen("/dev/null", "w", stdout);
      ::freopen("/dev/null", "w", stderr);
      ::execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) {
        pid_ = -1;
        return;
      }
      if (trimmedCommandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
              .find("window id") != std::string::npos) {
        ok_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~XWindowManager() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  XWindowManager(const XWindowManager&) = delete;
  XWindowManager& operator=(const XWindowManager&) = delete;

  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

}  // namespace testenv
