// The MIDI output path through the generic worker: validation, All Notes Off
// on stop, and an input device module cabled to an output device module.

#include <gtest/gtest.h>

#include "tests/devices/midi_test_support.h"

namespace korvane::testing {
namespace {

TEST(MIDIDriverOutput, InvalidBytesAreNeverSent) {
  Sent sent;
  MIDIDriver d(false, sent.sink());
  d.start();
  d.lockOutput();
  // Messages are queued between lockOutput() and submitOutput(); the sink sees them only once
  // flushOutput() runs the driver.
  EXPECT_TRUE(d.queueShortMessage(0x90, 60, 127));
  EXPECT_FALSE(d.queueShortMessage(0x90, 60, 128));
  EXPECT_FALSE(d.queueShortMessage(0x90, 200, 1));
  // 0x40 has its high bit clear, so it is no status byte; 0xF0 and 0xF7 frame a sysex and are
  // refused as short messages.
  EXPECT_FALSE(d.queueShortMessage(0x40, 1, 1));
  EXPECT_FALSE(d.queueShortMessage(0xF0, 1, 1));
  EXPECT_FALSE(d.queueShortMessage(0xF7, 0, 0));
  // Program change carries one data byte, so the third argument is dropped and two bytes go out.
  EXPECT_TRUE(d.queueShortMessage(0xC1, 5, 0));
  // System common and real-time messages go out at their own lengths.
  EXPECT_TRUE(d.queueShortMessage(0xF8, 0, 0));
  EXPECT_TRUE(d.queueShortMessage(0xF2, 0x10, 0x01));
  EXPECT_TRUE(d.queueShortMessage(0xF3, 4, 0));
  EXPECT_TRUE(d.queueShortMessage(0xFA, 0, 0));
  d.submitOutput();
  flushOutput(&d);
  EXPECT_EQ(sent.messages,
            (std::vector<Bytes>{
                {0x90, 60, 127}, {0xC1, 5}, {0xF8}, {0xF2, 0x10, 0x01}, {0xF3, 4}, {0xFA}}));
  // Two data bytes above 127 plus the statuses 0x40, 0xF0 and 0xF7 make five.
  EXPECT_EQ(d.rejectedCount(), 5u);
  // 0x80 between the sysex frame bytes has its high bit set, so it is not a data byte.
  EXPECT_FALSE(d.putSysex(Bytes{0xF0, 0x80, 0xF7}.data(), 3));
  EXPECT_TRUE(d.putSysex(Bytes{0xF0, 0x01, 0xF7}.data(), 3));
}

TEST(MIDIDriverOutput, StopSendsAllNotesOffAndStoppedQueueIsDiscarded) {
  Sent sent;
  MIDIDriver d(false, sent.sink());
  d.start();
  d.stop();
  // No flush comes first: stop() itself has handed the sink one message per channel by the time it
  // returns.
  ASSERT_EQ(sent.messages.size(), 16u);
  for (int c = 0; c < 16; ++c)
    EXPECT_EQ(sent.messages[size_t(c)], (Bytes{uint8_t(0xB0 | c), 123, 0}));
  sent.messages.clear();
  d.lockOutput();
  d.queueShortMessage(0x90, 1, 1);
  d.submitOutput();
  DSPWorkerThreadPool::instance()->removeWorkUnit(&d);
  d.run();
  EXPECT_TRUE(sent.messages.empty());
}

TEST_F(MIDIDeviceTest, InputCabledToOutputSendsAfterTheCycle) {
  auto inDriver = std::make_unique<MIDIDriver>(true, nullptr);
  MIDIDriver* src = inDriver.get();
  Sent sent;
  auto outDriver = std::make_unique<MIDIDriver>(false, sent.sink());
  MIDIDriver* dst = outDriver.get();
  MIDIDevice& in = make(std::move(inDriver), 0);
  MIDIDevice& out = make(std::move(outDriver), 1);
  connectModules(in, 0, out, 0);
  in.start();
  out.start();
  // Both messages arrive before the single cycle and carry the same default time, so they must
  // leave in arrival order.
  deliver(*src, {0x90, 60, 100});
  deliver(*src, {0xB0, 7, 64});
  cycle();
  flushOutput(dst);
  EXPECT_EQ(sent.messages, (std::vector<Bytes>{{0x90, 60, 100}, {0xB0, 7, 64}}));
  // The board keeps both modules beyond this body, but the output's sink points at the local sent,
  // so they stop while it still exists.
  in.stop();
  out.stop();
}

}  // namespace
}  // namespace korvane::testing
