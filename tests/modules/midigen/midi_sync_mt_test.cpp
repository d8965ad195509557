// The MIDI clock modules while the editor changes their settings from another thread: the
// cycle's thread keeps reading a clock stream and writing pulses, the record stays valid and the
// pulses stay 0 or 1; and the pulse lengths that a cycle sets while another thread holds the
// parameter lock reach their parameters.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/parameter_lock.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/midigen/midi_sync_test_support.h"

namespace korvane {
namespace {

class MIDISyncThreadsTest : public testing::MIDISyncRig {};

TEST_F(MIDISyncThreadsTest, SettingsChangedWhileTheClockRuns) {
  restart(48000, 512);
  auto* in = dynamic_cast<MIDIToSync*>(&builtin(MIDIToSync::kTypeId));
  ASSERT_NE(in, nullptr);
  auto* din = dynamic_cast<SyncToDINSync*>(&builtin(SyncToDINSync::kTypeId));
  ASSERT_NE(din, nullptr);
  follow(*din, in);
  testing::MIDIFeed& feed = feedInto(*in);
  feed.script[0].push_back(testing::timed(0, 250, 0, 0));
  for (int i = 0; i < 2000; ++i) feed.script[0].push_back(testing::timed(i * 1000, 248, 0, 0));

  std::atomic<bool> done{false};
  std::thread editor([&] {
    for (int round = 0; !done.load(); ++round) {
      auto set = [&](Zimble& m, int32_t id, double v) {
        Parameter* p = m.getParameter(id);
        m.setParameterDouble(p, v);
        m.fireParameterUpdate(p, true);
      };
      set(*in, MIDIToSync::kNumerator, double(round % 7));
      set(*in, MIDIToSync::kWindow, double(1 + round % 40));
      set(*in, MIDIToSync::kHardResync, double(round % 5));
      set(*in, MIDIToSync::kRoundTempo, double(round % 2));
      set(*in, MIDIToSync::kOverrideTempo, double(round % 3 == 0));
      set(*din, SyncToDINSync::kPulseAt, double(round % 16));
      set(*din, SyncToDINSync::kOverrideLength, double(round % 2));
      set(*din, SyncToDINSync::kUserLength, double(100 + round % 3000));
      std::this_thread::yield();
    }
  });
  std::vector<double> pulse, gate;
  for (int b = 0; b < 3000; ++b) {
    pulse.clear();
    gate.clear();
    pulledSamples(*din, pulse, gate);
    for (double v : pulse) ASSERT_TRUE(v == 0.0 || v == 1.0);
  }
  done = true;
  editor.join();
  const TransportInfo& t = in->getTransportRecord();
  EXPECT_TRUE(t.playing);
  // The last tempo is the measured 120 or the override tempo, which follows the measured one.
  EXPECT_NEAR(t.tempo, 120.0, 1.0);
}

// The first playing cycle at 120 bpm, 48 kHz and "1/4" computes half a period of 12000 samples
// and sets a user length above it back to it while another thread (an edit on the GUI thread)
// holds the parameter lock; both reach their parameters at the GUI's idle (the tempo stays, so no
// later cycle sets them again).
TEST_F(MIDISyncThreadsTest, LengthsSetInACycleWhileTheParameterLockIsBusyReachTheirParameters) {
  restart(48000, 512);
  auto* din = dynamic_cast<SyncToDINSync*>(&builtin(SyncToDINSync::kTypeId));
  ASSERT_NE(din, nullptr);
  transportFor(*din).script = testing::steadyPlay(120.0, 48000.0);
  set(*din, SyncToDINSync::kOverrideLength, 1.0);
  set(*din, SyncToDINSync::kUserLength, 50000.0);
  Parameter* calculated = din->getParameter(SyncToDINSync::kCalculatedLength);
  Parameter* user = din->getParameter(SyncToDINSync::kUserLength);
  std::vector<double> pulse, gate;
  testing::onProcessingThreadWhileParameterLockBusy([&] { pulledSamples(*din, pulse, gate); });
  drainParameterChanges();  // the GUI's idle
  pulledSamples(*din, pulse, gate);
  EXPECT_EQ(din->calculatedLength(), 12000);
  double value = 0.0;
  calculated->getValue(value);
  EXPECT_EQ(value, 12000.0) << "Calculated Maximum Pulse Length";
  user->getValue(value);
  EXPECT_EQ(value, 12000.0) << "User-set Pulse Length";
}

}  // namespace
}  // namespace korvane
