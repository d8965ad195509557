// The running instance: engine settings at start, the clock's lists, the
// detached-module list and the state flags.

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "model/fft.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

using InstanceTest = EngineFixture;

// An argument of -1 leaves the block size to the defaults, so with no setting or override in place
// the instance comes up with 256 samples a block and a 512-point FFT.
TEST_F(InstanceTest, DefaultsWithoutSettingsOrOverrides) {
  testenv::CapturedLog log;
  ZimbleInstance& inst = start(-1);
  const DSPInfo* dsp = inst.getDSPInfo();
  EXPECT_EQ(dsp->sampleRateInt, 44100u);  // the fixture passes 44100 as the argument
  EXPECT_EQ(dsp->bufferSize, 256u);
  EXPECT_EQ(dsp->fftSize, 512u);
  EXPECT_EQ(dsp->fftOverlap, 2u);
  // The FFT object must have the length the DSP info announces, so both are checked.
  EXPECT_EQ(inst.getFFT()->getLength(), 512);
  EXPECT_EQ(log.text().find("instance override"), std::string::npos);
  EXPECT_NE(log.text().find("ZimbleInstance::init() 0x"), std::string::npos);
  EXPECT_TRUE(inst.isGuiThread());
  EXPECT_EQ(dm().getCycleStamp(&inst), 0u);
  EXPECT_FALSE(dm().isPlaying(&inst, true));
}

// The start argument 64 wins over the buffer override 128. The FFT size has no argument here, so
// its override 2048 takes effect. Both overrides reach the log, including the one that lost.
TEST_F(InstanceTest, ArgumentBeatsOverrideWhichIsStillLogged) {
  shell.overrides = {{"BufferSize", 128}, {"FFTSize", 2048}};
  testenv::CapturedLog log;
  ZimbleInstance& inst = start(64);
  EXPECT_EQ(inst.getDSPInfo()->bufferSize, 64u);
  EXPECT_EQ(inst.getDSPInfo()->fftSize, 2048u);
  EXPECT_NE(log.text().find("instance override buffer size : 128"), std::string::npos);
  EXPECT_NE(log.text().find("instance override FFT size : 2048"), std::string::npos);
}

TEST_F(InstanceTest, ClockTicksInListOrderAndRemovesFirstEntry) {
  Clock clock;
  std::vector<int> order;
  // Notes its id on a pre tick and the negated id on a post tick, so one vector shows both the
  // order and the phase.
  struct Recorder : ClockListener {
    Recorder(std::vector<int>& o, int id) : out(o), n(id) {}
    void tick(uint64_t, bool isPre) override { out.push_back(isPre ? n : -n); }
    std::vector<int>& out;
    int n;
  } a(order, 1), b(order, 2);
  clock.addPreClockListener(&a);
  // A null listener is dropped on adding: the ticks below run through the list without it.
  clock.addPreClockListener(nullptr);
  clock.addPreClockListener(&b);
  // Duplicates are kept, so the pre list is a, b, a and a is ticked twice per cycle.
  clock.addPreClockListener(&a);
  clock.addPostClockListener(&b);
  clock.tickPre(0);
  clock.tickPost(0);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, -2}));
  // Only the first a goes: a, b, a becomes b, a, which the next tick records as 2, 1.
  EXPECT_TRUE(clock.removePreClockListener(&a));
  // The two lists are separate: a was only ever added to the pre list.
  EXPECT_FALSE(clock.removePostClockListener(&a));
  EXPECT_FALSE(clock.removePreClockListener(nullptr));
  order.clear();
  clock.tickPre(0);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
}

TEST_F(InstanceTest, ListenerRemovalsReportAbsence) {
  ZimbleInstance& inst = start();
  struct Idle : GuiIdleListener {
    void onGuiIdle(double) override {}
  } idle;
  CountingListener listener;
  EXPECT_FALSE(inst.removeGuiIdleListenerChecked(&idle));
  inst.addGuiIdleListener(&idle);
  EXPECT_TRUE(inst.removeGuiIdleListenerChecked(&idle));
  EXPECT_FALSE(inst.removePreClockListenerChecked(&listener));
  inst.addPreClockListener(&listener);
  inst.tickPre(512);
  EXPECT_EQ(listener.pre.load(), 1);
  EXPECT_EQ(listener.lastStamp.load(), 512u);
  // The listener is a local that dies before the fixture's teardown, so it has to be off the clock
  // by the end of the test.
  EXPECT_TRUE(inst.removePreClockListenerChecked(&listener));
}

TEST_F(InstanceTest, DetachedModulesAreKeptOnceAndReleasedInOrder) {
  ZimbleInstance& inst = start();
  auto* a = new CountingGenerator();
  auto* b = new CountingGenerator();
  CountingGenerator absent;
  inst.holdDetachedModule(a);
  // Holding a module twice stores it once, so a single release is enough to take it off the list.
  inst.holdDetachedModule(a);
  inst.holdDetachedModule(b);
  EXPECT_EQ(inst.detachedModules(), (std::vector<Zimble*>{a, b}));
  // Releasing a module that was never held leaves the list as it was.
  inst.releaseDetachedModule(&absent);
  inst.releaseDetachedModule(a);
  EXPECT_EQ(inst.detachedModules(), (std::vector<Zimble*>{b}));
  // Release hands ownership back to the caller without deleting.
  delete a;  // b is deleted by the instance
}

TEST_F(InstanceTest, OfflineAndLoadingFlags) {
  ZimbleInstance& inst = start();
  buildChain();
  inst.setOffline(true);
  EXPECT_TRUE(inst.isOffline());
  EXPECT_EQ(inst.getDSPInfo()->offline.load(), 1);
  EXPECT_EQ(root->offlineCalls, (std::vector<bool>{true}));
  inst.setRootModule(nullptr);
  inst.setOffline(false);  // no board: only the flags
  EXPECT_EQ(inst.getDSPInfo()->offline.load(), 0);

  // Cleared first, so that a 1 read later can only come from the setLoading calls below.
  inst.repaintFlag = 0;
  inst.setLoading(true);
  EXPECT_TRUE(inst.isLoading());
  EXPECT_EQ(inst.repaintFlag.load(), 0);
  inst.setLoading(false);
  EXPECT_EQ(inst.repaintFlag.load(), 1);
  inst.repaintFlag = 0;
  inst.setLoading(false);  // also when it was already clear
  EXPECT_EQ(inst.repaintFlag.load(), 1);
}

}  // namespace
}  // namespace korvane::testing
