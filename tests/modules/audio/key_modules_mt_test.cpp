// Key Stroke and Key Sender with their GUI side and their processing side on two threads: keys
// typed while blocks run come out whole and in order, triggers collected while the GUI side
// sends are all sent, in order.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

#include "modules/audio/key_modules.h"
#include "platform/key_injection.h"
#include "tests/modules/audio/mixers_test_support.h"

namespace korvane {
namespace {

using testing::AudioBoard;

TEST(KeyModulesThreadedTest, KeysTypedWhileBlocksRunComeOutAsPairedPulses) {
  AudioBoard board(44100, 16);
  KeyStroke& stroke = board.add<KeyStroke>();
  constexpr int kRounds = 3000;
  constexpr int kKeys = 40;  // more distinct keys than a block holds
  std::atomic<bool> typing{true};
  std::thread gui([&] {
    for (int r = 0; r < kRounds; ++r) {
      const int key = 30 + (r * 7) % kKeys;
      stroke.keyEvent(key, true, key);
      stroke.keyEvent(key, true, key);  // repeat: ignored
      stroke.keyEvent(key, false, key);
    }
    typing.store(false, std::memory_order_release);
  });
  // Per key the last pulse seen; every pulse is a key of the typed range.
  std::map<int, bool> last;
  int pulses = 0;
  auto take = [&](const std::vector<std::vector<double>>& out) {
    int inBlock = 0;
    std::map<int, int> perKey;
    for (size_t s = 0; s < out[0].size(); ++s) {
      const bool down = out[1][s] == 1.0, up = out[2][s] == 1.0;
      if (!down && !up) {
        ASSERT_EQ(out[0][s], 0.0);
        continue;
      }
      ASSERT_FALSE(down && up);
      ASSERT_EQ(size_t(inBlock), s) << "pulses come from sample 0 on";
      ++inBlock;
      const int key = int(out[0][s]);
      ASSERT_GE(key, 30);
      ASSERT_LT(key, 30 + kKeys);
      ASSERT_EQ(++perKey[key], 1) << "one change per key and block";
      last[key] = down;
      ++pulses;
    }
  };
  while (typing.load(std::memory_order_acquire)) take(board.render(stroke, 1));
  gui.join();
  for (int i = 0; i < 4; ++i) take(board.render(stroke, 1));  // what was still pending
  EXPECT_EQ(last.size(), size_t(kKeys));
  for (const auto& [key, down] : last) EXPECT_FALSE(down) << "key " << key << " ends released";
  EXPECT_GE(pulses, kKeys);
  EXPECT_LE(pulses, 2 * kRounds);
}

TEST(KeyModulesThreadedTest, TriggersCollectedWhileTheGUISideSendsAreAllSentInOrder) {
  platform::RecordingKeySink sink;
  AudioBoard board(44100, 32);
  constexpr int kCycles = 5000;
  // Each of the first kCycles blocks: a down at sample 3 and an up at sample 20.
  testing::TestModule& source = board.source(2, [](uint32_t output, int64_t sample) {
    const int64_t at = sample % 32;
    if (sample >= int64_t(kCycles) * 32) return 0.0;
    return (output == 0 && at == 3) || (output == 1 && at == 20) ? 1.0 : 0.0;
  });
  KeySender& sender = board.add<KeySender>();
  AudioBoard::connect(source, 0, sender, 0);
  AudioBoard::connect(source, 1, sender, 1);
  testing::setParam(sender, 0, 3);  // SHIFT
  testing::setParam(sender, 1, 1);  // "a"
  ASSERT_EQ(board.context.idle.size(), 1u);
  GuiIdleListener* idle = board.context.idle[0];

  std::atomic<bool> running{true};
  // The cycle count at the start of the last growth. In the program the idle timer grows the
  // storage every few milliseconds of audio; here the blocks may run ahead of it by at most
  // kLead cycles, whatever the scheduler does to the GUI side.
  constexpr int kLead = 24;  // 48 codes, well within the 128-code headroom at block 32
  std::atomic<int> cycle{0};
  std::atomic<int> grownAt{0};
  std::thread gui([&] {
    int round = 0;
    while (running.load(std::memory_order_acquire)) {
      idle->onGuiIdle(1.0);
      if (++round % 4 == 0) {
        const int at = cycle.load(std::memory_order_acquire);
        sender.onNonGuiIdle();
        grownAt.store(at, std::memory_order_release);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // Blocks a good deal faster than real time (32 samples are 0.7 ms at 44100 Hz).
  for (int c = 0; c < kCycles; ++c) {
    while (c - grownAt.load(std::memory_order_acquire) > kLead)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    sender.tick(uint64_t(board.stamp()), false);
    board.render(sender, 1);
    cycle.store(c + 1, std::memory_order_release);
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  running.store(false, std::memory_order_release);
  gui.join();
  // Silent cycles hand over what the last ticks kept.
  for (int c = 0; c < 4; ++c) {
    sender.tick(uint64_t(board.stamp()), false);
    board.render(sender, 1);
    sender.onNonGuiIdle();
    idle->onGuiIdle(1.0);
  }
  const std::vector<platform::RecordingKeySink::Key> keys = sink.keys();
  ASSERT_EQ(keys.size(), size_t(4 * kCycles)) << sender.droppedCodes() << " dropped";
  const platform::RecordingKeySink::Key pattern[4] = {
      {0x10, true}, {0x41, true}, {0x41, false}, {0x10, false}};
  for (size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(keys[i], pattern[i % 4]) << i;
  EXPECT_EQ(sender.droppedCodes(), 0u);
}

}  // namespace
}  // namespace korvane
