// MIDI arriving on a processing thread: CC changes reach linked parameters through the parameter
// hand-off when the lock is busy, learning works against a polling GUI thread, and a CC that
// triggers "Randomize" randomizes on the thread of that write.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "model/handoff.h"
#include "model/midi_parameter_source.h"
#include "model/parameter_lock.h"
#include "runtime/random.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

class CCModule : public MIDICCSource {
 public:
  CCModule() { rebuildCCParameters(0); }
  void process() override {}
};

class Target : public TestModule {
 public:
  Target() : TestModule(Ports{}) {
    level = insertParameter(
        new Parameter(this, 0, "Level", 0.0, 0, true, "", 2, 0.0, 10.0, 0.1, kScalingLinear, ""));
  }
  double value() {
    double v = -1;
    level->getValue(v);
    return v;
  }
  Parameter* level;
};

MIDIEvent cc(int channel, int controller, int value) {
  return MIDIEvent::make(static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller),
                         static_cast<uint8_t>(value), 0);
}

// Runs the events on a processing thread and waits for it.
void processOnAudioThread(MIDICCSource& source, const std::vector<MIDIEvent>& events) {
  std::thread audio([&] {
    ProcessingThreadScope scope;
    source.ccToParameters(events);
  });
  audio.join();
}

class MIDILearnThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTemporarySettings();
    drainParameterChanges();
  }
};

TEST_F(MIDILearnThreadTest, BusyLockHandsTheChangeOffToTheNextDrain) {
  CCModule source;
  Target target;
  source.addLink(7, target.level);
  {
    ParameterLock held;  // an edit on this thread holds "PPMutex"
    ASSERT_TRUE(held.held());
    processOnAudioThread(source, {cc(0, 7, 127)});
    double cc7 = 0;
    source.getParameter(7)->getValue(cc7);
    EXPECT_DOUBLE_EQ(cc7, 1.0);             // the value itself is stored at once
    EXPECT_DOUBLE_EQ(target.value(), 0.0);  // the link waits
    EXPECT_TRUE(parameterChangesPending());
  }
  EXPECT_GE(drainParameterChanges(), 1u);
  EXPECT_DOUBLE_EQ(target.value(), 10.0);

  // Free lock: followed at once.
  processOnAudioThread(source, {cc(0, 7, 0)});
  EXPECT_DOUBLE_EQ(target.value(), 0.0);
  source.removeLink(7, target.level);
}

TEST_F(MIDILearnThreadTest, LearningAgainstAPollingGUIThread) {
  CCModule source;
  source.setLearnCCType(0);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    ProcessingThreadScope scope;
    std::vector<MIDIEvent> block;
    block.reserve(4);
    for (int i = 0; !stop.load(); ++i) {
      block.clear();
      block.push_back(cc(i % 16, i % 128, i % 128));
      block.push_back(cc((i + 3) % 16, (i + 5) % 128, 64));
      source.ccToParameters(block);
      drainParameterChanges();
    }
  });
  int learned = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int round = 0; learned < 50 && std::chrono::steady_clock::now() < deadline; ++round) {
    Parameter* p = nullptr;
    if (source.pollLearnedParameter(p)) {
      ASSERT_NE(p, nullptr);
      ASSERT_GE(p->getId(), 0);
      ASSERT_LT(p->getId(), MIDICCSource::kCCCount);
      ++learned;
    }
    if (round % 7 == 0) source.cancelLearn();
    std::this_thread::yield();
  }
  stop.store(true);
  audio.join();
  drainParameterChanges();
  EXPECT_GT(learned, 0);
}

TEST_F(MIDILearnThreadTest, ControllerTriggersRandomizeOnItsThread) {
  CCModule source;
  Target target;  // its "Randomize" trigger follows a CC parameter
  Parameter* trigger = target.getParameter(kParamRandomize);
  source.addLink(20, trigger);

  processOnAudioThread(source, {cc(0, 20, 127)});
  const double first = target.value();
  double triggerValue = 1;
  trigger->getValue(triggerValue);
  EXPECT_DOUBLE_EQ(triggerValue, 0.0);  // reset after the pass
  EXPECT_GE(first, 0.0);
  EXPECT_LE(first, 10.0);

  // With the lock busy the trigger's fire waits for the drain, which randomizes then.
  seedRandom(5);
  {
    ParameterLock held;
    processOnAudioThread(source, {cc(0, 20, 0), cc(0, 20, 127)});
  }
  EXPECT_DOUBLE_EQ(target.value(), first);
  drainParameterChanges();
  MersenneTwister expected(5);
  EXPECT_DOUBLE_EQ(target.value(), 10.0 * unit01(expected.next()));
  trigger->getValue(triggerValue);
  EXPECT_DOUBLE_EQ(triggerValue, 0.0);
  EXPECT_FALSE(parameterChangesPending());
  source.removeLink(20, trigger);
}

TEST_F(MIDILearnThreadTest, DirectRandomizeOnABusyProcessingThreadIsSkippedAndReported) {
  Target target;
  const uint64_t errorsBefore = peekParameterHandOffStats().errors;
  {
    ParameterLock held;
    std::thread audio([&] {
      ProcessingThreadScope scope;
      target.randomize();
      target.mutate();
    });
    audio.join();
  }
  EXPECT_DOUBLE_EQ(target.value(), 0.0);
  EXPECT_EQ(peekParameterHandOffStats().errors, errorsBefore + 2);
  testenv::CapturedLog log;
  drainParameterChanges();  // an ordinary thread logs what the processing thread counted
  EXPECT_NE(log.text().find("Zimble::randomize skipped"), std::string::npos);
}

}  // namespace
}  // namespace korvane::testing
