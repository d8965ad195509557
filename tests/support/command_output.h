#pragma once
// The standard output of a shell command, for tests that read what a peer tool prints.

#include <cstdio>
#include <string>

namespace testenv {

inline std::string commandOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

// The same without the trailing line breaks and blanks (a window id, one line of text).
inline std::string trimmedCommandOutput(const std::string& command) {
  std::string out = commandOutput(command);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace testenv
