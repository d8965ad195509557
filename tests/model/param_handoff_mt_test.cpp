// Hand-off of parameter changes from processing threads, and the parameter
// system used from several threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "model/handoff.h"
#include "model/parameter_lock.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "param_test_support.h"

namespace korvane {
namespace {

using testing::ParameterTest;
using testing::TestSource;
using namespace std::chrono_literals;

// Tells the consumer which thread pushed an item and in what order, so that order can be checked
// for each producer by itself.
struct Stamp {
  uint32_t producer;
  uint32_t sequence;
};

// 200000 pushes go through 256 slots, so refusals are expected. The sequence numbers of a producer
// must therefore rise, but they may have gaps.
TEST(HandOffQueue, ManyProducersKeepTheirOrderAndCountDrops) {
  constexpr uint32_t kProducers = 4;
  constexpr uint32_t kEach = 50000;
  HandOffQueue<Stamp, 256> queue;
  std::atomic<uint32_t> running{kProducers};
  std::atomic<uint64_t> accepted{0};
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (uint32_t i = 0; i < kEach; ++i) {
        // A refused push is not retried. The queue counts it as dropped, and the sums at the end
        // rely on that.
        if (queue.push({p, i})) accepted.fetch_add(1, std::memory_order_relaxed);
      }
      running.fetch_sub(1);
    });
  }
  // Starting at -1 lets sequence 0 pass the greater-than test, which is why the values are signed
  // and 64 bits wide.
  std::vector<int64_t> last(kProducers, -1);
  uint64_t received = 0;
  Stamp stamp{};
  // The running count is read before the queue is tested. A producer lowers it after its last
  // push, so once it reads 0 an empty queue means that nothing more can come.
  while (running.load() != 0 || !queue.empty()) {
    while (queue.pop(stamp)) {
      ASSERT_LT(stamp.producer, kProducers);
      ASSERT_GT(static_cast<int64_t>(stamp.sequence), last[stamp.producer]);
      last[stamp.producer] = stamp.sequence;
      ++received;
    }
  }
  for (auto& t : producers) t.join();
  while (queue.pop(stamp)) ++received;
  // Equality shows that no accepted item was lost or delivered twice.
  EXPECT_EQ(received, accepted.load());
  EXPECT_EQ(received + queue.takeDropped(), uint64_t{kProducers} * kEach);
  EXPECT_EQ(queue.takeDropped(), 0u) << "taking the count resets it";
}

TEST(HandOffQueue, FullQueueRefusesUntilPopped) {
  // All four slots are usable: the fourth push still succeeds, and one pop makes room for exactly
  // one more.
  HandOffQueue<int, 4> queue;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.push(i));
  EXPECT_FALSE(queue.push(4));
  int out = -1;
  EXPECT_TRUE(queue.pop(out));
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(queue.push(5));
  EXPECT_EQ(queue.takeDropped(), 1u);
}

// Runs fn on a processing thread and answers whether it finished within a
// second (it must never wait for the lock).
template <class Fn>
bool onProcessingThreadQuickly(Fn fn) {
  // The async policy forces a separate thread. The scope object has to be created on that thread,
  // ahead of fn, so that the calls in fn are treated as coming from a processing thread while the
  // test's own thread stays an ordinary one.
  auto done = std::async(std::launch::async, [fn] {
    ProcessingThreadScope scope;
    fn();
  });
  return done.wait_for(1s) == std::future_status::ready;
}

class HandOffTest : public ParameterTest {
 protected:
  void SetUp() override {
    ParameterTest::SetUp();
    // The queue is reached through free functions and outlives a test, so leftovers of an earlier
    // one would upset the counts checked here.
    drainParameterChanges();
  }
  TestSource module{"UID_A", "A"};
  TestSource follower{"UID_B", "B"};
};

TEST_F(HandOffTest, BusyLockDefersTheWholeChange) {
  Parameter* menu = module.addText(1, "menu", "A", {"A", "B", "C"});
  Parameter* level = module.addReal(2, "level", 0.0, 0, 1);
  Parameter* out = follower.addReal(1, "out", 0.0, 0, 10);
  module.addLink(2, out);
  {
    ParameterLock held;  // an ordinary thread is busy with the tables
    ASSERT_TRUE(onProcessingThreadQuickly([&] {
      // Choice 2 is the text "C". Changing a text needs the lock, so this waits in the queue and
      // the reads below still give choice 0, "A".
      module.setParameterDouble(menu, 2.0);
      module.fireParameterUpdate(menu, true);
      module.setParameterDouble(level, 0.5);  // a number: stored at once
      module.fireParameterUpdate(level, true);
      int32_t index = -1;
      menu->getValue(index);
      EXPECT_EQ(index, 0) << "choice numbers read without the lock";
    }));
    double v = 0;
    level->getValue(v);
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(menu->getText(), "A");
    EXPECT_TRUE(module.changed.empty());
    EXPECT_TRUE(parameterChangesPending());
  }
  EXPECT_EQ(drainParameterChanges(), 3u) << "the menu text, its fire and the fire of level";
  EXPECT_EQ(menu->getText(), "C");
  // The replay keeps the order in which the changes were made.
  EXPECT_EQ(names(module.changed), (std::vector<std::string>{"menu", "level"}));
  double v = 0;
  out->getValue(v);
  // The link carries the place within the range: 0.5 of 0 to 1 becomes 5 of 0 to 10.
  EXPECT_EQ(v, 5) << "the link followed when the fire was replayed";
  EXPECT_FALSE(parameterChangesPending());
}

TEST_F(HandOffTest, WaitingChangesAreNotOvertaken) {
  Parameter* text = module.addText(1, "text", "old");
  {
    ParameterLock held;
    ASSERT_TRUE(onProcessingThreadQuickly([&] { module.setParameterText(text, "first"); }));
  }
  // The lock is free now, but a change waits: this one queues behind it.
  ASSERT_TRUE(onProcessingThreadQuickly([&] {
    // Applied at once, this text would be overwritten by the waiting "first" at the next drain.
    module.setParameterText(text, "second");
    module.fireParameterUpdate(text, true);
  }));
  EXPECT_EQ(text->getText(), "old");
  drainParameterChanges();
  EXPECT_EQ(text->getText(), "second");
  EXPECT_EQ(names(module.changed), (std::vector<std::string>{"text"}));

  // A processing thread replays at the start of its cycle, and then changes
  // go straight through again.
  {
    ParameterLock held;
    ASSERT_TRUE(onProcessingThreadQuickly([&] { module.setParameterText(text, "third"); }));
  }
  ASSERT_TRUE(onProcessingThreadQuickly([&] {
    EXPECT_EQ(drainParameterChanges(), 1u);
    // The drain above emptied the queue and the lock is free, so this text is stored directly; the
    // check after the thread ends needs no further drain.
    module.setParameterText(text, "fourth");
  }));
  EXPECT_EQ(text->getText(), "fourth");
}

TEST_F(HandOffTest, RepeatedFiresMergeWhileWaiting) {
  Parameter* level = module.addReal(1, "level");
  {
    ParameterLock held;
    ASSERT_TRUE(onProcessingThreadQuickly([&] {
      for (int i = 0; i < 1000; ++i) {
        module.setParameterDouble(level, i / 1000.0);
        module.fireParameterUpdate(level, true);
      }
      // A false flag makes this a different kind of fire, so it doesn't merge with the thousand
      // before it. The numbers themselves are stored directly and take no place in the queue.
      module.fireParameterUpdate(level, false);
      module.fireIncrement(level, 1);
    }));
  }
  EXPECT_EQ(drainParameterChanges(), 3u) << "one fire per kind, and the step";
  EXPECT_EQ(module.changed.size(), 1u);
}

TEST_F(HandOffTest, LostChangesAndErrorsAreLoggedByTheNextOrdinaryDrain) {
  std::vector<std::unique_ptr<TestSource>> sources;
  std::vector<Parameter*> params;
  // Fires of one parameter would merge into a single entry, so filling the queue takes this many
  // different parameters, ten more than fit.
  const size_t count = kParameterHandOffCapacity + 10;
  for (size_t i = 0; i < count; ++i) {
    sources.push_back(std::make_unique<TestSource>("UID_L" + std::to_string(i)));
    params.push_back(sources.back()->addReal(1, "p"));
  }
  Parameter* real = module.addReal(9, "real");
  {
    ParameterLock held;
    ASSERT_TRUE(onProcessingThreadQuickly([&] {
      for (size_t i = 0; i < count; ++i) sources[i]->fireParameterUpdate(params[i], true);
      // The text cannot become a number. The failure is counted as an error and takes no queue
      // place, which is why dropped stays at 10 and not 11.
      module.setParameterText(real, "not a number");
    }));
  }
  // Peeking leaves the counts in place, so the drain below can still report them.
  EXPECT_EQ(peekParameterHandOffStats().dropped, 10u);
  EXPECT_EQ(peekParameterHandOffStats().errors, 1u);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(drainParameterChanges(), kParameterHandOffCapacity);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("Parameter hand-off queue full: 10 changes of processing threads lost"),
            std::string::npos);
  EXPECT_NE(log.find("Parameter::setValue.str KStringToDouble error"), std::string::npos);
}

TEST_F(HandOffTest, DestroyedSourcesLeaveNothingToReplay) {
  auto doomed = std::make_unique<TestSource>("UID_X");
  Parameter* p = doomed->addText(1, "p", "a");
  Parameter* keep = module.addText(1, "keep", "a");
  {
    ParameterLock held;
    ASSERT_TRUE(onProcessingThreadQuickly([&] {
      doomed->setParameterText(p, "b");
      doomed->fireParameterUpdate(p, true);
      module.setParameterText(keep, "b");
    }));
    // Queued entries refer to the source and its parameter, so they have to be gone before the
    // objects are. The entry for keep is applied on the way, not discarded.
    doomed.reset();  // on this thread, which holds the lock already
  }
  EXPECT_EQ(keep->getText(), "b") << "the others were replayed while the source went";
  EXPECT_EQ(drainParameterChanges(), 0u);
}

// GUI, OSC and processing threads working on the same parameters at once:
// the tables and texts stay consistent (checked by ThreadSanitizer), no
// thread waits on a processing thread's behalf, and every change ends up
// applied once the queue is drained.
TEST_F(HandOffTest, ThreadsShareParametersSafely) {
  ParameterPool::destroy();
  ParameterPool* pool = ParameterPool::instance();
  ParameterPool::setMessageHandler([](const std::string&) {});
  Parameter* menu = module.addText(1, "menu", "A", {"A", "B", "C", "D"});
  Parameter* level = module.addReal(2, "level", 0.0, 0, 1);
  Parameter* out = follower.addReal(1, "out", 0.0, 0, 1);
  Parameter* label = follower.addText(2, "label", "x");
  TestSource group("UID_G");
  // Gives the OSC thread a second way to write level, which the processing thread sets directly.
  Parameter* standIn = group.add(new VirtualParameter(&group, 1, level));

  std::atomic<bool> stop{false};
  std::atomic<uint64_t> cycles{0};
  std::thread processing([&] {
    ProcessingThreadScope scope;
    uint32_t n = 0;
    while (!stop.load()) {
      // Changes that met a busy lock in the last cycle are applied before new ones, which would
      // otherwise have to queue behind them.
      drainParameterChanges();  // cycle start
      module.setParameterDouble(level, (n % 100) / 100.0);
      module.fireParameterUpdate(level, true);
      // Runs through choices 0 to 3. The "E" that the main thread adds and removes would be number
      // 4 and is not selected, so the final text must be one of A to D.
      module.setParameterInt(menu, static_cast<int32_t>(n % 4));
      module.fireParameterUpdate(menu, true);
      std::string text;
      label->getValue(text);
      ++n;
      cycles.fetch_add(1);
    }
  });
  std::thread osc([&] {
    uint32_t n = 0;
    while (!stop.load()) {
      follower.setParameterText(label, n % 2 ? "odd" : "even");
      follower.fireParameterUpdateFrom(label);
      standIn->setValue(0.25);
      ++n;
    }
  });
  const auto until = std::chrono::steady_clock::now() + 300ms;
  while (std::chrono::steady_clock::now() < until) {
    // Linking and unlinking in turn changes the link table while the other threads fire updates
    // that follow it.
    pool->link(level, out, nullptr, true);
    menu->addChoice("E");
    menu->removeChoice("E");
    (void)menu->getText();
    (void)label->getText();
    drainParameterChanges();  // GUI idle
    pool->unlink(level, out, nullptr);
  }
  stop.store(true);
  // Both threads must have ended before the last drain, or they could queue another change after
  // it and the pending check would fail.
  processing.join();
  osc.join();
  drainParameterChanges();
  // Without a completed cycle the processing thread would have tested nothing.
  EXPECT_GT(cycles.load(), 0u);
  EXPECT_FALSE(parameterChangesPending());
  const std::string text = menu->getText();
  EXPECT_TRUE(text == "A" || text == "B" || text == "C" || text == "D") << text;
  ParameterPool::setMessageHandler(nullptr);
  ParameterPool::destroy();
}

}  // namespace
}  // namespace korvane
