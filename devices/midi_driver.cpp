#include "devices/midi_driver.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "devices/jack_block_frames.h"
#include "devices/jack_port_handover.h"
#include "devices/midi_registry.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"

namespace korvane {

// Bytes of a short message with this status (status included): channel messages, system
// common messages other than sysex, and system real-time messages (clock, start, stop ...).
size_t shortMessageLength(uint8_t status) {
  if (status >= 0xF0) {
    if (status == 0xF2) return 3;                    // song position pointer
    if (status == 0xF1 || status == 0xF3) return 2;  // time code quarter frame, song select
    return 1;
  }
  const uint8_t kind = status & 0xF0;
  return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
}

namespace {

constexpr uint32_t pack(uint8_t status, uint8_t data1, uint8_t data2) {
  return uint32_t(status) | uint32_t(data1) << 8 | uint32_t(data2) << 16;
}

bool isNoteOff(uint8_t status, uint8_t velocity) {
  const uint8_t kind = status & 0xF0;
  return kind == 0x80 || (kind == 0x90 && velocity == 0);
}

RtMidi::Api rtApi(const std::string& api) {
  return api == "ALSA" ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

void receiveCallback(double, std::vector<unsigned char>* message, void* user) {
  if (message == nullptr || message->empty()) return;
  static_cast<MIDIDriver*>(user)->receive(message->data(), message->size(),
                                          MIDIDriver::clockNanoseconds());
}

// The offset from JACK's microsecond clock to the driver's clock, in nanoseconds: the closest of
// a few readings of JACK's clock between two of the driver's.
int64_t jackClockOffsetNs() {
  int64_t offset = 0;
  uint64_t closest = UINT64_MAX;
  for (int i = 0; i < 5; ++i) {
    const uint64_t before = MIDIDriver::clockNanoseconds();
    const jack_time_t jack = jack_get_time();
    const uint64_t after = MIDIDriver::clockNanoseconds();
    if (after - before < closest) {
      closest = after - before;
      offset = int64_t(before + (after - before) / 2) - int64_t(jack) * 1000;
    }
  }
  return offset;
}

}  // namespace

// A client of the driver's own with its one MIDI port; deactivating it waits for a process
// callback in progress, so none runs after close. A client with members its callback uses
// closes in its own destructor, before those members go.
struct JackMIDIClient {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  // Counts the ended process callbacks (each adds with release ordering) and is read with
  // acquire ordering after deactivating: the server's hand-over that ends the callbacks is not
  // one the language's memory model sees, this orders their writes before what follows close.
  std::atomic<uint64_t> cyclesEnded{0};
  JackMIDIClient() = default;
  JackMIDIClient(const JackMIDIClient&) = delete;
  JackMIDIClient& operator=(const JackMIDIClient&) = delete;
  ~JackMIDIClient() { close(); }
  void close() {
    if (client == nullptr) return;
    jack_deactivate(client);
    (void)cyclesEnded.load(std::memory_order_acquire);
    jack_client_close(client);
    client = nullptr;
  }
  void endCycle() { cyclesEnded.fetch_add(1, std::memory_order_release); }
};

// The client of one JACK MIDI input: one input port connected to the source port. Its process
// callback (JACK's real-time thread) hands each event to receive with the time of its frame.
struct MIDIDriver::JackInput : JackMIDIClient {
  MIDIDriver* owner = nullptr;
  int64_t clockOffsetNs = 0;  // driver clock minus JACK clock
  jack_nframes_t nextFirst = 0;  // the first frame of the cycle after the last one run
  bool ran = false;

  ~JackInput() { close(); }
  static int process(jack_nframes_t frames, void* self) {
    ProcessingThreadScope processing;  // a real-time thread: nothing here may block or allocate
    auto* input = static_cast<JackInput*>(self);
    input->read(frames);
    input->endCycle();
    return 0;
  }

  void read(jack_nframes_t frames) {
    // A cycle that does not follow the last one run: the server skipped this client meanwhile.
    const jack_nframes_t cycleFirst = jack_last_frame_time(client);
    if (ran && frames > 0 && cycleFirst != nextFirst) {
      const jack_nframes_t gap = cycleFirst - nextFirst;  // frames wrap; a step back is no gap
      if (gap < (jack_nframes_t(1) << 31)) {
        owner->missedCycles_.fetch_add((gap + frames - 1) / frames, std::memory_order_relaxed);
        owner->noteMissedRun(nextFirst, cycleFirst);
      }
    }
    nextFirst = cycleFirst + frames;
    ran = true;
    void* buffer = jack_port_get_buffer(port, frames);
    if (buffer == nullptr || frames == 0) return;
    jackPortBufferTakenOver(buffer);
    const uint32_t count = jack_midi_get_event_count(buffer);
    if (count == 0) {
      jackPortBufferHandedOn(buffer);
      return;
    }
    // The cycle's start in the driver's clock, and the length of one frame, from JACK's
    // estimate of this cycle's and the next cycle's start.
    jack_nframes_t first = 0;
    jack_time_t startUs = 0, nextUs = 0;
    float periodUs = 0.0f;
    double frameNs;
    if (jack_get_cycle_times(client, &first, &startUs, &nextUs, &periodUs) == 0 &&
        nextUs > startUs) {
      frameNs = double(nextUs - startUs) * 1000.0 / double(frames);
    } else {
      startUs = jack_frames_to_time(client, jack_last_frame_time(client));
      frameNs = 1e9 / double(jack_get_sample_rate(client));
    }
    // A cycle's frames stand for the period before its start (what came in during that period
    // is handed over at them), so every time is at or before the moment it is received.
    const int64_t startNs = int64_t(startUs) * 1000 + clockOffsetNs;
    for (uint32_t k = 0; k < count; ++k) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, k) != 0 || event.size == 0) continue;
      if (event.buffer[0] == 0xFE) continue;  // active sensing is not passed, as from RtMidi
      const int64_t t =
          startNs + int64_t(std::llround((double(event.time) - double(frames)) * frameNs));
      owner->receive(event.buffer, event.size, t > 0 ? uint64_t(t) : 0);
    }
    jackPortBufferHandedOn(buffer);
  }
};

// One producer, one consumer, no locks: records of a header and bytes, copied in and out of a
// byte ring that wraps.
class MIDIByteRing {
 public:
  explicit MIDIByteRing(size_t size) : bytes_(size, 0) {}
  bool push(const uint8_t* header, size_t headerLength, const uint8_t* data, size_t length) {
    const uint64_t w = write_.load(std::memory_order_relaxed);
    const uint64_t r = read_.load(std::memory_order_acquire);
    if (w - r + headerLength + length > bytes_.size()) return false;
    copyIn(w, header, headerLength);
    copyIn(w + headerLength, data, length);
    write_.store(w + headerLength + length, std::memory_order_release);
    return true;
  }
  // The `length` bytes `skip` bytes after the read position, when stored.
  bool peek(uint8_t* out, size_t length, size_t skip = 0) const {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    const uint64_t w = write_.load(std::memory_order_acquire);
    if (w - r < skip + length) return false;
    const size_t at = size_t((r + skip) % bytes_.size());
    const size_t first = std::min(length, bytes_.size() - at);
    std::memcpy(out, bytes_.data() + at, first);
    std::memcpy(out + first, bytes_.data(), length - first);
    return true;
  }
  bool empty() const {
    return read_.load(std::memory_order_acquire) == write_.load(std::memory_order_acquire);
  }
  void drop(size_t length) {
    read_.store(read_.load(std::memory_order_relaxed) + length, std::memory_order_release);
  }

 private:
  void copyIn(uint64_t position, const uint8_t* data, size_t length) {
    const size_t at = size_t(position % bytes_.size());
    const size_t first = std::min(length, bytes_.size() - at);
    std::memcpy(bytes_.data() + at, data, first);
    std::memcpy(bytes_.data(), data + first, length - first);
  }
  std::vector<uint8_t> bytes_;
  std::atomic<uint64_t> write_{0};
  std::atomic<uint64_t> read_{0};
};

// The client of one JACK MIDI output: one output port connected to the destination port. The
// processing thread puts each message into the ring with the server frame it is due at; the
// process callback (JACK's real-time thread) writes the messages due in its period at their
// frames, those due earlier at its first frame, and keeps the rest for later periods.
//
// A block's frames follow from its stamp (JackBlockFrames).
struct MIDIDriver::JackOutput : JackMIDIClient {
  static constexpr size_t kHeader = 8;  // frame (4 bytes), length (2), spare (2)
  static constexpr size_t kLongest = 65535;

  MIDIByteRing ring{262144};
  // Stops asked of the port and those whose All Notes Off it wrote: written once the period
  // holds them and the sent count includes them, so a reader that sees them equal, and the
  // ring empty, reads a sent count that will not grow without new messages.
  std::atomic<uint32_t> allNotesOffAsked{0};
  std::atomic<uint32_t> allNotesOffWritten{0};
  std::atomic<uint64_t>* sent = nullptr;  // the owner's count of messages written
  // Processing thread only.
  JackBlockFrames blockFrames;
  jack_nframes_t blockFrame = 0;
  double ratio = 1.0;

  ~JackOutput() { close(); }  // no callback reads the ring after this
  static int process(jack_nframes_t frames, void* self) {
    ProcessingThreadScope processing;  // a real-time thread: nothing here may block or allocate
    auto* output = static_cast<JackOutput*>(self);
    output->write(frames);
    output->endCycle();
    return 0;
  }

  void write(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(port, frames);
    if (buffer == nullptr || frames == 0) return;
    jackPortBufferTakenOver(buffer);
    jack_midi_clear_buffer(buffer);
    jack_nframes_t last = 0;
    uint64_t written = 0;
    const uint32_t asked = allNotesOffAsked.load(std::memory_order_acquire);
    const bool stopping = asked != allNotesOffWritten.load(std::memory_order_relaxed);
    if (stopping) {
      for (uint8_t c = 0; c < 16; ++c) {
        const jack_midi_data_t off[3] = {jack_midi_data_t(0xB0 | c), 123, 0};
        if (jack_midi_event_write(buffer, 0, off, 3) == 0) ++written;
      }
    }
    const jack_nframes_t first = jack_last_frame_time(client);
    uint8_t header[kHeader];
    size_t taken = 0;  // bytes of the ring written into this period, dropped at the end
    while (ring.peek(header, kHeader, taken)) {
      jack_nframes_t due = 0;
      uint16_t length = 0;
      std::memcpy(&due, header, 4);
      std::memcpy(&length, header + 4, 2);
      const int32_t ahead = int32_t(due - first);  // frames wrap
      if (ahead >= int32_t(frames)) break;
      jack_nframes_t at = ahead < 0 ? 0 : jack_nframes_t(ahead);
      if (at < last) at = last;  // events of a period go in time order
      jack_midi_data_t* place = jack_midi_event_reserve(buffer, at, length);
      if (place == nullptr) break;  // the period's buffer is full: the rest in the next one
      ring.peek(place, length, taken + kHeader);
      taken += kHeader + length;
      last = at;
      ++written;
    }
    // Counted before the ring and the stop let go of them (see allNotesOffWritten).
    if (written > 0) sent->fetch_add(written, std::memory_order_relaxed);
    if (stopping) allNotesOffWritten.store(asked, std::memory_order_release);
    if (taken > 0) ring.drop(taken);
    jackPortBufferHandedOn(buffer);
  }

  // The frames of the block with this stamp (processing thread); `serverCycles`: its board
  // plays in this server's cycles.
  void beginBlock(int64_t stamp, double sampleRate, bool serverCycles) {
    const jack_nframes_t now = jack_frame_time(client);
    const jack_nframes_t period = jack_get_buffer_size(client);
    const double serverRate = double(jack_get_sample_rate(client));
    ratio = sampleRate > 0.0 && serverRate > 0.0 ? serverRate / sampleRate : 1.0;
    if (stamp < 0) {
      blockFrame = now;
      return;
    }
    // The board runs inside the server's current cycle: its first frame is the server's.
    const jack_nframes_t cycleStart = serverCycles ? jack_last_frame_time(client) : now;
    blockFrame = blockFrames.frameOf(stamp, ratio, now, cycleStart, period, serverCycles);
  }

  bool put(const uint8_t* bytes, size_t length, int32_t offset) {
    if (length == 0 || length > kLongest) return false;
    const jack_nframes_t due =
        blockFrame + jack_nframes_t(int64_t(std::llround(double(offset < 0 ? 0 : offset) * ratio)));
    uint8_t header[kHeader] = {};
    const uint16_t n = uint16_t(length);
    std::memcpy(header, &due, 4);
    std::memcpy(header + 4, &n, 2);
    return ring.push(header, kHeader, bytes, length);
  }
};

uint64_t MIDIDriver::clockNanoseconds() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

MIDIDriver::MIDIDriver(bool isInput, std::function<void(const uint8_t*, size_t)> sink)
    : isInput_(isInput), sink_(std::move(sink)) {
  queue_.resize(kQueueSize);
  sysex_.assign(kSysexSize, 0);
  outputQueue_.reserve(4096);
  sending_.reserve(4096);
}

MIDIDriver::MIDIDriver(int key) : MIDIDriver(false, nullptr) {
  key_ = key;
  MIDIDriverFactory* factory = MIDIDriverFactory::instance();
  const MIDIDeviceInfo* info = factory->getDeviceInfo(key);
  isInput_ = info != nullptr && info->isInput == 1;
  const std::string what = isInput_ ? "input" : "output";
  if (info == nullptr) {
    logError("MIDIDriver: Cannot open MIDI " + what + " interface " + std::to_string(key) +
             " with result:no such device");
    throw std::runtime_error("Cannot open MIDI " + what);
  }
  const std::string client = MIDIDriverFactory::clientName();
  try {
    if (isInput_ && rtApi(info->api) == RtMidi::UNIX_JACK) {
      openJackInput(info->name);
    } else if (isInput_) {
      in_ = std::make_unique<RtMidiIn>(rtApi(info->api), client, 1024);
      // Find the port by its name: the platform may have renumbered it.
      int index = -1;
      for (unsigned i = 0; i < in_->getPortCount(); ++i)
        if (in_->getPortName(i) == info->name) index = int(i);
      if (index < 0) throw RtMidiError("port is gone", RtMidiError::INVALID_DEVICE);
      // System exclusive and timing messages (MIDI clock, time code) pass; active sensing not.
      in_->ignoreTypes(false, false, true);
      in_->setCallback(&receiveCallback, this);
      in_->openPort(unsigned(index), "in_" + std::to_string(key));
    } else if (rtApi(info->api) == RtMidi::UNIX_JACK) {
      openJackOutput(info->name);
    } else {
      out_ = std::make_unique<RtMidiOut>(rtApi(info->api), client);
      int index = -1;
      for (unsigned i = 0; i < out_->getPortCount(); ++i)
        if (out_->getPortName(i) == info->name) index = int(i);
      if (index < 0) throw RtMidiError("port is gone", RtMidiError::INVALID_DEVICE);
      out_->openPort(unsigned(index), "out_" + std::to_string(key));
    }
  } catch (const std::exception& e) {
    logError("MIDIDriver: Cannot open MIDI " + what + " interface " + std::to_string(key) +
             " with result:" + e.what());
    in_.reset();
    out_.reset();
    jack_.reset();
    jackOut_.reset();
    throw std::runtime_error("Cannot open MIDI " + what);
  }
}

namespace {

// A client of the driver's own on the JACK server with one MIDI port ("in_" or "out_" and the
// key), while the other port is there. Throws with the reason when a step fails; what was
// opened is closed by the owner of `client`.
void openJackMIDIClient(jack_client_t*& client, jack_port_t*& port, bool input, int key,
                        const std::string& other) {
  jack_status_t status{};
  client = jack_client_open(MIDIDriverFactory::clientName(), JackNoStartServer, &status);
  if (client == nullptr) throw std::runtime_error("no JACK server");
  const std::string portName = (input ? "in_" : "out_") + std::to_string(key);
  port = jack_port_register(client, portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                            input ? JackPortIsInput : JackPortIsOutput, 0);
  if (port == nullptr) throw std::runtime_error("cannot register the port");
  if (jack_port_by_name(client, other.c_str()) == nullptr) throw std::runtime_error("port is gone");
}

// The client running `process`, its port connected from the source port (input) or to the
// destination port (output).
void startJackMIDIClient(jack_client_t* client, jack_port_t* port, bool input,
                         const std::string& other, JackProcessCallback process, void* owner) {
  if (jack_set_process_callback(client, process, owner) != 0 || jack_activate(client) != 0)
    throw std::runtime_error("cannot activate the JACK client");
  const int connected = input ? jack_connect(client, other.c_str(), jack_port_name(port))
                              : jack_connect(client, jack_port_name(port), other.c_str());
  if (connected != 0 && connected != EEXIST) throw std::runtime_error("cannot connect the port");
}

}  // namespace

void MIDIDriver::openJackInput(const std::string& source) {
  auto jack = std::make_unique<JackInput>();
  jack->owner = this;
  openJackMIDIClient(jack->client, jack->port, true, key_, source);
  jack->clockOffsetNs = jackClockOffsetNs();
  startJackMIDIClient(jack->client, jack->port, true, source, &JackInput::process, jack.get());
  jack_ = std::move(jack);
}

void MIDIDriver::openJackOutput(const std::string& destination) {
  auto jack = std::make_unique<JackOutput>();
  jack->sent = &sent_;
  openJackMIDIClient(jack->client, jack->port, false, key_, destination);
  startJackMIDIClient(jack->client, jack->port, false, destination, &JackOutput::process,
                      jack.get());
  jackOut_ = std::move(jack);
}

MIDIDriver::~MIDIDriver() {
  if (isStarted()) stop();
  if (unitRegistered_) DSPWorkerThreadPool::instance()->removeWorkUnit(this);
  jack_.reset();  // no process callback runs after this
  if (jackOut_) {
    // What the ring holds goes out in the next periods (the All Notes Off of a stop among it):
    // a port that sent lately stays for a few periods first.
    constexpr int64_t kDrainNs = 100'000'000;
    const int64_t since = int64_t(clockNanoseconds()) - lastSendNs_.load(std::memory_order_relaxed);
    if (since >= 0 && since < kDrainNs)
      std::this_thread::sleep_for(std::chrono::nanoseconds(kDrainNs - since));
    jackOut_.reset();
  }
  if (in_) {
    in_->cancelCallback();
    in_->closePort();
  }
  if (out_) {
    // The port's client sends what it was given in its next cycles; closing it
    // at once would drop the last messages (the All Notes Off of a stop). A
    // port that sent lately stays open for a few cycles first.
    constexpr int64_t kDrainNs = 100'000'000;
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t since = now - lastSendNs_.load(std::memory_order_relaxed);
    if (since >= 0 && since < kDrainNs)
      std::this_thread::sleep_for(std::chrono::nanoseconds(kDrainNs - since));
    out_->closePort();
  }
}

void MIDIDriver::start() {
  if (isStarted()) return;
  if (isInput_) logInfo("MIDI In start " + std::to_string(key_));
  started_.store(true, std::memory_order_release);
}

void MIDIDriver::stop() {
  if (!isStarted()) return;
  started_.store(false, std::memory_order_release);
  if (jackOut_) {
    jackOut_->allNotesOffAsked.fetch_add(1, std::memory_order_release);
    lastSendNs_.store(int64_t(clockNanoseconds()), std::memory_order_relaxed);
  } else if (!isInput_) {
    for (uint8_t c = 0; c < 16; ++c) {
      const uint8_t allNotesOff[3] = {uint8_t(0xB0 | c), 123, 0};
      send(allNotesOff, 3);
    }
  }
}

bool MIDIDriver::jackOutputPending() const {
  if (!jackOut_) return false;
  return jackOut_->allNotesOffWritten.load(std::memory_order_acquire) !=
             jackOut_->allNotesOffAsked.load(std::memory_order_acquire) ||
         !jackOut_->ring.empty();
}

void MIDIDriver::send(const uint8_t* bytes, size_t length) {
  if (sink_) {
    sink_(bytes, length);
    sent_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!out_) return;
  try {
    out_->sendMessage(bytes, length);
    sent_.fetch_add(1, std::memory_order_relaxed);
    lastSendNs_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count(),
                      std::memory_order_relaxed);
  } catch (const RtMidiError& e) {
    logError("MIDIDriver: send failed: " + e.getMessage());
  }
}

// ---- input -----------------------------------------------------------------------------------

void MIDIDriver::noteMissedRun(uint32_t from, uint32_t to) {
  const uint32_t n = missedRunCount_.load(std::memory_order_relaxed);
  MissedRunSlot& slot = missedRuns_[n % kMissedRuns];
  slot.from.store(from, std::memory_order_relaxed);
  slot.to.store(to, std::memory_order_relaxed);
  missedRunCount_.store(n + 1, std::memory_order_release);
}

std::vector<MIDIDriver::MissedRun> MIDIDriver::missedRuns() const {
  std::vector<MissedRun> runs;
  const uint32_t n = missedRunCount_.load(std::memory_order_acquire);
  for (uint32_t k = n > kMissedRuns ? n - kMissedRuns : 0; k < n; ++k) {
    const MissedRunSlot& slot = missedRuns_[k % kMissedRuns];
    runs.push_back({slot.from.load(std::memory_order_relaxed), slot.to.load(std::memory_order_relaxed)});
  }
  return runs;
}

void MIDIDriver::pushRecord(uint32_t message, uint64_t time) {
  const uint32_t w = write_.load(std::memory_order_relaxed);
  const uint32_t r = read_.load(std::memory_order_acquire);
  if (w - r >= kQueueSize) {
    overflows_.fetch_add(1, std::memory_order_relaxed);
    const uint8_t status = uint8_t(message);
    const uint8_t note = uint8_t(message >> 8) & 0x7F;
    if (isNoteOff(status, uint8_t(message >> 16))) {
      const uint32_t bit = uint32_t(status & 0x0F) * 128 + note;
      heldNoteOffs_[bit / 64].fetch_or(uint64_t(1) << (bit % 64), std::memory_order_relaxed);
      anyHeldNoteOff_.store(true, std::memory_order_release);
    }
    return;
  }
  MIDIInputRecord& record = queue_[w % kQueueSize];
  record.message = message;
  record.time = time;
  write_.store(w + 1, std::memory_order_release);
}

bool MIDIDriver::appendSysex(const uint8_t* bytes, size_t length) {
  const uint64_t w = sysexWrite_.load(std::memory_order_relaxed);
  const uint64_t r = sysexRead_.load(std::memory_order_acquire);
  if (w - r + length >= kSysexSize) {
    // Only this message is lost; the store keeps what it holds and takes the next one.
    sysexOverflows_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  const size_t at = size_t(w % kSysexSize);
  const size_t first = std::min(length, kSysexSize - at);
  std::memcpy(sysex_.data() + at, bytes, first);
  std::memcpy(sysex_.data(), bytes + first, length - first);
  sysexWrite_.store(w + length, std::memory_order_release);
  return true;
}

void MIDIDriver::receive(const uint8_t* bytes, size_t length, uint64_t timeNs) {
  if (length == 0 || !isStarted()) return;
  // A sysex message, or the next chunk of one: the first chunk starts with 0xF0, the last ends
  // with 0xF7. The chunks after a dropped one are dropped with it.
  if (bytes[0] == 0xF0 || (bytes[0] < 0x80 && sysexOpen_)) {
    if (bytes[0] == 0xF0) droppingSysex_ = false;
    sysexOpen_ = bytes[length - 1] != 0xF7;
    if (!droppingSysex_ && !appendSysex(bytes, length)) droppingSysex_ = true;
    return;
  }
  if (bytes[0] < 0x80) return;  // running status is resolved by the port layer
  if (bytes[0] < 0xF8) sysexOpen_ = false;  // real-time messages may come between chunks
  const uint8_t d1 = length > 1 ? bytes[1] : 0;
  const uint8_t d2 = length > 2 ? bytes[2] : 0;
  pushRecord(pack(bytes[0], d1, d2), timeNs);
}

bool MIDIDriver::popNoteOff(uint8_t& status, uint8_t& data1) {
  if (!anyHeldNoteOff_.load(std::memory_order_acquire)) return false;
  for (uint32_t word = 0; word < 32; ++word) {
    uint64_t bits = heldNoteOffs_[word].load(std::memory_order_relaxed);
    while (bits != 0) {
      const int b = __builtin_ctzll(bits);
      const uint64_t mask = uint64_t(1) << b;
      if (heldNoteOffs_[word].fetch_and(~mask, std::memory_order_relaxed) & mask) {
        const uint32_t bit = word * 64 + uint32_t(b);
        status = uint8_t(0x80 | (bit / 128));
        data1 = uint8_t(bit % 128);
        return true;
      }
      bits &= ~mask;
    }
  }
  anyHeldNoteOff_.store(false, std::memory_order_relaxed);
  return false;
}

bool MIDIDriver::readEvent(uint8_t& status, uint8_t& data1, uint8_t& data2, uint64_t& time) {
  const uint64_t overflows = overflows_.load(std::memory_order_relaxed);
  if (overflows != overflowsLogged_) {
    logErrorf("MIDIDriver: input queue full, %llu messages refused",
              (unsigned long long)(overflows - overflowsLogged_));
    overflowsLogged_ = overflows;
  }
  const uint64_t missed = missedCycles_.load(std::memory_order_relaxed);
  if (missed != missedCyclesLogged_) {
    logErrorf("MIDIDriver: JACK skipped %llu cycles of MIDI input %d, their messages are lost",
              (unsigned long long)(missed - missedCyclesLogged_), key_);
    missedCyclesLogged_ = missed;
  }
  const uint32_t r = read_.load(std::memory_order_relaxed);
  const uint32_t w = write_.load(std::memory_order_acquire);
  if (r == w) {
    // The ring is read out: the note-offs it refused follow.
    if (!popNoteOff(status, data1)) return false;
    data2 = 0;
    time = clockNanoseconds();
    return true;
  }
  const MIDIInputRecord record = queue_[r % kQueueSize];
  read_.store(r + 1, std::memory_order_release);
  status = uint8_t(record.message);
  data1 = uint8_t(record.message >> 8) & 0x7F;
  data2 = uint8_t(record.message >> 16) & 0x7F;
  time = record.time;
  return true;
}

bool MIDIDriver::takeSysex(uint8_t* destination, size_t capacity, size_t& length) {
  const uint64_t r = sysexRead_.load(std::memory_order_relaxed);
  const uint64_t w = sysexWrite_.load(std::memory_order_acquire);
  const size_t stored = size_t(w - r);
  if (stored == 0) {
    length = 0;
    return false;
  }
  if (stored >= capacity) return false;
  const size_t at = size_t(r % kSysexSize);
  const size_t first = std::min(stored, kSysexSize - at);
  std::memcpy(destination, sysex_.data() + at, first);
  std::memcpy(destination + first, sysex_.data(), stored - first);
  sysexRead_.store(w, std::memory_order_release);
  length = stored;
  return true;
}

void MIDIDriver::flushInput() {
  read_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
  for (auto& word : heldNoteOffs_) word.store(0, std::memory_order_relaxed);
  anyHeldNoteOff_.store(false, std::memory_order_relaxed);
}

// ---- output ----------------------------------------------------------------------------------

void MIDIDriver::lockOutput(int64_t blockStamp, double sampleRate, bool serverCycles) {
  outputLock_.lock();
  if (jackOut_) jackOut_->beginBlock(blockStamp, sampleRate, serverCycles);
}

bool MIDIDriver::queueShortMessage(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset) {
  // Sysex travels through putSysex; its end byte alone is no message.
  if (status < 0x80 || status == 0xF0 || status == 0xF7 || data1 > 127 || data2 > 127) {
    rejected_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  if (jackOut_) {
    if (!isStarted()) return true;
    const uint8_t bytes[3] = {status, data1, data2};
    if (!jackOut_->put(bytes, shortMessageLength(status), offset)) {
      rejected_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    lastSendNs_.store(int64_t(clockNanoseconds()), std::memory_order_relaxed);
    return true;
  }
  outputQueue_.push_back(pack(status, data1, data2));
  return true;
}

void MIDIDriver::submitOutput() {
  if (!outputQueue_.empty()) {
    unitRegistered_ = true;
    DSPWorkerThreadPool::instance()->addWorkUnit(this);
  }
  outputLock_.unlock();
}

bool MIDIDriver::putSysex(const uint8_t* data, size_t length) {
  if (data == nullptr || length < 2 || data[0] != 0xF0 || data[length - 1] != 0xF7) {
    rejected_.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  for (size_t i = 1; i + 1 < length; ++i) {
    if (data[i] > 127) {
      rejected_.fetch_add(1, std::memory_order_relaxed);
      logError("MIDIDriver::putSysex: error preparing sysex header");
      return false;
    }
  }
  if (!isStarted()) return false;
  if (jackOut_) {
    // Due now: at the first frame of the port's next period, before what is due later.
    jackOut_->beginBlock(-1, 0.0, false);
    if (!jackOut_->put(data, length, 0)) {
      rejected_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    lastSendNs_.store(int64_t(clockNanoseconds()), std::memory_order_relaxed);
    return true;
  }
  send(data, length);
  return true;
}

void MIDIDriver::run() {
  outputLock_.lock();
  sending_.swap(outputQueue_);
  outputLock_.unlock();
  if (isStarted()) {
    for (uint32_t m : sending_) {
      const uint8_t bytes[3] = {uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16)};
      send(bytes, shortMessageLength(bytes[0]));
    }
  }
  sending_.clear();
}

}  // namespace korvane
