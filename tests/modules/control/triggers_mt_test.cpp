// Presses of "Send Trigger" arriving on another thread while the trigger is processed: never
// more than one pulse per processed block, nothing but 0 and 1 on the output, the button
// released at the end.

#include <atomic>
#include <thread>

#include "modules/control/trigger.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {

TEST(TriggerThreadsTest, PressesFromAnotherThreadGiveAtMostOnePulsePerBlock) {
  for (bool oneSample : {false, true}) {
    SCOPED_TRACE(oneSample ? "one sample" : "blocks");
    ControlBoard board(8);
    Trigger& t = board.make<Trigger>();
    std::atomic<bool> done{false};
    std::thread presser([&] {
      for (int k = 0; k < 500; ++k) setParam(t, Trigger::kSendTrigger, 1.0);
      done = true;
    });
    size_t blocks = 0;
    while (!done) {
      if (oneSample) {
        board.runOneSample(8);
      } else {
        board.run(1);
      }
      ++blocks;
    }
    presser.join();
    board.run(2);  // the last press is taken up
    blocks += 2;
    const Column& out = board.out();
    ASSERT_EQ(out.size(), blocks * 8);
    size_t pulses = 0;
    for (size_t b = 0; b < blocks; ++b) {
      int inBlock = 0;
      for (size_t i = 0; i < 8; ++i) {
        const double v = out[b * 8 + i];
        ASSERT_TRUE(v == 0.0 || v == 1.0) << v;
        inBlock += v == 1.0 ? 1 : 0;
      }
      // One-sample runs evaluate every sample as a block of its own.
      if (!oneSample) {
        EXPECT_LE(inBlock, 1) << "block " << b;
      }
      pulses += size_t(inBlock);
    }
    EXPECT_GE(pulses, 1u);
    bool pressed = true;
    t.getParameter(Trigger::kSendTrigger)->getValue(pressed);
    EXPECT_FALSE(pressed);
    EXPECT_EQ(t.pendingOffset(), Trigger::kNone);
  }
}

}  // namespace
}  // namespace korvane::testing
