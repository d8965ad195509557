// A parameter modulator evaluated on a processing thread while an ordinary thread (an editor
// opening, say) holds the parameter table's lock: the modulator keeps its own parameter, so the
// block runs (a lookup would find nothing while the lock is busy), and the value it set, clamped
// to the user range, is there once the lock is free.

#include <gtest/gtest.h>

#include <algorithm>

#include "modules/audio/parameter_modulator.h"
#include "modules/audio/xy_gate.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

TEST(ParameterModulatorThreadsTest, ABlockRunsWhileAnotherThreadHoldsTheParameterLock) {
  Board board(44100, 64);
  XY& target = board.add<XY>();
  double input = 0.5;
  ParameterModulator& mod = board.add<ParameterModulator>(0u, false, 0);
  Board::connect(board.source([&](int64_t) { return input; }), 0, mod, 0);
  mod.addLink(0, target.getParameter(1));

  onProcessingThreadWhileParameterLockBusy([&] {
    input = 3.0;  // clamped to the user range's 1
    board.idleCycle();
  });

  board.idleCycle();
  double value = 0;
  mod.getParameter(0)->getValue(value);
  EXPECT_EQ(value, 1.0);
}

// The modulator's value that waited in the hand-off is the board's doing still when the lock's
// next holder replays it: no edit of the board.
TEST(ParameterModulatorThreadsTest, AValueThatWaitedForTheLockIsNoEditOfTheBoard) {
  Board board(44100, 64);
  double input = 0.25;
  ParameterModulator& mod = board.add<ParameterModulator>(0u, false, 0);
  Board::connect(board.source([&](int64_t) { return input; }), 0, mod, 0);
  board.idleCycle();
  board.context.events.clear();

  onProcessingThreadWhileParameterLockBusy([&] {
    input = 0.75;
    board.idleCycle();
  });
  EXPECT_GT(drainParameterChanges(), 0u) << "the change waited for the lock";

  double value = 0;
  mod.getParameter(0)->getValue(value);
  EXPECT_EQ(value, 0.75);
  EXPECT_EQ(std::count(board.context.events.begin(), board.context.events.end(), 1), 0)
      << "the board is marked modified";
}

}  // namespace
}  // namespace korvane::testing
