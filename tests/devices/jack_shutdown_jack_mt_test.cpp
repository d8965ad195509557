// The shutdown notices of several JACK clients of one server. libjack gives each client its
// notice from that client's own thread, and the first client opened after the server died
// releases the clients whose notice has not come yet (they never get it). So the first notice
// to arrive stands for all of them: by the time any handler runs, every client of the dead
// server is known as gone and each handler runs once; a client opened later on a new server of
// the same name is not touched. (A dead client is closed before new ones open, as the program
// does: libjack may give a new client the memory of a dead one it released.)

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "devices/audio_library.h"
#include "devices/jack_shutdown.h"
#include "tests/devices/jack_step_points.h"
#include "tests/devices/jack_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

struct Watched {
  const char* name = "";
  const char* other = "";
  jack_client_t* client = nullptr;
  std::atomic<int> notices{0};
  std::atomic<bool> otherGoneAtNotice{false};
};

void onShutdown(void* argument) {
  auto* w = static_cast<Watched*>(argument);
  w->otherGoneAtNotice.store(JackShutdownNotices::clientGone(w->other));
  w->notices.fetch_add(1);
}

bool open(Watched& w) {
  jack_status_t status;
  w.client = jack_client_open(w.name, JackNoStartServer, &status);
  if (w.client == nullptr) return false;
  jack_on_shutdown(w.client, &onShutdown, &w);
  return jack_activate(w.client) == 0;
}

TEST(JackShutdownNotices, TheFirstNoticeOfADeadServerMarksEveryClientOfItGone) {
  JackServer server;
  if (!server.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  Watched a{"notice_a", "notice_b"}, b{"notice_b", "notice_a"};
  ASSERT_TRUE(open(a));
  ASSERT_TRUE(open(b));

  server.kill();
  ASSERT_TRUE(testenv::eventually([&] { return a.notices.load() > 0 && b.notices.load() > 0; },
                                  std::chrono::seconds(30)));
  // Whichever handler ran first already saw the other client gone.
  EXPECT_TRUE(a.otherGoneAtNotice.load());
  EXPECT_TRUE(b.otherGoneAtNotice.load());
  EXPECT_TRUE(JackShutdownNotices::clientGone("notice_a"));
  EXPECT_TRUE(JackShutdownNotices::clientGone("notice_b"));

  // The dead clients' clean-up is answered without libjack (which may have released them).
  EXPECT_EQ(jack_client_close(a.client), 0);
  EXPECT_EQ(jack_client_close(b.client), 0);

  // A new server of the same name: a client opened on it is live and gets no notice.
  ASSERT_TRUE(server.start());
  Watched c{"notice_c", "notice_a"};
  ASSERT_TRUE(open(c));
  EXPECT_FALSE(JackShutdownNotices::clientGone("notice_c"));
  EXPECT_EQ(a.notices.load(), 1);
  EXPECT_EQ(b.notices.load(), 1);
  EXPECT_EQ(c.notices.load(), 0);
  EXPECT_EQ(jack_client_close(c.client), 0);
}

// A client whose own thread is late when its server ends (here busy in the client's own
// registration callback, as a loaded machine runs it late) has not had its notice when the server
// is back and a new client opens. libjack keeps one set of shared memory and wake-ups for all the
// clients of a process: the late client is closed before the new one opens, which then sees the
// new server alone (not the dead one's ports), runs its cycles, and keeps running when further
// clients open after the late notice.
TEST(JackShutdownNotices, AClientOpenedWhileADeadClientsThreadIsLateSharesNothingWithTheDeadServer) {
  JackServer server;
  if (!server.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  struct Late {
    std::atomic<bool> busy{false};
    std::atomic<bool> release{false};
  } late;
  Watched slow{"late_slow", "late_slow"};
  jack_status_t status;
  slow.client = jack_client_open(slow.name, JackNoStartServer, &status);
  ASSERT_NE(slow.client, nullptr);
  jack_on_shutdown(slow.client, &onShutdown, &slow);
  ASSERT_NE(jack_port_register(slow.client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0),
            nullptr);
  // The notification thread stays in the callback that another program's client started until
  // it is let go.
  jack_set_client_registration_callback(
      slow.client,
      [](const char*, int registered, void* argument) {
        auto* l = static_cast<Late*>(argument);
        if (registered == 0 || l->busy.exchange(true)) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!l->release.load() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      },
      &late);
  ASSERT_EQ(jack_activate(slow.client), 0);
  ASSERT_EQ(std::system("timeout -k 1 20 jack_lsp >/dev/null 2>&1"), 0);
  ASSERT_TRUE(testenv::eventually([&] { return late.busy.load(); }, std::chrono::seconds(30)));

  server.kill();
  ASSERT_TRUE(server.start());
  // The late thread goes on a second after the server is back, whatever the new client does.
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    late.release.store(true);
  });
  struct Joined {
    std::thread& t;
    ~Joined() { t.join(); }
  } joined{letGo};

  std::atomic<int> cycles{0};
  jack_client_t* fresh = jack_client_open("late_fresh", JackNoStartServer, &status);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(jack_port_by_name(fresh, "late_slow:out"), nullptr)
      << "the new server's client sees the dead server's ports";
  jack_set_process_callback(
      fresh,
      [](jack_nframes_t, void* counter) {
        static_cast<std::atomic<int>*>(counter)->fetch_add(1);
        return 0;
      },
      &cycles);
  ASSERT_EQ(jack_activate(fresh), 0);
  EXPECT_TRUE(testenv::eventually([&] { return cycles.load() >= 4; }, std::chrono::seconds(30)))
      << "the new server's client does not cycle";

  // The late client's notice came once, and a client opened after it leaves the first running.
  EXPECT_TRUE(testenv::eventually([&] { return slow.notices.load() > 0; }, std::chrono::seconds(30)));
  Watched after{"late_after", "late_slow"};
  ASSERT_TRUE(open(after));
  const int before = cycles.load();
  EXPECT_TRUE(testenv::eventually([&] { return cycles.load() >= before + 4; },
                                  std::chrono::seconds(30)))
      << "the new server's client stopped cycling when another client opened";
  EXPECT_EQ(slow.notices.load(), 1);
  EXPECT_EQ(after.notices.load(), 0);
  EXPECT_EQ(jack_client_close(slow.client), 0);
  EXPECT_EQ(jack_client_close(after.client), 0);
  EXPECT_EQ(jack_client_close(fresh), 0);
}


// The audio library's client outlives its server; a client opened on the next server (as the
// device watcher's does) may be given the dead client's memory, which libjack released. The
// library's client stays known as gone until the library itself closes it, and the library
// started again then streams on the new server.
TEST(JackShutdownNotices, TheAudioLibrarysDeadClientStaysGoneWhenANewClientTakesItsPlace) {
  JackServer server;
  if (!server.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  ASSERT_EQ(Pa_Initialize(), paNoError);
  ASSERT_GE(Pa_HostApiTypeIdToHostApiIndex(paJACK), 0);

  server.kill();
  ASSERT_TRUE(testenv::eventually([] { return AudioLibrary::jackServerGone(); },
                                  std::chrono::seconds(30)));
  ASSERT_TRUE(server.start());
  Watched probe{"notice_probe", "notice_probe"};
  ASSERT_TRUE(open(probe));
  EXPECT_TRUE(AudioLibrary::jackServerGone()) << "the audio library's dead client was forgotten";

  // The library started again: its stream on the new server runs, and the probe is untouched.
  Pa_Terminate();
  EXPECT_FALSE(AudioLibrary::jackServerGone());
  ASSERT_EQ(Pa_Initialize(), paNoError);
  const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
  ASSERT_GE(jack, 0);
  PaStreamParameters out{Pa_GetHostApiInfo(jack)->defaultOutputDevice, 2, paFloat32, 0.0, nullptr};
  std::atomic<int> callbacks{0};
  auto callback = [](const void*, void* output, unsigned long frames,
                     const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* counter) {
    std::fill_n(static_cast<float*>(output), frames * 2, 0.0f);
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    return int(paContinue);
  };
  PaStream* stream = nullptr;
  ASSERT_EQ(Pa_OpenStream(&stream, nullptr, &out, 48000, 256, paNoFlag, callback, &callbacks),
            paNoError);
  ASSERT_EQ(Pa_StartStream(stream), paNoError);
  EXPECT_TRUE(testenv::eventually([&] { return callbacks.load() >= 4; }, std::chrono::seconds(30)));
  EXPECT_EQ(Pa_CloseStream(stream), paNoError);
  Pa_Terminate();
  EXPECT_FALSE(JackShutdownNotices::clientGone("notice_probe"));
  EXPECT_EQ(jack_client_close(probe.client), 0);
}

// A dead client whose close libjack does not end within the program's bound (held here before
// libjack's close, as a loaded machine runs it late) is left to end on its own, and its library's
// close returns meanwhile, dropping the client's record. libjack's process thread ran the
// client's cycles through the record's relay until the server went, and that thread ends only
// inside libjack's close: the relay stays until then (freed before, the thread checker sees it
// freed under a thread that read it), and the close ends once let go.
TEST(JackShutdownNotices, ADeadClientsCloseLeftToEndOnItsOwnKeepsWhatItsProcessThreadRan) {
  JackServer server;
  if (!server.start()) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  Watched w{"left_close", "left_close"};
  jack_status_t status;
  w.client = jack_client_open(w.name, JackNoStartServer, &status);
  ASSERT_NE(w.client, nullptr);
  jack_on_shutdown(w.client, &onShutdown, &w);
  std::atomic<int> cycles{0};
  jack_set_process_callback(
      w.client,
      [](jack_nframes_t, void* counter) {
        static_cast<std::atomic<int>*>(counter)->fetch_add(1);
        return 0;
      },
      &cycles);
  ASSERT_EQ(jack_activate(w.client), 0);
  ASSERT_TRUE(testenv::eventually([&] { return cycles.load() >= 4; }, std::chrono::seconds(30)));
  server.kill();
  ASSERT_TRUE(testenv::eventually([&] { return w.notices.load() > 0; }, std::chrono::seconds(30)));

  // libjack's close of the client waits until the library's close has returned.
  struct Held {
    std::atomic<bool> in{false};
    std::atomic<bool> release{false};
    std::atomic<bool> closed{false};
  } held;
  jack_step_hook_set(
      [](const char* call, void* argument) {
        auto* h = static_cast<Held*>(argument);
        if (std::string(call) != "jack_client_close") return;
        h->in.store(true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!h->release.load() && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
      },
      &held);
  jack_step_hook_after_set(
      [](const char* call, void* argument) {
        if (std::string(call) == "jack_client_close")
          static_cast<Held*>(argument)->closed.store(true);
      },
      &held);
  EXPECT_EQ(jack_client_close(w.client), 0);
  EXPECT_TRUE(testenv::eventually([&] { return held.in.load(); }, std::chrono::seconds(30)))
      << "libjack was not asked to close the dead client";
  EXPECT_FALSE(held.closed.load());
  held.release.store(true);
  EXPECT_TRUE(testenv::eventually([&] { return held.closed.load(); }, std::chrono::seconds(30)))
      << "libjack's close left to end on its own did not end";
  jack_step_hook_set(nullptr, nullptr);
  jack_step_hook_after_set(nullptr, nullptr);
  EXPECT_EQ(w.notices.load(), 1);
}

}  // namespace
}  // namespace korvane::testing
