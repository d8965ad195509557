// The shutdown notices of several JACK clients of one server. libjack gives each client its
// notice from that client's own thread, and the first client opened after the server died
// releases the clients whose notice has not come yet (they never get it). So the first notice
// to arrive stands for all of them: by the time any handler runs, every client of the dead
// server is known as gone and each handler runs once; a client opened later on a new server of
// the same name is not touched. (A dead client is closed before new ones open, as the program
// does: libjack may give a new client the memory of a dead one it released.)

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include <portaudio.h>

#include "devices/audio_library.h"
#include "devices/jack_shutdown.h"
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

}  // namespace
}  // namespace korvane::testing
