// Parameter reactions on another thread while processing runs: the changes that touch the
// voice's containers are handed to the processing thread, so neither side sees the other's
// half-made change (checked under ThreadSanitizer).

#include <atomic>
#include <cmath>
#include <thread>

#include "modules/control/midi_message_creators.h"
#include "modules/control/note_extractors.h"
#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

TEST(MIDIHandOffThreads, ModeChangesWhileTheVoiceRuns) {
  MIDIBoard board(64);
  auto& voice = board.make<ZimbleMIDIToFreqAmp>();
  setParam(voice, 0, 3.0);
  std::vector<Timed> script;
  for (int64_t block = 0; block < 400; ++block) {
    const int64_t at = block * 64;
    script.push_back(timed(at + 1, 0x90, uint8_t(60 + block % 5), 100));
    script.push_back(timed(at + 7, 0x90, uint8_t(70 + block % 3), 100));
    script.push_back(timed(at + 30, 0x80, uint8_t(60 + block % 5), 0));
    script.push_back(timed(at + 40, 0x80, uint8_t(70 + block % 3), 0));
  }
  board.play(script);
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    int i = 0;
    while (!stop.load()) {
      setParam(voice, 0, double(i % 4));
      if (i % 7 == 0) {
        setParam(voice, kParamMode, kModeMute);
        setParam(voice, kParamMode, kModeProcessing);
      }
      ++i;
      std::this_thread::yield();
    }
  });
  board.run(400);
  stop.store(true);
  gui.join();
  setParam(voice, 0, 0.0);
  board.run(1);
  EXPECT_TRUE(voice.newestNotes().empty());
  // Mode fades may scale the outputs; they stay within their ranges.
  for (double g : board.out(2)) ASSERT_TRUE(g >= 0.0 && g <= 1.0);
  for (double f : board.out(0)) ASSERT_TRUE(std::isfinite(f) && f >= 0.0);
}

TEST(MIDIHandOffThreads, CreatorRefillsWhileProcessing) {
  MIDIBoard board(64);
  auto& cc = board.make<MIDICCCreator>(0);
  Column ramp;
  for (int i = 0; i < 64 * 50; ++i) ramp.push_back((i % 128) / 127.0);
  board.values->columns = {{3}, ramp, {0}};
  std::atomic<bool> stop{false};
  std::thread gui([&] {
    int i = 0;
    while (!stop.load()) {
      setParam(cc, 0, double(i % 2));
      ++i;
      std::this_thread::yield();
    }
  });
  board.run(50);
  stop.store(true);
  gui.join();
  EXPECT_FALSE(board.midi().empty());
}

}  // namespace
}  // namespace korvane::testing
