// "Mono Mode" (and the other settings) changed from another thread, as the editor changes them,
// while the processing thread runs block after block with notes coming and going and echoing:
// every block's events keep the event rule, and once the changes stop the scheduler holds the
// last values set, the pools are whole again and no note is left on.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/parameter_lock.h"
#include "runtime/processing_thread.h"
#include "tests/modules/midigen/midi_echo_test_support.h"

namespace korvane {
namespace {

using testing::echoKey;
using testing::echoRelease;
using testing::EchoRig;

TEST(MIDIEchoThreadedTest, MonoModeChangesFromAnotherThreadWhileBlocksRun) {
  EchoRig r("com.korvane.MIDIEcho", 64, 48000);
  r.set(ZimbleMIDIEcho::kDurationId, 6);  // "1/16": an echo every 6000 samples
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread editor([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      Parameter* mono = r.echo().getParameter(ZimbleMIDIEcho::kMonoModeId);
      r.echo().setParameterBool(mono, i % 2 == 0);
      r.echo().fireParameterUpdate(mono, true);
      if (i % 5 == 0) {
        Parameter* swing = r.echo().getParameter(ZimbleMIDIEcho::kSwingId);
        r.echo().setParameterDouble(swing, double(i % 3) * 0.5);
        r.echo().fireParameterUpdate(swing, true);
      }
      made.store(i + 1, std::memory_order_relaxed);
      for (int k = 0; k < 20; ++k) std::this_thread::yield();
    }
  });
  while (made.load(std::memory_order_relaxed) < 10) std::this_thread::yield();
  {
    ProcessingThreadScope processing;
    for (int b = 0; b < 3990 && !::testing::Test::HasFailure(); ++b) {  // every key released
      const uint8_t base = uint8_t(40 + (b / 30) % 40);
      if (b % 30 == 0) {
        r.play({echoKey(3, base, 110), echoKey(3, uint8_t(base + 4), 80, 2),
                echoKey(9, uint8_t(base + 7), 60, 5, 25.0f)});
      } else if (b % 30 == 20) {
        r.play({echoRelease(1, base), echoRelease(2, uint8_t(base + 4), 2),
                echoRelease(63, uint8_t(base + 7), 5, 25.0f)});
      }
      r.run(1);  // checks the event rule of every block
    }
  }
  stop.store(true);
  editor.join();
  drainParameterChanges();

  // The last values set reach the scheduler at the next block; the echoes then die away.
  r.setFlag(ZimbleMIDIEcho::kMonoModeId, false);
  r.set(ZimbleMIDIEcho::kSwingId, 0.25);
  r.run(1);
  EXPECT_FALSE(r.echo().scheduler().monoMode());
  EXPECT_EQ(r.echo().scheduler().swing(), 0.25);
  r.runFor(5 * 48000);
  const NoteEchoScheduler& s = r.echo().scheduler();
  EXPECT_EQ(s.voiceCount(), 0u);
  EXPECT_EQ(s.freeVoices(), NoteEchoScheduler::kVoicePoolSize);
  EXPECT_EQ(s.freePatterns(), NoteEchoScheduler::kPatternPoolSize);
  EXPECT_EQ(s.freeEvents(), NoteEchoScheduler::kEventPoolSize);
  EXPECT_TRUE(EchoRig::soundingAfter(r.heard).empty()) << "no note left on";
}

}  // namespace
}  // namespace korvane
