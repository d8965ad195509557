// The indexed value list while another thread holds its data lock: processing never waits, it
// skips the block (or repeats the last value for a one-sample run).

#include <future>
#include <thread>

#include "modules/control/indexed_value_list.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {

TEST(ValueListThreadsTest, BusyLockSkipsTheBlockAndTheRun) {
  ControlBoard board;
  IndexedValueList& list = board.make<IndexedValueList>();
  setParamText(list, 0, "10;20");
  board.source->columns = {{1, 1, 1, 1, 0}};
  board.run(1);
  expectColumn(board.out(), {20, 20, 20, 20}, "first block");

  std::promise<void> held, done;
  std::future<void> finish = done.get_future();
  // Another thread holds the lock, as an edit of the whole list does.
  std::thread holder([&] {
    list.dataLock().lock();
    held.set_value();
    finish.wait();
    list.dataLock().unlock();
  });
  held.get_future().wait();
  board.run(1);  // skipped: the outputs keep the last block (index 0 would give 10)
  expectColumn(board.out(), {20, 20, 20, 20, 20, 20, 20, 20}, "busy block");
  board.runOneSample(2);  // this run cannot take the lock: last value and count repeat
  expectColumn(board.sink->samples[1], {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, "busy count");
  expectColumn(board.out(), {20, 20, 20, 20, 20, 20, 20, 20, 20, 20}, "busy run");
  done.set_value();
  holder.join();
  board.run(1);

  expectColumn(board.out(), {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 10, 10, 10, 10}, "free");
}

}  // namespace
}  // namespace korvane::testing
