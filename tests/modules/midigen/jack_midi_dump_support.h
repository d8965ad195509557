#pragma once
// The board's MIDI output caught by a JACK peer: the test peer's midi_in (with the server's frames),
// or jackd2's jack_midi_dump, started before the catalogue lists the MIDI ports (so a MIDI output
// device module on its port "midi-monitor:input" can be made), its "-a" lines read back with
// their frame times; every captured message parsed by python3-mido, which refuses data bytes
// above 127.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/media/support/media_test_support.h"
#include "tests/modules/midi/midi_jack_board_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {

// How far the dummy JACK server's frames drift against the wall clock (the timer-driven board,
// the peers' own timing) on a loaded machine: up to about 2 % seen under CI's parallel suites.
constexpr double kDummyServerDrift = 0.03;

struct DumpedMessage {
  uint64_t frame = 0;
  std::vector<int> bytes;
};

// "  60928: 90 3c 7f note on ..." lines of `jack_midi_dump -a`.
inline std::vector<DumpedMessage> readMIDIDump(const std::string& path) {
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

inline bool dumpedNoteOn(const DumpedMessage& m) {
  return m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] != 0;
}
inline bool dumpedNoteOff(const DumpedMessage& m) {
  return m.bytes.size() == 3 &&
         ((m.bytes[0] & 0xF0) == 0x80 || ((m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] == 0));
}

// True when python (with mido) parses every message; the bytes go through bytesPath.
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
  return media_test::run(python + " -c " + media_test::quote(script) + " " +
                         media_test::quote(bytesPath)) == 0;
}

// Every message parses with mido (skipped, or failed under CI, without it); the bytes go through
// bytesPath.
inline void expectMidoParsesEvery(const std::vector<DumpedMessage>& got,
                                  const std::string& bytesPath) {
  const std::string python = media_test::pythonWithMido();
  if (python.empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3-mido") << "no mido to parse with";
  EXPECT_TRUE(midoParsesAll(python, got, bytesPath)) << "mido refused a captured message";
}

// The board's MIDI output caught by the peer's midi_in, each message with the server's frame of
// the cycle it arrived in. (jack_midi_dump stamps a message with the frames of the cycles it has
// run: a cycle the server ran without it moves every later stamp back by a period.)
class PeerCaptureJackTest : public MIDIJackBoardTest {
 protected:
  // Asks the peer until enough(captured) holds; false when it still does not after limit (noted
  // for capturedText()).
  template <class Enough>
  bool captureUntil(Enough enough, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const bool got = testenv::eventually(
        [&] {
          const std::string line = peer.ask("midi received");
          if (line.size() > 9) {
            for (const PeerMIDIMessage& m : parsePeerMIDI(line.substr(9))) {
              DumpedMessage d;
              d.frame = m.frame;
              std::istringstream hex(m.bytes);
              for (std::string word; hex >> word;) d.bytes.push_back(std::stoi(word, nullptr, 16));
              captured.push_back(d);
            }
          }
          return enough(captured);
        },
        limit);
    if (!got) ++timedOut_;
    return got;
  }
  // For a failure's message: how many captures ran out of time, the peer's missed cycles and
  // what it caught, frame and bytes.
  std::string capturedText() {
    std::ostringstream text;
    text << "\n" << timedOut_ << " captures ran out of time; the peer missed "
         << peerMissedCycles(peer) << " cycles; it caught " << captured.size() << " messages:";
    for (size_t i = 0; i < captured.size() && i < 80; ++i) {
      text << "\n  " << captured[i].frame << ":" << std::hex;
      for (int b : captured[i].bytes) text << " " << b;
      text << std::dec;
    }
    return text.str();
  }
  // After the board stopped: the delivery accounted (expectOutputAccounted, with all the peer
  // received), and what the board's output port wrote (boardOutput). `lost`: the frames of the
  // messages lost in cycles JACK left the peer out of; `whole`: the watch heard every one.
  std::vector<DumpedMessage> accountedOutput(std::vector<uint64_t>& lost, bool& whole) {
    std::vector<JackMessage> received;
    for (const DumpedMessage& d : captured) received.push_back({d.frame, d.bytes});
    lost = expectOutputAccounted(received);
    captured.clear();
    for (const JackMessage& m : received) captured.push_back({m.frame, m.bytes});
    std::vector<DumpedMessage> written;
    for (const JackMessage& m : boardOutput(received, whole)) written.push_back({m.frame, m.bytes});
    return written;
  }
  static size_t countOf(const std::vector<DumpedMessage>& got, bool (*kind)(const DumpedMessage&)) {
    size_t n = 0;
    for (const DumpedMessage& m : got) n += kind(m) ? 1 : 0;
    return n;
  }
  void expectMidoParsesEvery(const std::vector<DumpedMessage>& got) {
    korvane::testing::expectMidoParsesEvery(
        got, ::testing::TempDir() + "/peer_capture_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".bytes");
  }
  std::vector<DumpedMessage> captured;
  int timedOut_ = 0;
};

class MIDIDumpJackTest : public MIDIJackBoardTest {
 protected:
  void SetUp() override {
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    if (media_test::findTool("jack_midi_dump").empty())
      SKIP_OR_FAIL_WITHOUT_PEER("jack_midi_dump") << "not found on PATH";
    dumpPath_ = ::testing::TempDir() + "/midi_dump_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // Its port must be there before the catalogue lists the MIDI ports.
    dump_ = spawnProgram({"stdbuf", "-oL", "jack_midi_dump", "-a"}, dumpPath_);
    bool listed = false;
    for (int i = 0; i < 100 && !listed; ++i) {
      listed = std::system("jack_lsp 2>/dev/null | grep -q '^midi-monitor:input$'") == 0;
      if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(listed) << "jack_midi_dump did not open its port";
    MIDIJackBoardTest::SetUp();
  }
  void TearDown() override {
    MIDIJackBoardTest::TearDown();
    stopJackProgram(dump_);
  }

  // The catalogue's MIDI output device module on jack_midi_dump's port.
  static std::string dumpKind() { return midiDeviceKind("midi-monitor:input", false); }

  // What the dump recorded so far.
  std::vector<DumpedMessage> readDump() const { return readMIDIDump(dumpPath_); }

  // Ends the dump and gives what it recorded.
  std::vector<DumpedMessage> stopDump() {
    stopJackProgram(dump_);
    return readDump();
  }

  // Every message parses with mido (skipped, or failed under CI, without it).
  void expectMidoParsesEvery(const std::vector<DumpedMessage>& got) {
    korvane::testing::expectMidoParsesEvery(got, dumpPath_ + ".bytes");
  }

 private:
  std::string dumpPath_;
  pid_t dump_ = -1;
};

}  // namespace korvane::testing
