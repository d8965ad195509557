// The stepping value list while another thread holds its list lock: processing never waits; the
// audio-rate forms hold their last outputs, the discrete forms drop the block's triggers.

#include <future>
#include <thread>

#include "modules/control/value_list.h"
#include "tests/modules/control/control_test_support.h"

namespace korvane::testing {
namespace {

// Holds the list lock on another thread for the life of the object.
class LockHolder {
 public:
  explicit LockHolder(Mutex& lock)
      : thread_([this, &lock] {
          lock.lock();
          held_.set_value();
          release_.get_future().wait();
          lock.unlock();
        }) {
    held_.get_future().wait();
  }
  ~LockHolder() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> held_, release_;
  std::thread thread_;
};

TEST(ValueList2ThreadsTest, BusyLockHoldsTheAudioOutputs) {
  ControlBoard board;
  ZimbleValueList& m = board.make<ZimbleValueList>(true, 0);
  setParamText(m, ZimbleValueList::kValues, "10;20;30");
  board.source->columns = {{0, 1, 0, 0, 1, 1, 1, 1, 1, 1}, {0}, {0}};
  board.run(1);
  {
    LockHolder holder(m.listLock());
    board.run(1);           // triggers at 4..7 are not seen
    board.runOneSample(2);  // this run cannot take the lock either
  }
  board.run(1);
  expectColumn(board.out(0), {10, 20, 20, 20, 20, 20, 20, 20, 20, 20, 30, 10, 20, 30}, "value");
  expectColumn(board.out(1), {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 0, 1, 2}, "index");
  expectColumn(board.out(2), {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, "count");
  expectColumn(board.out(3), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, "wrap");
}

TEST(ValueList2ThreadsTest, BusyLockDropsDiscreteTriggers) {
  ControlBoard board;
  ZimbleValueList& m = board.make<ZimbleValueList>(false, 1);
  setParamText(m, ZimbleValueList::kValues, "1;2;3");
  board.source->cycles = {{{0, 1, 1.0}}, {{0, 1, 1.0}}, {{0, 2, 1.0}}};
  board.run(1);
  {
    LockHolder holder(m.listLock());
    board.run(1);
  }
  board.run(1);
  EXPECT_EQ(board.events(), (std::vector<Received>{{0, 1, 2}, {2, 2, 3}}));
}

TEST(ValueList2ThreadsTest, EditsWhileProcessingRunsKeepEveryBlockConsistent) {
  ControlBoard board(8);
  ZimbleValueList& m = board.make<ZimbleValueList>(true, 0);
  setParamText(m, ZimbleValueList::kValues, "1;2;3");
  setParam(m, ZimbleValueList::kUseShuffled, 1.0);
  board.source->columns = {Column(1, 1.0), {0}, {0}};
  // One block first: a block that finds the list busy repeats the last values, and before the
  // first block there are none.
  board.run(1);
  std::atomic<bool> done{false};
  std::thread editor([&] {
    for (int k = 0; k < 300; ++k) {
      setParamText(m, ZimbleValueList::kValues, k % 2 == 0 ? "1;2;3;4;5;6;7" : "9");
      setParam(m, ZimbleValueList::kShuffle, k % 2);
    }
    done = true;
  });
  while (!done) board.run(1);
  editor.join();
  board.run(1);
  // Every value seen is an entry of one of the lists, the index is inside the count.
  const Column& values = board.out(0);
  const Column& index = board.out(1);
  const Column& count = board.out(2);
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_TRUE(values[i] >= 1 && values[i] <= 9) << i << ": " << values[i];
    ASSERT_LT(index[i], count[i]) << i;
  }
}

}  // namespace
}  // namespace korvane::testing
