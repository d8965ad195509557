// The MIDI generators on real JACK MIDI ports (a private JACK server on the dummy back end): a
// board of MIDI input device (the peer's output) -> Echo -> dynamic note filter -> splitter ->
// note transposer -> MIDI output device (the peer's input), made from the catalogue, saved and
// opened again as a board file, plays on the timer driver at 48 kHz. The peer plays one note;
// what comes back to it, with the server's frames, must be the offline behaviour of the chain:
// the transposed dry note and its three echoes a quarter note (24000 frames at 120 bpm) apart
// with falling velocities, each as long as the peer held the note, within one block; and every
// message must parse with python3-mido, which refuses data bytes above 127. What the board's
// output wrote reaches the peer but in the cycles JACK counted; the same chain is checked to the
// frame without a server by the stepped board test.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "modules/midigen/bind_midigen.h"
#include "modules/midigen/midigen_note_transposers.h"
#include "tests/modules/midigen/jack_midi_dump_support.h"

namespace korvane::testing {
namespace {

class GeneratorChainJackTest : public PeerCaptureJackTest {
 protected:
  void SetUp() override {
    PeerCaptureJackTest::SetUp();
    bindMIDIGeneratorKinds();
  }
};

TEST_F(GeneratorChainJackTest, NoteLeavesTransposedWithItsEchoesAtTheOfflineTimes) {
  ZimbleGroup* board =
      openSavedBoard({peerInputKind(), "com.korvane.MIDIEcho", "com.korvane.MIDINoteDynamicFilter",
                      "com.korvane.MidiSplitter", "com.korvane.MIDITranspose", peerOutputKind()},
                     {{0, 0, 1, 0}, {1, 0, 2, 0}, {2, 0, 3, 0}, {3, 0, 4, 0}, {4, 0, 5, 0}});
  ASSERT_NE(board, nullptr);
  MIDITranspose* transpose = memberOf<MIDITranspose>(*board);
  ASSERT_NE(transpose, nullptr) << "the board file holds the transposer";
  Parameter* semitones = transpose->getParameter(0);
  transpose->setParameterDouble(semitones, 5.0);
  transpose->fireParameterUpdate(semitones, true);
  ASSERT_NO_FATAL_FAILURE(playConnected(1, 1));

  // The note is held about 200 ms; the peer tells the frames it sent the on and the off at.
  peer.ask("midi send 90 3c 7f");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  peer.ask("midi send 80 3c 00");
  const std::vector<uint64_t> sent = peerSentFrames(peer, 2);
  ASSERT_EQ(sent.size(), 2u) << "the peer did not send the note";
  // The dry note and three echoes of 0.5 s.
  captureUntil([](const std::vector<DumpedMessage>& got) {
    return countOf(got, dumpedNoteOn) >= 4 && countOf(got, dumpedNoteOff) >= 4;
  });
  dm().playStopRequest(instance.get(), false);
  // Checked as the board's port wrote it; a note the board's input did not get is one whose
  // cycle JACK left its client out of.
  std::vector<uint64_t> outLost;
  bool whole = false;
  const std::vector<DumpedMessage> got = accountedOutput(outLost, whole);
  const std::vector<uint64_t> inLost = inputLosses(sent);
  std::vector<DumpedMessage> ons, offs;
  for (const DumpedMessage& m : got) {
    if (dumpedNoteOn(m)) ons.push_back(m);
    if (dumpedNoteOff(m)) offs.push_back(m);
  }
  if ((ons.size() != 4 || offs.size() != 4) && (!inLost.empty() || (!outLost.empty() && !whole)))
    GTEST_SKIP() << countedReason() << "; lost: " << inLost.size() << " of the peer's messages, "
                 << outLost.size() << " of the board's";
  ASSERT_EQ(ons.size(), 4u) << "the dry note and three echoes";
  ASSERT_EQ(offs.size(), 4u);
  // The echoes are timed by the board's clock: each leaves within a block of the board and a
  // JACK period of its place, plus the drift of the timer-driven board against the dummy JACK
  // server's frames on a loaded machine. The dry note, the held time and so the
  // lengths are timed by when the input reached the board's cycles, a few blocks at most.
  const double slack = 2.0 * kBlock;
  const double inputSlack = 4.0 * kBlock;
  const int velocities[] = {127, 89, 51, 13};
  const double held = double(sent[1]) - double(sent[0]);
  expectTime(double(offs[0].frame) - double(ons[0].frame), held, inputSlack,
             "the dry note is as long as the peer held it", sent[0], offs[0].frame);
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(ons[k].bytes[0], 0x90) << k;
    EXPECT_EQ(ons[k].bytes[1], 60 + 5) << k;
    EXPECT_EQ(offs[k].bytes[1], 60 + 5) << k;
    EXPECT_EQ(ons[k].bytes[2], velocities[k]) << k;
    expectTime(double(offs[k].frame) - double(ons[k].frame), held, inputSlack,
               "length " + std::to_string(k), std::min<uint64_t>(sent[0], ons[k].frame),
               offs[k].frame);
    if (k < 2) continue;
    const double fromFirstEcho = double(ons[k].frame) - double(ons[1].frame);
    const double want = 24000.0 * double(k - 1);
    expectTime(fromFirstEcho, want, slack + kDummyServerDrift * want, "echo " + std::to_string(k),
               ons[1].frame, ons[k].frame);
  }
  expectTime(double(ons[1].frame) - double(ons[0].frame), 24000.0,
             inputSlack + kDummyServerDrift * 24000.0, "first echo", sent[0], ons[1].frame);
  checkTimes();
  if (IsSkipped()) return;

  expectMidoParsesEvery(got);
}

}  // namespace
}  // namespace korvane::testing
