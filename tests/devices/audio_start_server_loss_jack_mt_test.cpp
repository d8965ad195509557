// The JACK server ends at each step of an audio stream's start: before each call of the
// library's JACK client that reaches the server (the stream's ports connected), and once each
// has returned, the last one leaving the stream started and waiting for its first callback. The
// server is killed (SIGKILL) or told to end (SIGTERM). The start is the user's Play, or a device
// module placed while the board plays (as the Replace command's last step places the new one).
// At every point the start ends at once, no message box is shown, the device counts as lost
// while the board plays on its timer, and once a server runs again the device plays on it by
// itself, without Stop and Play.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "devices/audio_device.h"
#include "devices/audio_device_watch.h"
#include "devices/audio_library.h"
#include "tests/devices/jack_device_board.h"
#include "tests/devices/jack_step_points.h"
#include "tests/devices/jack_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A start on a server that went ends within the device's call bound (a server that ends
// answers nothing meanwhile), well before the first callback's bound.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr long kStartMs = AudioDevice::kDeviceCallBoundMs + 3000;
#else
constexpr long kStartMs = AudioDevice::kDeviceCallBoundMs;
#endif
static_assert(kStartMs < long(AudioDevice::kFirstCallbackTimeoutMs));

class AudioStartServerLossTest : public JackDeviceBoardTest {
 protected:
  static void SetUpTestSuite() { startSuite(false); }
  void TearDown() override {
    if (!server->running()) server->start();
    AudioDeviceWatcher::instance()->check();
  }

  enum class Start { Play, Place };
  // The start of the device's stream: the user's Play of the stopped board with the device on
  // it, or the device placed on the playing board.
  void start(Start kind, AudioDevice*& dev) {
    if (kind == Start::Play) {
      dm().playStopRequest(instance.get(), true);
    } else {
      dev = placeSystemDevice();
    }
  }
  // Ready for a start of that kind: the board stopped with the device on it, or playing
  // without it.
  ::testing::AssertionResult readyFor(Start kind, AudioDevice*& dev) {
    if (kind == Start::Play) {
      if (dev == nullptr) dev = placeSystemDevice();
      if (dev == nullptr) return ::testing::AssertionFailure() << "no device placed";
      if (dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), false);
      if (dm().isPlaying(instance.get(), true) || dev->isPlaying())
        return ::testing::AssertionFailure() << "the board did not stop";
      return ::testing::AssertionSuccess();
    }
    if (dev != nullptr) deleteDevice(dev);
    dev = nullptr;
    if (!dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), true);
    if (!dm().isPlaying(instance.get(), true))
      return ::testing::AssertionFailure() << "the board does not play";
    return ::testing::AssertionSuccess();
  }
  void deleteDevice(AudioDevice* dev) {
    std::erase(root->members, static_cast<Zimble*>(dev));
    std::erase_if(board, [dev](const std::unique_ptr<Zimble>& m) { return m.get() == dev; });
  }
  // The stream's callbacks run on the server: the device drives the board.
  static bool callbacksRun(const AudioDevice& dev) {
    const uint64_t before = dev.callbacks();
    return testenv::eventually([&] { return dev.isPlaying() && dev.callbacks() >= before + 8; },
                               std::chrono::seconds(10));
  }
  // The board's cycles go on (its timer runs it while the device is lost).
  bool cyclesRun() {
    const uint64_t before = stamp();
    return testenv::eventually([&] { return stamp() > before + 512; }, std::chrono::seconds(10));
  }
  // The watcher's checks (once a second in the program) until the device plays again.
  static bool playsAgain(AudioDevice& dev) {
    return testenv::eventually(
        [&] {
          AudioDeviceWatcher::instance()->check();
          return dev.isEnabled() && callbacksRun(dev);
        },
        std::chrono::seconds(60));
  }
};

TEST_F(AudioStartServerLossTest, TheServerEndingAtAnyStepOfAStreamsStartLosesTheDeviceUntilItIsBack) {
  // The steps of a Play, counted on a server that stays.
  AudioDevice* dev = nullptr;
  ASSERT_TRUE(readyFor(Start::Play, dev));
  Steps dry;
  {
    HookSet hook(dry);
    start(Start::Play, dev);
  }
  const std::vector<std::string> steps = dry.calls;
  ASSERT_TRUE(callbacksRun(*dev)) << "the device does not play";
  ASSERT_GE(steps.size(), 1u) << "the start made no calls to the server";
  std::string listed;
  for (const std::string& s : steps) listed += s + " ";
  std::printf("the steps of a start: %s\n", listed.c_str());

  struct Point {
    int signal;
    int step;
    bool after;
  };
  std::vector<Point> points;
  for (const int signal : {SIGKILL, SIGTERM})
    for (int step = 1; step <= int(steps.size()); ++step)
      for (const bool after : {false, true}) points.push_back({signal, step, after});
  int passed = 0, tried = 0;
  for (const Start kind : {Start::Play, Start::Place}) {
    for (const Point& p : points) {
      ++tried;
      const std::string point = std::string(kind == Start::Play ? "Play" : "placed") + ", " +
                                (p.signal == SIGKILL ? "SIGKILL" : "SIGTERM") +
                                (p.after ? " after step " : " before step ") +
                                std::to_string(p.step) + " (" + steps[size_t(p.step - 1)] + ")";
      SCOPED_TRACE(point);
      ASSERT_TRUE(readyFor(kind, dev));
      shell.errors.clear();
      Steps at;
      at.server = server;
      at.signal = p.signal;
      at.at = p.step;
      at.after = p.after;
      const auto begun = Clock::now();
      {
        HookSet hook(at);
        start(kind, dev);
      }
      const long ms = long(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begun).count());
      EXPECT_TRUE(at.hit.load()) << "the start did not reach the step";
      EXPECT_LT(ms, kStartMs) << "the start did not end with the server";
      ASSERT_NE(dev, nullptr) << "the device was not placed";
      // A stream that played before the server went is lost at the watcher's checks (once a
      // second in the program) once the server's end has reached the client: a server told to
      // end (SIGTERM) goes a moment after the start has returned.
      const bool lost = testenv::eventually([&] {
        AudioDeviceWatcher::instance()->check();
        return !dev->isEnabled() && !dev->isPlaying();
      });
      EXPECT_TRUE(lost) << "the device is not taken for lost";
      EXPECT_TRUE(dm().isPlaying(instance.get(), true)) << "the board does not play";
      EXPECT_TRUE(cyclesRun()) << "the board's timer does not run it";
      EXPECT_EQ(shell.errors, std::vector<std::string>{}) << "a message box was shown";
      // The server has gone (one told to end is killed: it may wait for its clients), and a
      // new one starts: the device plays on it by itself.
      server->kill(SIGKILL);
      ASSERT_TRUE(testenv::eventually([] { return !AudioLibrary::callLeft(); },
                                      std::chrono::seconds(10)))
          << "a call of the library left waiting did not return once the server had gone";
      ASSERT_TRUE(server->start()) << "the JACK server did not start again";
      const bool again = playsAgain(*dev);
      EXPECT_TRUE(again) << "the device did not play again on the new server";
      const bool ok = at.hit.load() && ms < kStartMs && lost && again && shell.errors.empty();
      if (ok) ++passed;
      std::printf("%s: start %ld ms, %s\n", point.c_str(), ms, ok ? "passed" : "FAILED");
      std::fflush(stdout);
      if (!again) break;
    }
  }
  std::printf("points passed: %d of %d\n", passed, tried);
}

}  // namespace
}  // namespace korvane::testing
