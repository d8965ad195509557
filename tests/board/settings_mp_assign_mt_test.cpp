// "MP Assign" from the board window over a running instance and a real DSP
// worker pool: the four refusals (before the graph lock is taken), moving a
// module between workers under the graph lock, and unassigning it by choosing
// its checked worker again.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "engine/zimble_instance.h"
#include "model/worker_pool.h"
#include "settings_test_support.h"

namespace korvane::boardtest {
namespace {

using namespace std::chrono_literals;

// A module of the given kind name with the given output ports.
class Device : public Zimble {
 public:
  Device(const std::string& typeId, PortKind first, PortKind second) {
    setTypeId(typeId);
    setPortCounts(PortKind::Sample, 1, 0);
    setPortCounts(first, 0, 1);
    if (second != first) setPortCounts(second, 0, 1);
  }
  Device(const std::string& typeId, bool noOutputs) {
    setTypeId(typeId);
    setPortCounts(PortKind::Sample, 1, noOutputs ? 0 : 1);
  }
  void process() override {}
};

class MPAssignTest : public SettingsBoardTest {
 protected:
  static constexpr uint32_t kWorkers = 3;

  void SetUp() override {
    SettingsBoardTest::SetUp();
    if (IsSkipped()) return;
    DSPWorkerThreadPool::destroy();
    pool = DSPWorkerThreadPool::instance();
    ASSERT_TRUE(pool->start(kWorkers));
  }
  void TearDown() override {
    if (pool != nullptr) pool->clearAllWorkers();
    SettingsBoardTest::TearDown();
    DSPWorkerThreadPool::destroy();
  }
  // A device of the given kind at (x, 0), named after its kind.
  template <class... Args>
  Zimble& onRoot(float x, const std::string& typeId, Args&&... args) {
    return SettingsBoardTest::onRoot<Device>(typeId, x, typeId, std::forward<Args>(args)...);
  }
  static int32_t workerOf(Zimble& m) { return m.isProcessedOffThread() ? m.getWorkerIndex() : -1; }
  // Runs the handler on another thread while this one holds the graph lock; true when it
  // finished within the wait (the lock is released either way before returning).
  bool finishesWhileLocked(int id, std::chrono::milliseconds wait) {
    EXPECT_TRUE(instance->lockGraph());
    auto done = std::async(std::launch::async, [&] { board->onMPAssign(id); });
    const bool finished = done.wait_for(wait) == std::future_status::ready;
    instance->unlockGraph();
    done.wait();
    return finished;
  }

  DSPWorkerThreadPool* pool = nullptr;
};

TEST_F(MPAssignTest, RefusalsComeWithTheirMessagesBeforeTheGraphLock) {
  struct Case {
    const char* what;
    Zimble* module;
    const char* message;
  };
  const PortKind S = PortKind::Sample, M = PortKind::MIDI, F = PortKind::Frequency,
                 D = PortKind::Discrete, G = PortKind::Magnitude;
  const Case cases[] = {
      {"no outputs", &onRoot(-300, "com.korvane.Sink", true),
       "MP Assign\nCannot MP Assign a zimble with no outputs"},
      {"frequency first, discrete later", &onRoot(-200, "com.korvane.Spectral", F, D),
       "MP Assign\nCannot MP Assign a zimble with no audio/MIDI/discrete outputs"},
      {"magnitude only", &onRoot(-100, "com.korvane.Magnitudes", G, G),
       "MP Assign\nCannot MP Assign a zimble with no audio/MIDI/discrete outputs"},
      {"audio output", &onRoot(0, "com.korvane.AudioOutput_Jack", S, S),
       "MP Assign\nCannot MP Assign an audio device"},
      {"audio duplex", &onRoot(50, "com.korvane.AudioDuplex_Jack", S, S),
       "MP Assign\nCannot MP Assign an audio device"},
      {"slave duplex", &onRoot(100, "com.korvane.SlaveDuplex_", S, S),
       "MP Assign\nCannot MP Assign an audio device"},
      {"plug-in duplex", &onRoot(150, "com.korvane.PluginDuplex_", S, S),
       "MP Assign\nCannot MP Assign an audio device"},
      {"MIDI input", &onRoot(200, "com.korvane.MidiInput_port", M, M),
       "MP Assign\nCannot MP Assign a MIDI device"},
      {"virtual MIDI", &onRoot(250, "com.korvane.MidiVirtual_port", M, M),
       "MP Assign\nCannot MP Assign a MIDI device"},
  };
  open(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shell.messages.clear();
    select({c.module}, false);
    EXPECT_TRUE(finishesWhileLocked(kMPAssignFirstId + 1, 2s)) << "refused without the lock";
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0], c.message);
    EXPECT_EQ(workerOf(*c.module), -1);
  }
  EXPECT_EQ(pool->getWorker(1)->moduleCount(), 0u);
}

TEST_F(MPAssignTest, MovesBetweenWorkersUnderTheGraphLockAndTheCheckedEntryUnassigns) {
  Zimble& m = onRoot(0, "com.korvane.Mixer", PortKind::Sample, PortKind::Discrete);
  Zimble& other = onRoot(200, "com.korvane.Other", PortKind::MIDI, PortKind::MIDI);
  open(false);
  select({&m});

  // The move waits for the graph lock that an edit holds.
  EXPECT_FALSE(finishesWhileLocked(kMPAssignFirstId + 1, 200ms));
  EXPECT_EQ(workerOf(m), 1);
  EXPECT_EQ(pool->getWorker(1)->moduleCount(), 1u);

  struct Step {
    int worker;
    int32_t expected;
  };
  const Step steps[] = {{2, 2}, {0, 0}, {0, -1}, {2, 2}, {2, -1}};
  for (const Step& s : steps) {
    board->onMPAssign(kMPAssignFirstId + s.worker);
    EXPECT_EQ(workerOf(m), s.expected) << "chose worker " << s.worker;
    for (uint32_t w = 0; w < kWorkers; ++w)
      EXPECT_EQ(pool->getWorker(w)->moduleCount(), int32_t(w) == s.expected ? 1u : 0u) << w;
  }
  EXPECT_TRUE(shell.messages.empty());

  // Two selected modules, or a worker the pool does not have: nothing moves.
  select({&m, &other});
  board->onMPAssign(kMPAssignFirstId);
  EXPECT_EQ(workerOf(m), -1);
  EXPECT_EQ(workerOf(other), -1);
  select({&other});
  board->onMPAssign(kMPAssignFirstId + int(kWorkers) + 2);
  EXPECT_EQ(workerOf(other), -1);
  EXPECT_TRUE(history().GetCommands().IsEmpty());
}

}  // namespace
}  // namespace korvane::boardtest
