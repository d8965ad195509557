// Cycles after the first evaluate the board in the recorded order, one module after another;
// the samples must be those of the nested pulls of a cycle that follows a graph change.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/timers.h"
#include "group_test_support.h"

namespace korvane::testing {
namespace {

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
      if (block == 10) EXPECT_TRUE(root->linkZimbles(cable(*src, 0, *c, 0), true));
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
  ASSERT_EQ(planned.size(), size_t(kBlocks));
  for (int block = 0; block < kBlocks; ++block)
    for (size_t input = 0; input < 3; ++input)
      ASSERT_EQ(std::memcmp(planned[block][input].data(), nested[block][input].data(),
                            kGroupBlock * sizeof(double)),
                0)
          << "block " << block << " input " << input << ": " << planned[block][input][1]
          << " against " << nested[block][input][1];
  // The board did what it was built for: the loop feeds back, and d, disabled, hands out the
  // block it made last.
  EXPECT_NE(nested[3][2][0], nested[2][2][0]);
  EXPECT_EQ(nested[6][0], nested[5][0]);
  EXPECT_NE(nested[10][0], nested[4][0]);
}

}  // namespace
}  // namespace korvane::testing
