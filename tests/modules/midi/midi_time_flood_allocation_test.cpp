// The delays and the quantizer under a flood beyond the first pool reserve, the idle tick
// topping the pools up between blocks: every message arrives in order, nothing is dropped,
// no note stays on, and process allocates nothing (the counting allocator counts only there).

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "modules/midi/midi_delays.h"
#include "modules/midi/midi_quantizer.h"
#include "tests/modules/midi/midi_allocation_counter.h"
#include "tests/modules/midi/midi_time_flood_support.h"
#include "tests/modules/midi/midi_time_test_support.h"

namespace korvane {
namespace {

using testing::SwitchRig;
using testing::timeRigNote;

// Runs `blocks` blocks straight through process, as the pull does once it has gathered the
// input: the input is set and the output emptied outside the count, the idle tick runs
// between blocks (off the processing thread in the program). Gives every event sent, in order.
std::vector<MIDIEvent> runFloodCounted(Zimble& m, PendingPoolIdle& idle,
                                       const std::function<std::vector<MIDIEvent>(size_t)>& input,
                                       size_t blocks, uint32_t blockSize,
                                       testing::MIDIAllocationCounter& allocations) {
  std::vector<MIDIEvent> got;
  for (size_t b = 0; b < blocks; ++b) {
    m.midiInput(0) = input(b);
    m.midiOutput(0).clear();
    allocations.start();
    m.process();
    allocations.stop();
    int32_t last = 0;
    for (const MIDIEvent& e : m.midiOutput(0)) {
      EXPECT_GE(e.offset, last) << "block " << b;
      EXPECT_LT(e.offset, int32_t(blockSize)) << "block " << b;
      last = e.offset;
    }
    got.insert(got.end(), m.midiOutput(0).begin(), m.midiOutput(0).end());
    idle.onNonGuiIdle();
  }
  return got;
}

// 60 blocks of 32 controllers: 1920 pending at the peak.
std::vector<MIDIEvent> floodControllers(size_t b) { return testing::timeFloodControllers(b, 60); }

TEST(MIDITimeFloodAllocationTest, DelayInMillisecondsAllocatesNothingBeyondTheFirstReserve) {
  SwitchRig rig(64, 48000);
  auto& m = rig.add<MIDIDelay>();
  m.getParameter(0)->setValue(100.0);  // 4800 samples = 75 blocks
  m.parameterChanged(0, m.getParameter(0));
  testing::MIDIAllocationCounter allocations;
  const std::vector<MIDIEvent> got = runFloodCounted(m, m.idle(), floodControllers, 150, 64, allocations);
  testing::expectTimeFloodInOrder(got, 60);
  EXPECT_EQ(m.queue().pool().dropped(), 0u);
  EXPECT_EQ(allocations.count(), 0u);
}

TEST(MIDITimeFloodAllocationTest, SyncedDelayAllocatesNothingBeyondTheFirstReserve) {
  SwitchRig rig(64, 48000);
  auto& m = rig.add<MIDISyncedDelay>();
  m.getParameter(0)->setValue(0.25);  // at 120 bpm: 0.125 s = 93.75 blocks
  m.parameterChanged(0, m.getParameter(0));
  testing::MIDIAllocationCounter allocations;
  const std::vector<MIDIEvent> got = runFloodCounted(m, m.idle(), floodControllers, 170, 64, allocations);
  testing::expectTimeFloodInOrder(got, 60);
  EXPECT_EQ(m.pool().dropped(), 0u);
  EXPECT_EQ(m.pending(), 0u);
  EXPECT_EQ(allocations.count(), 0u);
}

TEST(MIDITimeFloodAllocationTest, QuantizerHoldingMoreNotesThanTheFirstReserveAllocatesNothing) {
  // 1200 notes on at once, each its own (channel, note, tag): 1200 open notes plus the pending
  // messages of a grid step take more blocks than the first reserve of 1024.
  SwitchRig rig(512, 48000);
  auto& m = rig.add<MIDIQuantizer>(false);
  m.getParameter(0)->setValue(7.0);  // "1/16": a quarter of a quarter note, ~11.7 blocks
  m.parameterChanged(0, m.getParameter(0));
  constexpr int kNotes = 1200, kPerBlock = 30;
  // Open notes are keyed by (note, tag): each note gets a tag of its own.
  auto note = [](int k, bool on, int32_t offset) {
    MIDIEvent e = timeRigNote(uint8_t((on ? 0x90 : 0x80) | (k % 16)), uint8_t(k / 16),
                              on ? 100 : 0, offset);
    e.tag = float(k);
    return e;
  };
  auto input = [&note](size_t b) {
    std::vector<MIDIEvent> in;
    const bool on = b < 40;
    const int first = int(on ? b : b - 60) * kPerBlock;
    if (b >= 40 && b < 60) return in;
    for (int k = first; k < first + kPerBlock && k < kNotes; ++k) in.push_back(note(k, on, 4 * (k - first)));
    return in;
  };
  testing::MIDIAllocationCounter allocations;
  const std::vector<MIDIEvent> got = runFloodCounted(m, m.idle(), input, 120, 512, allocations);
  std::map<int, int> on;  // (channel, note) -> note-ons minus note-offs seen
  int ons = 0, offs = 0;
  for (const MIDIEvent& e : got) {
    const int key = (e.status & 0x0F) * 128 + e.data1;
    if ((e.status & 0xF0) == 0x90 && e.data2 > 0) {
      ++on[key];
      ++ons;
    } else {
      --on[key];
      ++offs;
    }
  }
  EXPECT_EQ(ons, kNotes);
  EXPECT_EQ(offs, kNotes);
  for (const auto& [key, count] : on) EXPECT_EQ(count, 0) << "channel " << key / 128 << " note " << key % 128;
  EXPECT_EQ(m.pool().dropped(), 0u);
  EXPECT_EQ(m.pending(), 0u);
  EXPECT_EQ(m.openNoteCount(), 0u);
  EXPECT_EQ(allocations.count(), 0u);
}

}  // namespace
}  // namespace korvane
