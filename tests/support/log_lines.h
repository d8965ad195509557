#pragma once
// Log text split into its lines' fields ("I:0x" or "E:0x", processor tag,
// thread id, millisecond clock, text). A line not of that shape keeps its
// whole text with kind '?'.

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace testenv {

struct LogLineFields {
  char kind = '?';  // 'I', 'E' or '?'
  unsigned tag = 0;
  uint32_t threadId = 0;
  uint32_t clockMs = 0;
  std::string text;
};

inline std::vector<LogLineFields> parseLogLines(const std::string& log) {
  static const std::regex shape("([IE]):0x([ 0-9a-f]{3}[0-9a-f]):([ 0-9]{3}[0-9]+):([0-9]+):(.*)");
  std::vector<LogLineFields> lines;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    LogLineFields f;
    std::smatch m;
    if (std::regex_match(line, m, shape)) {
      f.kind = m[1].str()[0];
      f.tag = unsigned(std::strtoul(m[2].str().c_str(), nullptr, 16));
      f.threadId = uint32_t(std::strtoul(m[3].str().c_str(), nullptr, 10));
      f.clockMs = uint32_t(std::strtoul(m[4].str().c_str(), nullptr, 10));
      f.text = m[5].str();
    } else {
      f.text = line;
    }
    lines.push_back(std::move(f));
  }
  return lines;
}

}  // namespace testenv
