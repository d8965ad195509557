// The arpeggiator's modes changed from another thread, as the editor changes them, while the
// processing thread runs block after block with keys coming and going: every block's events lie
// inside it and in order, one note sounds at a time, and once the changes stop the engine holds
// the last values set and releasing every key leaves no note on.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/parameter_lock.h"
#include "runtime/processing_thread.h"
#include "tests/modules/midi/midi_arpeggiator_test_support.h"

namespace korvane {
namespace {

using testing::arpKey;
using testing::ArpeggiatorRig;
using testing::arpRelease;

TEST(ArpeggiatorThreadedTest, ModeChangesFromAnotherThreadWhileBlocksRun) {
  ArpeggiatorRig r(0, 64, 48000);
  r.set(5, 0.0);
  r.set(4, 6);  // "1/96": a step every 1000 samples
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread editor([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      Parameter* mode = r.arp.getParameter(2);
      Parameter* play = r.arp.getParameter(3);
      Parameter* octaves = r.arp.getParameter(5);
      r.arp.setParameterDouble(mode, double(i % 9));
      r.arp.fireParameterUpdate(mode, true);
      if (i % 7 == 0) {
        r.arp.setParameterDouble(play, double((i / 7) % 3));
        r.arp.fireParameterUpdate(play, true);
      }
      r.arp.setParameterDouble(octaves, double((i / 3) % 3));
      r.arp.fireParameterUpdate(octaves, true);
      made.store(i + 1, std::memory_order_relaxed);
      std::this_thread::yield();
    }
  });
  while (made.load(std::memory_order_relaxed) < 10) std::this_thread::yield();
  {
    ProcessingThreadScope processing;
    for (int b = 0; b < 3000 && !::testing::Test::HasFailure(); ++b) {
      if (b % 40 == 0) {
        const uint8_t base = uint8_t(40 + (b / 40) % 30);
        r.at(0, {arpKey(base, 3), arpKey(uint8_t(base + 4), 3), arpKey(uint8_t(base + 7), 9)});
      } else if (b % 40 == 25) {
        const uint8_t base = uint8_t(40 + (b / 40) % 30);
        r.at(0, {arpRelease(base, 1), arpRelease(uint8_t(base + 4), 2),
                 arpRelease(uint8_t(base + 7), 63)});
      }
      r.run(1);  // checks offsets inside the block and in order
    }
  }
  stop.store(true);
  editor.join();
  drainParameterChanges();

  // The last values set reach the engine at the next block.
  r.set(2, 1.0);
  r.set(3, 0.0);
  r.set(5, 2.0);
  r.run(1);
  EXPECT_EQ(r.arp.engine().arpMode(), 1);
  EXPECT_EQ(r.arp.engine().playMode(), 0);
  EXPECT_EQ(r.arp.engine().octaveRange(), 2);
  r.at(0, {MIDIEvent::make(0xB0, 123, 0, 0)});
  r.run(2);
  EXPECT_EQ(r.arp.engine().heldCount(), 0u);
  EXPECT_EQ(r.arp.engine().recordsInUse(), 0u);
  EXPECT_TRUE(ArpeggiatorRig::soundingAfter(r.heard).empty()) << "no note left on";
}

}  // namespace
}  // namespace korvane
