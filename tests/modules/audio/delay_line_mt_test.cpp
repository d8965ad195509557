// The Delay Line's lock between the processing thread and another thread.

#include <atomic>
#include <thread>

#include "modules/audio/delay_line.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

TEST(DelayLineThreads, BusyLockGivesSilenceForTheBlock) {
  Board board(44100, 64);
  DelayLine& line = board.add<DelayLine>(0);
  Board::connect(board.source([](int64_t i) { return double(i + 1); }), 0, line, 0);
  board.render(line, 64);
  // The lock is recursive for its holder, so another thread holds it.
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    line.lock().lock();
    held = true;
    while (!release) std::this_thread::yield();
    line.lock().unlock();
  });
  while (!held) std::this_thread::yield();
  const auto silent = board.render(line, 64);
  release = true;
  holder.join();
  for (double v : silent) EXPECT_EQ(v, 0.0);
  // The idle side clears under the same lock while the processing thread runs blocks.
  std::atomic<bool> stop{false};
  std::thread idle([&] {
    while (!stop) board.context.tickIdle();
  });
  for (int i = 0; i < 200; ++i) board.render(line, 64);
  stop = true;
  idle.join();
  const double first = double(board.stamp + 1);  // delay 0: the input itself
  EXPECT_EQ(board.render(line, 64)[0], first);
}

}  // namespace
}  // namespace korvane::testing
