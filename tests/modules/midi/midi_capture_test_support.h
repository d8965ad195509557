#pragma once
// The MIDI buffers' and the file recorder's test helpers: a private folder for the takes, and
// what python3-mido and midicsv read in a written Standard MIDI File.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/media/support/media_test_support.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {

// A private folder for the takes, removed with its content (read-only parts included).
using CaptureFolder = media_test::TempDir;

inline bool captureFileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

inline bool captureHasMido() { return !media_test::pythonWithMido().empty(); }

inline bool captureHasMidicsv() { return !media_test::findTool("midicsv").empty(); }

// What mido reads: "type T tpb N tracks K", then one line per message of the first track with
// its absolute tick: "<tick> <message as mido prints it without time>".
inline std::string midoReading(const std::string& path) {
  const std::string script = R"(import mido, sys
f = mido.MidiFile(sys.argv[1])
print('type', f.type, 'tpb', f.ticks_per_beat, 'tracks', len(f.tracks))
t = 0
for m in f.tracks[0]:
    t += m.time
    print(t, m.copy(time=0))
)";
  const std::string scriptPath = path + ".py";
  std::ofstream(scriptPath) << script;
  const std::string out = media_test::output(media_test::pythonWithMido() + " " +
                                             media_test::quote(scriptPath) + " " +
                                             media_test::quote(path) + " 2>&1");
  std::remove(scriptPath.c_str());
  return out;
}

inline std::string midicsvReading(const std::string& path) {
  return media_test::output("midicsv " + media_test::quote(path) + " 2>&1");
}

inline bool captureHas(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace korvane::testing

#define REQUIRE_MIDO_AND_MIDICSV()                                                             \
  do {                                                                                         \
    if (!::korvane::testing::captureHasMido()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido"); \
    if (!::korvane::testing::captureHasMidicsv()) SKIP_OR_FAIL_WITHOUT_PEER("midicsv");        \
  } while (0)
