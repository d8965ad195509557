#pragma once
// Map and MIDI Map under test on a running board (see feed_board_test_support.h): a wide source
// feeds their signal inputs, the feed's MIDI output 3 the MIDI Map's events; and a holder of
// their contents lock on another thread.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "modules/utility/bind_utility.h"
#include "modules/utility/maps.h"
#include "tests/modules/utility/feed_board_test_support.h"

namespace korvane::filetest {

// Holds a module's contents lock from another thread, as a busy GUI side would (the lock is
// recursive, so the processing thread of the test could take it again itself).
class LockHolder {
 public:
  explicit LockHolder(Mutex& lock) {
    std::promise<void> taken;
    thread_ = std::thread([&lock, &taken, this] {
      lock.lock();
      taken.set_value();
      release_.get_future().wait();
      lock.unlock();
    });
    taken.get_future().wait();
  }
  ~LockHolder() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

class MapBoardTest : public FeedBoardTest {
 protected:
  void SetUp() override {
    FeedBoardTest::SetUp();
    bindMapKinds();
    korvane::testing::TestModule::Ports ports;
    ports.sampleOut = 8;
    wide = new korvane::testing::TestModule(ports);
    // Input k of the map is signals[k] by absolute sample position (tests may replace the body).
    wide->body = [this](korvane::testing::TestModule& m) {
      for (uint32_t o = 0; o < 8; ++o) {
        for (uint32_t s = 0; s < kGroupBlockSize; ++s) {
          const auto it = signals[o].find(int64_t(block * kGroupBlockSize + s));
          m.sampleOutput(o)[s] = it == signals[o].end() ? 0.0 : it->second;
        }
      }
    };
    EXPECT_TRUE(wide->init(instance.get(), dsp()));
    root->addZimble(wide);
  }

  // A Map whose eight inputs are the wide source's outputs.
  SampleMap& makeMap() {
    SampleMap& m = make<SampleMap>({});
    for (int k = 0; k < 8; ++k) connectModules(*wide, k, m, k);
    return m;
  }
  // A MIDI Map whose seven signal inputs are the wide source's outputs and whose events come
  // from the feed's MIDI output.
  MIDIMap& makeMIDIMap() {
    MIDIMap& m = make<MIDIMap>({{3, 7}});
    for (int k = 0; k < 7; ++k) connectModules(*wide, k, m, k);
    return m;
  }
  // Sets input `k` of the map to v at the absolute sample `at`.
  void at(int k, int64_t sample, double v) { signals[k][sample] = v; }

  korvane::testing::TestModule* wide = nullptr;
  std::map<int64_t, double> signals[8];
};

}  // namespace korvane::filetest
