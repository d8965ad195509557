// MIDI latency and jitter through a private JACK dummy server: a JACK client
// sends a note-on, the MIDI input device module places it in a block, and the
// figure is the moment it reaches the board, in samples: (block tick time -
// send time) x sample rate + the event's offset. The blocks are ticked on the
// monotonic clock at 48000 Hz / 256 frames, as an audio callback would. The
// JACK server runs at 64 frames: JACK MIDI moves a message in the server's next
// period, so its own period sets a floor under the jitter (about period / sqrt(12)).
// Skipped when jackd is not installed.
//
// Counters: latency_samples (mean), jitter_ms (standard deviation), blocks_late
// (notes that needed more than one block after the one they arrived in), lost
// (notes that did not arrive within 100 ms).

#include <benchmark/benchmark.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "engine/zimble_instance.h"

extern char** environ;

namespace {

using namespace korvane;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct JackDummy {
  pid_t pid = -1;
  bool up = false;
  JackDummy() {
    if (std::system("command -v jackd >/dev/null 2>&1") != 0) return;
    const std::string name = "zimble-bench-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    const char* argv[] = {"jackd", "-d", "dummy", "-r", "48000", "-p", "64", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    if (posix_spawnp(&pid, "jackd", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    up = pid > 0 && std::system("jack_wait -w -t 5 >/dev/null 2>&1") == 0;
  }
  ~JackDummy() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
};

void runLatency(benchmark::State& state, bool reduceJitter) {
  bench::usePrivateSettings();
  JackDummy jack;
  if (!jack.up) {
    state.SkipWithError("jackd is not installed or did not start");
    return;
  }
  RtMidiOut peer(RtMidi::UNIX_JACK, "bench_peer");
  peer.openVirtualPort("notes");
  MIDIDriverFactory& registry = *MIDIDriverFactory::instance();
  registry.setApi("JACK");
  registry.clear();
  std::vector<int> keys;
  registry.getDeviceKeys(keys);
  int key = -1;
  for (int k : keys)
    if (registry.getDeviceInfo(k)->name == "bench_peer:notes") key = k;
  if (key < 0) {
    state.SkipWithError("the peer's port is not listed");
    return;
  }
  auto instance = std::make_unique<ZimbleInstance>();
  instance->init(int(kRate), kBlock);
  auto device = std::make_unique<MIDIDevice>("MidiInput_0", key, 1, 0, 0);
  if (!device->init(instance.get(), instance->getDSPInfo())) {
    state.SkipWithError("the input port did not open");
    return;
  }
  device->setReduceJitter(reduceJitter);
  device->start();

  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(int64_t(1e9 * kBlock / kRate));
  std::atomic<bool> running{true};
  std::atomic<int64_t> sentAt{0};
  std::atomic<bool> waiting{false};
  std::mutex resultLock;
  std::vector<double> latencies;
  long late = 0;
  std::thread ticker([&] {
    auto next = Clock::now();
    uint64_t stamp = 0;
    while (running.load()) {
      next += period;
      std::this_thread::sleep_until(next);
      const int64_t tickNs = int64_t(MIDIDriver::clockNanoseconds());
      device->tick(stamp, true);
      stamp += kBlock;
      for (const MIDIEvent& e : device->midiOutput(0)) {
        if ((e.status & 0xF0) != 0x90 || !waiting.load()) continue;
        const double samples = double(tickNs - sentAt.load()) * 1e-9 * kRate + e.offset;
        std::lock_guard<std::mutex> lock(resultLock);
        latencies.push_back(samples);
        if (samples > 2.0 * kBlock) ++late;
        waiting.store(false);
      }
    }
  });
  std::mt19937 random(7);
  std::uniform_int_distribution<int> phase(0, 5333);
  const std::vector<unsigned char> note{0x90, 60, 100};
  // The new JACK clients settle first; a note that never arrives counts as lost.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  long lost = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
    sentAt.store(int64_t(MIDIDriver::clockNanoseconds()));
    waiting.store(true);
    peer.sendMessage(&note);
    for (int i = 0; i < 1000 && waiting.load(); ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    if (waiting.exchange(false)) ++lost;
  }
  running.store(false);
  ticker.join();
  device->stop();
  double mean = 0, var = 0;
  for (double l : latencies) mean += l;
  if (latencies.empty()) {
    state.SkipWithError("no note arrived");
    return;
  }
  mean /= double(latencies.size());
  for (double l : latencies) var += (l - mean) * (l - mean);
  var /= double(latencies.size());
  state.counters["latency_samples"] = mean;
  state.counters["jitter_ms"] = std::sqrt(var) / kRate * 1000.0;
  state.counters["blocks_late"] = double(late);
  state.counters["lost"] = double(lost);
  device.reset();
  instance.reset();
  registry.clear();
}

void BM_MIDILatencyJitterReduction(benchmark::State& state) { runLatency(state, true); }
void BM_MIDILatencyPacked(benchmark::State& state) { runLatency(state, false); }

BENCHMARK(BM_MIDILatencyJitterReduction)->Iterations(200)->UseRealTime();
BENCHMARK(BM_MIDILatencyPacked)->Iterations(200)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
