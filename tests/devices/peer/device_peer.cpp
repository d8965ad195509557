// A separate JACK client for the device tests. It plays a known sample
// sequence into the program's audio input, records what the program sends
// back and finds the delay at which the two agree. Commands on stdin, one a
// line; every answer is one line on stdout:
//   audio <program's client name>                      -> "ok"
//   report                                             -> "frames=F delay=D matched=M"
//   ports                                              -> "ports <name> <name> ..."
//   midi open | midi close                             -> "ok" (ports midi_out, midi_in)
//   midi send <hex byte> ...                            -> "ok" (sent in the next cycle)
//   midi sendat <frame> <hex byte> ... [/ <frame> <hex byte> ...]
//                                                      -> "ok" (all sent in one cycle, each at
//                                                         its frame of that cycle)
//   midi sent                                          -> "sent <frame>,..." (the server's frames
//     of the messages sent since the last asking)
//   midi queued                                        -> "queued <N>" (messages not yet sent)
//   midi received                                      -> "received <hex bytes>@<frame>,..."
//     (each message with the server's frame at which it arrived)
//   midi connected                                     -> "connected <O> <I>" (the connections
//     of midi_out and midi_in in the graph the server's cycles run)
//   midi missed                                        -> "missed <N> <from>-<to>,..." (cycles
//     the server ran without this client since "midi open": what the program sent in them did
//     not arrive; then the runs of them as the server's frames [from, to), the first 256)
//   xruns                                              -> "xruns <N>" (late cycles the server
//     reported since the peer started: a client or the server's driver missed its time)
//   quit
// The connections are made again whenever the program's ports come back
// (a stream that is closed and opened again registers new ports under new
// names: the program's first input and first output port are taken).

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kRecordFrames = 48000 * 20;

jack_client_t* gClient = nullptr;
jack_port_t* gIn = nullptr;
jack_port_t* gOut = nullptr;
std::atomic<bool> gRunning{false};
std::atomic<uint64_t> gFrame{0};
std::vector<float> gRecord(kRecordFrames, 0.0f);
std::atomic<uint64_t> gRecorded{0};  // frames written into gRecord (wraps)

// MIDI: the ports exist between "midi open" and "midi close".
std::atomic<jack_port_t*> gMidiIn{nullptr};
std::atomic<jack_port_t*> gMidiOut{nullptr};
std::mutex gMidiLock;  // guards the two lists; the process callback only tries it
struct TimedMessage {
  std::vector<uint8_t> bytes;
  jack_nframes_t offset = 0;  // frame within the cycle
};
std::vector<TimedMessage> gToSend;
std::vector<jack_nframes_t> gSent;  // the server's frames of what was sent
struct ReceivedMessage {
  std::vector<uint8_t> bytes;
  jack_nframes_t frame;  // the cycle's first frame plus the event's time in the cycle
};
std::vector<ReceivedMessage> gReceived;
// What arrived while the command thread held the lock, handed over in a later cycle (the process
// thread's own; reserved so that it does not allocate at a steady rate).
std::vector<ReceivedMessage> gArrived;
// Cycles of the server this client was not run in (a late client is left out of a cycle).
std::atomic<uint64_t> gMissedCycles{0};
// The runs of missed cycles: a slot is written before the count that publishes it.
constexpr uint32_t kMissedRuns = 256;
std::atomic<jack_nframes_t> gMissedFrom[kMissedRuns];
std::atomic<jack_nframes_t> gMissedTo[kMissedRuns];
std::atomic<uint32_t> gMissedRuns{0};
jack_nframes_t gNextCycle = 0;
bool gRan = false;
std::atomic<uint64_t> gXRuns{0};

int countXRun(void*) {
  gXRuns.fetch_add(1);
  return 0;
}

void processMidi(jack_nframes_t frames) {
  jack_port_t* in = gMidiIn.load();
  jack_port_t* out = gMidiOut.load();
  std::unique_lock<std::mutex> lock(gMidiLock, std::try_to_lock);
  if (out != nullptr) {
    void* buffer = jack_port_get_buffer(out, frames);
    jack_midi_clear_buffer(buffer);
    if (lock.owns_lock()) {
      const jack_nframes_t cycleStart = jack_last_frame_time(gClient);
      // What does not fit into this cycle's buffer goes in the next one.
      size_t written = 0;
      for (; written < gToSend.size(); ++written) {
        const TimedMessage& m = gToSend[written];
        const jack_nframes_t offset = m.offset < frames ? m.offset : frames - 1;
        if (jack_midi_event_write(buffer, offset, m.bytes.data(), m.bytes.size()) != 0) break;
        gSent.push_back(cycleStart + offset);
      }
      gToSend.erase(gToSend.begin(), gToSend.begin() + std::ptrdiff_t(written));
    }
  }
  if (in != nullptr) {
    const jack_nframes_t cycleStart = jack_last_frame_time(gClient);
    if (gRan && cycleStart != gNextCycle && jack_nframes_t(cycleStart - gNextCycle) < (1u << 31)) {
      gMissedCycles.fetch_add((jack_nframes_t(cycleStart - gNextCycle) + frames - 1) / frames);
      const uint32_t run = gMissedRuns.load(std::memory_order_relaxed);
      if (run < kMissedRuns) {
        gMissedFrom[run].store(gNextCycle, std::memory_order_relaxed);
        gMissedTo[run].store(cycleStart, std::memory_order_relaxed);
        gMissedRuns.store(run + 1, std::memory_order_release);
      }
    }
    gNextCycle = cycleStart + frames;
    gRan = true;
    void* buffer = jack_port_get_buffer(in, frames);
    const jack_nframes_t n = jack_midi_get_event_count(buffer);
    for (jack_nframes_t k = 0; k < n; ++k) {
      jack_midi_event_t e;
      if (jack_midi_event_get(&e, buffer, k) == 0)
        gArrived.push_back({std::vector<uint8_t>(e.buffer, e.buffer + e.size), cycleStart + e.time});
    }
    if (lock.owns_lock() && !gArrived.empty()) {
      gReceived.insert(gReceived.end(), gArrived.begin(), gArrived.end());
      gArrived.clear();
    }
  }
}

float sequence(uint64_t n) { return float((n % 97) + 1) / 256.0f; }

int process(jack_nframes_t frames, void*) {
  auto* out = static_cast<float*>(jack_port_get_buffer(gOut, frames));
  auto* in = static_cast<const float*>(jack_port_get_buffer(gIn, frames));
  const uint64_t start = gFrame.load(std::memory_order_relaxed);
  const bool running = gRunning.load(std::memory_order_relaxed);
  for (jack_nframes_t k = 0; k < frames; ++k) {
    out[k] = running ? sequence(start + k) : 0.0f;
    gRecord[(start + k) % kRecordFrames] = in[k];
  }
  gFrame.store(start + frames, std::memory_order_release);
  gRecorded.store(start + frames, std::memory_order_release);
  processMidi(frames);
  return 0;
}

// The delay d (frames) at which the recorded input equals the sequence sent d
// frames before, over a window of the last half second (the latest window
// that agrees wins, so a dropout of the dummy server earlier does not count);
// -1 when there is none.
void analyse(uint64_t& nonZero, long& delay, uint64_t& matched) {
  const uint64_t end = gRecorded.load(std::memory_order_acquire);
  const uint64_t window = 2048;
  nonZero = 0;
  delay = -1;
  matched = 0;
  const uint64_t span = end < kRecordFrames ? end : kRecordFrames;
  for (uint64_t t = end - span; t < end; ++t)
    if (gRecord[t % kRecordFrames] != 0.0f) ++nonZero;
  for (uint64_t back = 0; back < 24000; back += window) {
    if (end < back + window + 1) return;
    const uint64_t last = end - back;
    for (long d = 0; d < 48000 && uint64_t(d) + window < last; ++d) {
      uint64_t ok = 0;
      for (uint64_t t = last - window; t < last; ++t) {
        if (gRecord[t % kRecordFrames] != sequence(t - uint64_t(d))) break;
        ++ok;
      }
      if (ok == window) {
        delay = d;
        matched = ok;
        return;
      }
    }
  }
}

// The first current port of a client whose name starts with prefix.
std::string firstPort(const std::string& prefix, unsigned long flags) {
  std::string found;
  const char** ports = jack_get_ports(gClient, ("^" + prefix).c_str(), nullptr, flags);
  if (ports != nullptr && ports[0] != nullptr) found = ports[0];
  if (ports != nullptr) jack_free(ports);
  return found;
}

// Our output to the program's first input port, its first output port to our input.
void connectAll(const std::string& client) {
  const std::string ours = jack_get_client_name(gClient);
  const std::string in = firstPort(client + ":in_", JackPortIsInput);
  const std::string out = firstPort(client + ":out_", JackPortIsOutput);
  if (!in.empty()) jack_connect(gClient, (ours + ":out").c_str(), in.c_str());
  if (!out.empty()) jack_connect(gClient, out.c_str(), (ours + ":in").c_str());
}

}  // namespace

int main() {
  // A loaded machine (sanitizer builds, two cores) can miss the server's
  // client time-out; try again for a few seconds before giving up.
  jack_status_t status;
  for (int attempt = 0; attempt < 20 && gClient == nullptr; ++attempt) {
    gClient = jack_client_open("zimble_peer", JackNoStartServer, &status);
    if (gClient == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  if (gClient == nullptr) {
    std::printf("error no server\n");
    std::fflush(stdout);
    return 1;
  }
  gIn = jack_port_register(gClient, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
  gOut = jack_port_register(gClient, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
  jack_set_process_callback(gClient, process, nullptr);
  jack_set_xrun_callback(gClient, countXRun, nullptr);
  if (jack_activate(gClient) != 0) {
    std::printf("error activate\n");
    std::fflush(stdout);
    return 1;
  }
  std::mutex targetLock;
  std::string program;
  std::atomic<bool> quit{false};
  std::thread reconnect([&] {
    while (!quit.load()) {
      {
        std::lock_guard<std::mutex> lock(targetLock);
        if (!program.empty()) connectAll(program);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "audio") {
      std::string client;
      words >> client;
      {
        std::lock_guard<std::mutex> lock(targetLock);
        program = client;
        connectAll(client);
      }
      gRunning.store(true);
      std::printf("ok\n");
    } else if (command == "report") {
      uint64_t nonZero = 0, matched = 0;
      long delay = -1;
      analyse(nonZero, delay, matched);
      std::printf("frames=%llu delay=%ld matched=%llu\n", (unsigned long long)nonZero, delay,
                  (unsigned long long)matched);
    } else if (command == "ports") {
      std::string text = "ports";
      const char** ports = jack_get_ports(gClient, nullptr, nullptr, 0);
      for (size_t k = 0; ports && ports[k]; ++k) text += std::string(" ") + ports[k];
      if (ports) jack_free(ports);
      std::printf("%s\n", text.c_str());
    } else if (command == "midi") {
      std::string what;
      words >> what;
      if (what == "open" && gMidiIn.load() == nullptr) {
        gArrived.reserve(4096);
        gMidiIn.store(
            jack_port_register(gClient, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
        gMidiOut.store(
            jack_port_register(gClient, "midi_out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0));
      } else if (what == "close" && gMidiIn.load() != nullptr) {
        jack_port_t* in = gMidiIn.exchange(nullptr);
        jack_port_t* out = gMidiOut.exchange(nullptr);
        // Let a cycle that still holds the ports end first.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        jack_port_unregister(gClient, in);
        jack_port_unregister(gClient, out);
      } else if (what == "send") {
        TimedMessage m;
        std::string hex;
        while (words >> hex) m.bytes.push_back(uint8_t(std::stoul(hex, nullptr, 16)));
        std::lock_guard<std::mutex> lock(gMidiLock);
        gToSend.push_back(m);
      } else if (what == "sendat") {
        // Frames in increasing order, as JACK wants them written.
        std::vector<TimedMessage> batch;
        std::string word;
        bool frameNext = true;
        while (words >> word) {
          if (word == "/") {
            frameNext = true;
          } else if (frameNext) {
            batch.push_back({{}, jack_nframes_t(std::stoul(word))});
            frameNext = false;
          } else {
            batch.back().bytes.push_back(uint8_t(std::stoul(word, nullptr, 16)));
          }
        }
        std::lock_guard<std::mutex> lock(gMidiLock);
        gToSend.insert(gToSend.end(), batch.begin(), batch.end());
      } else if (what == "sent") {
        std::string text = "sent";
        std::lock_guard<std::mutex> lock(gMidiLock);
        for (size_t m = 0; m < gSent.size(); ++m)
          text += (m == 0 ? " " : ",") + std::to_string(gSent[m]);
        gSent.clear();
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        continue;
      } else if (what == "queued") {
        std::lock_guard<std::mutex> lock(gMidiLock);
        std::printf("queued %zu\n", gToSend.size());
        std::fflush(stdout);
        continue;
      } else if (what == "connected") {
        jack_port_t* out = gMidiOut.load();
        jack_port_t* in = gMidiIn.load();
        std::printf("connected %d %d\n", out ? jack_port_connected(out) : 0,
                    in ? jack_port_connected(in) : 0);
        std::fflush(stdout);
        continue;
      } else if (what == "missed") {
        std::string text = "missed " + std::to_string(gMissedCycles.load());
        const uint32_t runs = gMissedRuns.load(std::memory_order_acquire);
        for (uint32_t r = 0; r < runs; ++r)
          text += (r == 0 ? " " : ",") + std::to_string(gMissedFrom[r].load()) + "-" +
                  std::to_string(gMissedTo[r].load());
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        continue;
      } else if (what == "received") {
        std::string text = "received";
        std::lock_guard<std::mutex> lock(gMidiLock);
        for (size_t m = 0; m < gReceived.size(); ++m) {
          text += m == 0 ? " " : ",";
          const std::vector<uint8_t>& bytes = gReceived[m].bytes;
          for (size_t b = 0; b < bytes.size(); ++b) {
            char hex[4];
            std::snprintf(hex, sizeof hex, b == 0 ? "%02x" : " %02x", bytes[b]);
            text += hex;
          }
          text += "@" + std::to_string(gReceived[m].frame);
        }
        gReceived.clear();
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
        continue;
      }
      std::printf("ok\n");
    } else if (command == "xruns") {
      std::printf("xruns %llu\n", (unsigned long long)gXRuns.load());
    } else if (command == "quit") {
      break;
    } else {
      std::printf("error unknown command\n");
    }
    std::fflush(stdout);
  }
  quit.store(true);
  reconnect.join();
  jack_deactivate(gClient);
  jack_client_close(gClient);
  return 0;
}
