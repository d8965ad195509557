// The MIDI driver's input ring and sysex store, the device registry's rescans,
// and the MIDI device module's sample offsets, all without a platform port.

#include "devices/midi_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "tests/devices/midi_test_support.h"

namespace korvane::testing {
namespace {

TEST(MIDIDriverInput, StoresOnlyWhileStartedAndMasksDataBytes) {
  MIDIDriver d(true, nullptr);
  deliver(d, {0x90, 60, 100});
  d.start();
  deliver(d, {0x91, 0xC5, 0xFF}, 1234);
  uint8_t s, d1, d2;
  uint64_t t;
  ASSERT_TRUE(d.readEvent(s, d1, d2, t));
  EXPECT_EQ(s, 0x91);
  EXPECT_EQ(d1, 0x45);
  EXPECT_EQ(d2, 0x7F);
  EXPECT_EQ(t, 1234u);
  EXPECT_FALSE(d.readEvent(s, d1, d2, t));
}

TEST(MIDIDriverInput, FullRingCountsOverflowAndKeepsNoteOffs) {
  MIDIDriver d(true, nullptr);
  d.start();
  for (uint32_t i = 0; i < MIDIDriver::kQueueSize; ++i) deliver(d, {0xB0, 7, uint8_t(i % 128)});
  deliver(d, {0xB0, 7, 1});   // refused and counted
  deliver(d, {0x83, 64, 0});  // refused, but kept
  deliver(d, {0x92, 65, 0});  // note-on with velocity 0 is a note-off too
  EXPECT_EQ(d.overflowCount(), 3u);
  uint8_t s, d1, d2;
  uint64_t t;
  for (uint32_t i = 0; i < MIDIDriver::kQueueSize; ++i) ASSERT_TRUE(d.readEvent(s, d1, d2, t));
  std::vector<std::pair<int, int>> offs;
  while (d.readEvent(s, d1, d2, t)) offs.push_back({s, d1});
  EXPECT_EQ(offs, (std::vector<std::pair<int, int>>{{0x82, 65}, {0x83, 64}}));
}

TEST(MIDIDriverInput, SysexOverflowDropsOnlyThatMessage) {
  MIDIDriver d(true, nullptr);
  d.start();
  Bytes big(MIDIDriver::kSysexSize - 10, 0x11);
  big.front() = 0xF0;
  big.back() = 0xF7;
  deliver(d, big);
  deliver(d, {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xF7});  // would not fit
  EXPECT_EQ(d.sysexOverflowCount(), 1u);
  std::vector<uint8_t> out(MIDIDriver::kSysexSize);
  size_t length = 0;
  // A capacity at or below the stored length takes nothing.
  EXPECT_FALSE(d.takeSysex(out.data(), big.size(), length));
  ASSERT_TRUE(d.takeSysex(out.data(), out.size(), length));
  EXPECT_EQ(length, big.size());
  // A later message is received again.
  deliver(d, {0xF0, 0x7E, 0xF7});
  ASSERT_TRUE(d.takeSysex(out.data(), out.size(), length));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + long(length)), (Bytes{0xF0, 0x7E, 0xF7}));
  EXPECT_FALSE(d.takeSysex(out.data(), out.size(), length));
  EXPECT_EQ(length, 0u);
}

// A JACK port may hand a long sysex message over in chunks (the first starts with 0xF0, the last
// ends with 0xF7, real-time messages between them); the store joins them, also across its end.
TEST(MIDIDriverInput, ChunkedSysexIsJoinedAndADroppedChunkTakesTheRestWithIt) {
  MIDIDriver d(true, nullptr);
  d.start();
  std::vector<uint8_t> out(MIDIDriver::kSysexSize);
  size_t length = 0;
  // Fill and empty the store so that the next message crosses its end.
  Bytes filler(MIDIDriver::kSysexSize - 4, 0x22);
  filler.front() = 0xF0;
  filler.back() = 0xF7;
  deliver(d, filler);
  ASSERT_TRUE(d.takeSysex(out.data(), out.size(), length));
  deliver(d, {0xF0, 1, 2, 3});
  deliver(d, {0xF8});  // a clock between the chunks
  deliver(d, {4, 5, 0xF7});
  deliver(d, {6, 7});  // no sysex open: a stray data chunk
  ASSERT_TRUE(d.takeSysex(out.data(), out.size(), length));
  EXPECT_EQ(Bytes(out.begin(), out.begin() + long(length)), (Bytes{0xF0, 1, 2, 3, 4, 5, 0xF7}));
  uint8_t s, d1, d2;
  uint64_t t;
  ASSERT_TRUE(d.readEvent(s, d1, d2, t));
  EXPECT_EQ(s, 0xF8);
  EXPECT_FALSE(d.readEvent(s, d1, d2, t));

  Bytes big(MIDIDriver::kSysexSize - 10, 0x11);
  big.front() = 0xF0;
  deliver(d, big);          // the first chunk, held
  deliver(d, big);          // a new message that does not fit: dropped ...
  deliver(d, {9, 0xF7});    // ... with its last chunk
  deliver(d, {0xF0, 0xF7});
  EXPECT_EQ(d.sysexOverflowCount(), 1u);
  ASSERT_TRUE(d.takeSysex(out.data(), out.size(), length));
  EXPECT_EQ(length, big.size() + 2);
  EXPECT_EQ(out[big.size()], 0xF0);
}

// ---- registry ----------------------------------------------------------------------------------

class RecordingRegistryListener : public MIDIRegistryListener {
 public:
  void midiDeviceAdded(int key) override { added.push_back(key); }
  void midiDeviceRemoved(int key) override { removed.push_back(key); }
  std::vector<int> added, removed;
};

TEST(MIDIRegistry, KeysSurviveRescansAndReplacementsAreNoticed) {
  MIDIDriverFactory& f = *MIDIDriverFactory::instance();
  std::vector<std::string> ins{"kbd:out"}, outs{"synth:in", "drum:in"};
  f.setPortLister([&](std::vector<std::string>& i, std::vector<std::string>& o) {
    i = ins;
    o = outs;
  });
  RecordingRegistryListener listener;
  f.setListener(&listener);
  f.clear();
  std::vector<int> keys;
  f.getDeviceKeys(keys);
  ASSERT_EQ(keys.size(), 3u);
  const int first = keys[0];
  EXPECT_EQ(f.getDeviceInfo(first)->name, "synth:in");
  EXPECT_EQ(f.getDeviceInfo(first + 1)->name, "drum:in");
  EXPECT_EQ(f.getDeviceInfo(first + 2)->name, "kbd:out");
  EXPECT_EQ(f.getDeviceInfo(first + 2)->isInput, 1);

  // Nothing changed: nothing happens.
  EXPECT_FALSE(f.rescan());
  // One input replaced by another: same counts, still seen.
  ins = {"pads:out"};
  EXPECT_TRUE(f.rescan());
  EXPECT_EQ(listener.removed, std::vector<int>{first + 2});
  EXPECT_EQ(listener.added, std::vector<int>{first + 3});
  // An output moves: it keeps its key with the new index.
  outs = {"drum:in"};
  EXPECT_TRUE(f.rescan());
  EXPECT_EQ(f.getDeviceInfo(first + 1)->portIndex, 0);
  EXPECT_EQ(f.getDeviceInfo(first), nullptr);
  // A port that comes back gets a new key.
  ins = {"pads:out", "kbd:out"};
  EXPECT_TRUE(f.rescan());
  EXPECT_EQ(listener.added.back(), first + 4);
  f.setListener(nullptr);
  f.setPortLister(nullptr);
  f.clear();
}

// ---- device module -----------------------------------------------------------------------------

TEST_F(MIDIDeviceTest, WithoutJitterReductionEventsArePackedAndBudgetCarriesOver) {
  auto driver = std::make_unique<MIDIDriver>(true, nullptr);
  MIDIDriver* d = driver.get();
  MIDIDevice& in = make(std::move(driver), 0);
  in.setReduceJitter(false);
  EXPECT_EQ(in.eventBudget(), 64u);
  in.start();
  for (int i = 0; i < 70; ++i) deliver(*d, {0x90, uint8_t(i), 100});
  cycle();
  ASSERT_EQ(in.midiOutput(0).size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(in.midiOutput(0)[size_t(i)].offset, i);
  cycle();
  ASSERT_EQ(in.midiOutput(0).size(), 6u);
  EXPECT_EQ(in.midiOutput(0)[0].data1, 64);
  in.stop();
}

TEST_F(MIDIDeviceTest, JitterReductionMapsArrivalOntoTheBlock) {
  auto driver = std::make_unique<MIDIDriver>(true, nullptr);
  MIDIDriver* d = driver.get();
  MIDIDevice& in = make(std::move(driver), 0);
  in.setReduceJitter(true);
  in.start();
  cycle();                       // sets the previous block time
  deliver(*d, {0x90, 1, 1}, 0);  // before: offset 0
  deliver(*d, {0x90, 2, 1}, MIDIDriver::clockNanoseconds() + 1000000000);  // after now: N - 1
  cycle();
  ASSERT_EQ(in.midiOutput(0).size(), 2u);
  EXPECT_EQ(in.midiOutput(0)[0].offset, 0);
  EXPECT_EQ(in.midiOutput(0)[1].offset, 63);
  in.stop();
}

}  // namespace
}  // namespace korvane::testing
