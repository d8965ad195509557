// Cycles after the first evaluate the board in the recorded order, one module after another
// (modules of a kind that evaluates several at once side by side where the cables allow); the
// samples must be those of the nested pulls of a cycle that follows a graph change.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/timers.h"
#include "group_test_support.h"

namespace korvane::testing {
namespace {

using Blocks = std::vector<std::vector<std::vector<double>>>;  // [block][input][sample]

// The first block and input where a render differs from the reference, bit for bit; empty where
// none does.
std::string firstDifference(const Blocks& got, const Blocks& reference) {
  if (got.size() != reference.size()) return "rendered " + std::to_string(got.size()) + " blocks";
  for (size_t block = 0; block < got.size(); ++block)
    for (size_t input = 0; input < got[block].size(); ++input)
      if (std::memcmp(got[block][input].data(), reference[block][input].data(),
                      kGroupBlock * sizeof(double)) != 0)
        return "block " + std::to_string(block) + " input " + std::to_string(input);
  return "";
}

class EvaluationPlanTest : public GroupFixture {
 protected:
  // The board, under the root group:
  //   src -> a.in0; b -> a.in1 and a -> b (a cable loop: b reads a's block, a reads b's last);
  //   a, b and bias all into c.in0 (fan-in); c -> G.in0 -> gain -> G.out0 -> d;
  //   the recorder takes d, c and b.
  void build() {
    // Its own block count, not the stamp: the second render runs at later stamps.
    src = &member<ConstantSource>(*root, [n = 0](int64_t) mutable { return std::sin(0.3 * n++); });
    bias = &member<ConstantSource>(*root, [](int64_t) { return 0.25; });
    a = &plain(*root, {.sampleIn = 2, .sampleOut = 1});
    a->body = [](TestModule& m) {
      for (uint32_t k = 0; k < kGroupBlock; ++k)
        m.sampleOutput(0)[k] = m.sampleInput(0)[k] + 0.5 * m.sampleInput(1)[k] + 1e-3 * k;
    };
    // A MIDI input (unused) makes b gather its cables itself, where a and c read theirs in place.
    b = &plain(*root, {.sampleIn = 1, .sampleOut = 1, .midiIn = 1});
    b->body = [](TestModule& m) {
      for (uint32_t k = 0; k < kGroupBlock; ++k)
        m.sampleOutput(0)[k] = 0.9 * m.sampleInput(0)[k] + 0.01;
    };
    c = &plain(*root, {.sampleIn = 1, .sampleOut = 1});
    c->body = [](TestModule& m) {
      for (uint32_t k = 0; k < kGroupBlock; ++k) m.sampleOutput(0)[k] = 1.1 * m.sampleInput(0)[k];
    };
    g = &group(*root, {.audioIn = 1, .audioOut = 1}, "G");
    gain = &member<GainModule>(*g, 0.7);
    d = &plain(*root, {.sampleIn = 1, .sampleOut = 1});
    d->body = [](TestModule& m) {
      for (uint32_t k = 0; k < kGroupBlock; ++k) m.sampleOutput(0)[k] = m.sampleInput(0)[k] - 0.1;
    };
    rec = &member<Recorder>(*root, 3u);
    ASSERT_TRUE(root->linkZimbles(cable(*src, 0, *a, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*b, 0, *a, 1), true));
    ASSERT_TRUE(root->linkZimbles(cable(*a, 0, *b, 0), true));
    for (Zimble* m : {static_cast<Zimble*>(a), static_cast<Zimble*>(b), static_cast<Zimble*>(bias)})
      ASSERT_TRUE(root->linkZimbles(cable(*m, 0, *c, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*c, 0, *g, 0), true));
    ASSERT_TRUE(g->linkZimbles(ZimbleLink(g->getUID(), 0, gain->getUID(), 0), true));
    ASSERT_TRUE(g->linkZimbles(ZimbleLink(gain->getUID(), 0, g->getUID(), 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*g, 0, *d, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*d, 0, *rec, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*c, 0, *rec, 1), true));
    ASSERT_TRUE(root->linkZimbles(cable(*b, 0, *rec, 2), true));
    instance->addPostClockListener(rec);
    instance->setOffline(true);
  }

  // Renders kBlocks cycles through the offline driver. Between cycles, as a user would: d is
  // disabled for blocks 5 to 8, a second cable from src into c comes at block 10 and goes at
  // 13. `everyCycleChanges`: the graph counts as changed before every cycle, so each cycle
  // evaluates by nested pulls.
  std::vector<std::vector<std::vector<double>>> render(bool everyCycleChanges) {
    build();
    for (int block = 0; block < kBlocks; ++block) {
      if (block == 5) d->setEnabled(false);
      if (block == 9) d->setEnabled(true);
      if (block == 10) { EXPECT_TRUE(root->linkZimbles(cable(*src, 0, *c, 0), true)); }
      if (block == 13) root->unlinkZimbles(cable(*src, 0, *c, 0), true);
      if (everyCycleChanges) Zimble::graphChanged();
      OfflineTimer::runCycle(instance.get());
    }
    instance->removePostClockListener(rec);
    return rec->blocks;
  }

  static constexpr int kBlocks = 16;
  ConstantSource* src = nullptr;
  ConstantSource* bias = nullptr;
  TestModule* a = nullptr;
  TestModule* b = nullptr;
  TestModule* c = nullptr;
  TestModule* d = nullptr;
  ZimbleGroup* g = nullptr;
  GainModule* gain = nullptr;
  Recorder* rec = nullptr;
};

TEST_F(EvaluationPlanTest, RecordedOrderGivesTheSamplesOfNestedPulls) {
  const auto nested = render(true);
  delete root->removeZimble(rec->getUID(), true, true, false);
  for (Zimble* m : std::initializer_list<Zimble*>{src, bias, a, b, c, d, g})
    delete root->removeZimble(m->getUID(), true, true, false);
  const auto planned = render(false);
  ASSERT_EQ(nested.size(), size_t(kBlocks));
  EXPECT_EQ(firstDifference(planned, nested), "");
  // The board did what it was built for: the loop feeds back, and d, disabled, hands out the
  // block it made last.
  EXPECT_NE(nested[3][2][0], nested[2][2][0]);
  EXPECT_EQ(nested[6][0], nested[5][0]);
  EXPECT_NE(nested[10][0], nested[4][0]);
}

using BatchedModule = BatchedKind<0>;

// The board, as the cables allow: src -> b1, b2 -> o2 -> b3; src -> o1 -> b4; b3, b4 -> o3;
// the recorder takes o3 and b1. The nested pulls from o3 finish src, b1, b2, o2, b3, o1, b4, o3.
// The plan runs b1 with b2 and b3 with b4, while o2, o1 and o3 (modules of other kinds) keep
// their order: the samples are those of the nested pulls.
TEST_F(GroupFixture, PlanEvaluatesABatchedKindTogetherAndKeepsTheOrderOfTheOthers) {
  std::vector<std::string> order;
  struct Built {
    std::vector<Zimble*> modules;
    Recorder* rec;
  };
  auto build = [&] {
    Built built;
    auto add = [&](TestModule& m, std::string name, uint32_t inputs,
                   std::function<double(const double*, const double*)> sample) {
      m.body = [&order, name, inputs, sample](TestModule& t) {
        order.push_back(name);
        for (uint32_t k = 0; k < kGroupBlock; ++k)
          t.sampleOutput(0)[k] =
              sample(t.sampleInput(0) + k, inputs > 1 ? t.sampleInput(1) + k : nullptr);
      };
      built.modules.push_back(&m);
      return &m;
    };
    const TestModule::Ports one{.sampleIn = 1, .sampleOut = 1}, two{.sampleIn = 2, .sampleOut = 1};
    auto* src =
        &member<ConstantSource>(*root, [n = 0](int64_t) mutable { return std::sin(0.3 * n++); });
    built.modules.push_back(src);
    auto* b1 =
        add(member<BatchedModule>(*root, one), "b1", 1, [](auto x, auto) { return 0.5 * *x; });
    auto* b2 =
        add(member<BatchedModule>(*root, one), "b2", 1, [](auto x, auto) { return *x + 2.0; });
    auto* o2 = add(plain(*root, two), "o2", 2, [](auto x, auto y) { return *x - *y; });
    auto* b3 =
        add(member<BatchedModule>(*root, one), "b3", 1, [](auto x, auto) { return 3.0 * *x; });
    auto* o1 = add(plain(*root, one), "o1", 1, [](auto x, auto) { return *x + 1.0; });
    auto* b4 =
        add(member<BatchedModule>(*root, one), "b4", 1, [](auto x, auto) { return *x * *x; });
    auto* o3 = add(plain(*root, two), "o3", 2, [](auto x, auto y) { return *x + *y; });
    built.rec = &member<Recorder>(*root, 2u);
    const std::tuple<Zimble*, Zimble*, uint32_t> cables[] = {
        {src, b1, 0}, {src, b2, 0},       {b1, o2, 0},       {b2, o2, 1},
        {o2, b3, 0},  {src, o1, 0},       {o1, b4, 0},       {b3, o3, 0},
        {b4, o3, 1},  {o3, built.rec, 0}, {b1, built.rec, 1}};
    for (const auto& [from, to, input] : cables)
      EXPECT_TRUE(root->linkZimbles(cable(*from, 0, *to, input), true));
    instance->addPostClockListener(built.rec);
    instance->setOffline(true);
    return built;
  };
  constexpr int kBlocks = 6;
  // Each cycle by nested pulls (the graph counts as changed before every one), or by the plan.
  auto render = [&](bool everyCycleChanges) {
    order.clear();
    BatchedModule::batches.clear();
    const Built built = build();
    for (int block = 0; block < kBlocks; ++block) {
      if (everyCycleChanges) Zimble::graphChanged();
      OfflineTimer::runCycle(instance.get());
    }
    instance->removePostClockListener(built.rec);
    auto blocks = built.rec->blocks;
    delete root->removeZimble(built.rec->getUID(), true, true, false);
    for (Zimble* m : built.modules) delete root->removeZimble(m->getUID(), true, true, false);
    return blocks;
  };
  const auto nested = render(true);
  const std::vector<std::string> nestedOrder = order;
  EXPECT_TRUE(BatchedModule::batches.empty());
  const auto planned = render(false);
  ASSERT_EQ(nested.size(), size_t(kBlocks));
  EXPECT_EQ(firstDifference(planned, nested), "");
  // The first cycle records the plan by nested pulls; each later one runs two batches of two.
  const std::vector<std::string> pulled = {"b1", "b2", "o2", "b3", "o1", "b4", "o3"};
  const std::vector<std::string> grouped = {"b1", "b2", "o2", "o1", "b3", "b4", "o3"};
  std::vector<std::string> expected;
  for (int block = 0; block < kBlocks; ++block)
    expected.insert(expected.end(), pulled.begin(), pulled.end());
  EXPECT_EQ(nestedOrder, expected);
  expected.assign(pulled.begin(), pulled.end());
  for (int block = 1; block < kBlocks; ++block)
    expected.insert(expected.end(), grouped.begin(), grouped.end());
  EXPECT_EQ(order, expected);
  EXPECT_EQ(BatchedModule::batches, std::vector<uint32_t>(2 * (kBlocks - 1), 2u));
}

// 30 voices, src -> b_i -> c_i -> the recorder's input i (b and c two batched kinds): the plan is
// src, b0, c0, b1, c1, ..., longer than one of its windows, whose edge falls between b23 and
// c23. Every b and every c still goes to its kind's kernel every cycle (c23 with the other c of
// its window, not alone), and the samples are those of the nested pulls.
TEST_F(GroupFixture, AVoiceCutByAPlanWindowsEdgeJoinsTheBatchesOfItsKinds) {
  constexpr uint32_t kVoices = 30;
  constexpr int kBlocks = 5;
  auto render = [&](bool everyCycleChanges) {
    BatchedKind<1>::batches.clear();
    BatchedKind<2>::batches.clear();
    std::vector<Zimble*> modules;
    auto* src =
        &member<ConstantSource>(*root, [n = 0](int64_t) mutable { return std::sin(0.3 * n++); });
    modules.push_back(src);
    auto* rec = &member<Recorder>(*root, kVoices);
    const TestModule::Ports one{.sampleIn = 1, .sampleOut = 1};
    for (uint32_t v = 0; v < kVoices; ++v) {
      auto* b = &member<BatchedKind<1>>(*root, one);
      b->body = [v](TestModule& m) {
        for (uint32_t k = 0; k < kGroupBlock; ++k)
          m.sampleOutput(0)[k] = 0.5 * m.sampleInput(0)[k] + 0.01 * v;
      };
      auto* c = &member<BatchedKind<2>>(*root, one);
      c->body = [](TestModule& m) {
        for (uint32_t k = 0; k < kGroupBlock; ++k)
          m.sampleOutput(0)[k] = m.sampleInput(0)[k] * m.sampleInput(0)[k] - 0.25;
      };
      EXPECT_TRUE(root->linkZimbles(cable(*src, 0, *b, 0), true));
      EXPECT_TRUE(root->linkZimbles(cable(*b, 0, *c, 0), true));
      EXPECT_TRUE(root->linkZimbles(cable(*c, 0, *rec, v), true));
      modules.push_back(b);
      modules.push_back(c);
    }
    return runCyclesAndRemove(rec, modules, kBlocks, everyCycleChanges);
  };
  const Blocks nested = render(true);
  const Blocks planned = render(false);
  ASSERT_EQ(nested.size(), size_t(kBlocks));
  EXPECT_EQ(firstDifference(planned, nested), "");
  // The first cycle records the plan by nested pulls; in each later one all 30 of a kind go to
  // its kernel, in the batches of the two windows.
  const std::vector<uint32_t> bs = BatchedKind<1>::batches, cs = BatchedKind<2>::batches;
  auto total = [](const std::vector<uint32_t>& batches) {
    uint32_t sum = 0;
    for (uint32_t count : batches) sum += count;
    return sum;
  };
  EXPECT_EQ(total(bs), (kBlocks - 1) * kVoices);
  EXPECT_EQ(total(cs), (kBlocks - 1) * kVoices);
  std::vector<uint32_t> expected;
  for (int block = 1; block < kBlocks; ++block) expected.insert(expected.end(), {23, 7});
  EXPECT_EQ(cs, expected);
}

// Stages of a chained kind, each reading the one before: src -> a1 -> ... -> a4 and src -> b1
// -> ... -> b4 into the recorder's inputs 0 and 1, src and a4 summed into c1 -> c2 -> c3 into
// input 2, and c3 -> o (another kind) -> d1 -> ... -> d4 into input 3. The levels take the a and
// b stages two at a time and the others one at a time. The plan hands the kind's chain kernel the
// a and b stages (their four levels' batches in order) and the d stages, each as one run; c1 sums
// cables, so a run would start there, and three stages are too short a chain: they go one by
// one. The samples are those of the nested pulls.
TEST_F(GroupFixture, PlanHandsChainsOfStagesToTheKindsChainKernelInOrder) {
  constexpr int kBlocks = 5;
  auto render = [&](bool everyCycleChanges) {
    ChainedKind::runs.clear();
    ChainedKind::batches.clear();
    std::vector<Zimble*> modules;
    auto* src =
        &member<ConstantSource>(*root, [n = 0](int64_t) mutable { return std::sin(0.3 * n++); });
    modules.push_back(src);
    auto* rec = &member<Recorder>(*root, 4u);
    const TestModule::Ports one{.sampleIn = 1, .sampleOut = 1};
    double gain = 0.5;
    auto chain = [&](Zimble* from, uint32_t stages, uint32_t input) {
      for (uint32_t s = 0; s < stages; ++s) {
        auto* m = &member<ChainedKind>(*root, one);
        m->body = [g = gain](TestModule& t) {
          for (uint32_t k = 0; k < kGroupBlock; ++k)
            t.sampleOutput(0)[k] = g * t.sampleInput(0)[k] + 0.125;
        };
        gain = -1.25 * gain + 0.5;
        modules.push_back(m);
        EXPECT_TRUE(root->linkZimbles(cable(*from, 0, *m, 0), true));
        from = m;
      }
      EXPECT_TRUE(root->linkZimbles(cable(*from, 0, *rec, input), true));
      return from;
    };
    Zimble* a4 = chain(src, 4, 0);
    chain(src, 4, 1);
    auto* c1 = &member<ChainedKind>(*root, one);
    c1->body = [](TestModule& t) {
      for (uint32_t k = 0; k < kGroupBlock; ++k) t.sampleOutput(0)[k] = 0.5 * t.sampleInput(0)[k];
    };
    modules.push_back(c1);
    EXPECT_TRUE(root->linkZimbles(cable(*src, 0, *c1, 0), true));
    EXPECT_TRUE(root->linkZimbles(cable(*a4, 0, *c1, 0), true));
    Zimble* c3 = chain(c1, 2, 2);
    TestModule* o = &plain(*root, one);
    o->body = [](TestModule& t) {
      for (uint32_t k = 0; k < kGroupBlock; ++k) t.sampleOutput(0)[k] = t.sampleInput(0)[k] - 1.0;
    };
    modules.push_back(o);
    EXPECT_TRUE(root->linkZimbles(cable(*c3, 0, *o, 0), true));
    chain(o, 4, 3);
    return runCyclesAndRemove(rec, modules, kBlocks, everyCycleChanges);
  };
  const Blocks nested = render(true);
  EXPECT_TRUE(ChainedKind::runs.empty());
  const Blocks planned = render(false);
  ASSERT_EQ(nested.size(), size_t(kBlocks));
  EXPECT_EQ(firstDifference(planned, nested), "");
  std::vector<uint32_t> runs;
  for (int block = 1; block < kBlocks; ++block) runs.insert(runs.end(), {8, 4});
  EXPECT_EQ(ChainedKind::runs, runs);
  EXPECT_TRUE(ChainedKind::batches.empty());
}


// A batched kind whose output the plan may lend one of its pool's blocks (while `lends`).
template <int Kind>
class LendingKind : public BatchedKind<Kind> {
 public:
  using BatchedKind<Kind>::BatchedKind;
  bool writesWholeSampleOutput() const override { return lends; }
  static inline bool lends = true;
};

// 120 voices, src -> b -> c, every c summed into one input of mix, mix into the recorder: each b
// is read only by its c and each c only by the sum, later in the same cycle, so the plan lends
// their outputs blocks of its pool (the sum long enough to be taken in pieces, the blocks reused
// from window to window). `edit` runs before each cycle with its number; `inCycle` from src's
// evaluation, the plan's first step, with the cycle's number.
class LentBlocksTest : public GroupFixture {
 protected:
  static constexpr uint32_t kVoices = 120;
  using Writer = LendingKind<4>;
  using Reader = LendingKind<5>;

  Blocks render(bool everyCycleChanges, int blocks, const std::function<void(int)>& edit,
                const std::function<void(int)>& inCycle = {}) {
    std::vector<Zimble*> modules;
    auto* src = &plain(*root, {.sampleOut = 1});
    src->body = [n = 0, inCycle](TestModule& m) mutable {
      if (inCycle) inCycle(n / int(kGroupBlock));
      for (uint32_t k = 0; k < kGroupBlock; ++k) m.sampleOutput(0)[k] = std::sin(0.3 * n++);
    };
    modules.push_back(src);
    auto* mix = &plain(*root, {.sampleIn = 1, .sampleOut = 1});
    mix->body = [](TestModule& m) {
      std::memcpy(m.sampleOutput(0), m.sampleInput(0), kGroupBlock * sizeof(double));
    };
    modules.push_back(mix);
    auto* rec = &member<Recorder>(*root, 1u);
    EXPECT_TRUE(root->linkZimbles(cable(*mix, 0, *rec, 0), true));
    writers.clear();
    readers.clear();
    const TestModule::Ports one{.sampleIn = 1, .sampleOut = 1};
    for (uint32_t v = 0; v < kVoices; ++v) {
      auto* b = &member<Writer>(*root, one);
      b->body = [v](TestModule& m) {
        for (uint32_t k = 0; k < kGroupBlock; ++k)
          m.sampleOutput(0)[k] = 0.5 * m.sampleInput(0)[k] + 0.01 * (v + 1);
      };
      auto* c = &member<Reader>(*root, one);
      // Each sample from two of the input's: an input block that were also the output block
      // would show.
      c->body = [this, v](TestModule& m) {
        const double* in = m.sampleInput(0);
        read[v].assign(in, in + kGroupBlock);
        for (uint32_t k = 0; k < kGroupBlock; ++k)
          m.sampleOutput(0)[k] = in[k] * in[(k + kGroupBlock - 1) % kGroupBlock] - 0.25;
      };
      EXPECT_TRUE(root->linkZimbles(cable(*src, 0, *b, 0), true));
      EXPECT_TRUE(root->linkZimbles(cable(*b, 0, *c, 0), true));
      EXPECT_TRUE(root->linkZimbles(cable(*c, 0, *mix, 0), true));
      writers.push_back(b);
      readers.push_back(c);
      modules.push_back(b);
      modules.push_back(c);
    }
    instance->addPostClockListener(rec);
    instance->setOffline(true);
    for (int block = 0; block < blocks; ++block) {
      if (edit) edit(block);
      if (everyCycleChanges) Zimble::graphChanged();
      OfflineTimer::runCycle(instance.get());
      if (block == 1) ownBlocksAfterLending = ownBlocks();
    }
    instance->removePostClockListener(rec);
    auto recorded = rec->blocks;
    delete root->removeZimble(rec->getUID(), true, true, false);
    for (Zimble* m : modules) delete root->removeZimble(m->getUID(), true, true, false);
    return recorded;
  }

  // Whether every voice's b holds silence in its own output block: what a plan leaves there
  // when it lends the output a block of its pool.
  bool ownBlocks() const {
    for (const TestModule* m : writers)
      for (uint32_t k = 0; k < kGroupBlock; ++k)
        if (m->sampleOutput(0)[k] != 0.0) return false;
    return true;
  }

  std::vector<TestModule*> writers, readers;
  std::vector<double> read[kVoices];
  bool ownBlocksAfterLending = false;
};

// Voices muted, bypassed and back again, as a user does between cycles (fading each way): the
// modules out of steady processing go through their own blocks, and the samples are those of the
// nested pulls of cycles without a plan, of kinds that lend nothing.
TEST_F(LentBlocksTest, GiveTheSamplesOfNestedPullsThroughModeChanges) {
  auto edit = [this](int block) {
    const std::pair<int, std::pair<TestModule*, int32_t>> changes[] = {
        {3, {writers[7], kModeMute}},     {4, {readers[50], kModeMute}},
        {6, {writers[7], kModeBypass}},   {8, {writers[7], kModeProcessing}},
        {9, {readers[50], kModeBypass}},  {10, {readers[50], kModeProcessing}},
        {5, {writers[119], kModeMute}},   {5, {readers[0], kModeBypass}},
    };
    for (const auto& [at, change] : changes)
      if (at == block) change.first->setMode(change.second, false);
  };
  Writer::lends = Reader::lends = false;
  const Blocks nested = render(true, 14, edit);
  EXPECT_FALSE(ownBlocksAfterLending);
  Writer::lends = Reader::lends = true;
  const Blocks planned = render(false, 14, edit);
  EXPECT_TRUE(ownBlocksAfterLending) << "the plan lent no blocks";
  ASSERT_EQ(nested.size(), 14u);
  EXPECT_EQ(firstDifference(planned, nested), "");
}

// A module disabled while the cycle runs, before its step (as the GUI thread may at any moment):
// its reader is given the module's own block, silence while it was lent, never what another
// voice left in the lent block; and so in the cycles after, until it is enabled again.
TEST_F(LentBlocksTest, AModuleDisabledDuringTheCycleHandsItsReaderNoOtherVoicesBlock) {
  constexpr uint32_t kVictim = 100;
  std::vector<std::vector<double>> victimRead;
  auto inCycle = [this](int block) {
    if (block == 5) writers[kVictim]->setEnabled(false);
  };
  // Before each cycle from the sixth: what the victim's reader read in the cycle before.
  auto edit = [&](int block) {
    if (block >= 5) victimRead.push_back(read[kVictim]);
    if (block == 8) writers[kVictim]->setEnabled(true);
  };
  render(false, 10, edit, inCycle);
  ASSERT_TRUE(ownBlocksAfterLending) << "the plan lent no blocks";
  const std::vector<double> silence(kGroupBlock, 0.0);
  ASSERT_EQ(victimRead.size(), 5u);
  EXPECT_NE(victimRead[0], silence);  // cycle 4, before the change
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(victimRead[i], silence) << "cycle " << 4 + i;
  EXPECT_NE(victimRead[4], silence);  // cycle 8, enabled again
}

// A batched kind with a per-cycle state (while `keepsState`, as each is made): its kernel reads
// and writes the blocks and the state the plan's records name, its process() those of the module.
class StatefulKind : public TestModule {
 public:
  struct State {
    double phase;
    uint64_t blocks;
  };
  explicit StatefulKind(Ports p) : TestModule(p) {
    if (keepsState) setCycleState(&own_, sizeof own_);
  }
  BatchKernel batchKernel() const override { return &StatefulKind::kernel; }
  bool writesWholeSampleOutput() const override { return true; }
  void process() override { step(state(), sampleInput(0), sampleOutput(0)); }
  State& state() { return keepsState ? *static_cast<State*>(cycleState()) : own_; }
  static inline bool keepsState = true;
  static inline uint32_t recordedBlocks = 0;  // blocks the kernel made through records

 private:
  static void kernel(Zimble* const* modules, CycleRecord* const* records, uint32_t count) {
    for (uint32_t k = 0; k < count; ++k) {
      if (records == nullptr) {
        modules[k]->process();
        continue;
      }
      step(*static_cast<State*>(records[k]->state()), records[k]->in[0], records[k]->out);
      ++recordedBlocks;
    }
  }
  static void step(State& s, const double* in, double* out) {
    for (uint32_t k = 0; k < kGroupBlock; ++k) out[k] = 0.5 * in[k] + s.phase + 1e-3 * k;
    s.phase += 0.125;
    ++s.blocks;
  }
  State own_{0.0, 0};
};

// 60 voices, src -> s -> mix, s of the stateful kind, the mix into the recorder; between cycles
// a voice leaves the board's graph and comes back, another is deleted, all while the plans'
// records hold the voices' states.
class CycleRecordsTest : public GroupFixture {
 protected:
  static constexpr uint32_t kVoices = 60;

  // The recorded blocks, and each voice's state at the end (deleted voices: none).
  std::pair<Blocks, std::vector<std::pair<double, uint64_t>>> render(bool everyCycleChanges) {
    auto* src = &member<ConstantSource>(*root, [n = 0](int64_t) mutable { return 0.01 * n++; });
    auto* mix = &plain(*root, {.sampleIn = 1, .sampleOut = 1});
    mix->body = [](TestModule& m) {
      std::memcpy(m.sampleOutput(0), m.sampleInput(0), kGroupBlock * sizeof(double));
    };
    auto* rec = &member<Recorder>(*root, 1u);
    EXPECT_TRUE(root->linkZimbles(cable(*mix, 0, *rec, 0), true));
    std::vector<StatefulKind*> voices;
    for (uint32_t v = 0; v < kVoices; ++v) {
      auto* s = &member<StatefulKind>(*root, TestModule::Ports{.sampleIn = 1, .sampleOut = 1});
      EXPECT_TRUE(root->linkZimbles(cable(*src, 0, *s, 0), true));
      EXPECT_TRUE(root->linkZimbles(cable(*s, 0, *mix, 0), true));
      voices.push_back(s);
    }
    instance->addPostClockListener(rec);
    instance->setOffline(true);
    for (int block = 0; block < 14; ++block) {
      if (block == 4) root->unlinkZimbles(cable(*voices[3], 0, *mix, 0), true);
      if (block == 7) { EXPECT_TRUE(root->linkZimbles(cable(*voices[3], 0, *mix, 0), true)); }
      if (block == 9) {
        delete root->removeZimble(voices[5]->getUID(), true, true, false);
        voices[5] = nullptr;
      }
      if (block == 11) root->unlinkZimbles(cable(*src, 0, *voices[20], 0), true);
      if (everyCycleChanges) Zimble::graphChanged();
      OfflineTimer::runCycle(instance.get());
    }
    instance->removePostClockListener(rec);
    std::vector<std::pair<double, uint64_t>> states;
    for (StatefulKind* s : voices)
      states.emplace_back(s != nullptr ? s->state().phase : -1.0,
                          s != nullptr ? s->state().blocks : 0);
    auto recorded = rec->blocks;
    delete root->removeZimble(rec->getUID(), true, true, false);
    for (Zimble* m : std::initializer_list<Zimble*>{src, mix})
      delete root->removeZimble(m->getUID(), true, true, false);
    for (StatefulKind* s : voices)
      if (s != nullptr) delete root->removeZimble(s->getUID(), true, true, false);
    return {recorded, states};
  }
};

// The states move into each recording's records and stay with the module wherever it goes: the
// samples and the states at the end are those of the nested pulls of modules that keep their
// state themselves.
TEST_F(CycleRecordsTest, KeepEachModulesStateThroughGraphEditsAndDeletions) {
  StatefulKind::keepsState = false;
  const auto nested = render(true);
  StatefulKind::keepsState = true;
  StatefulKind::recordedBlocks = 0;
  const auto planned = render(false);
  EXPECT_GT(StatefulKind::recordedBlocks, 0u) << "no record reached the kernel";
  ASSERT_EQ(nested.first.size(), 14u);
  EXPECT_EQ(firstDifference(planned.first, nested.first), "");
  EXPECT_EQ(planned.second, nested.second);
  EXPECT_EQ(nested.second[3].second, 11u);  // out of the graph for three cycles
}

}  // namespace
}  // namespace korvane::testing
