#pragma once
// Runs the probe program for one library and collects what it reports. The program is
// started with an explicit argument vector (no shell); the caller's thread waits with a poll on
// the report pipe and keeps calling its idle function (the GUI thread keeps its progress dialog
// alive), and a probe that runs longer than the time limit is ended by its process id. One
// probe at a time.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "hosts/common/probe_protocol.h"

namespace korvane {

// The time a probe may take before it counts as hanging.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{30000};

struct ProbeRunOptions {
  std::string program;                 // full path of the probe program
  std::vector<std::string> arguments;  // after the program name
  std::chrono::milliseconds limit = kProbeTimeLimit;
  std::function<void()> idle;  // called between polls
};

struct ProbeRun {
  enum class End {
    Done,        // the probe returned normally
    Failed,      // it threw a std::exception (failureText)
    Unknown,     // it failed in another way
    Crashed,     // it ended without saying how (a signal, an exit)
    TimedOut,    // it ran past the limit and was ended
    NotStarted,  // the program could not be started (failureText)
  };
  End end = End::NotStarted;
  ProbeStage lastStage = ProbeStage::None;
  std::string failureText;
  std::string firstError;                     // the text of the first error line it logged
  std::vector<std::string> entryLines;        // the mode's record lines ("P")
  std::vector<std::string> replacementLines;  // the mode's replacement lines ("R")
  int signal = 0;                             // the signal that ended it, or 0
  int exitCode = 0;                           // its exit code when it exited
};

// The probe's log text goes to std::cout (the program's log) as it arrives.
ProbeRun runProbeProgram(const ProbeRunOptions& options);

}  // namespace korvane
