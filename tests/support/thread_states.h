#pragma once
// What each thread of a process does now, for the message of a test whose program stopped
// answering: each thread's name, state, system call and kernel wait, and the stacks of all its
// threads when gdb is installed. Only read; the process goes on as it was.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/command_output.h"

namespace testenv {

inline std::string threadStates(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::string out =
      "threads of process " + std::to_string(pid) + " (tid name state syscall wchan):\n";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
    const std::string dir = task.path().string();
    const auto first = [&](const std::string& file) {
      std::ifstream in(dir + "/" + file);
      std::string line;
      std::getline(in, line);
      return line;
    };
    // The state follows the name, which is in parentheses and may hold blanks.
    const std::string stat = first("stat");
    const size_t close = stat.rfind(')');
    const std::string state =
        close != std::string::npos && close + 2 < stat.size() ? stat.substr(close + 2, 1) : "?";
    const std::string syscall = first("syscall");
    out += "  " + task.path().filename().string() + " " + first("comm") + " " + state + " " +
           syscall.substr(0, syscall.find(' ')) + " " + first("wchan") + "\n";
  }
  if (!trimmedCommandOutput("command -v gdb").empty())
    out += commandOutput(
        "timeout 180 gdb -nx -batch -iex 'set auto-load off' -iex 'set debuginfod enabled off' "
        "-p " +
        std::to_string(pid) + " -ex 'set pagination off' -ex 'thread apply all bt' 2>&1");
  return out;
}

}  // namespace testenv
