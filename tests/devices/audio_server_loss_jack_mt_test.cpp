// The JACK server dies (SIGKILL) while a board plays through an audio device
// module on it: the program never waits on the dead server. Stop returns at
// once, also before the program has noticed the loss; the once-a-second check
// shows the device as lost while the board goes on under its timer; and when a
// server runs again the device is back and the board sounds through it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "devices/audio_device.h"
#include "devices/audio_device_watch.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "tests/devices/jack_support.h"
#include "tests/devices/jack_device_board.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// How long the program may take to answer once the server is gone. A hang
// waits for minutes; the sanitizers (ThreadSanitizer above all, with its race
// reports on the dead stream thread) slow a healthy answer several times.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr long kAnswerMs = 5000;
#else
constexpr long kAnswerMs = 1000;
#endif

// Milliseconds the call takes.
template <typename Call>
long millisecondsOf(Call call) {
  const auto start = Clock::now();
  call();
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class AudioServerLossTest : public JackDeviceBoardTest {
 protected:
  static void SetUpTestSuite() { startSuite(false); }
  // Whether the stream's callbacks run on (at most 3 s).
  static bool callbacksRun(const AudioDevice& dev) {
    const uint64_t before = dev.callbacks();
    for (int i = 0; i < 300 && dev.callbacks() < before + 4; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return dev.callbacks() >= before + 4;
  }
};

TEST_F(AudioServerLossTest, KilledServerNeverHangsAndANewServerSoundsAgain) {
  AudioDevice* placed = placeSystemDevice();
  ASSERT_NE(placed, nullptr) << "the library lists no device for the server";
  AudioDevice& dev = *placed;
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(dev.isPlaying());
  ASSERT_TRUE(callbacksRun(dev));
  AudioDeviceWatcher* watcher = AudioDeviceWatcher::instance();

  struct Case {
    const char* what;
    bool checkFirst;  // the once-a-second check runs before the user stops
  };
  for (const Case& c : {Case{"stop right after the server died", false},
                        Case{"stop after the check showed the device lost", true}}) {
    SCOPED_TRACE(c.what);
    server->kill();
    if (c.checkFirst) {
      // libjack's notice that the server is gone takes a moment to come.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_LT(millisecondsOf([&] { watcher->check(); }), kAnswerMs);
      EXPECT_FALSE(dev.isEnabled()) << "the device is not shown as lost";
      EXPECT_FALSE(dev.isPlaying());
      ASSERT_TRUE(dm().isPlaying(instance.get(), true)) << "the board stopped with its device";
      const uint64_t before = stamp();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_GT(stamp(), before) << "the timer does not run the board";
    }
    EXPECT_LT(millisecondsOf([&] { ASSERT_TRUE(dm().playStopRequest(instance.get(), false)); }),
              kAnswerMs);
    EXPECT_FALSE(dm().isPlaying(instance.get(), true));
    EXPECT_FALSE(dev.isPlaying());
    EXPECT_LT(millisecondsOf([&] { watcher->check(); }), kAnswerMs);
    EXPECT_FALSE(dev.isEnabled()) << "the device is not shown as lost";

    // A server runs again: the device is back and plays.
    ASSERT_TRUE(server->start());
    watcher->check();
    EXPECT_TRUE(dev.isEnabled()) << "the device did not come back";
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    ASSERT_TRUE(dev.isPlaying());
    EXPECT_TRUE(callbacksRun(dev)) << "no cycle on the new server";
    EXPECT_NE(otherJackPorts(), "") << "no port of the program on the new server";
  }
  EXPECT_LT(millisecondsOf([&] { ASSERT_TRUE(dm().playStopRequest(instance.get(), false)); }),
            kAnswerMs);
}

// A call of the library that outlasts its bound while the server answers (a JACK client that
// never cycles) is left to return on its own thread: the caller goes on at the bound, the
// library takes no other call and may not end until the left call returns, and what the call
// returns then goes to its late part.
TEST_F(AudioServerLossTest, ACallThatOutlastsItsBoundIsLeftAndTheLibraryWaitsForIt) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> lateResult{1};
  AudioLibrary::CallOutcome outcome;
  PaError error = paNoError;
  constexpr uint32_t kBoundMs = 200;
  const long ms = millisecondsOf([&] {
    error = AudioLibrary::boundedCall(
        [released] {
          released.wait();
          return PaError(paNoError);
        },
        kBoundMs, outcome, [&lateResult](PaError result) { lateResult.store(result); });
  });
  EXPECT_TRUE(outcome.left);
  EXPECT_FALSE(outcome.answered);
  EXPECT_EQ(error, paTimedOut);
  EXPECT_LT(ms, long(kBoundMs) + kAnswerMs);
  EXPECT_TRUE(AudioLibrary::callLeft());
  EXPECT_FALSE(AudioLibrary::reinitialise());
  EXPECT_FALSE(AudioDeviceEnumerator::instance()->libraryMayEnd());
  EXPECT_EQ(lateResult.load(), 1) << "the late part ran before the call returned";

  release.set_value();
  EXPECT_TRUE(testenv::eventually([] { return !AudioLibrary::callLeft(); }));
  EXPECT_EQ(lateResult.load(), int(paNoError));
  EXPECT_TRUE(AudioDeviceEnumerator::instance()->libraryMayEnd());
  // The client was taken for given up: the library starts again for the next play.
  EXPECT_TRUE(AudioLibrary::jackServerGone());
  EXPECT_TRUE(AudioLibrary::reinitialise());
  EXPECT_FALSE(AudioLibrary::jackServerGone());
}

}  // namespace
}  // namespace korvane::testing
