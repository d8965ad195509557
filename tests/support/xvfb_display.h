#pragma once
// Private X servers for the tests: Xvfb on a display it picks itself (-displayfd), no TCP, no key
// repeat (-r). The server repeats a key whose release comes later than its repeat delay
// (660 ms): xdotool held off the processor between a key's press and its release would make the
// program get characters nobody typed ("0.25" arriving as "0......25").
// A server that outlives its clients never resets (-noreset). A reset, as the last client leaves
// (each xdotool call may be that one), closes every connection not yet set up: a program starting
// then ends with "Unable to initialize GTK+". And the reset builds the keyboard map again into
// /var/lib/xkb/server-<display>.xkm: a server of the same number in another mount namespace
// writing that file makes it fail ("XKB: Failed to compile keymap") and ends the server.
// Under load two servers starting at once can race for a display number, so a start is
// checked (the server lives and has its socket) and retried.
// No lock file (-nolock): a test program has its own network namespace, socket folder and keymap
// folder (tests/support/own_machine_state.cpp), so its servers' numbers repeat those of other
// test programs, and a lock file in the machine's /tmp would refuse them. The abstract socket,
// which the server binds first and which is the namespace's own, keeps the numbers of one
// program's servers apart.

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace testenv {

// Starts Xvfb with one screen of the geometry ("1280x1024x24"); on success gives its process
// id and display number. terminate: the server ends when its last client leaves. dpi: the
// screen's pixel density (its millimetres follow), the server's default when 0.
inline bool startXvfb(const char* geometry, bool terminate, pid_t& pidOut, std::string& numberOut,
                      int dpi = 0) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100 * attempt));
    int fds[2];
    if (::pipe(fds) != 0) return false;
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      ::close(fds[0]);
      ::close(fds[1]);
      return false;
    }
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(1);
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      const std::string density = std::to_string(dpi);
      if (dpi > 0) {
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-nolock", "-r", "-noreset",
                 "-dpi", density.c_str(), "-screen", "0", geometry, static_cast<char*>(nullptr));
      } else if (terminate) {
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-nolock", "-r", "-screen",
                 "0", geometry, "-terminate", static_cast<char*>(nullptr));
      } else {
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-nolock", "-r", "-noreset",
                 "-screen", "0", geometry, static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) > 0) {
      char buf[32];
      const ssize_t n = ::read(fds[0], buf, sizeof(buf));
      if (n <= 0) break;
      number.append(buf, size_t(n));
    }
    ::close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r' ||
                               number.back() == ' ')) {
      number.pop_back();
    }
    // The server must still run and have its socket. No test connection: with -terminate the
    // server would end as that first client leaves.
    bool ready = false;
    if (!number.empty()) {
      const std::string path = "/tmp/.X11-unix/X" + number;
      for (int i = 0; i < 50 && !ready; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) break;
        struct stat st{};
        ready = ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
        if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    if (ready && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      pidOut = pid;
      numberOut = number;
      return true;
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  return false;
}

// A bare private X server for programs the tests or benchmarks start, 1280 by 1024 unless told
// otherwise, stopped by its process id.
class XvfbDisplay {
 public:
  // Starts the server with one screen of the geometry and points DISPLAY at it; ok() tells
  // whether that worked.
  explicit XvfbDisplay(const char* geometry = "1280x1024x24", int dpi = 0) {
    std::string number;
    if (!startXvfb(geometry, false, pid_, number, dpi)) return;
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ok_ = true;
  }
  ~XvfbDisplay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
};

}  // namespace testenv
