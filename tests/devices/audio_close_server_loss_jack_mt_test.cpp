// The JACK server ends at each step of an audio stream's close: before each call of the
// library's JACK client that reaches the server (the stream's ports disconnected, the client
// taken out of the graph, each port removed, the client back in the graph and connected), the
// server is killed (SIGKILL) or told to end (SIGTERM: a server that ends takes its time, and
// answers nothing meanwhile; it is killed once the close has returned). The close is the user's
// Stop or the deletion of the playing device module. At every point the process lives, the close
// ends within the device's bound, and once a server runs again the device is back and its stream
// runs cycles on it.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "devices/audio_device.h"
#include "devices/audio_device_watch.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "devices/jack_server.h"
#include "devices/midi_driver.h"
#include "devices/midi_registry.h"
#include "tests/devices/jack_device_board.h"
#include "tests/devices/jack_step_points.h"
#include "tests/devices/jack_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

// Holds libjack's notification threads as they report their socket's failure to a library's
// message function (as a loaded machine may hold any thread there), and notes which threads
// libjack cancels meanwhile. A notification thread reports the failure as it reads the next
// notification, or, when the server went while it answered one, as it writes the answer.
struct HeldMessages {
  static inline std::mutex gate;  // held by the test; a held report waits on it
  static inline std::mutex lock;
  static inline std::vector<pthread_t> held;       // threads waiting in the gate
  static inline std::vector<pthread_t> cancelled;  // threads libjack cancelled
  static inline std::vector<std::string> reports;  // those that went on after the gate
  static inline std::atomic<bool> on{false};

  static void message(const char* text) {
    if (!on.load() || (std::strstr(text, "JackSocketClientChannel read fail") == nullptr &&
                       std::strstr(text, "JackSocketClientChannel write fail") == nullptr))
      return;
    const std::string said = text;  // a frame that owns something, as callbacks do
    {
      std::lock_guard<std::mutex> hold(lock);
      held.push_back(pthread_self());
    }
    gate.lock();
    gate.unlock();
    std::lock_guard<std::mutex> hold(lock);
    reports.push_back(said);
  }
  static size_t heldCount() {
    std::lock_guard<std::mutex> hold(lock);
    return held.size();
  }
  static bool allReported() {
    std::lock_guard<std::mutex> hold(lock);
    return reports.size() == held.size();
  }
  static bool heldCancelled() {
    std::lock_guard<std::mutex> hold(lock);
    for (const pthread_t c : cancelled)
      for (const pthread_t h : held)
        if (pthread_equal(c, h)) return true;
    return false;
  }
};

}  // namespace
}  // namespace korvane::testing

// libjack's cancellation of its threads, seen by the test on its way to the C library.
extern "C" int pthread_cancel(pthread_t thread) {
  static const auto real = reinterpret_cast<int (*)(pthread_t)>(dlsym(RTLD_NEXT, "pthread_cancel"));
  const int result = real(thread);
  if (korvane::testing::HeldMessages::on.load()) {
    std::lock_guard<std::mutex> hold(korvane::testing::HeldMessages::lock);
    korvane::testing::HeldMessages::cancelled.push_back(thread);
  }
  return result;
}

namespace korvane::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A close may take the device's own bound (a server that answers nothing), a deletion the 2 s
// the device's watcher waits for its own client's close after it, and a little more.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr long kCloseMs = AudioDevice::kDeviceCallBoundMs + 2000 + 10000;
#else
constexpr long kCloseMs = AudioDevice::kDeviceCallBoundMs + 2000 + 2000;
#endif

class AudioCloseServerLossTest : public JackDeviceBoardTest {
 protected:
  static void SetUpTestSuite() { startSuite(false); }

  // Takes the module off the board and deletes it (its destruction closes its stream).
  void deleteDevice(AudioDevice* dev) {
    std::erase(root->members, static_cast<Zimble*>(dev));
    std::erase_if(board, [dev](const std::unique_ptr<Zimble>& m) { return m.get() == dev; });
  }
  // Whether the stream's callbacks run on (at most 10 s): the board's frames are processed.
  static bool cyclesRun(const AudioDevice& dev) {
    const uint64_t before = dev.callbacks();
    return testenv::eventually([&] { return dev.callbacks() >= before + 8; },
                               std::chrono::seconds(10));
  }
  // Plays the board through the device (a board that played on without its deleted device
  // plays on the new one as it is placed) and checks that its cycles run.
  bool playing(AudioDevice& dev) {
    if (!dm().isPlaying(instance.get(), true) && !dm().playStopRequest(instance.get(), true))
      return false;
    if (!dev.isPlaying()) return false;
    return cyclesRun(dev);
  }
  // The server's device placed and playing, and the watcher's check run, which (as the program
  // runs it while idle) opens its client on the server.
  void playWatched(AudioDevice*& dev) {
    dev = placeSystemDevice();
    ASSERT_NE(dev, nullptr) << "the library lists no device for the server";
    ASSERT_TRUE(playing(*dev));
    AudioDeviceWatcher::instance()->check();
    ASSERT_TRUE(dev->isEnabled());
  }
  // A server runs again and the watcher finds the device on it.
  bool serverBack(AudioDevice& dev) {
    if (!server->start()) return false;
    AudioDeviceWatcher::instance()->check();
    return dev.isEnabled();
  }

  enum class Close { Stop, Delete };
  // The close of the playing device's stream, in milliseconds. One that has not ended after
  // kCloseMs is cut short by killing the server (a close waiting on a server that answers
  // nothing returns once it has gone) and counts as kCloseMs.
  long close(Close kind, AudioDevice*& dev) {
    return timed([&] {
      if (kind == Close::Stop) {
        dm().playStopRequest(instance.get(), false);
      } else {
        deleteDevice(dev);
        dev = nullptr;
      }
    });
  }
  // How long `action` took on a thread of its own, in milliseconds. One that has not ended
  // after `boundMs` is cut short by killing the server and counts as `boundMs`.
  template <typename Action>
  long timed(Action action, long boundMs = kCloseMs) {
    const auto start = Clock::now();
    std::future<void> running = std::async(std::launch::async, action);
    if (running.wait_for(std::chrono::milliseconds(boundMs)) != std::future_status::ready) {
      server->kill(SIGKILL);
      running.wait();
      return boundMs;
    }
    return long(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  }


 public:
  long timedAction(const std::function<void()>& action) { return timed(action); }

 protected:

  // The close of each kind with the server sent `signal` before each of the close's steps in
  // turn; the device plays again on a new server after each.
  void sweep(int signal) {
    AudioDevice* dev = placeSystemDevice();
    ASSERT_NE(dev, nullptr) << "the library lists no device for the server";
    ASSERT_TRUE(playing(*dev));

    // The steps of a Stop, counted on a server that stays.
    Steps dry;
    {
      HookSet hook(dry);
      close(Close::Stop, dev);
    }
    const std::vector<std::string> steps = dry.calls;
    ASSERT_GE(steps.size(), 3u) << "the close made no calls to the server";
    std::string listed;
    for (const std::string& s : steps) listed += s + " ";
    std::printf("the steps of a close: %s\n", listed.c_str());
    ASSERT_TRUE(playing(*dev));

    int passed = 0, tried = 0;
    for (const Close kind : {Close::Stop, Close::Delete}) {
      for (int at = 1; at <= int(steps.size()); ++at) {
        ++tried;
        const std::string point = std::string(kind == Close::Stop ? "Stop" : "delete") + ", " +
                                  (signal == SIGKILL ? "SIGKILL" : "SIGTERM") + " before step " +
                                  std::to_string(at) + " (" + steps[size_t(at - 1)] + ")";
        SCOPED_TRACE(point);
        Steps steps2;
        steps2.server = server;
        steps2.signal = signal;
        steps2.at = at;
        long ms = 0;
        {
          HookSet hook(steps2);
          ms = close(kind, dev);
        }
        EXPECT_TRUE(steps2.hit.load()) << "the close did not reach the step";
        EXPECT_LT(ms, kCloseMs) << "the close did not end within its bound";
        // The server has ended before the next one starts. One told to end may wait for the
        // requests it took before (for tens of seconds): it is killed.
        server->kill(SIGKILL);
        // A close left to return on its own returns once the server has gone.
        EXPECT_TRUE(
            testenv::eventually([] { return !AudioLibrary::callLeft(); }, std::chrono::seconds(10)))
            << "a call of the library left waiting did not return once the server had gone";
        if (dev == nullptr) {
          ASSERT_TRUE(server->start()) << "the JACK server did not start again";
          dev = placeSystemDevice();
          ASSERT_NE(dev, nullptr) << "the device is not listed on the new server";
        } else {
          ASSERT_TRUE(serverBack(*dev)) << "the device did not come back";
        }
        const bool again = playing(*dev);
        EXPECT_TRUE(again) << "no cycle on the new server";
        const bool ok = again && ms < kCloseMs && steps2.hit.load();
        if (ok) ++passed;
        std::printf("%s: close %ld ms, %s\n", point.c_str(), ms, ok ? "passed" : "FAILED");
        std::fflush(stdout);
        if (HasFatalFailure()) return;
      }
    }
    std::printf("points passed: %d of %d\n", passed, tried);
    close(Close::Stop, dev);
  }
};

// A killed server (SIGKILL) leaves the close's calls failing at once: each is its loss.
TEST_F(AudioCloseServerLossTest, TheServerKilledAtAnyStepOfACloseIsItsLossAndTheDevicePlaysAgain) {
  sweep(SIGKILL);
}

// A server told to end (SIGTERM) answers nothing while it ends, for as long as it waits for the
// requests it took: the close ends within its bound all the same, without a question of its
// own that would wait on that server.
TEST_F(AudioCloseServerLossTest, TheServerEndingAtAnyStepOfACloseLeavesTheCloseItsBound) {
  sweep(SIGTERM);
}

// The server is killed while every notification thread reports its socket's failure, held in
// the middle of it; then the device is deleted, whose close of the watcher's client cancels that
// client's thread. The thread finishes its report first, the program lives, the deletion ends
// within its bound, and the device plays on the next server.
TEST_F(AudioCloseServerLossTest, AThreadReportingTheServersLossAsItsClientClosesFinishesFirst) {
  AudioDevice* dev = nullptr;
  ASSERT_NO_FATAL_FAILURE(playWatched(dev));

  jack_set_error_function(&HeldMessages::message);
  std::unique_lock<std::mutex> holding(HeldMessages::gate);
  HeldMessages::on = true;
  server->kill(SIGKILL);
  // The audio library's client and the device watcher's each report the failure.
  const bool bothHeld = testenv::eventually([] { return HeldMessages::heldCount() >= 2; },
                                            std::chrono::seconds(10));
  long ms = 0;
  bool cancelledHeld = false;
  if (bothHeld) {
    const auto start = Clock::now();
    std::future<void> deleting = std::async(std::launch::async, [&] {
      deleteDevice(dev);
      dev = nullptr;
    });
    cancelledHeld = testenv::eventually(
        [&] {
          return HeldMessages::heldCancelled() ||
                 deleting.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        std::chrono::milliseconds(kCloseMs)) &&
                    HeldMessages::heldCancelled();
    holding.unlock();
    deleting.wait();
    ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
  } else {
    holding.unlock();
  }
  HeldMessages::on = false;
  jack_set_error_function(nullptr);
  ASSERT_TRUE(bothHeld) << "the clients' threads did not report the server's loss";
  EXPECT_TRUE(cancelledHeld) << "the deletion's close did not reach a thread held in its report";
  EXPECT_TRUE(testenv::eventually([] { return HeldMessages::allReported(); },
                                  std::chrono::seconds(10)))
      << "a thread was cut short in the middle of its report";
  EXPECT_LT(ms, kCloseMs) << "the deletion did not end within its bound";
  EXPECT_TRUE(
      testenv::eventually([] { return !AudioLibrary::callLeft(); }, std::chrono::seconds(10)));

  ASSERT_TRUE(server->start()) << "the JACK server did not start again";
  if (dev == nullptr) dev = placeSystemDevice();
  ASSERT_NE(dev, nullptr) << "the device is not listed on the new server";
  EXPECT_TRUE(playing(*dev)) << "no cycle on the new server";
  close(Close::Stop, dev);
}

constexpr int kStoppedPeers = 4;

// The server told to end (SIGTERM) while clients of other processes answer nothing (they are
// stopped): the ending server waits for those clients, and answers no one meanwhile. Each of the
// actions runs then, in turn, timed (-1: not run, an action before it did not end and the server
// was killed); then the server is killed and the stopped clients go. `ending`: whether the
// server took the signal (else nothing was run).
void whileTheServerEndsWaitingForStoppedClients(
    AudioCloseServerLossTest& test, JackServer& server,
    const std::vector<std::pair<std::string, std::function<void()>>>& actions,
    std::vector<std::pair<std::string, long>>& took, bool& ending);

// The server is told to end (SIGTERM) while clients of other processes answer nothing (they are
// stopped): the ending server waits for those clients, and answers no one meanwhile. Each action
// of the program that opens a client on it, or closes one (the question whether the server
// answers, the device watcher's check, Stop, Play, the audio library's restart), ends within its
// bound; once a new server runs, the device plays on it.
TEST_F(AudioCloseServerLossTest, OpensAndClosesWhileTheServerEndsWaitingForAStoppedClientEndInTime) {
  AudioDevice* dev = nullptr;
  ASSERT_NO_FATAL_FAILURE(playWatched(dev));

  const std::vector<std::pair<std::string, std::function<void()>>> actions{
      {"the question whether the server answers",
       [] { jackServerAnswers("zimble_server_question"); }},
      {"the device watcher's check", [] { AudioDeviceWatcher::instance()->check(); }},
      {"Stop", [&] { dm().playStopRequest(instance.get(), false); }},
      {"the audio library's restart", [] { AudioLibrary::reinitialise(); }},
      {"Play", [&] { dm().playStopRequest(instance.get(), true); }},
      {"the device watcher's next check", [] { AudioDeviceWatcher::instance()->check(); }},
  };
  std::vector<std::pair<std::string, long>> took;
  bool ending = false;
  ASSERT_NO_FATAL_FAILURE(
      whileTheServerEndsWaitingForStoppedClients(*this, *server, actions, took, ending));
  ASSERT_TRUE(ending) << "the server did not take the signal";
  for (const auto& [what, ms] : took) {
    EXPECT_GE(ms, 0) << what << " came after an action that did not end (the server was killed)";
    EXPECT_LT(ms, kCloseMs) << what << " did not end within its bound";
  }
  EXPECT_TRUE(
      testenv::eventually([] { return !AudioLibrary::callLeft(); }, std::chrono::seconds(10)))
      << "a call of the library left waiting did not return once the server had gone";

  ASSERT_TRUE(server->start()) << "the JACK server did not start again";
  // The watcher finds the device on the new server (its checks run once a second).
  EXPECT_TRUE(testenv::eventually(
      [&] {
        AudioDeviceWatcher::instance()->check();
        return dev->isEnabled();
      },
      std::chrono::seconds(20)))
      << "the device did not come back";
  EXPECT_TRUE(playing(*dev)) << "no cycle on the new server";
  close(Close::Stop, dev);
}

// The key of the listed JACK MIDI port of that client and port name (an input: a port the
// program reads), or -1.
int midiKey(const std::string& port, int isInput) {
  std::vector<int> keys;
  MIDIDriverFactory::instance()->getDeviceKeys(keys);
  for (const int k : keys) {
    const MIDIDeviceInfo* info = MIDIDriverFactory::instance()->getDeviceInfo(k);
    if (info != nullptr && info->isInput == isInput && info->name.size() > port.size() &&
        info->name.compare(info->name.size() - port.size(), port.size(), port) == 0)
      return k;
  }
  return -1;
}

// A JACK MIDI device of the program opened on a peer's port, or null when its open failed.
std::unique_ptr<MIDIDriver> openMIDI(int key) {
  try {
    return std::make_unique<MIDIDriver>(key);
  } catch (const std::exception&) {
    return nullptr;
  }
}

// The program's JACK MIDI devices while the server ends waiting for stopped clients: the close
// of one opened before (the deletion of its module, the board's close, the quit), the open of
// another and the MIDI port listing each end within their bound, whatever the server answers;
// once a new server runs, the devices open and connect to a peer's ports again.
TEST_F(AudioCloseServerLossTest, MIDIDevicesOpenAndCloseWhileTheServerEndsWaitingForAStoppedClientInTime) {
  MIDIDriverFactory& midi = *MIDIDriverFactory::instance();
  midi.setApi("JACK");
  midi.clear();
  Peer peer;
  ASSERT_TRUE(peer.start()) << "the MIDI peer did not start";
  ASSERT_EQ(peer.ask("midi open"), "ok");
  const auto listed = [&] {
    return testenv::eventually(
        [&] {
          midi.rescan();
          return midiKey(":midi_out", 1) >= 0 && midiKey(":midi_in", 0) >= 0;
        },
        std::chrono::seconds(10));
  };
  ASSERT_TRUE(listed()) << "the peer's MIDI ports are not listed";
  std::unique_ptr<MIDIDriver> input = openMIDI(midiKey(":midi_out", 1));
  ASSERT_NE(input, nullptr) << "the MIDI input did not open";
  std::unique_ptr<MIDIDriver> output;

  const std::vector<std::pair<std::string, std::function<void()>>> actions{
      {"a JACK MIDI input's close", [&] { input.reset(); }},
      {"a JACK MIDI output's open", [&] { output = openMIDI(midiKey(":midi_in", 0)); }},
      {"the MIDI port listing", [&] { midi.rescan(); }},
      {"that output's close", [&] { output.reset(); }},
  };
  std::vector<std::pair<std::string, long>> took;
  bool ending = false;
  ASSERT_NO_FATAL_FAILURE(
      whileTheServerEndsWaitingForStoppedClients(*this, *server, actions, took, ending));
  ASSERT_TRUE(ending) << "the server did not take the signal";
  peer.stop();
  for (const auto& [what, ms] : took) {
    EXPECT_GE(ms, 0) << what << " came after an action that did not end (the server was killed)";
    EXPECT_LT(ms, kCloseMs) << what << " did not end within its bound";
  }

  ASSERT_TRUE(server->start()) << "the JACK server did not start again";
  Peer again;
  ASSERT_TRUE(again.start()) << "the MIDI peer did not start on the new server";
  ASSERT_EQ(again.ask("midi open"), "ok");
  ASSERT_TRUE(listed()) << "the peer's MIDI ports are not listed on the new server";
  input = openMIDI(midiKey(":midi_out", 1));
  output = openMIDI(midiKey(":midi_in", 0));
  EXPECT_NE(input, nullptr) << "the MIDI input did not open on the new server";
  EXPECT_NE(output, nullptr) << "the MIDI output did not open on the new server";
  // The connections take effect at a later cycle of the server, which a loaded machine runs late;
  // once the graph shows them, it shows exactly these.
  EXPECT_TRUE(peerMIDIConnected(again, 1, 1)) << "the devices' connections never took effect";
  EXPECT_EQ(again.ask("midi connected"), "connected 1 1")
      << "the devices' ports are not connected to the peer's on the new server";
  input.reset();
  output.reset();
  again.stop();
}

void whileTheServerEndsWaitingForStoppedClients(
    AudioCloseServerLossTest& test, JackServer& server,
    const std::vector<std::pair<std::string, std::function<void()>>>& actions,
    std::vector<std::pair<std::string, long>>& took, bool& ending) {
  // The server waits for each of them in turn (a few seconds each): together longer than any
  // bound of the program.
  std::vector<std::unique_ptr<Peer>> stopped;
  for (int i = 0; i < kStoppedPeers; ++i) {
    stopped.push_back(std::make_unique<Peer>());
    ASSERT_TRUE(stopped.back()->start()) << "a peer client did not start";
  }
  for (const auto& peer : stopped) ASSERT_EQ(::kill(peer->pid(), SIGSTOP), 0);
  ::kill(server.pid(), SIGTERM);
  ending = testenv::eventually([&] { return server.tookTheSignal(); }, std::chrono::seconds(10));
  bool cutShort = false;  // an action did not end: the server was killed
  if (ending)
    for (const auto& [what, action] : actions) {
      took.emplace_back(what, cutShort ? -1 : test.timedAction(action));
      cutShort = cutShort || took.back().second >= kCloseMs;
      std::printf("%s: %ld ms (the server %s)\n", what.c_str(), took.back().second,
                  server.running() ? "still ends" : "has ended");
      std::fflush(stdout);
    }
  server.kill(SIGKILL);
  for (const auto& peer : stopped) {
    ::kill(peer->pid(), SIGCONT);
    peer->stop();
  }
}

}  // namespace
}  // namespace korvane::testing
