#pragma once
// sox as the peer that measures rendered files: a command's output, and the figures of sox's
// `stat` report.

#include <stdio.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace korvane::testing {

// What the shell command prints (standard output only).
inline std::string soxPeerRun(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
    pclose(p);
  }
  return out;
}

// The number after "<label>:" in sox's stat report; NaN when absent.
inline double soxStatValue(const std::string& report, const std::string& label) {
  const size_t at = report.find(label);
  if (at == std::string::npos) return std::nan("");
  const size_t colon = report.find(':', at);
  return colon == std::string::npos ? std::nan("") : std::atof(report.c_str() + colon + 1);
}

}  // namespace korvane::testing
