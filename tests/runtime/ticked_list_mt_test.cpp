// A list walked every cycle on one thread while others add and remove entries: the walk takes
// no lock, a removal waits for the walk in progress, and a change made from inside a walk on
// the walking thread does not wait for that walk.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "runtime/ticked_list.h"

namespace korvane {
namespace {

struct Entry {
  std::atomic<bool> removed{false};
};

TEST(TickedListThreads, NoWalkReachesAnEntryOnceItsRemovalHasReturned) {
  TickedList<Entry> list("Test");
  Entry resident;
  list.add(&resident);
  std::atomic<bool> stop{false};
  std::atomic<int> walks{0}, late{0};
  std::thread walker([&] {
    while (!stop.load()) {
      list.walk([&](Entry* e) {
        if (e->removed.load()) late.fetch_add(1);
      });
      walks.fetch_add(1);
    }
  });
  std::vector<std::unique_ptr<Entry>> entries;
  for (int round = 0; round < 2000; ++round) {
    entries.push_back(std::make_unique<Entry>());
    Entry* e = entries.back().get();
    list.add(e);
    ASSERT_TRUE(list.remove(e));
    e->removed.store(true);
  }
  while (walks.load() < 100) std::this_thread::yield();
  stop = true;
  walker.join();
  EXPECT_EQ(late.load(), 0);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_FALSE(list.remove(entries.front().get()));
}

TEST(TickedListThreads, AChangeFromInsideAWalkFinishesTheWalkWithTheListItBegan) {
  TickedList<Entry> list("Test");
  Entry first, second, third;
  for (Entry* e : {&first, &second, &third}) list.add(e);
  std::vector<Entry*> seen;
  list.walk([&](Entry* e) {
    seen.push_back(e);
    if (e == &first) list.remove(&second);  // would wait for itself if it waited for walks
  });
  EXPECT_EQ(seen, (std::vector<Entry*>{&first, &second, &third}));
  seen.clear();
  list.walk([&](Entry* e) { seen.push_back(e); });
  EXPECT_EQ(seen, (std::vector<Entry*>{&first, &third}));
}

}  // namespace
}  // namespace korvane
