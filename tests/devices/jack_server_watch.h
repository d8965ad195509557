#pragma once
// A JACK client of the tests' own that does nothing but watch the server: the frames and times
// of every cycle it runs in, the cycles the server ran without it, the server's xrun reports
// (a client that was late, which the server tells every client), and, when asked, the MIDI
// messages another client's port sends.

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "devices/jack_port_handover.h"

namespace korvane::testing {

// The private server (JACK_DEFAULT_SERVER) seen from a client of its own.
class JackServerWatch {
 public:
  JackServerWatch() {
    // As the peer does: on a busy machine libjack turns an open away now and then (at the same
    // moment for clients of other servers), so it is asked again for a few seconds.
    for (int attempt = 0; attempt < 20 && client_ == nullptr; ++attempt) {
      client_ = jack_client_open("zimble_server_watch", JackNoStartServer, nullptr);
      if (client_ == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (client_ == nullptr) return;
    jack_set_process_callback(client_, &JackServerWatch::process, this);
    jack_set_xrun_callback(client_, &JackServerWatch::xrun, this);
    if (jack_activate(client_) != 0) close();
  }
  ~JackServerWatch() { close(); }
  bool open() const { return client_ != nullptr; }
  // The first port that sends to `port`, or "" while none does.
  std::string sourceOf(const std::string& port) const {
    jack_port_t* p = client_ != nullptr ? jack_port_by_name(client_, port.c_str()) : nullptr;
    const char** sources = p != nullptr ? jack_port_get_all_connections(client_, p) : nullptr;
    const std::string first = sources != nullptr && sources[0] != nullptr ? sources[0] : "";
    if (sources != nullptr) jack_free(sources);
    return first;
  }
  // From now on records every MIDI message `source` sends, on a port of this client's own.
  bool listenTo(const std::string& source) {
    if (client_ == nullptr || in_.load(std::memory_order_relaxed) != nullptr) return false;
    jack_port_t* port =
        jack_port_register(client_, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (port == nullptr) return false;
    in_.store(port, std::memory_order_release);
    return jack_connect(client_, source.c_str(), jack_port_name(port)) == 0;
  }
  // Whether the listening port is connected in the graph the server's cycles run.
  bool listening() const {
    jack_port_t* port = in_.load(std::memory_order_acquire);
    return port != nullptr && jack_port_connected(port) > 0;
  }
  // What the listened port sent so far (up to kHeard messages of up to 3 bytes), each with the
  // server's frame it came at.
  struct Heard {
    jack_nframes_t frame = 0;
    std::vector<int> bytes;
  };
  std::vector<Heard> heard() const {
    std::vector<Heard> out;
    const uint32_t n = heardCount_.load(std::memory_order_acquire);
    for (uint32_t h = 0; h < n; ++h)
      out.push_back(
          {heard_[h].frame, std::vector<int>(heard_[h].bytes, heard_[h].bytes + heard_[h].size)});
    return out;
  }
  // The transport's tempo while a timebase master gives one, else 0.
  double transportTempo() const {
    jack_position_t position{};
    jack_transport_query(client_, &position);
    return (position.valid & JackPositionBBT) != 0 ? position.beats_per_minute : 0.0;
  }
  // True when `frame` fell in a cycle the server ran without this client, or within `slack`
  // frames of one.
  bool skipped(uint64_t frame, jack_nframes_t slack) const {
    return skippedBetween(frame - slack, frame + slack);
  }
  // True when the server reported a late client (an xrun, which it tells every client) at a
  // frame from `from` to `to`: the late client is left out of the cycles until it catches up.
  bool xrunBetween(uint64_t from, uint64_t to) const {
    const uint32_t n = xrunCount_.load(std::memory_order_acquire);
    for (uint32_t x = 0; x < n && x < kXRuns; ++x) {
      const jack_nframes_t at = xruns_[x].load(std::memory_order_relaxed);
      if (jack_nframes_t(at - jack_nframes_t(from)) <= jack_nframes_t(to - from)) return true;
    }
    return false;
  }
  // A late client (an xrun the server reported) is left out of the cycles about the report: it
  // comes when the server first leaves the late client out, so it covers from four periods of
  // 256 frames before it to two after.
  static constexpr uint32_t kXRunBefore = 4 * 256, kXRunAfter = 2 * 256;
  // True when the server counted a cycle at frames [from, to] late: this client was not run in
  // it, or a late client was reported about it. Only there may JACK drop what a port held.
  bool countedLate(uint64_t from, uint64_t to) const {
    return skippedBetween(from, to) || xrunBetween(from - kXRunAfter, to + kXRunBefore);
  }
  // The server's frame now.
  uint32_t frameNow() const { return client_ != nullptr ? jack_frame_time(client_) : 0; }
  // The frames the xrun reports reached this client at.
  std::vector<uint32_t> xrunFrames() const {
    std::vector<uint32_t> at;
    const uint32_t n = std::min(xrunCount_.load(std::memory_order_acquire), kXRuns);
    for (uint32_t x = 0; x < n; ++x) at.push_back(xruns_[x].load(std::memory_order_relaxed));
    return at;
  }
  // The runs of cycles the server ran without this client, as frames [from, to).
  std::vector<std::pair<uint32_t, uint32_t>> gapRuns() const {
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    const uint32_t n = gapCount_.load(std::memory_order_acquire);
    for (uint32_t g = 0; g < n; ++g)
      runs.emplace_back(gaps_[g].from.load(std::memory_order_relaxed),
                        gaps_[g].to.load(std::memory_order_relaxed));
    return runs;
  }
  // How many xrun reports reached this client, and how many runs of cycles it was left out of.
  uint32_t xrunReports() const { return xrunCount_.load(std::memory_order_acquire); }
  uint32_t gaps() const { return gapCount_.load(std::memory_order_acquire); }
  // True when a run of cycles the server ran without this client meets frames [from, to].
  bool skippedBetween(uint64_t from, uint64_t to) const {
    // Frame arithmetic modulo 2^32, as the server's frame counter wraps.
    const jack_nframes_t f = jack_nframes_t(from), t = jack_nframes_t(to);
    const uint32_t n = gapCount_.load(std::memory_order_acquire);
    for (uint32_t g = 0; g < n; ++g) {
      const jack_nframes_t a = gaps_[g].from.load(std::memory_order_relaxed);
      const jack_nframes_t b = gaps_[g].to.load(std::memory_order_relaxed);
      // [from, to] starts inside the run [a, b), or the run starts inside [from, to].
      if (jack_nframes_t(f - a) < jack_nframes_t(b - a) ||
          jack_nframes_t(a - f) <= jack_nframes_t(t - f))
        return true;
    }
    return false;
  }
  // The server's frames per second over the last `seconds` of cycles, against 48000 (1 while
  // fewer cycles are known).
  double ratio(double seconds) const {
    const uint32_t newest = written_.load(std::memory_order_acquire);
    if (newest < 2) return 1.0;
    const Mark last = marks_[(newest - 1) % kMarks].load();
    for (uint32_t back = 2; back <= std::min(newest, kMarks / 2); ++back) {
      const Mark from = marks_[(newest - back) % kMarks].load();
      const double span = double(last.usecs - from.usecs) * 1e-6;
      if (span >= seconds)
        return double(jack_nframes_t(last.frames - from.frames)) / span / 48000.0;
    }
    return 1.0;
  }

 private:
  static constexpr uint32_t kMarks = 2048;  // about 11 s of cycles of 256 frames
  struct Mark {
    jack_time_t usecs = 0;
    jack_nframes_t frames = 0;
  };
  // One cycle's mark, written by the process callback and read by the test's thread.
  struct SharedMark {
    std::atomic<jack_time_t> usecs{0};
    std::atomic<jack_nframes_t> frames{0};
    void store(const Mark& m) {
      usecs.store(m.usecs, std::memory_order_relaxed);
      frames.store(m.frames, std::memory_order_relaxed);
    }
    Mark load() const {
      return {usecs.load(std::memory_order_relaxed), frames.load(std::memory_order_relaxed)};
    }
  };
  static int process(jack_nframes_t nframes, void* self) {
    auto* rate = static_cast<JackServerWatch*>(self);
    jack_nframes_t frames = 0;
    jack_time_t usecs = 0, next = 0;
    float period = 0.0f;
    if (jack_get_cycle_times(rate->client_, &frames, &usecs, &next, &period) != 0) return 0;
    const uint32_t w = rate->written_.load(std::memory_order_relaxed);
    if (w > 0) {
      const jack_nframes_t previous = rate->marks_[(w - 1) % kMarks].load().frames;
      const uint32_t g = rate->gapCount_.load(std::memory_order_relaxed);
      if (jack_nframes_t(frames - previous) > nframes && g < kGaps) {
        rate->gaps_[g].from.store(previous + nframes, std::memory_order_relaxed);
        rate->gaps_[g].to.store(frames, std::memory_order_relaxed);
        rate->gapCount_.store(g + 1, std::memory_order_release);
      }
    }
    rate->marks_[w % kMarks].store({usecs, frames});
    rate->written_.store(w + 1, std::memory_order_release);
    if (jack_port_t* in = rate->in_.load(std::memory_order_acquire)) {
      void* buffer = jack_port_get_buffer(in, nframes);
      jackPortBufferTakenOver(buffer);
      const uint32_t events = jack_midi_get_event_count(buffer);
      for (uint32_t e = 0; e < events; ++e) {
        jack_midi_event_t event;
        const uint32_t h = rate->heardCount_.load(std::memory_order_relaxed);
        if (h >= kHeard || jack_midi_event_get(&event, buffer, e) != 0) break;
        HeardSlot& slot = rate->heard_[h];
        slot.frame = frames + event.time;
        slot.size = uint8_t(std::min<size_t>(event.size, 3));
        for (uint8_t b = 0; b < slot.size; ++b) slot.bytes[b] = event.buffer[b];
        rate->heardCount_.store(h + 1, std::memory_order_release);
      }
      jackPortBufferHandedOn(buffer);
    }
    return 0;
  }
  static int xrun(void* self) {
    auto* rate = static_cast<JackServerWatch*>(self);
    const uint32_t x = rate->xrunCount_.load(std::memory_order_relaxed);
    if (x < kXRuns)
      rate->xruns_[x].store(jack_frame_time(rate->client_), std::memory_order_relaxed);
    rate->xrunCount_.store(x + 1, std::memory_order_release);
    return 0;
  }
  void close() {
    if (client_ != nullptr) jack_client_close(client_);
    client_ = nullptr;
  }
  jack_client_t* client_ = nullptr;
  SharedMark marks_[kMarks];
  std::atomic<uint32_t> written_{0};
  // The server's cycles this client was not run in, as runs of frames [from, to): a server
  // that goes on without a late client runs no client in such a cycle.
  struct SharedGap {
    std::atomic<jack_nframes_t> from{0};
    std::atomic<jack_nframes_t> to{0};
  };
  // The frames at which the server's xrun reports reached this client.
  static constexpr uint32_t kXRuns = 1024;
  std::atomic<jack_nframes_t> xruns_[kXRuns] = {};
  std::atomic<uint32_t> xrunCount_{0};
  static constexpr uint32_t kGaps = 1024;
  SharedGap gaps_[kGaps];
  std::atomic<uint32_t> gapCount_{0};
  // The listened messages: a slot is written once, before the count that publishes it.
  struct HeardSlot {
    jack_nframes_t frame = 0;
    uint8_t size = 0;
    int bytes[3] = {};
  };
  static constexpr uint32_t kHeard = 8192;
  std::atomic<jack_port_t*> in_{nullptr};
  HeardSlot heard_[kHeard];
  std::atomic<uint32_t> heardCount_{0};
};

// The server's late cycles as the watch knows them, for a failure's text.
inline std::string serverCountsText(const JackServerWatch& server) {
  std::string text = "xrun reports at frames";
  const std::vector<uint32_t> xruns = server.xrunFrames();
  for (size_t x = 0; x < xruns.size() && x < 12; ++x) text += " " + std::to_string(xruns[x]);
  if (xruns.empty()) text += " none";
  text += "; cycles the watch was left out of at frames";
  const auto gaps = server.gapRuns();
  for (size_t g = 0; g < gaps.size() && g < 12; ++g)
    text += " " + std::to_string(gaps[g].first) + "-" + std::to_string(gaps[g].second);
  if (gaps.empty()) text += " none";
  return text;
}

}  // namespace korvane::testing
