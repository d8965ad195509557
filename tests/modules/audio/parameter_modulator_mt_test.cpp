// A parameter modulator evaluated on a processing thread while an ordinary thread (an editor
// opening, say) holds the parameter table's lock: the modulator keeps its own parameter, so the
// block runs (a lookup would find nothing while the lock is busy), and the value it set, clamped
// to the user range, is there once the lock is free.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace korvane::testing
