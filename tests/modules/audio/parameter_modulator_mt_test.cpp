// A parameter modulator evaluated on a processing thread while an ordinary thread (an editor
// opening, say) holds the parameter table's lock: the modulator keeps its own parameter, so the
// block runs (a lookup would find nothing while the lock is busy), and the value it set, clamped
// to the user range, is there once the lock is free.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model/parameter_lock.h"
#include "modules/audio/parameter_modulator.h"
#include "modules/audio/xy_gate.h"
#include "runtime/processing_thread.h"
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

  std::atomic<bool> held{false}, release{false};
  std::thread editor([&] {
    ParameterLock lock;
    held.store(true);
    while (!release.load()) std::this_thread::yield();
  });
  while (!held.load()) std::this_thread::yield();
  std::thread processing([&] {
    ProcessingThreadScope scope;
    input = 3.0;  // clamped to the user range's 1
    board.idleCycle();
  });
  processing.join();
  release.store(true);
  editor.join();

  board.idleCycle();
  double value = 0;
  mod.getParameter(0)->getValue(value);
  EXPECT_EQ(value, 1.0);
}

}  // namespace
}  // namespace korvane::testing
