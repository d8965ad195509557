// The delays' and the quantizer's pools grown by the idle tick on its own thread while blocks
// run on the processing thread: a flood beyond the first reserve arrives whole and in order.
// The blocks keep within a bounded lead of the idle growth, as the idle timer's period bounds
// it in the program, whatever the scheduler does to the idle thread.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "modules/midi/midi_delays.h"
#include "modules/midi/midi_quantizer.h"
#include "tests/modules/midi/midi_time_flood_support.h"
#include "tests/modules/midi/midi_time_test_support.h"

namespace korvane {
namespace {

using testing::SwitchRig;
using testing::timeRigNote;

// Blocks the processing thread may run ahead of the start of the last growth: 4 blocks of 32
// controllers, or of 30 notes (two nodes each and one kept back for its note-off), stay within
// the pool's low water mark of 512.
constexpr size_t kPoolsLeadBlocks = 4;

// Blocks on this thread, idle ticks on another; every event sent, in order.
std::vector<MIDIEvent> runAgainstIdleThread(SwitchRig& rig, Zimble& m, PendingPoolIdle& idle,
                                            size_t blocks) {
  std::atomic<size_t> done{0};     // blocks run
  std::atomic<size_t> grownAt{0};  // blocks run when the last finished tick began
  std::atomic<bool> finished{false};
  std::thread idler([&] {
    while (!finished.load(std::memory_order_acquire)) {
      const size_t at = done.load(std::memory_order_acquire);
      idle.onNonGuiIdle();
      grownAt.store(at, std::memory_order_release);
      std::this_thread::yield();
    }
  });
  std::vector<MIDIEvent> got;
  for (size_t b = 0; b < blocks; ++b) {
    while (b - grownAt.load(std::memory_order_acquire) > kPoolsLeadBlocks) {
      std::this_thread::yield();
    }
    rig.run(m);
    done.store(b + 1, std::memory_order_release);
    int32_t last = 0;
    for (const MIDIEvent& e : rig.midi[0]) {
      EXPECT_GE(e.offset, last);
      EXPECT_LT(e.offset, int32_t(rig.block()));
      last = e.offset;
    }
    got.insert(got.end(), rig.midi[0].begin(), rig.midi[0].end());
  }
  finished.store(true, std::memory_order_release);
  idler.join();
  return got;
}

// 80 blocks of 32 controllers: 2560 pending at the peak.
void feedPoolsControllerFlood(SwitchRig& rig) {
  for (size_t b = 0; b < 80; ++b) rig.events[0][b] = testing::timeFloodControllers(b, 80);
}

TEST(MIDITimePoolsThreadsTest, DelayPoolGrowsFromTheIdleThreadWhileBlocksRun) {
  SwitchRig rig(64, 48000);
  auto& m = rig.add<MIDIDelay>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  m.getParameter(0)->setValue(120.0);  // 5760 samples = 90 blocks
  m.parameterChanged(0, m.getParameter(0));
  feedPoolsControllerFlood(rig);
  testing::expectTimeFloodInOrder(runAgainstIdleThread(rig, m, m.idle(), 200), 80);
  EXPECT_EQ(m.queue().pool().dropped(), 0u);
}

TEST(MIDITimePoolsThreadsTest, SyncedDelayPoolGrowsFromTheIdleThreadWhileBlocksRun) {
  SwitchRig rig(64, 48000);
  auto& m = rig.add<MIDISyncedDelay>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  m.getParameter(0)->setValue(0.25);  // 93.75 blocks at 120 bpm
  m.parameterChanged(0, m.getParameter(0));
  feedPoolsControllerFlood(rig);
  testing::expectTimeFloodInOrder(runAgainstIdleThread(rig, m, m.idle(), 200), 80);
  EXPECT_EQ(m.pool().dropped(), 0u);
}

TEST(MIDITimePoolsThreadsTest, QuantizerPoolGrowsFromTheIdleThreadWhileBlocksRun) {
  // 1500 notes held at once, each its own (channel, note, tag), then released.
  SwitchRig rig(512, 48000);
  auto& m = rig.add<MIDIQuantizer>(false);
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  m.getParameter(0)->setValue(7.0);  // "1/16"
  m.parameterChanged(0, m.getParameter(0));
  constexpr int kNotes = 1500, kPerBlock = 30;
  for (int k = 0; k < kNotes; ++k) {
    MIDIEvent on = timeRigNote(uint8_t(0x90 | (k % 16)), uint8_t(k / 16), 100, 2 * (k % kPerBlock));
    on.tag = float(k);
    MIDIEvent off = on;
    off.status = uint8_t(0x80 | (k % 16));
    off.data2 = 0;
    rig.events[0][size_t(k / kPerBlock)].push_back(on);
    rig.events[0][size_t(60 + k / kPerBlock)].push_back(off);
  }
  const std::vector<MIDIEvent> got = runAgainstIdleThread(rig, m, m.idle(), 140);
  int ons = 0, offs = 0;
  for (const MIDIEvent& e : got) ((e.status & 0xF0) == 0x90 && e.data2 > 0 ? ons : offs)++;
  EXPECT_EQ(ons, kNotes);
  EXPECT_EQ(offs, kNotes);
  EXPECT_EQ(m.pool().dropped(), 0u);
  EXPECT_EQ(m.openNoteCount(), 0u);
  EXPECT_EQ(m.pending(), 0u);
}

}  // namespace
}  // namespace korvane
