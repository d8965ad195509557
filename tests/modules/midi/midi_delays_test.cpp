// The three MIDI delays: sample delays from milliseconds and from the audio input (negative,
// non-number and huge samples included), the synced delay in quarter notes with and without a
// transport, releases on stop and start (the sample delays send their pending note-offs), and
// floods beyond the first pool reserve.

#include "modules/midi/midi_delays.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <limits>
#include <vector>

#include "tests/modules/midi/midi_allocation_counter.h"
#include "tests/modules/midi/midi_time_test_support.h"

// The program's operator new, counting what the calling thread allocates while counted.

namespace {
std::atomic<uint64_t> midiCountedAllocations{0};
thread_local bool midiAllocationsCounted = false;
}  // namespace

void* operator new(std::size_t size) {
  if (midiAllocationsCounted) midiCountedAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (midiAllocationsCounted) midiCountedAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept {
  return operator new(size, t);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace korvane::testing {

MIDIAllocationCounter::MIDIAllocationCounter() = default;

void MIDIAllocationCounter::start() {
  base_ = midiCountedAllocations.load();
  running_ = true;
  midiAllocationsCounted = true;
}

void MIDIAllocationCounter::stop() {
  midiAllocationsCounted = false;
  if (running_) counted_ += midiCountedAllocations.load() - base_;
  running_ = false;
}

uint64_t MIDIAllocationCounter::count() const { return counted_; }

}  // namespace korvane::testing

namespace korvane {
namespace {

using testing::SwitchRig;
using testing::timeRigNote;

void setDelayTime(Zimble& m, double v) {
  m.getParameter(0)->setValue(v);
  m.parameterChanged(0, m.getParameter(0));
}

// Offsets in [0, B - 1], non-decreasing.
void expectInBlockOrder(const std::vector<MIDIEvent>& out, uint32_t block) {
  int32_t last = 0;
  for (const MIDIEvent& e : out) {
    EXPECT_GE(e.offset, last);
    EXPECT_LT(e.offset, int32_t(block));
    last = e.offset;
  }
}

TEST(MIDIDelayTest, TenMillisecondsAt48kHzLeaveTwoBlocksLaterAtOffset68) {
  SwitchRig rig(256, 48000);
  auto& m = rig.add<MIDIDelay>();
  setDelayTime(m, 10.0);
  EXPECT_EQ(m.delaySamples(), 480);
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  rig.events[0][0] = {timeRigNote(0x90, 60, 100, 100)};
  rig.run(m);
  EXPECT_TRUE(rig.midi[0].empty());
  rig.run(m);
  EXPECT_TRUE(rig.midi[0].empty());
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].offset, 68);
  EXPECT_EQ(rig.midi[0][0].data1, 60);
}

TEST(MIDIDelayTest, DelaySamplesTruncateAndFollowTheSampleRate) {
  SwitchRig rig(256, 44100);
  auto& m = rig.add<MIDIDelay>();
  setDelayTime(m, 0.01);
  EXPECT_EQ(m.delaySamples(), 0);  // 0.441 samples
  setDelayTime(m, 1000.0);
  EXPECT_EQ(m.delaySamples(), 44100);
}

TEST(MIDIDelayTest, AShorterTimeLetsNewMessagesOvertakeInOffsetOrder) {
  SwitchRig rig(256, 48000);
  auto& m = rig.add<MIDIDelay>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  setDelayTime(m, 10.0);  // 480 samples: due at 530, block 2 offset 18
  rig.events[0][0] = {timeRigNote(0x90, 1, 1, 50)};
  rig.run(m);
  setDelayTime(m, 1.0);  // 48 samples: due at 314, block 1 offset 58
  rig.events[0][1] = {timeRigNote(0x90, 2, 1, 10)};
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].data1, 2);
  EXPECT_EQ(rig.midi[0][0].offset, 58);
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].data1, 1);
  EXPECT_EQ(rig.midi[0][0].offset, 18);
}

TEST(MIDIBasicDelayTest, DelayOfSampleTable) {
  struct Row {
    double sample;
    int64_t delay;
  };
  const Row rows[] = {
      {0.0, 0},
      {1000.7, 1000},
      {-3.9, -3},
      {std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
      {1e300, std::numeric_limits<int32_t>::max()},
      {-1e300, std::numeric_limits<int32_t>::min()},
  };
  for (const Row& r : rows) EXPECT_EQ(MIDIBasicDelay::delayOfSample(r.sample), r.delay) << r.sample;
}

TEST(MIDIBasicDelayTest, EachMessageReadsItsOwnDelayAndBadSamplesStayInsideTheBlock) {
  SwitchRig rig(256, 48000);
  auto& m = rig.add<MIDIBasicDelay>();
  EXPECT_EQ(m.getPorts(kSideInput)[0].name, "Delay time in samples");
  rig.connect(rig.source(), 0, m, 0);
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 1);
  // Per offset of block 0: 10 -> 0, 20 -> 1000, 30 -> -500, 40 -> NaN, 50 -> -1e300, 60 -> 1e300
  rig.signal = [](uint32_t o, int64_t s) {
    if (o != 0) return 0.0;
    switch (s) {
      case 20: return 1000.0;
      case 30: return -500.0;
      case 40: return std::nan("");
      case 50: return -1e300;
      case 60: return 1e300;
      default: return 0.0;
    }
  };
  rig.events[0][0] = {timeRigNote(0x90, 10, 1, 10), timeRigNote(0x90, 20, 1, 20),
                      timeRigNote(0x90, 30, 1, 30), timeRigNote(0x90, 40, 1, 40),
                      timeRigNote(0x90, 50, 1, 50), timeRigNote(0x90, 60, 1, 60)};
  rig.run(m);
  const std::vector<MIDIEvent> first = rig.midi[0];
  expectInBlockOrder(first, 256);
  ASSERT_EQ(first.size(), 4u);
  // Negative delays come first at offset 0 (in key order), then the undelayed ones.
  EXPECT_EQ(first[0].data1, 50);
  EXPECT_EQ(first[0].offset, 0);
  EXPECT_EQ(first[1].data1, 30);
  EXPECT_EQ(first[1].offset, 0);
  EXPECT_EQ(first[2].data1, 10);
  EXPECT_EQ(first[2].offset, 10);
  EXPECT_EQ(first[3].data1, 40);
  EXPECT_EQ(first[3].offset, 40);
  rig.run(m, 3);  // blocks 1..3: 1020 lies in block 3 at offset 252
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].data1, 20);
  EXPECT_EQ(rig.midi[0][0].offset, 1020 - 768);
  EXPECT_EQ(m.queue().pending(), 1u);  // the huge delay waits
}

TEST(MIDIDelayTest, AFloodBeyondTheFirstReserveIsDeliveredInOrderWithoutAllocating) {
  SwitchRig rig(64, 48000);
  auto& m = rig.add<MIDIDelay>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  setDelayTime(m, 100.0);  // 4800 samples = 75 blocks
  // 60 blocks of 32 messages: 1920 pending at the peak, more than the 1024 of the first reserve.
  for (size_t b = 0; b < 60; ++b) {
    for (int k = 0; k < 32; ++k) {
      rig.events[0][b].push_back(timeRigNote(0xB0, uint8_t(k), uint8_t(b & 0x7F), 2 * k));
    }
  }
  std::vector<MIDIEvent> got;
  for (size_t b = 0; b < 150; ++b) {
    rig.run(m);
    m.idle().onNonGuiIdle();  // the idle tick tops the pool up
    expectInBlockOrder(rig.midi[0], 64);
    got.insert(got.end(), rig.midi[0].begin(), rig.midi[0].end());
  }
  ASSERT_EQ(got.size(), 60u * 32u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].data2, (i / 32) & 0x7F);
    EXPECT_EQ(got[i].data1, i % 32);
  }
  EXPECT_EQ(m.queue().pool().dropped(), 0u);
}

TEST(MIDIDelayTest, AStartSendsThePendingNoteOffsAtOffsetZeroAndDropsTheRest) {
  SwitchRig rig(256, 48000);
  auto& m = rig.add<MIDIDelay>();
  setDelayTime(m, 10.0);  // 480 samples
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  rig.events[0][0] = {timeRigNote(0x91, 60, 100, 0)};  // leaves in block 1 at 224
  rig.events[0][1] = {timeRigNote(0x81, 60, 0, 100), timeRigNote(0x91, 64, 90, 120),
                      timeRigNote(0x91, 67, 0, 130)};
  rig.run(m, 2);
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].data1, 60);
  EXPECT_EQ(m.queue().pending(), 3u);
  m.start();
  rig.run(m);
  // Both kinds of note-off go out at once; the note-on that had not left is dropped.
  ASSERT_EQ(rig.midi[0].size(), 2u);
  EXPECT_EQ(rig.midi[0][0].status, 0x81);
  EXPECT_EQ(rig.midi[0][0].data1, 60);
  EXPECT_EQ(rig.midi[0][0].offset, 0);
  EXPECT_EQ(rig.midi[0][1].status, 0x91);
  EXPECT_EQ(rig.midi[0][1].data1, 67);
  EXPECT_EQ(rig.midi[0][1].offset, 0);
  EXPECT_EQ(m.queue().pending(), 0u);
  rig.run(m, 4);
  EXPECT_TRUE(rig.midi[0].empty());
}

TEST(MIDIDelayTest, ProcessAllocatesNothingAfterInitialize) {
  SwitchRig rig(64, 48000);
  auto& m = rig.add<MIDIDelay>();
  setDelayTime(m, 5.0);
  std::vector<MIDIEvent> in;
  for (int k = 0; k < 40; ++k) in.push_back(timeRigNote(0x90, uint8_t(k), 100, k));
  testing::MIDIAllocationCounter allocations;
  for (int b = 0; b < 20; ++b) {
    m.midiInput(0) = b % 2 == 0 ? in : std::vector<MIDIEvent>{};  // set outside the count
    m.midiOutput(0).clear();
    allocations.start();
    m.process();
    allocations.stop();
  }
  EXPECT_EQ(allocations.count(), 0u);
}

TEST(MIDIDelayTest, ARefusedPoolDropsCountsAndLogsButKeepsNoteOffsOfNotesLetThrough) {
  SwitchRig rig(64, 48000);
  auto& m = rig.add<MIDIDelay>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  setDelayTime(m, 1000.0);  // nothing leaves during the test
  m.queue().pool().failAllocations(true);
  // 700 note-ons, then their 700 note-offs: the first reserve of 1024 cannot hold them all.
  for (int k = 0; k < 700; ++k) {
    rig.events[0][size_t(k / 100)].push_back(timeRigNote(uint8_t(0x90 | (k % 16)), uint8_t(k % 128), 100, 0));
    rig.events[0][size_t(7 + k / 100)].push_back(timeRigNote(uint8_t(0x80 | (k % 16)), uint8_t(k % 128), 0, 0));
  }
  std::vector<MIDIEvent> got;
  for (int b = 0; b < 14 + 1000 * 48 / 64 + 2; ++b) {
    rig.run(m);
    m.idle().onNonGuiIdle();
    got.insert(got.end(), rig.midi[0].begin(), rig.midi[0].end());
  }
  EXPECT_GT(m.queue().pool().dropped(), 0u);
  int on[16][128] = {};
  for (const MIDIEvent& e : got) {
    if (isPendingNoteOn(e)) ++on[e.status & 0x0F][e.data1];
    if (isPendingNoteOff(e)) --on[e.status & 0x0F][e.data1];
  }
  for (auto& channel : on) {
    for (int held : channel) EXPECT_LE(held, 0);  // every note let through was closed
  }
}

// ---- synced delay ----

// Blocks are powers of two: at 44100 Hz and N = 512, q = 512 / 44100 x 2 quarter notes a block;
// a message at offset 220 delayed by one quarter note leaves in the block whose span holds
// 220 / 512 x q + 1, at that time mapped onto offsets 0 .. 511.
TEST(MIDISyncedDelayTest, WithoutASourceOneQuarterLeavesAtItsTimeMappedOntoTheBlock) {
  SwitchRig rig(512, 44100);
  auto& m = rig.add<MIDISyncedDelay>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  setDelayTime(m, 1.0);
  const double q = 512.0 / 44100.0 * 2.0;
  const double key = 220.0 / 512.0 * q + 1.0;
  rig.events[0][0] = {timeRigNote(0x90, 60, 100, 220)};
  double t0 = 0.0;
  int sentIn = -1;
  int32_t offset = -1;
  for (int b = 0; b < 60 && sentIn < 0; ++b) {
    rig.run(m);
    if (!rig.midi[0].empty()) {
      sentIn = b;
      offset = rig.midi[0][0].offset;
    } else {
      t0 += q;
    }
  }
  EXPECT_EQ(sentIn, int(std::floor(key / q)));
  EXPECT_EQ(offset, int32_t((key - t0) / q * 511.0));
}

TEST(MIDISyncedDelayTest, AStoppedTransportSwallowsInputStillSendsDueAndReleasesOnItsChannels) {
  SwitchRig rig(512, 44100);
  auto& m = rig.add<MIDISyncedDelay>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  testing::FollowedTransport transport;
  transport.attach(m, 120.0, true);
  // Delay 0: sent in the block of arrival; two notes on channels 3 and 5, one still pending.
  rig.events[0][0] = {timeRigNote(0x92, 60, 100, 0), timeRigNote(0x94, 61, 100, 10)};
  rig.run(m);
  EXPECT_EQ(rig.midi[0].size(), 2u);
  EXPECT_EQ(m.held(), 2u);
  setDelayTime(m, 1.5 * 512.0 / 44100.0 * 2.0);  // 1.5 blocks
  rig.events[0][1] = {timeRigNote(0x92, 62, 100, 0)};
  rig.run(m);
  transport.record.playing = 0;
  transport.record.transportChanged = 1;
  rig.events[0][2] = {timeRigNote(0x90, 70, 100, 0)};  // swallowed
  rig.run(m);
  // Releases at 0 on each note's own channel, then the due note (62).
  ASSERT_EQ(rig.midi[0].size(), 3u);
  EXPECT_EQ(rig.midi[0][0].status, 0x92);
  EXPECT_EQ(rig.midi[0][0].data1, 60);
  EXPECT_EQ(rig.midi[0][0].data2, 0);
  EXPECT_EQ(rig.midi[0][1].status, 0x94);
  EXPECT_EQ(rig.midi[0][1].data1, 61);
  EXPECT_EQ(rig.midi[0][2].data1, 62);
  expectInBlockOrder(rig.midi[0], 512);
  transport.record.transportChanged = 0;
  rig.run(m, 4);
  EXPECT_EQ(m.pending(), 0u);
  // A start releases what went out (62 here) and discards what waits.
  m.start();
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].status, 0x92);
  EXPECT_EQ(rig.midi[0][0].data1, 62);
  EXPECT_EQ(rig.midi[0][0].data2, 0);
  EXPECT_EQ(m.held(), 0u);
}

TEST(MIDISyncedDelayTest, TempoSetsTheQuarterNotesPerBlock) {
  SwitchRig rig(512, 48000);
  auto& m = rig.add<MIDISyncedDelay>();
  testing::FollowedTransport transport;
  transport.attach(m, 60.0, true);
  const double seconds = 512.0 / 48000.0;
  rig.run(m, 10);
  EXPECT_NEAR(m.elapsedQuarters(), 10 * seconds, 1e-12);
  transport.record.tempo = std::nan("");  // a broken record counts at 120
  rig.run(m, 10);
  EXPECT_NEAR(m.elapsedQuarters(), 30 * seconds, 1e-12);
}

}  // namespace
}  // namespace korvane
