#pragma once
// MIDI sources and recorders for the render tests of plug-in modules on a board of the group
// fixture.

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "tests/engine/group_test_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {

// Sends the events of `perBlock` on MIDI output 0 every block.
class MIDISource : public TestModule {
 public:
  explicit MIDISource(std::vector<MIDIEvent> events) : TestModule(Ports{0, 0, 0, 1}) {
    perBlock = std::move(events);
    body = [this](TestModule& m) {
      for (const MIDIEvent& e : perBlock) m.midiOutput(0).push_back(e);
    };
  }
  std::vector<MIDIEvent> perBlock;
};

// Pulls its audio and MIDI inputs at the end of every cycle and keeps them.
class MIDIRecorder : public TestModule, public ClockListener {
 public:
  MIDIRecorder(uint32_t audio, uint32_t midi) : TestModule(Ports{audio, 0, midi, 0}) {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    std::lock_guard<std::mutex> lock(mutex);
    if (blocks >= limit) return;
    ++blocks;
    for (uint32_t i = 0; i < portCount(kSideInput, PortKind::MIDI); ++i)
      for (const MIDIEvent& e : midiInput(i)) midi.push_back({i, e});
    const uint32_t n = getDSPInfo()->bufferSize;
    std::vector<std::vector<double>> block;
    for (uint32_t i = 0; i < portCount(kSideInput, PortKind::Sample); ++i)
      block.emplace_back(sampleInput(i), sampleInput(i) + n);
    audio.push_back(std::move(block));
  }
  std::mutex mutex;
  size_t limit = 20000;
  size_t blocks = 0;
  std::vector<std::pair<uint32_t, MIDIEvent>> midi;
  std::vector<std::vector<std::vector<double>>> audio;
};

// Plays the board offline until the recorder holds `blocks` blocks, then stops.
inline void renderMIDIOffline(ZimbleInstance& instance, DeviceManager& dm, MIDIRecorder& rec,
                              size_t blocks) {
  rec.limit = blocks;
  instance.addPostClockListener(&rec);
  instance.setOffline(true);
  dm.setOffline(&instance, true);
  EXPECT_TRUE(dm.playStopRequest(&instance, true));
  EXPECT_TRUE(testenv::eventually([&] {
    std::lock_guard<std::mutex> lock(rec.mutex);
    return rec.blocks >= blocks;
  }));
  EXPECT_TRUE(dm.playStopRequest(&instance, false));
  instance.removePostClockListener(&rec);
}

}  // namespace korvane::testing
