// The matrix sequencer's "Active Pos" lights while another thread holds the parameter lock: a
// move made by a block, or by the one-value step, lights the new cell and darkens the old one
// once the lock is free, and the links from both lights carry the change on.

#include <gtest/gtest.h>

#include "model/parameter_lock.h"
#include "modules/utility/matrix_sequencer.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

bool lightOn(MatrixSequencer& m, uint32_t cell) {
  bool on = false;
  m.getParameter(m.cellId(cell, cell, MatrixSequencer::kActivePos))->getValue(on);
  return on;
}

TEST(MatrixSequencerThreadsTest, AMoveLightsItsCellWhileAnotherThreadHoldsTheParameterLock) {
  for (const bool oneValue : {false, true}) {
    SCOPED_TRACE(oneValue ? "the one-value step" : "a block");
    Board board(44100, 64);
    double position = 2.0;  // row and column
    SignalSource& feed = board.add<SignalSource>([&](int64_t) { return position; }, 2u);
    MatrixSequencer& m = board.add<MatrixSequencer>(4u, 4u, unsigned(MatrixSequencer::kValues));
    MatrixSequencer& mirror = board.add<MatrixSequencer>(4u, 4u, unsigned(MatrixSequencer::kValues));
    Board::connect(feed, 0, m, 0);
    Board::connect(feed, 1, m, 1);
    for (uint32_t cell : {2u, 3u}) {
      m.addLink(m.cellId(cell, cell, MatrixSequencer::kActivePos),
                mirror.getParameter(mirror.cellId(cell, cell, MatrixSequencer::kActivePos)));
    }
    const auto step = [&] {
      if (!oneValue) {
        board.cycle(m);
        return;
      }
      double value = 0.0;
      m.lockForCycle();
      m.pullEvents(&m.getPorts(kSideOutput)[0], board.stamp++, &value, nullptr, nullptr);
      m.unlockAfterCycle();
    };
    step();  // to cell (2, 2)
    ASSERT_TRUE(lightOn(m, 2));
    ASSERT_TRUE(lightOn(mirror, 2));

    position = 3.0;
    onProcessingThreadWhileParameterLockBusy(step);
    drainParameterChanges();  // the GUI's idle

    EXPECT_FALSE(lightOn(m, 2)) << "the cell left";
    EXPECT_TRUE(lightOn(m, 3)) << "the cell reached";
    EXPECT_FALSE(lightOn(mirror, 2)) << "the link from the cell left";
    EXPECT_TRUE(lightOn(mirror, 3)) << "the link from the cell reached";
  }
}

}  // namespace
}  // namespace korvane::testing
