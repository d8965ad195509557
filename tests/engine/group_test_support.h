#pragma once
// Boards of groups for the group tests: an initialised instance at 64 samples a block, a root
// group that owns everything, and small modules (constant sources, gains with a parameter,
// recorders that pull the board as post-clock listeners).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/group_connector.h"
#include "engine/timers.h"
#include "engine/zimble_group.h"
#include "engine_test_support.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "tests/support/eventually.h"
#include "tests/support/test_env.h"

namespace korvane::testing {

inline constexpr uint32_t kGroupBlock = 64;

// FNV-1a (64 bits) over the bits of samples, block by block, input by input: a render's
// fingerprint.
class SampleChecksum {
 public:
  void add(const double* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      uint64_t bits;
      std::memcpy(&bits, &samples[i], sizeof bits);
      for (int b = 0; b < 8; ++b) {
        hash_ ^= (bits >> (8 * b)) & 0xff;
        hash_ *= 0x100000001b3ull;
      }
    }
  }
  void add(const std::vector<std::vector<std::vector<double>>>& render) {
    for (const auto& block : render)
      for (const auto& input : block) add(input.data(), input.size());
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Port counts of a group in setChannels order.
struct GroupPorts {
  uint32_t audioIn = 0, audioOut = 0, midiIn = 0, midiOut = 0, discreteIn = 0, discreteOut = 0;
  uint32_t frequencyIn = 0, frequencyOut = 0, magnitudeIn = 0, magnitudeOut = 0;
};

inline void applyPorts(ZimbleGroup& g, const GroupPorts& p) {
  g.setChannels(p.audioIn, p.audioOut, p.midiIn, p.midiOut, p.discreteIn, p.discreteOut,
                p.frequencyIn, p.frequencyOut, p.magnitudeIn, p.magnitudeOut);
}

// A kind whose modules the plan may evaluate together: the kernel notes each batch's size and
// processes its modules one by one (`running` holds the batch's size meanwhile). Each Kind is a kind of its own (its own kernel); a kind's
// batches are written by whichever thread runs them, and read once the render is over.
template <int Kind>
class BatchedKind : public TestModule {
 public:
  using TestModule::TestModule;
  BatchKernel batchKernel() const override { return &BatchedKind::together; }
  static void together(Zimble* const* modules, CycleRecord* const*, uint32_t count) {
    batches.push_back(count);
    running = count;
    for (uint32_t k = 0; k < count; ++k) modules[k]->process();
    running = 0;
  }
  static inline std::vector<uint32_t> batches;
  static inline thread_local uint32_t running = 0;  // the size of the batch this thread is in
};

// A batched kind whose kernel also takes chains: the chain kernel notes each run's size and
// processes its modules one by one, in the order given.
class ChainedKind : public BatchedKind<3> {
 public:
  using BatchedKind<3>::BatchedKind;
  BatchKernel chainKernel() const override { return &ChainedKind::inOrder; }
  static void inOrder(Zimble* const* modules, CycleRecord* const*, uint32_t count) {
    runs.push_back(count);
    for (uint32_t k = 0; k < count; ++k) modules[k]->process();
  }
  static inline std::vector<uint32_t> runs;
};

// Output 0 = value(stamp) on every sample; one-value output = the same. The stamp is the one
// its evaluation claimed, however the evaluation was reached (a pull, a plan's step, a worker's
// round, a reader that took it from a worker).
class ConstantSource : public TestModule {
 public:
  explicit ConstantSource(std::function<double(int64_t)> f) : TestModule(Ports{0, 1}) {
    value = std::move(f);
    body = [this](TestModule& m) { m.fill(0, value(claimedStamp())); };
  }
  void processOneValue() override { outputValue(0) = value(claimedStamp()); }

  std::function<double(int64_t)> value;
};

// Output = gain x input, gain being parameter 0 "Gain"; the same per value.
class GainModule : public TestModule {
 public:
  explicit GainModule(double initial = 1.0) : TestModule(Ports{1, 1}) {
    gain = insertParameter(new Parameter(this, 0, "Gain", initial, 1, true, "", 2, 0.0, 100.0, 0.1,
                                         kScalingLinear, ""));
    body = [this](TestModule& m) {
      double g = 0.0;
      gain->getValue(g);
      const uint32_t n = m.getDSPInfo()->bufferSize;
      for (uint32_t k = 0; k < n; ++k) m.sampleOutput(0)[k] = g * m.sampleInput(0)[k];
    };
  }
  void processOneValue() override {
    double g = 0.0;
    gain->getValue(g);
    outputValue(0) = g * inputValue(0);
  }
  Parameter* gain;
};

// Gathers its inputs at the end of every cycle and keeps a copy of each block.
class Recorder : public TestModule, public ClockListener {
 public:
  explicit Recorder(uint32_t inputs) : TestModule(Ports{inputs, 0}) {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    std::lock_guard<std::mutex> lock(mutex);
    if (stamps.size() >= limit) return;  // the offline thread renders as fast as it can
    stamps.push_back(stamp);
    const uint32_t n = getDSPInfo()->bufferSize;
    std::vector<std::vector<double>> block;
    for (uint32_t i = 0; i < portCount(kSideInput, PortKind::Sample); ++i)
      block.emplace_back(sampleInput(i), sampleInput(i) + n);
    blocks.push_back(std::move(block));
  }
  std::mutex mutex;
  size_t limit = 20000;
  std::vector<uint64_t> stamps;
  std::vector<std::vector<std::vector<double>>> blocks;  // [cycle][input][sample]
};

// A module that takes part in transport sync (flag 2).
class SyncableModule : public TestModule {
 public:
  SyncableModule() : TestModule(Ports{1, 1}) { setFlags(getFlags() | kFlagSyncFollower); }
};

class GroupFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    start(kGroupBlock);
    root = new ZimbleGroup(nullptr);
    root->setName("Root");
    root->init(instance.get(), dsp());
    instance->setMainGroup(root);
  }
  void TearDown() override {
    // A test that ended early may have left the board playing: the cycles stop before it goes.
    if (instance && DeviceManager::instance()->isPlaying(instance.get(), true))
      DeviceManager::instance()->playStopRequest(instance.get(), false);
    if (instance) instance->setRootModule(nullptr);
    delete root;
    root = nullptr;
    EngineFixture::TearDown();
  }
  DSPInfo* dsp() { return instance->getDSPInfo(); }

  ZimbleGroup& group(ZimbleGroup& parent, const GroupPorts& ports, const std::string& name = "G") {
    auto* g = new ZimbleGroup(&parent);
    g->setName(name);
    g->init(instance.get(), dsp());
    parent.addZimble(g);
    applyPorts(*g, ports);
    return *g;
  }
  template <class M, class... Args>
  M& member(ZimbleGroup& g, Args&&... args) {
    auto* m = new M(std::forward<Args>(args)...);
    EXPECT_TRUE(m->init(instance.get(), dsp()));
    g.addZimble(m);
    return *m;
  }
  TestModule& plain(ZimbleGroup& g, TestModule::Ports ports) {
    return member<TestModule>(g, ports);
  }

  static ZimbleLink cable(Zimble& from, uint32_t out, Zimble& to, uint32_t in) {
    return ZimbleLink(from.getUID(), out, to.getUID(), in);
  }
  static void expectBlock(const double* block, double value, const std::string& what) {
    ASSERT_NE(block, nullptr) << what;
    for (uint32_t k = 0; k < kGroupBlock; ++k)
      ASSERT_DOUBLE_EQ(block[k], value) << what << " @" << k;
  }
  // Pulls sample output `output` of m for a stamp.
  static const double* pullOut(Zimble& m, int64_t stamp, int output = 0) {
    double* block = nullptr;
    m.pull(&m.getPorts(kSideOutput)[output], stamp, &block, nullptr, nullptr, nullptr);
    return block;
  }

  // Plays the instance on the offline driver's thread until `rec` holds `blocks` blocks, stops
  // it and answers what the recorder got: [block][input][sample].
  std::vector<std::vector<std::vector<double>>> renderOffline(Recorder& rec, size_t blocks) {
    rec.limit = blocks;
    instance->addPostClockListener(&rec);
    instance->setOffline(true);
    dm().setOffline(instance.get(), true);
    EXPECT_TRUE(dm().playStopRequest(instance.get(), true));
    const auto recorded = [&] {
      std::lock_guard<std::mutex> lock(rec.mutex);
      return rec.blocks.size();
    };
    EXPECT_TRUE(testenv::eventuallyWhileProgressing([&] { return recorded() >= blocks; }, recorded))
        << "the render stood still at " << recorded() << " of " << blocks << " blocks";
    EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
    instance->removePostClockListener(&rec);
    std::lock_guard<std::mutex> lock(rec.mutex);
    return rec.blocks;
  }

  // Runs `blocks` offline cycles on this thread with `rec` listening after the clock (the graph
  // counted as changed before each one where `everyCycleChanges`), then takes `rec` and
  // `modules` off the root: what the recorder got.
  std::vector<std::vector<std::vector<double>>> runCyclesAndRemove(
      Recorder* rec, const std::vector<Zimble*>& modules, int blocks, bool everyCycleChanges) {
    instance->addPostClockListener(rec);
    instance->setOffline(true);
    for (int block = 0; block < blocks; ++block) {
      if (everyCycleChanges) Zimble::graphChanged();
      OfflineTimer::runCycle(instance.get());
    }
    instance->removePostClockListener(rec);
    auto recorded = rec->blocks;
    delete root->removeZimble(rec->getUID(), true, true, false);
    for (Zimble* m : modules) delete root->removeZimble(m->getUID(), true, true, false);
    return recorded;
  }

  ZimbleGroup* root = nullptr;
};

// The board of the offline render tests, under the fixture's root group:
//   src (block index + 1) -> G1.in0
//   G1: G1.in0 and bias (0.5) fan into G2.in0; G2.out0 -> G1.out0; G1.in0 -> G1.out1
//   G2: G2.in0 -> gain -> G2.out0; gain's "Gain" exported by G2 (id 0), re-exported by G1 (id 0)
//   G1.out0 -> rec.in0, G1.out1 -> rec.in1; rec gathers after every cycle.
struct RenderBoard {
  ConstantSource* src = nullptr;
  ConstantSource* bias = nullptr;
  GainModule* gain = nullptr;
  ZimbleGroup* g1 = nullptr;
  ZimbleGroup* g2 = nullptr;
  Recorder* rec = nullptr;
  Parameter* level = nullptr;  // G1's export

  static double input(uint64_t stamp) { return 1.0 + double(stamp / kGroupBlock); }
  // The checksum of the recorder's blocks after RenderFixture::runSteppedCycles(kSteppedBlocks)
  // with the source counting from the first block, as the driving thread alone renders it.
  static constexpr int kSteppedBlocks = 12;
  static constexpr uint64_t kSteppedChecksum = 0xe3db6317643c9325ull;
};

class RenderFixture : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    RenderBoard& b = board;
    b.src = &member<ConstantSource>(*root, [](int64_t s) { return RenderBoard::input(s); });
    b.g1 = &group(*root, {.audioIn = 1, .audioOut = 2}, "G1");
    b.g2 = &group(*b.g1, {.audioIn = 1, .audioOut = 1}, "G2");
    b.bias = &member<ConstantSource>(*b.g1, [](int64_t) { return 0.5; });
    b.gain = &member<GainModule>(*b.g2, 1.0);
    b.rec = &member<Recorder>(*root, 2u);
    const std::string g1 = b.g1->getUID(), g2 = b.g2->getUID();
    ASSERT_TRUE(root->linkZimbles(cable(*b.src, 0, *b.g1, 0), true));
    ASSERT_TRUE(b.g1->linkZimbles(ZimbleLink(g1, 0, g2, 0), true));
    ASSERT_TRUE(b.g1->linkZimbles(cable(*b.bias, 0, *b.g2, 0), true));
    ASSERT_TRUE(b.g2->linkZimbles(ZimbleLink(g2, 0, b.gain->getUID(), 0), true));
    ASSERT_TRUE(b.g2->linkZimbles(ZimbleLink(b.gain->getUID(), 0, g2, 0), true));
    ASSERT_TRUE(b.g1->linkZimbles(ZimbleLink(g2, 0, g1, 0), true));
    ASSERT_TRUE(b.g1->linkZimbles(ZimbleLink(g1, 0, g1, 1), true));
    ASSERT_TRUE(root->linkZimbles(cable(*b.g1, 0, *b.rec, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*b.g1, 1, *b.rec, 1), true));
    auto* inner = new VirtualParameter(b.g2, 0, b.gain->gain, "Gain", 1);
    ParameterPool::instance()->registerParameter(inner);
    b.g2->addVirtualParameter(inner);
    auto* outer = new VirtualParameter(b.g1, 0, inner, "Level", 1);
    ParameterPool::instance()->registerParameter(outer);
    b.g1->addVirtualParameter(outer);
    b.level = outer;
    b.g2->setUseFades(false);
    instance->addPostClockListener(b.rec);
  }
  void TearDown() override {
    if (instance && board.rec != nullptr) instance->removePostClockListener(board.rec);
    GroupFixture::TearDown();
  }
  // Runs `blocks` cycles on this thread, G1's level and G2's mode stepped from block to block:
  // level 3, 2 from block 3, 0.5 from block 10; G2 muted in blocks 6-7 and bypassed in 8-9.
  void runSteppedCycles(int blocks) {
    instance->setOffline(true);
    for (int block = 0; block < blocks; ++block) {
      board.level->setValue(block < 3 ? 3.0 : block < 10 ? 2.0 : 0.5);
      const int32_t mode = block < 6    ? kModeProcessing
                           : block < 8  ? kModeMute
                           : block < 10 ? kModeBypass
                                        : kModeProcessing;
      if (board.g2->getMode() != mode) board.g2->setMode(mode, true);
      OfflineTimer::runCycle(instance.get());
    }
  }
  // Blocks the recorder holds (the render thread adds to them).
  size_t recorded() {
    std::lock_guard<std::mutex> lock(board.rec->mutex);
    return board.rec->blocks.size();
  }
  RenderBoard board;
};

}  // namespace korvane::testing
