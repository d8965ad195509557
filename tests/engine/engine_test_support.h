#pragma once
// A running board for the engine tests: an initialised instance in private
// settings, a chain of test modules (a counting generator, a doubler, and a
// sink that pulls the board as a post-clock listener), a time source that
// never sleeps, and a shell that records what the instance asks of it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/device_manager.h"
#include "engine/engine_services.h"
#include "engine/timers.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "platform/thread.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {

// Simulated monotonic time: sleeping jumps to the wake-up time at once.
class SimulatedClock : public CycleClock {
 public:
  double now() override { return time_.load(); }
  void sleepUntil(double time) override {
    double current = time_.load();
    while (time > current && !time_.compare_exchange_weak(current, time)) {
    }
    sleeps_.fetch_add(1);
  }
  uint64_t sleeps() const { return sleeps_.load(); }

 private:
  std::atomic<double> time_{1000.0};
  std::atomic<uint64_t> sleeps_{0};
};

class RecordingShell : public InstanceShell {
 public:
  bool getIniOverrideInt(const std::string& key, int& out) override {
    for (auto& [k, v] : overrides) {
      if (k == key) {
        out = v;
        return true;
      }
    }
    return false;
  }
  bool hasMainWindow() override { return mainWindow; }
  void playToggle() override { ++toggles; }
  void showErrorMessage(const std::string& text) override { errors.push_back(text); }
  void showCrashMessage(const std::string& caption, const std::string&) override {
    crashes.push_back(caption);
  }
  std::vector<std::pair<std::string, int>> overrides;
  bool mainWindow = false;
  int toggles = 0;
  std::vector<std::string> errors;
  std::vector<std::string> crashes;
};

// Fills its output with the number of blocks it has processed (1, 2, ...).
class CountingGenerator : public TestModule {
 public:
  CountingGenerator() : TestModule(Ports{0, 1}) {
    body = [](TestModule& m) { m.fill(0, double(m.processed.load())); };
  }
};

// Output = 2 x input.
class Doubler : public TestModule {
 public:
  Doubler() : TestModule(Ports{1, 1}) {
    body = [](TestModule& m) {
      const uint32_t n = m.getDSPInfo()->bufferSize;
      for (uint32_t k = 0; k < n; ++k) m.sampleOutput(0)[k] = 2.0 * m.sampleInput(0)[k];
    };
  }
};

// Pulls its input at the end of every cycle and keeps the stamp and the first and last sample.
class Sink : public TestModule, public ClockListener {
 public:
  Sink() : TestModule(Ports{1, 0}) {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    if (throwOnTick.load()) throw std::runtime_error("boom");
    runCycleDirect(int64_t(stamp), false);
    std::lock_guard<std::mutex> lock(seenLock);
    schedule = platform::currentThreadSchedule();
    stamps.push_back(stamp);
    values.push_back(sampleInput(0)[0]);
    lastSample.push_back(sampleInput(0)[getDSPInfo()->bufferSize - 1]);
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(seenLock);
    return stamps.size();
  }
  std::atomic<bool> throwOnTick{false};
  std::mutex seenLock;
  std::vector<uint64_t> stamps;
  platform::ThreadSchedule schedule;  // of the thread that ran the last tick
  std::vector<double> values;
  std::vector<double> lastSample;
};

// The root of a test board: forwards the lifecycle calls to its members.
class TestRoot : public TestModule {
 public:
  TestRoot() : TestModule(Ports{}) {}
  void start() override {
    ++starts;
    for (Zimble* m : members) m->start();
  }
  void stop() override {
    ++stops;
    for (Zimble* m : members) m->stop();
  }
  void offlineChanged(bool offline) override {
    offlineCalls.push_back(offline);
    for (Zimble* m : members) m->offlineChanged(offline);
  }
  void preDSPInfoChanged() override {
    ++preChanges;
    for (Zimble* m : members) m->preDSPInfoChanged();
  }
  bool resetDSPInfo(DSPInfo* dsp) override {
    ++resets;
    for (Zimble* m : members) m->resetDSPInfo(dsp);
    return TestModule::resetDSPInfo(dsp);
  }
  std::vector<Zimble*> members;
  std::atomic<int> starts{0}, stops{0};
  int preChanges = 0, resets = 0;
  std::vector<bool> offlineCalls;
};

// Counts the ticks it gets.
class CountingListener : public ClockListener {
 public:
  void tick(uint64_t stamp, bool isPre) override {
    (isPre ? pre : post).fetch_add(1);
    lastStamp.store(stamp);
  }
  std::atomic<int> pre{0}, post{0};
  std::atomic<uint64_t> lastStamp{0};
};

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    useTemporarySettings();
    Timer::setSettleMilliseconds(0);
    DeviceManager::setTimerClock(&clock);
  }
  void TearDown() override {
    if (instance && DeviceManager::instance()->isPlaying(instance.get(), true)) {
      DeviceManager::instance()->playStopRequest(instance.get(), false);
    }
    if (instance && sinkModule) instance->removePostClockListener(sinkModule);
    if (instance) instance->setRootModule(nullptr);
    board.clear();
    instance.reset();
    DeviceManager::setTimerClock(nullptr);
  }

  static void connectModules(Zimble& source, int output, Zimble& target, int input) {
    ConnectionInfo info(source.getUID(), output, target.getUID(), input);
    target.addInputConnection(&source, info);
    target.channelConnectionOperation(kSideInput, input, 0);
    source.channelConnectionOperation(kSideOutput, output, 0);
  }

  // An instance at 44100 Hz with the given block size.
  ZimbleInstance& start(int blockSize = 256) {
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(44100, blockSize);
    return *instance;
  }
  template <class M>
  M& add() {
    auto module = std::make_unique<M>();
    M& m = *module;
    EXPECT_TRUE(m.init(instance.get(), instance->getDSPInfo()));
    board.push_back(std::move(module));
    return m;
  }
  // Generator -> doubler -> sink under a test root; the sink ticks after every cycle.
  Sink& buildChain() {
    root = &add<TestRoot>();
    auto& gen = add<CountingGenerator>();
    auto& dbl = add<Doubler>();
    auto& sink = add<Sink>();
    connectModules(gen, 0, dbl, 0);
    connectModules(dbl, 0, sink, 0);
    root->members = {&gen, &dbl, &sink};
    instance->setRootModule(root);
    instance->addPostClockListener(&sink);
    sinkModule = &sink;
    return sink;
  }
  DeviceManager& dm() { return *DeviceManager::instance(); }
  uint64_t stamp() { return dm().getCycleStamp(instance.get()); }

  SimulatedClock clock;
  RecordingShell shell;
  // Deleted before the instance (TearDown).
  std::vector<std::unique_ptr<Zimble>> board;
  std::unique_ptr<ZimbleInstance> instance;
  TestRoot* root = nullptr;
  Sink* sinkModule = nullptr;
};

// An instance at 256 samples with the generator -> doubler -> sink chain.
class ChainFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    start();
    buildChain();
  }
  // Cycles run by hand on the calling thread, as a driver runs them.
  void runCycles(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(instance->tryLockGraph());
      dm().beginCycle(instance.get());
      dm().endCycle(instance.get());
      instance->unlockGraph();
    }
  }
};

}  // namespace korvane::testing
