#pragma once
// What jackd2's jack_midi_dump captured: its "  60928: 90 3c 7f note on ..." lines (option -a)
// read back with their frame times, and the check that every captured message parses with
// python3-mido, which refuses data bytes above 127.

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/media/support/media_test_support.h"

namespace korvane::testing {

struct DumpedMessage {
  uint64_t frame = 0;
  std::vector<int> bytes;
};

inline std::vector<DumpedMessage> readDump(const std::string& path) {
  std::vector<DumpedMessage> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    DumpedMessage m;
    if (std::sscanf(line.c_str(), "%lu", &m.frame) != 1) continue;
    std::istringstream hex(line.substr(colon + 1));
    for (std::string word; hex >> word && word.size() == 2;) {
      int b = 0;
      if (std::sscanf(word.c_str(), "%x", &b) != 1) break;
      m.bytes.push_back(b);
    }
    if (!m.bytes.empty()) out.push_back(m);
  }
  return out;
}

// Writes the messages one a line to bytesPath and has `python` (one with mido) parse each;
// true when mido took them all.
inline bool midoParsesAll(const std::string& python, const std::vector<DumpedMessage>& messages,
                          const std::string& bytesPath) {
  {
    std::ofstream out(bytesPath);
    for (const DumpedMessage& m : messages) {
      for (int b : m.bytes) out << std::hex << b << ' ';
      out << '\n';
    }
  }
  const std::string script =
      "import mido, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    mido.Message.from_bytes([int(w, 16) for w in line.split()])\n";
  const std::string command =
      python + " -c " + media_test::quote(script) + " " + media_test::quote(bytesPath);
  return media_test::run(command) == 0;
}

}  // namespace korvane::testing
