// The audio library keeps its JACK client active from its start to its end and unregisters a
// stream's ports when the stream closes. libjack takes a port out of the client's port list
// before it tells the server, while the client's notification thread may be walking that list
// for a latency notice, which the server sends after every change of the graph (another
// client's connection, the library's own disconnection at the stop). Streams opened, played,
// stopped and closed while another client keeps changing the graph must leave the process
// whole, and a stream that stays open meanwhile keeps playing through its connections.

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
#include "tests/devices/jack_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

// Many ports make each latency notice's walk of the client's ports long.
constexpr int kChannels = 16;

int countCallbacks(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags, void* counter) {
  if (output != nullptr) std::fill_n(static_cast<float*>(output), frames * kChannels, 0.0f);
  static_cast<std::atomic<int>*>(counter)->fetch_add(1);
  return paContinue;
}

int idle(jack_nframes_t, void*) { return 0; }

// Another client of the server connects and disconnects a port of its own for as long as it
// runs: each change of the graph has the server send the clients that run cycles latency
// notices.
class GraphChurn {
 public:
  bool start() {
    jack_status_t status;
    client_ = jack_client_open("graph_churn", JackNoStartServer, &status);
    if (client_ == nullptr) return false;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (port_ == nullptr || jack_set_process_callback(client_, &idle, nullptr) != 0 ||
        jack_activate(client_) != 0)
      return false;
    thread_ = std::thread([this] {
      const std::string from = jack_port_name(port_);
      while (!stop_.load()) {
        if (jack_connect(client_, from.c_str(), "system:playback_1") == 0) ++changes_;
        if (jack_disconnect(client_, from.c_str(), "system:playback_1") == 0) ++changes_;
      }
    });
    return true;
  }
  int changes() const { return changes_.load(); }
  ~GraphChurn() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (client_ != nullptr) jack_client_close(client_);
  }

 private:
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> changes_{0};
};

TEST(JackPortChurn, StreamsClosedWhileTheGraphChangesLeaveTheLibrarysClientWhole) {
  JackServer server;
  if (!server.start(48000, kChannels)) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  ASSERT_EQ(Pa_Initialize(), paNoError);
  const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
  ASSERT_GE(jack, 0);
  const PaHostApiInfo* api = Pa_GetHostApiInfo(jack);
  PaStreamParameters in{api->defaultInputDevice, kChannels, paFloat32, 0.0, nullptr};
  PaStreamParameters out{api->defaultOutputDevice, kChannels, paFloat32, 0.0, nullptr};

  // A stream of another device of the board, open and playing throughout.
  std::atomic<int> steady{0};
  PaStream* kept = nullptr;
  ASSERT_EQ(Pa_OpenStream(&kept, nullptr, &out, 48000, 256, paNoFlag, &countCallbacks, &steady),
            paNoError);
  ASSERT_EQ(Pa_StartStream(kept), paNoError);

  GraphChurn churn;
  ASSERT_TRUE(churn.start());
  ASSERT_TRUE(testenv::eventually([&] { return churn.changes() > 10; }, std::chrono::seconds(30)));

  jack_status_t status;
  jack_client_t* look = jack_client_open("churn_look", JackNoStartServer, &status);
  ASSERT_NE(look, nullptr);
  // The kept stream's ports are the library client's first outputs.
  const auto library = JackShutdownNotices::liveClients("libportaudio");
  ASSERT_EQ(library.size(), 1u);
  const std::string keptPort = library.front().second + ":out_0";

  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::atomic<int> callbacks{0};
    PaStream* stream = nullptr;
    ASSERT_EQ(Pa_OpenStream(&stream, &in, &out, 48000, 256, paNoFlag, &countCallbacks, &callbacks),
              paNoError);
    ASSERT_EQ(Pa_StartStream(stream), paNoError);
    ASSERT_TRUE(
        testenv::eventually([&] { return callbacks.load() >= 2; }, std::chrono::seconds(30)));
    ASSERT_EQ(Pa_StopStream(stream), paNoError);
    AudioLibrary::CallOutcome outcome;
    ASSERT_EQ(AudioLibrary::closeStream(stream, 10000, outcome), paNoError);

    jack_port_t* port = jack_port_by_name(look, keptPort.c_str());
    ASSERT_NE(port, nullptr);
    // A connection shows from the server's next cycle on.
    EXPECT_TRUE(
        testenv::eventually([&] { return jack_port_connected_to(port, "system:playback_1"); },
                            std::chrono::seconds(30)))
        << "the kept stream lost its connection";
    const int before = steady.load();
    EXPECT_TRUE(
        testenv::eventually([&] { return steady.load() > before + 2; }, std::chrono::seconds(30)))
        << "the kept stream stopped playing";
  }
  jack_client_close(look);
  EXPECT_EQ(Pa_CloseStream(kept), paNoError);
  Pa_Terminate();
}

}  // namespace
}  // namespace korvane::testing
