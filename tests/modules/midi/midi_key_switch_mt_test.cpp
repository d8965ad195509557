// The key switch while its assignments change from another thread: blocks keep running on the
// processing thread with key-switch notes among the notes, every event sent stays a channel
// message inside the block, and once the reactions stop the note table agrees with the
// parameters.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/event_rules.h"
#include "modules/midi/midi_key_switch.h"
#include "tests/modules/audio/switchers_test_support.h"

namespace korvane {
namespace {

using testing::SwitchRig;

TEST(MIDIKeySwitchThreadsTest, ReactionsChangingTheTableWhileBlocksRun) {
  constexpr uint32_t kBlock = 64;
  constexpr size_t kBlocks = 4000;
  SwitchRig rig(kBlock, 48000);
  auto& m = rig.add<MIDIKeySwitch>();
  rig.connect(rig.source(), 3, m, 0);
  for (size_t b = 0; b < kBlocks; ++b) {
    std::vector<MIDIEvent>& in = rig.events[0][b];
    const uint8_t key = uint8_t(36 + b % 4);  // notes 36..39 are sometimes key-switch notes
    in.push_back(MIDIEvent::make(0x90, key, 100, 0));
    in.push_back(MIDIEvent::make(0x90, uint8_t(60 + b % 12), 90, 10));
    in.push_back(MIDIEvent::make(0xB0, 64, b % 2 == 0 ? 127 : 0, 20));
    in.push_back(MIDIEvent::make(0x80, key, 0, 30));
    in.push_back(MIDIEvent::make(0x80, uint8_t(60 + b % 12), 0, 40));
  }
  auto set = [&m](int32_t id, double value) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, value);
    m.fireParameterUpdate(p, true);
  };
  set(MIDIKeySwitch::kCloseNotesId, 1);

  std::atomic<bool> done{false};
  std::thread reactions([&] {
    for (int round = 0; !done.load(std::memory_order_acquire); ++round) {
      // Notes move between channels, channels give up their notes, the options flip.
      set(round % 16, 36 + round % 4);
      set((round + 5) % 16, round % 3 == 0 ? 128 : 36 + (round + 1) % 4);
      set(MIDIKeySwitch::kCloseSustainId, round % 2);
      set(MIDIKeySwitch::kSendAllNotesOffId, round % 3 != 0);
    }
  });
  size_t sent = 0;
  for (size_t b = 0; b < kBlocks; ++b) {
    rig.run(m);
    int32_t last = 0;
    for (const MIDIEvent& e : rig.midi[0]) {
      ASSERT_TRUE(isChannelStatus(e.status)) << "block " << b;
      ASSERT_TRUE(isDataByte(e.data1) && isDataByte(e.data2)) << "block " << b;
      ASSERT_GE(e.offset, last) << "block " << b;
      ASSERT_LT(e.offset, int32_t(kBlock)) << "block " << b;
      last = e.offset;
    }
    sent += rig.midi[0].size();
  }
  done.store(true, std::memory_order_release);
  reactions.join();
  EXPECT_GT(sent, kBlocks);

  // Each channel's note is its parameter's, and each key-switch note points at its channel.
  for (uint8_t c = 0; c < 16; ++c) {
    const int32_t v = testing::intParameter(m, c);
    EXPECT_EQ(int32_t(m.noteOfChannel(c)), v) << "channel " << int(c);
    if (v != 128) {
      EXPECT_EQ(m.channelOfNote(uint8_t(v)), c) << "channel " << int(c);
    }
  }
  for (uint8_t n = 0; n < 128; ++n) {
    const uint8_t c = m.channelOfNote(n);
    if (c != MIDIKeySwitch::kNoChannel) {
      EXPECT_EQ(m.noteOfChannel(c), n) << "note " << int(n);
    }
  }
}

}  // namespace
}  // namespace korvane
