// Sync Transport positions in bar.beat.tick over offline cycles.

#include "modules/audio/sync_transport.h"

#include <cmath>

#include "tests/modules/audio/generators_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// 48000 Hz, 512 samples and 87.890625 BPM: 1/64 quarter note per block.
struct TransportBoard : Board {
  TransportBoard() : Board(48000, 512) {
    transport = &add<SyncTransport>();
    setReal(*transport, SyncTransport::kBPM, 87.890625);
  }
  // Nothing pulls the transport's outputs here. It advances only because it is registered as a
  // source and gets ticked with the others.
  void cycles(int n) {
    for (int i = 0; i < n; ++i) context.sources.tick();
  }
  std::string position() {
    std::string text;
    transport->getPosition(text);
    return text;
  }
  const TransportInfo& record() { return transport->getTransportRecord(); }
  SyncTransport* transport;
};

TEST(SyncTransport, DefaultsAndRegistration) {
  TransportBoard board;
  SyncTransport& t = *board.transport;
  EXPECT_TRUE(board.context.sources.hasSource(&t));
  EXPECT_TRUE(t.hasFlags(kFlagSyncSource));
  EXPECT_FALSE(t.hasFlags(kFlagPresets));
  // 512 quarter notes fill 512 / 4 = 128 bars, and bars and beats count from one, so the end point
  // reads as the start of bar 129.
  EXPECT_EQ(t.getOutText(), "129.01.000");  // 512 quarter notes in 4/4
  EXPECT_EQ(t.getInText(), "1.01.000");
  EXPECT_FALSE(t.getParameter(SyncTransport::kInPPQ)->isExposed());
  EXPECT_EQ(t.getParameter(SyncTransport::kNumerator)->getChoices().size(), 64u);
}

TEST(SyncTransport, PlaysAtItsTempoAndPublishesBarBeatTick) {
  TransportBoard board;
  SyncTransport& t = *board.transport;
  setBool(t, SyncTransport::kPlay, true);
  board.cycles(1);  // the pending locate at 0: no advance, marked as changed
  EXPECT_TRUE(t.isPlaying());
  EXPECT_EQ(board.record().transportChanged, 1);
  EXPECT_EQ(board.record().ppqPos, 0.0);
  board.cycles(64);  // 1 quarter note
  EXPECT_NEAR(board.record().ppqPos, 1.0, 1e-9);
  EXPECT_EQ(board.record().transportChanged, 0);
  EXPECT_EQ(board.position(), "1.02.000");
  // 64 + 288 = 352 advancing blocks make 5.5 quarter notes. Bar 2 starts at 4, which leaves 1.5:
  // one whole beat (beat 2) and half a beat, 60 of 120 ticks.
  board.cycles(288);  // 5.5 quarter notes
  EXPECT_EQ(board.position(), "2.02.060");
  EXPECT_NEAR(board.record().barStartPpq, 4.0, 1e-9);
  // The first cycle only carried out the locate, so it adds no samples to the count.
  EXPECT_EQ(board.record().samplePos, 352 * 512.0);
  // Pause holds the position.
  setBool(t, SyncTransport::kPause, true);
  board.cycles(10);
  EXPECT_FALSE(t.isPlaying());
  EXPECT_EQ(board.position(), "2.02.060");
}

TEST(SyncTransport, RewindFFAndHome) {
  TransportBoard board;
  SyncTransport& t = *board.transport;
  setBool(t, SyncTransport::kRewind, true);  // less than a bar from 0: nothing moves
  // Starts as true so that the check below proves the read stored false: the button has reset
  // itself, even though nothing moved.
  bool shown = true;
  t.getParameter(SyncTransport::kRewind)->getValue(shown);
  EXPECT_FALSE(shown);
  EXPECT_EQ(board.position(), "1.01.000");
  setBool(t, SyncTransport::kFF, true);
  EXPECT_EQ(board.position(), "2.01.000");
  // A second step reaches 3.01.000, so the rewind that follows has a full bar to go back and lands
  // on 2.01.000.
  setBool(t, SyncTransport::kFF, true);
  setBool(t, SyncTransport::kRewind, true);
  EXPECT_EQ(board.position(), "2.01.000");
  // Home while stopped, then Play: playback starts at the in point, marked as changed.
  setBool(t, SyncTransport::kHome, true);
  EXPECT_EQ(board.position(), "1.01.000");
  setBool(t, SyncTransport::kPlay, true);
  board.cycles(1);
  EXPECT_EQ(board.record().ppqPos, 0.0);
  EXPECT_EQ(board.record().transportChanged, 1);
  // FF while playing is applied at the next cycle.
  board.cycles(10);
  setBool(t, SyncTransport::kFF, true);
  EXPECT_EQ(t.getLoopFraction(), -1.0);
  board.cycles(1);
  // The jump adds one 4/4 bar to the 10/64 already played. The cycle that applies it does not
  // advance as well, otherwise this would be 4 + 11/64.
  EXPECT_NEAR(board.record().ppqPos, 4.0 + 10 / 64.0, 1e-9);
  EXPECT_EQ(board.record().transportChanged, 1);
}

TEST(SyncTransport, InAndOutPointsKeepTheirOrder) {
  TransportBoard board;
  SyncTransport& t = *board.transport;
  double value = 0;
  // The last argument picks the text that counts: false reads the quarter-note text, true the
  // bar.beat.tick text. The return value is the musical form, 600 / 4 = 150 full bars, hence bar
  // 151.
  EXPECT_EQ(t.setIn("", "600", value, false), "151.01.000");
  EXPECT_EQ(value, 600.0);
  // The new in point lies past the old out point of 512, so the out point is pushed to one quarter
  // note after it.
  EXPECT_EQ(t.getOutPpq(), 601.0);
  EXPECT_TRUE(t.takeMarkersChanged());
  // Taking the flag clears it, so a second call without a new change returns false.
  EXPECT_FALSE(t.takeMarkersChanged());
  double out = 0;
  EXPECT_TRUE(t.getParameter(SyncTransport::kOutPPQ)->getValue(out));
  EXPECT_EQ(out, 601.0);
  // The opposite case: an out point of 4 falls below the in point of 600, which is pulled back to
  // 4 - 1 = 3.
  t.setOut("2.01.000", "", value, true);
  EXPECT_EQ(value, 4.0);
  EXPECT_EQ(t.getInPpq(), 3.0);
  // Invalid texts leave the point and log.
  testenv::CapturedLog log;
  auto logged = [&](const char* text) { return log.text().find(text) != std::string::npos; };
  // Well formed, but a 4/4 bar has no fifth beat.
  t.setIn("1.05.000", "", value, true);
  t.setIn("", "abc", value, false);
  t.setIn("", "-4", value, false);
  EXPECT_EQ(t.getInPpq(), 3.0);
  EXPECT_TRUE(logged("SyncTransport::setIn invalid music time:1.05.000"));
  EXPECT_TRUE(logged("SyncTransport::setIn invalid ppq time *abc*"));
  EXPECT_TRUE(logged("SyncTransport::setIn invalid ppq time:"));
}

TEST(SyncTransport, LoopWrapsPastTheOutPoint) {
  TransportBoard board;
  SyncTransport& t = *board.transport;
  double value = 0;
  // 1.1 is deliberately not a multiple of 1/64: block 70 ends at 1.09375, still inside the loop,
  // and block 71 at 1.109375, which wraps to about 0.009375.
  t.setOut("", "1.1", value, false);
  setBool(t, SyncTransport::kLoopMode, true);
  setBool(t, SyncTransport::kPlay, true);
  board.cycles(1 + 70);
  EXPECT_NEAR(board.record().ppqPos, 70 / 64.0, 1e-9);
  board.cycles(1);  // past the out point: the in point plus the overshoot
  EXPECT_NEAR(board.record().ppqPos, 71 / 64.0 - 1.1, 1e-6);
  EXPECT_EQ(board.record().looping, 1);
  EXPECT_NEAR(board.record().loopEndPpq, 1.1, 1e-6);
}

TEST(SyncTransport, SignatureChangesWaitForTheBarLineWhilePlaying) {
  TransportBoard board;
  SyncTransport& t = *board.transport;
  setBool(t, SyncTransport::kPlay, true);
  board.cycles(1 + 128);                     // 2 quarter notes: the middle of bar 1
  // The value is a choice index, not the numerator itself: index 2 selects 3.
  setReal(t, SyncTransport::kNumerator, 2);  // 3/4
  board.cycles(64);                          // 3 quarter notes
  int32_t num = 0, den = 0;
  t.getSignatureInForce(num, den);
  EXPECT_EQ(num, 4);
  // Had 3/4 been applied at once, three quarter notes would already read 2.01.000.
  EXPECT_EQ(board.position(), "1.04.000");
  board.cycles(64);  // 4: the bar line of the old bar
  board.cycles(1);
  t.getSignatureInForce(num, den);
  EXPECT_EQ(num, 3);
  // With the cycle before, 192 blocks or 3 quarter notes have passed since the bar line at 4. Bar
  // 1 keeps its four quarters; counting everything in 3/4 would give 3.02.000.
  board.cycles(191);  // 7 quarter notes: bar 2 is 4..7 in 3/4
  EXPECT_EQ(board.position(), "3.01.000");
  // Stopped, a change applies at once.
  TransportBoard stopped;
  setReal(*stopped.transport, SyncTransport::kDenominator, 3);  // 4/8
  stopped.transport->getSignatureInForce(num, den);
  EXPECT_EQ(den, 8);
}

TEST(SyncTransport, OSCCommands) {
  TransportBoard board;
  SyncTransport& t = *board.transport;
  std::vector<std::string> commands;
  t.listOSCCommands(commands);
  // Must stop the test when it fails, because the unsigned size() - 3 below would wrap around on a
  // shorter list.
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[commands.size() - 3], "in_set");
  std::string help;
  EXPECT_TRUE(t.getOSCCommandHelp("position_set", help));
  EXPECT_EQ(help, "Set the current position:\n in float or musical time as string [float|string]");
  OSCCommandArgument f;
  f.kind = OSCCommandArgument::kFloat;
  f.floatValue = 8.0f;
  // The argument's kind decides how it is read: a float is a position in quarter notes, a string
  // is bar.beat.tick.
  t.executeOSCCommand("/t/in_set", {f});
  EXPECT_EQ(t.getInPpq(), 8.0);
  OSCCommandArgument s;
  s.kind = OSCCommandArgument::kString;
  s.stringValue = "3.01.000";
  t.executeOSCCommand("/t/position_set", {s});
  EXPECT_EQ(board.position(), "3.01.000");
  // An invalid musical time moves nothing but still marks the record as changed.
  board.cycles(2);
  EXPECT_EQ(board.record().transportChanged, 0);
  s.stringValue = "x";
  t.executeOSCCommand("/t/position_set", {s});
  board.cycles(1);
  EXPECT_EQ(board.position(), "3.01.000");
  EXPECT_EQ(board.record().transportChanged, 1);
}

TEST(SyncTransport, DestructionUnregistersTheSource) {
  TransportBoard board;
  // Kept for the lookup after the clear, when it may serve only as an address and must not be
  // dereferenced.
  SyncTransport* t = board.transport;
  board.modules.clear();
  EXPECT_FALSE(board.context.sources.hasSource(t));
}

}  // namespace
}  // namespace korvane::testing
