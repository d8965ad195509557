// MIDI Clock To Sync driven by a real MIDI beat clock (the suite's private JACK server on the
// dummy back end): jack_midi_clock follows the JACK transport, which jackd2's jack_transport
// rolls as timebase master at a known tempo. A board of MIDI input device (jack_midi_clock's
// output port) -> MIDI Clock To Sync, made from the catalogue, saved and opened again as a board
// file, plays on the timer driver at 48 kHz; the module's published "Tempo" must settle on the
// transport's tempo (within the JACK period's jitter as measured, within 0.1 bpm with "Round
// tempo" on), and again after the tempo changes while rolling.
// The test peer's input records the same clock stream with the server's frames, so the test also
// sees that jack_midi_clock clocked at the tempo it was given and that every message it sent
// parses with python3-mido. The module's settling on clocks stamped with their frames is checked
// without a server by the stepped board test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "modules/midigen/midi_sync.h"
#include "modules/midigen/midigen_binds.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/midi/midi_jack_board_support.h"
#include "tests/modules/midigen/jack_midi_dump_support.h"
#include "tests/devices/jack_server_watch.h"

namespace korvane::testing {
namespace {

bool waitForPort(const std::string& port) {
  const std::string command = "jack_lsp 2>/dev/null | grep -qx '" + port + "'";
  for (int i = 0; i < 100; ++i) {
    if (std::system(command.c_str()) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

class MIDIClockFollowJackTest : public PeerCaptureJackTest {
 protected:
  void SetUp() override {
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    for (const char* tool : {"jack_midi_clock", "jack_transport", "jack_connect"})
      if (media_test::findTool(tool).empty())
        SKIP_OR_FAIL_WITHOUT_PEER(tool) << "not found on PATH";
    const std::string dir = ::testing::TempDir();
    // Its port must be there before the catalogue lists the MIDI ports.
    clock_ = spawnProgram({"jack_midi_clock"});
    if (!waitForPort("jack_midi_clock:mclk_out"))
      SKIP_OR_FAIL_WITHOUT_PEER("jack_midi_clock") << "it did not open its port";
    // jack_transport reads its commands from a named pipe that the test writes.
    fifoPath_ = dir + "/midi_clock_follow_transport." + std::to_string(getpid());
    unlink(fifoPath_.c_str());
    ASSERT_EQ(mkfifo(fifoPath_.c_str(), 0600), 0);
    transport_ = spawnProgram({"sh", "-c", "exec jack_transport < '" + fifoPath_ + "'"});
    for (int i = 0; i < 100 && commands_ < 0; ++i) {
      commands_ = open(fifoPath_.c_str(), O_WRONLY | O_NONBLOCK);  // ENXIO until it reads
      if (commands_ < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (commands_ < 0) SKIP_OR_FAIL_WITHOUT_PEER("jack_transport") << "it did not start";
    fcntl(commands_, F_SETFL, fcntl(commands_, F_GETFL) & ~O_NONBLOCK);
    PeerCaptureJackTest::SetUp();
    bindMIDISyncKinds();
    ASSERT_EQ(std::system("jack_connect jack_midi_clock:mclk_out zimble_peer:midi_in"), 0);
  }
  void TearDown() override {
    PeerCaptureJackTest::TearDown();
    if (commands_ >= 0) {
      say("stop");
      say("quit");
      close(commands_);
      commands_ = -1;
    }
    stopJackProgram(transport_);
    stopJackProgram(clock_);
    if (!fifoPath_.empty()) unlink(fifoPath_.c_str());
  }

  // One command line to jack_transport.
  void say(const std::string& command) {
    const std::string line = command + "\n";
    ASSERT_EQ(write(commands_, line.data(), line.size()), ssize_t(line.size())) << command;
  }

  // The published tempo and the transport's tempo as the server's frames went meanwhile.
  struct Settled {
    double tempo = 0.0;
    double reference = 0.0;
    uint32_t from = 0, to = 0;  // the server's frames the polling began and ended at
  };
  // Polls the module's published "Tempo" until it is within `near` of the reference and still
  // is a second later (more than a window of clocks at these tempos); the last values read
  // otherwise.
  Settled settledTempo(MIDIToSync& module, double want, double near, int timeoutMs) {
    Settled s;
    s.from = frameRate_.frameNow();
    auto read = [&] {
      s.to = frameRate_.frameNow();
      s.tempo = paramValue(module, MIDIToSync::kTempo);
      // The estimate is mostly its last window of 30 clocks (1.25 quarter notes).
      s.reference = want * frameRate_.ratio(1.25 * 60.0 / want);
      captureUntil([](const std::vector<DumpedMessage>&) { return true; });
      return std::fabs(s.tempo - s.reference) < near;
    };
    for (int waited = 0; waited < timeoutMs; waited += 50) {
      if (read()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        if (read()) return s;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return s;
  }

  static double paramValue(Zimble& m, int32_t id) {
    double v = -1.0;
    m.getParameter(id)->getValue(v);
    return v;
  }

  JackServerWatch frameRate_;
  std::string fifoPath_;
  pid_t clock_ = -1, transport_ = -1;
  int commands_ = -1;
};

TEST_F(MIDIClockFollowJackTest, PublishedTempoSettlesOnTheJackTransportsTempo) {
  const std::string clockKind = midiDeviceKind("jack_midi_clock:mclk_out", true);
  ASSERT_FALSE(clockKind.empty()) << "no MIDI input device module on jack_midi_clock's port";
  ZimbleGroup* board = openSavedBoard({clockKind, MIDIToSync::kTypeId}, {{0, 0, 1, 0}});
  ASSERT_NE(board, nullptr);
  MIDIToSync* module = memberOf<MIDIToSync>(*board);
  ASSERT_NE(module, nullptr) << "the board file holds the module";
  ASSERT_TRUE(peerMIDIConnected(peer, 0, 1)) << "jack_midi_clock is not connected to the peer";
  ASSERT_TRUE(frameRate_.open()) << "no client to read the server's frame clock";
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_NEAR(paramValue(*module, MIDIToSync::kTempo), 120.0, 1e-9) << "tempo before any clock";

  say("master");
  say("tempo 100");
  // jack_midi_clock sends no Start when "play" comes before the master's tempo is in the
  // transport; the master gives the position (and its tempo) when the transport is located.
  say("locate 0");
  ASSERT_TRUE(testenv::eventually([&] { return frameRate_.transportTempo() == 100.0; }))
      << "the transport has no master at 100 bpm";
  say("play");
  // From 120 bpm a quarter of the error is left per window of 30 clocks: four windows (five
  // quarter notes, 3 s) bring the estimate to the tempo; the time-out leaves room for slow
  // builds. Every clock carries the time of its own JACK frame, so the measured tempo is the
  // transport's without rounding.
  const Settled at100 = settledTempo(*module, 100.0, 0.1, 15000);
  say("tempo 140");
  const Settled at140 = settledTempo(*module, 140.0, 0.1, 15000);
  // Rounded, the published tempo is the transport's (as the frames went).
  Parameter* round = module->getParameter(MIDIToSync::kRoundTempo);
  module->setParameterBool(round, true);
  module->fireParameterUpdate(round, true);
  const Settled rounded = settledTempo(*module, 140.0, 0.6, 5000);
  say("stop");
  const auto hasStop = [](const std::vector<DumpedMessage>& got) {
    for (const DumpedMessage& m : got)
      if (m.bytes == std::vector<int>{0xFC}) return true;
    return false;
  };
  captureUntil(hasStop, std::chrono::seconds(5));
  dm().playStopRequest(instance.get(), false);
  stopJackProgram(clock_);

  // The peer's stream: Start, then clocks 1200 frames apart at 100 bpm (24 per quarter note at
  // 48 kHz), 857.14 at 140, and Stop.
  const std::vector<DumpedMessage> got = captured;
  ASSERT_FALSE(got.empty()) << "the peer received nothing";
  EXPECT_EQ(got.front().bytes, std::vector<int>{0xFA});
  std::vector<uint64_t> clocks;
  bool stopped = false;
  for (const DumpedMessage& m : got) {
    if (m.bytes == std::vector<int>{0xF8}) clocks.push_back(m.frame);
    stopped = stopped || m.bytes == std::vector<int>{0xFC};
  }
  EXPECT_TRUE(stopped) << "no Stop";
  // Clock spacings that are neither tempo's: the peer missed its time (a loaded machine), and
  // the tempo measured from its clocks is off by as much.
  size_t irregular = 0;
  for (size_t k = 1; k < clocks.size(); ++k) {
    const double d = double(clocks[k] - clocks[k - 1]);
    if (std::fabs(d - 1200.0) > 1.5 && std::fabs(d - 48000.0 * 60.0 / 140.0 / 24.0) > 1.5)
      ++irregular;
  }
  const std::string peerClock = "; the peer's clock had " + std::to_string(irregular) + " of " +
                                std::to_string(clocks.size()) + " spacings of neither tempo";
  std::printf("settled tempo %.4f at 100 bpm (frames %.4f), %.4f at 140 bpm (frames %.4f)%s\n",
              at100.tempo, at100.reference, at140.tempo, at140.reference, peerClock.c_str());
  // A JACK server goes on without a client that runs late: the clocks of a cycle the board's
  // input missed are lost (the driver counts the cycles and their frames), and a jack_midi_clock
  // that ran late sends clocks of neither tempo (the server reports the late cycle); the tempo
  // measured from such a stream is off. A tempo that did not settle is excused only by such a
  // cycle while it was being measured.
  const auto settledBeside = [&](const Settled& at) {
    return std::fabs(at.tempo - at.reference) < 0.1 ||
           jackCounted(at.from - 2 * 48000, at.to);  // its windows of clocks, two seconds back
  };
  const bool settled = std::fabs(at100.tempo - at100.reference) < 0.1 &&
                       std::fabs(at140.tempo - at140.reference) < 0.1;
  if (!settled && settledBeside(at100) && settledBeside(at140))
    GTEST_SKIP() << countedReason() << "; the tempo was measured beside them" << peerClock;
  EXPECT_NEAR(at100.tempo, at100.reference, 0.1) << "measured at 100 bpm" << peerClock;
  EXPECT_NEAR(at140.tempo, at140.reference, 0.1) << "measured after the change to 140 bpm"
                                                 << peerClock;
  EXPECT_NEAR(at100.reference, 100.0, kDummyServerDrift * 100.0) << "the server's frame clock";
  EXPECT_NEAR(at140.reference, 140.0, kDummyServerDrift * 140.0) << "the server's frame clock";
  EXPECT_EQ(rounded.tempo, std::round(rounded.tempo)) << "rounded at 140 bpm";
  if (std::fabs(rounded.reference - 140.0) < 0.4) {
    EXPECT_EQ(rounded.tempo, 140.0) << "rounded at 140 bpm" << peerClock;
  }
  ASSERT_GE(clocks.size(), 100u);
  // Each of the first and of the last 48 spacings is the tempo's, or a whole number of them
  // where clocks are missing: jack_midi_clock drops a clock it is late for. In cycles the
  // server ran no client in, or that the server reported a late client in (the frame-rate
  // client sees both), any number; in others at most one in the 48, as when their average had
  // to be within 3 % of the tempo's spacing.
  // The server reports a late client when it first leaves it out, a little before the clocks
  // of the gap: the report is looked for from four cycles before the gap's first clock.
  constexpr uint64_t kXRunLead = 4 * 256;
  const auto expectSpacings = [&](size_t first, double spacing, const char* what) {
    std::string unexplained;
    int missing = 0;
    for (size_t k = first + 1; k <= first + 48; ++k) {
      const double d = double(clocks[k] - clocks[k - 1]);
      const double whole = std::max(1.0, std::round(d / spacing));
      // A clock stamped a period off: the peer or jack_midi_clock ran late there.
      expectTime(d, whole * spacing, 1.5, std::string(what) + ", clock " + std::to_string(k),
                 clocks[k - 1], clocks[k]);
      for (double lost = 1.0; lost < whole; lost += 1.0) {
        const uint64_t at = clocks[k - 1] + uint64_t(std::llround(lost * spacing));
        if (frameRate_.skipped(at, 2) ||
            frameRate_.xrunBetween(clocks[k - 1] - kXRunLead, clocks[k]))
          continue;
        ++missing;
        unexplained += " " + std::to_string(at);
      }
    }
    EXPECT_LE(missing, 1) << what << ": no clock at frames" << unexplained
                          << ", cycles the server ran its clients in" << peerClock;
  };
  expectSpacings(0, 1200.0, "the peer's first clocks");
  expectSpacings(clocks.size() - 49, 48000.0 * 60.0 / 140.0 / 24.0, "the peer's last clocks");

  expectMidoParsesEvery(got);
  checkTimes();
}

}  // namespace
}  // namespace korvane::testing
