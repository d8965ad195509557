#pragma once
// Shared helpers of the media tests: temporary folders, the real tools that
// make and check test files (sox, soxi, sndfile-info, python3 with mido,
// csvmidi), stand-in libraries compiled at test time, and log capture.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/expected_peer.h"

namespace media_test {

// A fresh private folder, removed with its content at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Absolute path of a program on PATH, or empty.
std::string findTool(const std::string& name);
// A python interpreter that can import mido, or empty.
// The MIDI files (".mid") of a folder, sorted by path; none when the folder is missing.
std::vector<std::string> midiFilesIn(const std::string& folder);
std::string pythonWithMido();
// Runs a mido script (written into dir) with dir and the paths as its arguments: what it
// printed, its errors included.
std::string runMidoScript(const TempDir& dir, const std::string& script,
                          const std::vector<std::string>& paths);

// Python lines of a mido script that walk every track i of the file f message by message (m at
// tick): its end into end, its tempo changes into the dict tempos, and one
// "ev <track> <tick> <status> <data1> <data2>" line per channel event, in the bytes the program
// gives it (a note-on of velocity 0 is a note-off). More elif lines for m may follow.
inline const char* const kMidoTrackWalk = R"PY(    for i, tr in enumerate(f.tracks):
        tick, end = 0, None
        for m in tr:
            tick += m.time
            if m.type == 'end_of_track': end = tick; break
            elif m.type == 'set_tempo': tempos[tick] = m.tempo
            elif m.type in ('note_on', 'note_off'):
                on = m.type == 'note_on' and m.velocity > 0
                print('ev', i, tick, (0x90 if on else 0x80) | m.channel, m.note, m.velocity)
            elif m.type == 'polytouch': print('ev', i, tick, 0xA0 | m.channel, m.note, m.value)
            elif m.type == 'control_change':
                print('ev', i, tick, 0xB0 | m.channel, m.control, m.value)
            elif m.type == 'program_change': print('ev', i, tick, 0xC0 | m.channel, m.program, 0)
            elif m.type == 'aftertouch': print('ev', i, tick, 0xD0 | m.channel, m.value, 0)
            elif m.type == 'pitchwheel':
                v = m.pitch + 8192; print('ev', i, tick, 0xE0 | m.channel, v & 0x7F, v >> 7)
)PY";

// Runs a shell command; its exit status (-1 when it could not run).
int run(const std::string& command);
// Runs a command and gives its standard output.
std::string output(const std::string& command);
std::string quote(const std::string& s);

// Whether a tool is on PATH, for a part of a test that checks with it: without it the part is
// left out, and under CI (where tools/deps installed it) the test fails.
inline bool hasExpectedTool(const std::string& name) {
  if (!findTool(name).empty()) return true;
  if (testenv::peersRequired()) ADD_FAILURE() << testenv::peerMissingText(name);
  return false;
}

// Skips the test when a tool is missing (fails it under CI).
#define REQUIRE_TOOL(name)                                    \
  do {                                                        \
    if (media_test::findTool(name).empty()) {                 \
      SKIP_OR_FAIL_WITHOUT_PEER(name) << "not found on PATH"; \
    }                                                         \
  } while (0)

// sox <args> <path>: makes a test file; true on success.
bool sox(const std::string& args);
// Interleaved float samples of an audio file as sox reads them (W64 files
// through sndfile-convert).
std::vector<float> soxSamples(const std::string& path);
// Interleaved float samples of an audio file as libsndfile decodes it, every frame in order from
// the opened file's first (through python's ctypes, so nothing of this program takes part);
// channels is set to the file's channel count, 0 when it could not be read.
std::vector<float> sndfileSamples(const std::string& path, unsigned& channels);
// The sounds of the freedesktop sound theme (package sound-theme-freedesktop), each file once
// (the theme links some names to others); empty when the theme is not installed.
std::vector<std::string> themeSounds();
// soxi -<flag> of a file (trimmed), e.g. "r", "c", "b", "e", "t", "s".
std::string soxi(const std::string& path, const std::string& flag);
// sndfile-info's report of a file.
std::string sndfileInfo(const std::string& path);

// Compiles C source into a shared library in dir; empty when no C compiler
// is found or it fails.
std::string buildSharedLibrary(const TempDir& dir, const std::string& name,
                               const std::string& source);
// A stand-in for KVAF: reads ".kvaf" files (magic "KVAF", int32 channels,
// int32 rate, int64 declared frames, then interleaved floats).
std::string fakeKvafSource();
void writeKvafFile(const std::string& path, int channels, int rate, int64_t declaredFrames,
                   const std::vector<float>& samples);

// Loads the usual libraries again (no KVAF, the system's libsndfile) after a
// test changed them.
void restoreAudioLibraries();

// Everything the log wrote while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  // Stops capturing (once) and gives the text.
  const std::string& text();
  bool contains(const std::string& s) { return text().find(s) != std::string::npos; }

 private:
  bool active_ = true;
  std::string text_;
};

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> readBytes(const std::string& path);

}  // namespace media_test
