// The MIDI file recorder on real JACK MIDI ports (a private JACK server on the dummy back end and
// the peer client): a board of MIDI input device -> MIDI File Recorder, made from the catalogue,
// saved and opened again as a board file, plays on the timer driver at 48 kHz. The peer plays
// notes into the input while a take runs; the deferred end, run by the instance's idle handler as
// on the GUI thread, writes the file, and python3-mido finds the notes in it in order, as far
// apart as the peer sent them (a quarter note at 120 bpm) within a few blocks. The same board is
// checked to the frame without a server by the stepped board test.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "modules/midi/midi_file_recorder.h"
#include "tests/modules/midi/midi_capture_test_support.h"
#include "tests/modules/midi/midi_file_recorder_support.h"
#include "tests/modules/midi/midi_jack_board_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

class MIDIFileRecorderJackTest : public MIDIJackBoardTest {};

TEST_F(MIDIFileRecorderJackTest, NotesFromThePeerAreInTheWrittenFile) {
  CaptureFolder folder;
  ZimbleGroup* board =
      openSavedBoard({peerInputKind(), "com.korvane.MIDIFileRecorder"}, {{0, 0, 1, 0}});
  ASSERT_NE(board, nullptr);
  auto* recorder = memberOf<MIDIFileRecorder>(*board);
  ASSERT_NE(recorder, nullptr) << "the board file holds the recorder";
  ASSERT_NO_FATAL_FAILURE(playConnected(1, 0));

  const std::string path = folder.file("jack take.mid");
  startTake(*recorder, path);
  ASSERT_TRUE(recorder->isRecording());
  for (const char* note : {"3c", "40", "43"}) {
    peer.ask(std::string("midi send 90 ") + note + " 64");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // one quarter note at 120
    peer.ask(std::string("midi send 80 ") + note + " 00");
  }
  // The server's frames the peer sent the notes at, and the take holding all six.
  const std::vector<uint64_t> sent = peerSentFrames(peer, 6);
  ASSERT_EQ(sent.size(), 6u) << "the peer did not send the notes";
  testenv::eventually([&] { return recorder->capturedEvents() >= 6; }, std::chrono::seconds(5));
  setTaking(*recorder, false);
  // The end was posted for the GUI thread; the instance's idle handler runs it.
  for (int i = 0; i < 100 && recorder->isRecording(); ++i) {
    instance->OnIdle(100.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(recorder->isRecording());
  ASSERT_TRUE(recorder->lastWriteSucceeded());
  EXPECT_EQ(recorder->lastWrittenFile(), path);
  if (!captureHasMido()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido");
  const std::string mido = midoReading(path);
  EXPECT_TRUE(captureHas(mido, "tpb 960")) << mido;
  EXPECT_TRUE(captureHas(mido, "set_tempo', tempo=500000")) << mido;
  std::vector<std::pair<long, int>> ons;  // tick, note
  std::istringstream lines(mido);
  std::string line;
  while (std::getline(lines, line)) {
    long tick = 0;
    int note = 0;
    int velocity = 0;
    char kind[16] = {};
    if (std::sscanf(line.c_str(), "%ld %15s channel=0 note=%d velocity=%d", &tick, kind, &note,
                    &velocity) == 4 &&
        std::string(kind) == "note_on" && velocity > 0) {
      ons.emplace_back(tick, note);
    }
  }
  // A JACK server goes on without a client that runs late: what reached the board's input in a
  // cycle JACK left its client out of is lost (the driver counts the cycle and its frames).
  const std::vector<uint64_t> lost = inputLosses(sent);
  if (ons.size() != 3 && !lost.empty())
    GTEST_SKIP() << countedReason() << "; " << lost.size() << " of the peer's notes were in them";
  ASSERT_EQ(ons.size(), 3u) << mido;
  EXPECT_EQ(ons[0].second, 60);
  EXPECT_EQ(ons[1].second, 64);
  EXPECT_EQ(ons[2].second, 67);
  // About 500 ms apart: 960 ticks a quarter note (24000 frames) at 120 bpm, as far apart as the
  // peer sent them, within a few blocks.
  const double tolerance = 960.0 * 0.1;
  for (size_t k = 1; k < 3; ++k) {
    const double want = double(sent[2 * k] - sent[2 * k - 2]) * 960.0 / 24000.0;
    expectTime(double(ons[k].first - ons[k - 1].first), want, tolerance,
               "ticks from note " + std::to_string(k - 1) + " to " + std::to_string(k),
               sent[2 * k - 2], sent[2 * k]);
  }
  checkTimes();
}

}  // namespace
}  // namespace korvane::testing
