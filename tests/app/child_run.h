#pragma once
// One whole life of the application object in the calling process (a scenario's child): start-up
// with the arguments, a check once the main loop runs, and the shutdown.

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/zimble_app.h"
#include "tests/app/startup_support.h"

namespace startup_test {

struct ChildRun {
  std::vector<std::string> args;
  std::function<void(korvane::ZimbleApp&)> configure;
  // Runs once the main loop has started; a non-empty answer fails the scenario.
  std::function<std::string(korvane::ZimbleApp&)> check;
};

// The whole life of the program in this process; the exit code tells the parent how it went.
inline int runChild(const ChildRun& run) {
  auto* app = new korvane::ZimbleApp;
  if (run.configure) run.configure(*app);
  wxApp::SetInstance(app);
  std::vector<std::string> args = {"app_tests"};
  args.insert(args.end(), run.args.begin(), run.args.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = int(args.size());
  if (!wxEntryStart(argc, argv.data())) return 90;
  if (!app->CallOnInit()) return 91;
  std::string failure;
  app->CallAfter([&] {
    if (run.check) failure = run.check(*app);
    if (korvane::ZimbleMainWindow* window = korvane::ZimbleMainWindow::current()) {
      window->Close(true);
    } else {
      app->ExitMainLoop();
    }
  });
  app->OnRun();
  app->OnExit();
  wxEntryCleanup();
  if (!failure.empty()) {
    std::fprintf(stderr, "scenario failed: %s\n", failure.c_str());
    return 92;
  }
  return 0;
}

// Inside a check: runs the program's main loop until done() holds; false when timeoutMs passed.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessPendingEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// In the sanitizer builds the program checks its leaks at exit: the libraries' start-up
// allocations kept for the process's life are left alone, as in the test programs.
inline void quietLibraryLeaks(ScenarioHome& home) {
  const std::string suppressions = home.path() + "/lsan.supp";
  std::ofstream(suppressions) << "leak:libfontconfig\nleak:libgtk-3\nleak:libgdk-3\n"
                                 "leak:libpango\nleak:MidiOutJack\nleak:MidiInJack\n";
  // Leaks are still reported; the table of suppressions used is not (a test may read the
  // program's standard error).
  home.setEnv("LSAN_OPTIONS", "suppressions=" + suppressions + ":print_suppressions=0");
}

}  // namespace startup_test
