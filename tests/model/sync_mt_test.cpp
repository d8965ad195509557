#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "model/sync.h"
#include "support/sync_modules.h"

using korvane::SyncListener;
using korvane::SyncSource;
using korvane::SyncSourceManager;
using korvane::TransportInfo;
using namespace std::chrono_literals;

namespace {

// A listener whose sourceRemoved blocks until released: removing it keeps
// its source's "SS" lock held for as long as the test wants.
class SlowToLeave : public SyncListener {
 public:
  std::promise<void> entered;
  std::shared_future<void> release;
  void sourceRemoved() override {
    entered.set_value();
    release.wait();
    SyncListener::sourceRemoved();
  }
};

// A source whose tick blocks until released.
class SlowSource : public SyncSource {
 public:
  std::atomic<int> ticks{0};
  std::promise<void> entered;
  std::shared_future<void> release;
  bool blockOnce = true;
  void notifyListeners() override {
    ticks.fetch_add(1);
    if (blockOnce) {
      blockOnce = false;
      entered.set_value();
      release.wait();
    }
    SyncSource::notifyListeners();
  }
};

}  // namespace

TEST(SyncThreads, TickDoesNotWaitForAnEditHoldingASource) {
  SyncSourceManager manager;
  SyncSource source;
  SyncListener kept;
  SlowToLeave leaving;
  std::promise<void> go;
  leaving.release = go.get_future().share();
  follow(kept, &source);
  follow(leaving, &source);
  manager.addSource(&source);

  std::thread editor([&] { leaving.setSyncSource(nullptr); });
  leaving.entered.get_future().wait();  // the editor now holds "SS"

  const auto start = std::chrono::steady_clock::now();
  manager.tick();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(kept.getTransport(), nullptr) << "the walk was skipped for this block";

  go.set_value();
  editor.join();
  manager.tick();
  EXPECT_EQ(kept.getTransport(), &source.getTransportRecord());
  EXPECT_EQ(source.getListeners().size(), 1u);
}

TEST(SyncThreads, RemovedSourceIsNotTickedAfterRemoveSourceReturns) {
  SyncSourceManager manager;
  SlowSource source;
  std::promise<void> go;
  source.release = go.get_future().share();
  manager.addSource(&source);

  std::thread cycle([&] { manager.tick(); });
  source.entered.get_future().wait();  // the tick holds "SSMSrcs"

  std::atomic<bool> removed{false};
  std::thread editor([&] {
    manager.removeSource(&source);
    removed = true;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(removed) << "removal waits for the running tick";
  go.set_value();
  cycle.join();
  editor.join();
  const int ticks = source.ticks;
  manager.tick();
  EXPECT_EQ(source.ticks, ticks);
}

TEST(SyncThreads, EditsWhileTheCycleTicks) {
  // The cycle's thread ticks and reads the records it was handed; the GUI
  // thread keeps choosing sources, building and destroying groups. Run under
  // ThreadSanitizer this shows the handover is race free. As in the engine,
  // a module is only destroyed under the graph lock, which the cycle takes
  // by try-lock for the whole block, so no record dies while it is read.
  SyncSourceManager manager;
  SyncSource outer;
  manager.addSource(&outer);
  std::vector<std::unique_ptr<SyncListener>> modules;
  for (int i = 0; i < 8; ++i) modules.push_back(std::make_unique<SyncListener>());

  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  std::mutex graph;
  std::thread cycle([&] {
    while (!stop) {
      if (!graph.try_lock()) continue;
      manager.tick();
      for (auto& m : modules) {
        if (const TransportInfo* t = m->getTransport()) reads += t->timeSigNumerator;
      }
      graph.unlock();
    }
  });

  for (int round = 0; round < 300; ++round) {
    auto group = std::make_unique<GroupLike>();
    manager.addSource(group.get());
    follow(*group, &outer);
    for (size_t i = 0; i < modules.size(); ++i) {
      follow(*modules[i], i % 2 ? static_cast<SyncSource*>(group.get()) : &outer);
    }
    std::this_thread::yield();
    if (round % 3 == 0) group->setSyncSource(nullptr);
    {
      std::lock_guard<std::mutex> edit(graph);
      manager.removeSource(group.get());
      group.reset();  // members following it are left without a source
    }
    for (size_t i = 1; i < modules.size(); i += 2) {
      EXPECT_EQ(modules[i]->getSyncSource(), nullptr);
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (reads.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  stop = true;
  cycle.join();
  modules.clear();
  EXPECT_TRUE(outer.getListeners().empty());
  EXPECT_GT(reads.load(), 0);
}
