// MIDI Clock To Sync, Sync To MIDI Clock and Sync to DIN Sync on a running board: the tempo
// estimator and the position counter fed by scripted clock streams, what each kind sends for a
// scripted transport, and every kind reloading as saved.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/modules/midigen/midi_sync_test_support.h"

namespace korvane {
namespace {

using testing::timed;

constexpr uint8_t kSPP = 242, kClock = 248, kStart = 250, kContinue = 251, kStop = 252;

class MIDIToSyncTest : public testing::MIDISyncRig {
 protected:
  void SetUp() override {
    MIDISyncRig::SetUp();
    fresh();
  }
  // A new board holding the module fed by a scripted MIDI source.
  void fresh() {
    restart(48000, 512);
    module = dynamic_cast<MIDIToSync*>(&builtin(MIDIToSync::kTypeId));
    ASSERT_NE(module, nullptr);
    feed = &feedInto(*module);
  }
  const TransportInfo& record() { return module->getTransportRecord(); }
  // A clock every `spacing` samples from sample `first` on; with `stampNs` each carries a
  // timestamp, the first one `stampNs`, then one more `spacingNs` per clock.
  void clocks(int count, int64_t first, int64_t spacing, uint64_t stampNs = 0,
              uint64_t spacingNs = 0) {
    for (int i = 0; i < count; ++i) {
      testing::Timed t = timed(first + i * spacing, kClock, 0, 0);
      if (stampNs != 0) t.event.timeStamp = stampNs + uint64_t(i) * spacingNs;
      feed->script[0].push_back(t);
    }
  }
  void message(int64_t at, uint8_t status, uint8_t d1 = 0, uint8_t d2 = 0) {
    feed->script[0].push_back(timed(at, status, d1, d2));
  }
  // Cycles until the block holding sample `at` has been ticked.
  void runThrough(int64_t at) {
    while (int64_t(dm().getCycleStamp(instance.get())) <= at) cycle();
  }

  MIDIToSync* module = nullptr;
  testing::MIDIFeed* feed = nullptr;
};

// 100 bpm at 48 kHz: a clock every 1200 samples, or every 25 ms by the timestamps. The first
// clock only starts the stream (a far-off first time stamp must not count), so each window of 30
// intervals leaves a quarter of the error: 120 -> 105 -> 101.25.
TEST_F(MIDIToSyncTest, SteadyStreamPublishesAQuarterOfTheErrorLeftPerWindow) {
  struct Case {
    const char* what;
    uint64_t firstStampNs;
  };
  for (const Case& c : {Case{"untimestamped", 0}, Case{"timestamped", 7000000000ull}}) {
    SCOPED_TRACE(c.what);
    fresh();
    const int64_t start = 5000;
    message(start - 10, kStart);
    clocks(61, start, 1200, c.firstStampNs, 25000000);
    runThrough(start + 29 * 1200);  // 30 clocks: 29 intervals
    EXPECT_DOUBLE_EQ(record().tempo, 120.0);
    runThrough(start + 30 * 1200);
    EXPECT_NEAR(record().tempo, 105.0, 1e-9);
    EXPECT_NEAR(testing::paramValue(*module, MIDIToSync::kTempo), 105.0, 1e-9);
    runThrough(start + 60 * 1200);
    EXPECT_NEAR(record().tempo, 101.25, 1e-9);
    EXPECT_TRUE(record().playing);
    EXPECT_EQ(module->clockCounter(), 61u);
  }
}

// A switch from untimestamped to timestamped clocks starts a new stream: the nanosecond time is
// not measured against a sample position.
TEST_F(MIDIToSyncTest, SwitchBetweenTimestampedAndPlainClocksStartsAFreshInterval) {
  clocks(31, 1000, 1200);                                       // samples: 120 -> 105
  clocks(31, 1000 + 31 * 1200, 1200, 9000000000ull, 25000000);  // nanoseconds: 105 -> 101.25
  runThrough(1000 + 30 * 1200);
  EXPECT_NEAR(record().tempo, 105.0, 1e-9);
  runThrough(1000 + 61 * 1200);
  EXPECT_NEAR(record().tempo, 101.25, 1e-9);
}

// "Use last n values" lowered from 30 to 10 while 20 intervals of a window are summed: the next
// clock completes the window, and the estimate averages the 21 intervals it summed.
TEST_F(MIDIToSyncTest, WindowLoweredMidWayCompletesWithTheNextClock) {
  clocks(40, 1000, 1200);        // 100 bpm
  runThrough(1000 + 20 * 1200);  // 20 intervals summed
  set(*module, MIDIToSync::kWindow, 10.0);
  EXPECT_DOUBLE_EQ(record().tempo, 120.0);
  runThrough(1000 + 21 * 1200);
  EXPECT_NEAR(record().tempo, 105.0, 1e-9);
}

TEST_F(MIDIToSyncTest, RoundTempoPublishesTheNearestWholeTempo) {
  // 30 ms between timestamps (83.33 bpm): the first window estimates 62.5 + 30 = 92.5.
  for (bool round : {false, true}) {
    SCOPED_TRACE(round ? "rounded" : "as measured");
    fresh();
    set(*module, MIDIToSync::kRoundTempo, round ? 1.0 : 0.0);
    clocks(31, 1000, 1440, 1000000000ull, 30000000);
    runThrough(1000 + 30 * 1440);
    EXPECT_NEAR(record().tempo, round ? 93.0 : 92.5, 1e-9);
    EXPECT_NEAR(module->estimatedTempo(), 92.5, 1e-9);
  }
}

TEST_F(MIDIToSyncTest, SongPositionWhileStoppedThenContinueResyncsOnceAtItsCount) {
  message(100, kSPP, 16, 0);
  runThrough(100);
  EXPECT_FALSE(record().playing);
  EXPECT_DOUBLE_EQ(record().ppqPos, 4.0);
  EXPECT_DOUBLE_EQ(record().barStartPpq, 4.0);
  EXPECT_EQ(module->clockCounter(), 96u);
  message(2000, kContinue);
  runThrough(2000);
  // The first tick whose counter reads 96 snaps to 96 / 24 quarter notes.
  EXPECT_TRUE(record().playing);
  EXPECT_DOUBLE_EQ(record().ppqPos, 4.0);
  EXPECT_TRUE(record().transportChanged);
  cycle();
  // Only once: the position integrates the tempo from there.
  EXPECT_NEAR(record().ppqPos, 4.0 + 512.0 / 48000.0 * 2.0, 1e-9);
  EXPECT_FALSE(record().transportChanged);
}

// Start then 96 clocks at 4/4: "each measure" snaps to the bar at the tick where the counter
// first reads 96; "each 2 measure" and "never" only integrate the tempo there.
TEST_F(MIDIToSyncTest, ResyncPointsFollowTheChosenBarCount) {
  struct Case {
    double choice;
    bool snaps;
  };
  for (const Case& c : {Case{0, true}, Case{1, false}, Case{4, false}}) {
    SCOPED_TRACE(c.choice);
    fresh();
    set(*module, MIDIToSync::kHardResync, c.choice);
    set(*module, MIDIToSync::kOverrideTempo, 1.0);
    set(*module, MIDIToSync::kTempo, 90.0);  // the position runs behind the 100 bpm clocks
    message(0, kStart);
    clocks(96, 1200, 1200);
    runThrough(96 * 1200 - 1);
    EXPECT_EQ(module->clockCounter(), 95u);
    runThrough(96 * 1200);
    EXPECT_EQ(module->clockCounter(), 96u);
    if (c.snaps) {
      EXPECT_DOUBLE_EQ(record().ppqPos, 4.0);
      EXPECT_DOUBLE_EQ(record().barStartPpq, 4.0);
      EXPECT_TRUE(record().transportChanged);
    } else {
      EXPECT_LT(record().ppqPos, 4.0);
      EXPECT_FALSE(record().transportChanged);
    }
  }
}

TEST_F(MIDIToSyncTest, NumeratorChangeWhilePlayingWaitsForAStop) {
  message(0, kStart);
  runThrough(0);
  set(*module, MIDIToSync::kNumerator, 2.0);  // "3"
  cycles(3);
  EXPECT_EQ(record().timeSigNumerator, 4);
  message(int64_t(dm().getCycleStamp(instance.get())) + 10, kStop);
  cycle();
  EXPECT_FALSE(record().playing);
  EXPECT_EQ(record().timeSigNumerator, 3);
}

TEST_F(MIDIToSyncTest, MuteKeepsTheRecordAndStopsThePosition) {
  message(0, kStart);
  cycles(4);
  ASSERT_TRUE(record().playing);
  const double at = record().ppqPos;
  module->setMode(kModeMute, true);
  message(int64_t(dm().getCycleStamp(instance.get())) + 5, kStop);
  cycles(3);
  EXPECT_TRUE(record().playing);
  EXPECT_DOUBLE_EQ(record().ppqPos, at);
}

// The measured tempo is never saved; an overriding tempo is.
TEST_F(MIDIToSyncTest, TempoIsSavedOnlyWhileOverriding) {
  Parameter* tempo = module->getParameter(MIDIToSync::kTempo);
  EXPECT_FALSE(tempo->isSaveable());
  set(*module, MIDIToSync::kOverrideTempo, 1.0);
  EXPECT_TRUE(tempo->isSaveable());
  set(*module, MIDIToSync::kTempo, 93.5);
  cycle();
  EXPECT_DOUBLE_EQ(record().tempo, 93.5);
  ZimbleGroup* loaded = loadText(saveText(root));
  ASSERT_NE(loaded, nullptr);
  MIDIToSync* again = nullptr;
  for (const auto& [uid, child] : loaded->getChildren())
    if (auto* m = dynamic_cast<MIDIToSync*>(child)) again = m;
  ASSERT_NE(again, nullptr);
  EXPECT_DOUBLE_EQ(testing::paramValue(*again, MIDIToSync::kTempo), 93.5);
  EXPECT_TRUE(again->getParameter(MIDIToSync::kTempo)->isSaveable());
}

// ---- Sync To MIDI Clock ----

class SyncToMIDITest : public testing::MIDISyncRig {
 protected:
  void SetUp() override {
    MIDISyncRig::SetUp();
    fresh();
  }
  // A new board holding the module following a scripted transport.
  void fresh() {
    restart(48000, 512);
    module = &builtin(SyncToMIDI::kTypeId);
    transport = &transportFor(*module);
  }
  struct Heard {
    int64_t at;
    MIDIEvent event;
  };
  std::vector<Heard> run(int blocks) {
    std::vector<Heard> got;
    for (int b = 0; b < blocks; ++b) {
      const int64_t start = int64_t(dm().getCycleStamp(instance.get()));
      for (const MIDIEvent& e : pulledBlock(*module)) got.push_back({start + e.offset, e});
    }
    return got;
  }
  static std::vector<uint8_t> statuses(const std::vector<Heard>& heard) {
    std::vector<uint8_t> out;
    for (const Heard& h : heard) out.push_back(h.event.status);
    return out;
  }

  Zimble* module = nullptr;
  testing::ScriptedTransport* transport = nullptr;
};

TEST_F(SyncToMIDITest, NoSourceOrNoRecordSendsNothing) {
  follow(*module, nullptr);
  EXPECT_TRUE(run(3).empty());
}

// 120 bpm, 48 kHz, block 512: a clock every 1000 samples at the exact 1/24 quarter-note
// positions (their time stamps), Start and a clock at 0 first.
TEST_F(SyncToMIDITest, ClocksFallOnExactTwentyFourthsOfAQuarterNote) {
  transport->script = testing::steadyPlay(120.0, 48000.0);
  const std::vector<Heard> heard = run(100);  // 51200 samples: clocks 0 .. 51
  ASSERT_GE(heard.size(), 2u);
  EXPECT_EQ(heard[0].event.status, kStart);
  EXPECT_EQ(heard[0].at, 0);
  EXPECT_EQ(heard[1].event.status, kClock);
  EXPECT_EQ(heard[1].at, 0);
  std::vector<Heard> clocks;
  for (const Heard& h : heard)
    if (h.event.status == kClock) clocks.push_back(h);
  ASSERT_EQ(clocks.size(), 52u);
  for (size_t j = 0; j < clocks.size(); ++j) {
    SCOPED_TRACE(j);
    EXPECT_LE(std::llabs(clocks[j].at - int64_t(j) * 1000), 2);
    EXPECT_NEAR(double(clocks[j].event.timeStamp), double(j) * 1e9 / 48.0, 1.0);
  }
  EXPECT_EQ(statuses(heard).size(), clocks.size() + 1);  // nothing else while it plays on
}

// A relocation sends a Song Position Pointer in sixteenths, limited to the 14 bits, with Stop
// before and Start after it when asked; a source that starts away from 0 sends Continue first.
TEST_F(SyncToMIDITest, JumpsSendSongPosition) {
  struct Case {
    const char* what;
    double to;
    bool stopStart;
    uint8_t lsb, msb;
  };
  const Case cases[] = {
      {"forward to 8", 8.0, false, 32, 0},
      {"forward to 8, with Stop and Start", 8.0, true, 32, 0},
      {"backward to 0.5", 0.5, false, 2, 0},
      {"to 4095.75, the last that fits", 4095.75, false, 127, 127},
      {"to 5000, beyond the 14 bits", 5000.0, false, 127, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh();
    set(*module, 0, c.stopStart ? 1.0 : 0.0);
    int64_t jumpAt = 10 * 512;
    transport->script = [&](TransportInfo& t, int64_t at) {
      testing::steadyPlay(120.0, 48000.0)(t, at);
      if (at >= jumpAt) t.ppqPos = c.to + double(at - jumpAt) / 24000.0;
      t.barStartPpq = std::trunc(t.ppqPos / 4.0) * 4.0;
    };
    run(10);
    const std::vector<Heard> heard = run(1);
    std::vector<uint8_t> expected = {kSPP};
    if (c.stopStart) expected = {kStop, kSPP, kStart};
    std::vector<uint8_t> got = statuses(heard);
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_EQ(got, expected);
    for (const Heard& h : heard)
      if (h.event.status == kSPP) {
        EXPECT_EQ(h.event.data1, c.lsb);
        EXPECT_EQ(h.event.data2, c.msb);
        EXPECT_EQ(h.event.timeStamp, uint64_t(10 * 512 / 48000.0 * 1e9));
      }
    // Played on from there, no further pointer.
    for (const Heard& h : run(4)) EXPECT_EQ(h.event.status, kClock);
  }
}

TEST_F(SyncToMIDITest, StartAwayFromZeroSendsContinueThenSongPosition) {
  transport->script = [](TransportInfo& t, int64_t at) {
    t.playing = 1;
    t.tempo = 120.0;
    t.ppqPos = 8.0 + double(at) / 24000.0;
    t.barStartPpq = 8.0;
  };
  const std::vector<uint8_t> got = statuses(run(1));
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], kContinue);
  EXPECT_EQ(got[1], kSPP);
}

TEST_F(SyncToMIDITest, StopSendsStopAndNoClocks) {
  bool playing = true;
  transport->script = [&](TransportInfo& t, int64_t at) {
    testing::steadyPlay(120.0, 48000.0)(t, at);
    t.playing = playing;
  };
  run(5);
  playing = false;
  EXPECT_EQ(statuses(run(1)), std::vector<uint8_t>{kStop});
  EXPECT_TRUE(run(5).empty());
}

// ---- Sync to DIN Sync ----

class DINSyncTest : public testing::MIDISyncRig {
 protected:
  void SetUp() override {
    MIDISyncRig::SetUp();
    fresh();
  }
  // A new board holding the module following a scripted 120 bpm transport.
  void fresh() {
    pulse.clear();
    gate.clear();
    restart(48000, 512);
    module = dynamic_cast<SyncToDINSync*>(&builtin(SyncToDINSync::kTypeId));
    ASSERT_NE(module, nullptr);
    transport = &transportFor(*module);
    transport->script = [this](TransportInfo& t, int64_t at) {
      testing::steadyPlay(120.0, 48000.0)(t, at);
      t.playing = playing;
    };
  }
  void run(int blocks) {
    for (int b = 0; b < blocks; ++b) pulledSamples(*module, pulse, gate);
  }
  // Each run of 1.0 as (first sample, length).
  std::vector<std::pair<size_t, size_t>> pulses() const {
    std::vector<std::pair<size_t, size_t>> runs;
    for (size_t i = 0; i < pulse.size(); ++i) {
      if (pulse[i] != 1.0) {
        EXPECT_EQ(pulse[i], 0.0) << i;
        continue;
      }
      if (i == 0 || pulse[i - 1] != 1.0) runs.push_back({i, 0});
      ++runs.back().second;
    }
    return runs;
  }

  SyncToDINSync* module = nullptr;
  testing::ScriptedTransport* transport = nullptr;
  bool playing = true;
  std::vector<double> pulse, gate;
};

// "1/4" at 120 bpm, 48 kHz: half a period is 12000 samples; pulses start at every quarter note
// from the first one on and last 12000 samples, or the user's 1000 with the override.
TEST_F(DINSyncTest, QuarterPulsesLastHalfAPeriodOrTheUserLength) {
  for (bool override : {false, true}) {
    SCOPED_TRACE(override ? "override 1000" : "calculated");
    fresh();
    set(*module, SyncToDINSync::kOverrideLength, override ? 1.0 : 0.0);
    set(*module, SyncToDINSync::kUserLength, 1000.0);
    run(260);  // 133120 samples
    EXPECT_EQ(module->calculatedLength(), 12000);
    EXPECT_DOUBLE_EQ(testing::paramValue(*module, SyncToDINSync::kCalculatedLength), 12000.0);
    const auto runs = pulses();
    ASSERT_EQ(runs.size(), 5u);
    for (size_t r = 0; r < runs.size(); ++r) {
      SCOPED_TRACE(r);
      EXPECT_LE(std::abs(int64_t(runs[r].first) - int64_t(24000 * (r + 1))), 1);
      // A pulse ends at the user length, or at the next boundary (its sample index truncated).
      if (override) {
        EXPECT_EQ(runs[r].second, 1000u);
      } else {
        EXPECT_LE(std::abs(int64_t(runs[r].second) - 12000), 1);
      }
    }
    for (double g : gate) EXPECT_EQ(g, 1.0);
  }
}

TEST_F(DINSyncTest, UserLengthAboveHalfThePeriodIsSetBackWhilePlaying) {
  set(*module, SyncToDINSync::kOverrideLength, 1.0);
  set(*module, SyncToDINSync::kUserLength, 50000.0);
  run(1);
  EXPECT_DOUBLE_EQ(testing::paramValue(*module, SyncToDINSync::kUserLength), 12000.0);
}

// The override switched on in the middle of a pulse that already lasted longer than the user
// length: the pulse ends at once and the next ones have the user length.
TEST_F(DINSyncTest, OverrideSwitchedOnLateInAPulseEndsIt) {
  set(*module, SyncToDINSync::kUserLength, 1000.0);  // ignored: no override yet
  set(*module, SyncToDINSync::kOverrideLength, 0.0);
  run(52);  // the first pulse began at 24000; 2624 samples of it are out
  ASSERT_EQ(pulse.back(), 1.0);
  set(*module, SyncToDINSync::kUserLength, 1000.0);
  set(*module, SyncToDINSync::kOverrideLength, 1.0);
  const size_t switchedAt = pulse.size();
  run(100);
  const auto runs = pulses();
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[0].first + runs[0].second, switchedAt);
  EXPECT_EQ(runs[1].second, 1000u);
}

TEST_F(DINSyncTest, StoppedSourceGivesZerosOnBothOutputs) {
  playing = false;
  run(60);
  for (double v : pulse) EXPECT_EQ(v, 0.0);
  for (double v : gate) EXPECT_EQ(v, 0.0);
}

// ---- Catalogue and board files ----

class MIDISyncBoardTest : public testing::MIDISyncRig {};

TEST_F(MIDISyncBoardTest, EveryBoundKindReloadsAsSaved) {
  EXPECT_EQ(ids.size(), 3u);
  roundTripAll(ids);
}

// The clock round trip: Sync To MIDI Clock follows MIDI Clock To Sync, which follows a scripted
// 100 bpm clock stream, and sends its clocks at that tempo once the estimate has converged.
TEST_F(MIDISyncBoardTest, ClockOutFollowsClockInAfterTheEstimateConverged) {
  restart(48000, 512);
  auto* in = dynamic_cast<MIDIToSync*>(&builtin(MIDIToSync::kTypeId));
  ASSERT_NE(in, nullptr);
  Zimble& out = builtin(SyncToMIDI::kTypeId);
  follow(out, in);
  testing::MIDIFeed& feed = feedInto(*in);
  feed.script[0].push_back(testing::timed(0, kStart, 0, 0));
  for (int i = 0; i < 24 * 200; ++i)
    feed.script[0].push_back(testing::timed(i * 1200, kClock, 0, 0));
  std::vector<int64_t> sent;
  for (int b = 0; b < 4000; ++b) {
    const int64_t start = int64_t(dm().getCycleStamp(instance.get()));
    for (const MIDIEvent& e : pulledBlock(out))
      if (e.status == kClock) sent.push_back(start + e.offset);
  }
  EXPECT_NEAR(in->getTransportRecord().tempo, 100.0, 0.01);
  ASSERT_GT(sent.size(), 100u);
  const double spacing = double(sent.back() - sent[sent.size() - 49]) / 48.0;
  EXPECT_NEAR(spacing, 1200.0, 2.0);
}

}  // namespace
}  // namespace korvane
