#pragma once
// A running instance at 44100 Hz and 256 samples a block for the monitor, level meter and wave
// viewer tests: modules fed by signal sources under a root that forwards engine-settings
// changes, cycles run as a driver runs them (begin, pulls, end with the post-clock ticks) and the
// idle lists dispatched as the main window's timers dispatch them.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/zimble_instance.h"
#include "tests/engine/engine_test_support.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

class MonitorBoardTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    start(blockSizeForTest());
    root = &add<TestRoot>();
    instance->setRootModule(root);
  }
  void TearDown() override {
    dropModules();  // before the sources they pull
    EngineFixture::TearDown();
  }
  // Deletes the modules made so far (their sources stay).
  void dropModules() {
    for (auto& m : modules) std::erase(root->members, m.get());
    modules.clear();
  }

  virtual int blockSizeForTest() const { return 256; }

  template <class M, class... A>
  M& make(A&&... args) {
    auto m = std::make_unique<M>(std::forward<A>(args)...);
    M& ref = *m;
    EXPECT_TRUE(ref.init(instance.get(), instance->getDSPInfo()));
    root->members.push_back(&ref);
    modules.push_back(std::move(m));
    return ref;
  }
  // A source whose outputs all play signal(absolute sample index), wired to input `input` of m.
  SignalSource& feed(Zimble& m, uint32_t input, std::function<double(int64_t)> signal) {
    auto s = std::make_unique<SignalSource>(std::move(signal));
    SignalSource& ref = *s;
    EXPECT_TRUE(ref.init(instance.get(), instance->getDSPInfo()));
    root->members.push_back(&ref);
    board.push_back(std::move(s));
    connectModules(ref, 0, m, int(input));
    return ref;
  }

  // n cycles; `pulls` runs inside each, between the pre- and post-clock ticks, with the stamp.
  void cycles(int n, const std::function<void(int64_t)>& pulls = {}) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(instance->tryLockGraph());
      dm().beginCycle(instance.get());
      if (pulls) pulls(int64_t(stamp()));
      dm().endCycle(instance.get());
      instance->unlockGraph();
    }
  }
  static const double* pullBlock(Zimble& m, int64_t stamp, int output) {
    double* block = nullptr;
    m.pull(&m.getPorts(kSideOutput)[output], stamp, &block, nullptr, nullptr, nullptr);
    return block;
  }
  void nonGuiIdle() { instance->dispatchNonGuiIdle(); }
  // One GUI-idle tick of the list (it fires at most 60 times a second).
  void guiIdle() {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    instance->dispatchGuiIdle();
  }
  // The instance's idle handler: queued context events (renames) applied.
  void applyEvents() { instance->OnIdle(0.0); }
  static void setAsEditor(Zimble& m, int32_t id, double value) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, value);
    m.fireParameterUpdate(p, true);
  }
  uint32_t block() { return instance->getDSPInfo()->bufferSize; }

  std::vector<std::unique_ptr<Zimble>> modules;
};

}  // namespace korvane::testing
