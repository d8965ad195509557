/*
 * Gives tests a real display by starting an X server and wxWidgets at most once per process. The
 * first get() runs start(), which finds the server program, launches it, points the environment at
 * it and only then starts wxWidgets, because the display variables are read when the toolkit
 * connects. On failure get() returns null and reason() tells why.
 */
#include "xvfb_session.h"

#include "tests/support/xvfb_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace toolkit_test {

namespace {

std::string failure = "not started";

bool findOnPath(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The bound includes the size so that an empty last entry is tried too; "/usr/bin:/bin" starts
  // at 0 and 9, then stops at 14.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

const std::string& XvfbSession::reason() { return failure; }

XvfbSession* XvfbSession::get() {
  // A failed start is remembered as null, so later calls do not try again.
  static XvfbSession* session = [] {
    auto* s = new XvfbSession;
    if (!s->start()) {
      delete s;
      return static_cast<XvfbSession*>(nullptr);
    }
    return s;
  }();
  return session;
}

bool XvfbSession::start() {
  if (!findOnPath("Xvfb")) {
    failure = "Xvfb is not installed";
    return false;
  }
  pid_t pid = -1;
  std::string number;
  if (!testenv::startXvfb("1024x768x24", true, pid, number)) {
    failure = "Xvfb did not start";
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  setenv("GDK_BACKEND", "x11", 1);
  unsetenv("WAYLAND_DISPLAY");
  setenv("NO_AT_BRIDGE", "1", 1);

  wxApp::SetInstance(new wxApp);
  // Static, since wxWidgets can refer to these arguments after the call returns.
  static int argc = 1;
  static char name[] = "toolkit_tests";
  static char* argv[] = {name, nullptr};
  if (!wxEntryStart(argc, argv) || !wxTheApp || !wxTheApp->CallOnInit()) {
    failure = "wxWidgets did not start on the X server";
    return false;
  }
  loop = new wxGUIEventLoop;
  wxEventLoopBase::SetActive(loop);
  return true;
}

bool XvfbSession::pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // timeout of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    loop->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace toolkit_test
