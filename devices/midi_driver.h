#pragma once
// One MIDI port of the computer: an input port keeps what arrives, each short
// message with its receive time, until the device module takes it inside the
// processing cycle; an output port sends system-exclusive messages at once and
// queues short messages during the cycle, which the generic worker sends after
// it. ALSA ports and the port listing go through RtMidi. A JACK MIDI input is
// read by the driver's own JACK client, so that every message carries the time
// of its own frame rather than the time its period was handed over (RtMidi
// gives all the messages of a period one time). A JACK MIDI output is written
// by the driver's own JACK client too: each short message goes out at the
// frame of its sample offset in its block (RtMidi writes everything at the
// start of a period), the blocks' frames one after the other a steady distance
// ahead of the server's clock.
//
// Threads: construction, start, stop and destruction on the GUI thread; the
// receive path on RtMidi's thread or the JACK process thread; readEvent,
// takeSysex, flushInput and the output queueing on the processing thread; run
// on the generic worker.
//
// The input ring and the sysex store are single-producer single-consumer
// without locks. When the ring is full a new message is refused and counted; a
// refused note-off is remembered in a per-channel-and-note table and delivered
// once the ring has been read, so a full ring never leaves a note hanging.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/worker_pool.h"
#include "runtime/threads.h"

class RtMidiIn;
class RtMidiOut;

namespace korvane {

struct MIDIInputRecord {
  uint32_t message = 0;  // status | data1 << 8 | data2 << 16
  uint32_t unused = 0;
  uint64_t time = 0;  // receive time, nanoseconds of MIDIDriver::clockNanoseconds
};

// Bytes of a short message with this status (status included): channel messages, system
// common messages other than sysex, and system real-time messages (clock, start, stop ...).
size_t shortMessageLength(uint8_t status);

class MIDIDriver : public WorkUnit {
 public:
  static constexpr uint32_t kQueueSize = 4096;
  static constexpr size_t kSysexSize = 65536;

  // Opens the port of the registry key; throws std::runtime_error
  // ("Cannot open MIDI input" / "Cannot open MIDI output") with an error line.
  explicit MIDIDriver(int key);
  // A driver without a platform port: what the output sends goes to `sink`
  // (tests and bridges); an input is fed through receive().
  MIDIDriver(bool isInput, std::function<void(const uint8_t*, size_t)> sink);
  ~MIDIDriver() override;
  MIDIDriver(const MIDIDriver&) = delete;
  MIDIDriver& operator=(const MIDIDriver&) = delete;

  // The monotonic clock of all receive times, nanoseconds.
  static uint64_t clockNanoseconds();

  void start();
  void stop();
  bool isStarted() const { return started_.load(std::memory_order_acquire); }
  bool isInput() const { return isInput_; }

  // ---- input (receive: the port's thread; the rest: processing thread) ----
  // One complete message as the port delivers it (a sysex message may come in
  // chunks: the first starts with 0xF0, the last ends with 0xF7).
  void receive(const uint8_t* bytes, size_t length, uint64_t timeNs);
  // The next message: status as received, both data bytes masked to 7 bits.
  bool readEvent(uint8_t& status, uint8_t& data1, uint8_t& data2, uint64_t& time);
  // The sysex bytes received since the last call, when fewer than capacity;
  // false (and nothing taken) when empty or larger.
  bool takeSysex(uint8_t* destination, size_t capacity, size_t& length);
  // Drops every unread message (and every remembered note-off).
  void flushInput();
  // Messages refused because the ring was full, and sysex messages dropped
  // because the store was full, since the driver was made.
  uint64_t overflowCount() const { return overflows_.load(std::memory_order_relaxed); }
  uint64_t sysexOverflowCount() const { return sysexOverflows_.load(std::memory_order_relaxed); }
  // JACK cycles the driver's JACK input client was not run in (the server went on without a
  // client that ran late): what the source sent in them is lost.
  uint64_t missedCycleCount() const { return missedCycles_.load(std::memory_order_relaxed); }
  // The last kMissedRuns runs of such cycles, as the server's frames [from, to) (they wrap).
  struct MissedRun {
    uint32_t from = 0;
    uint32_t to = 0;
  };
  static constexpr uint32_t kMissedRuns = 64;
  std::vector<MissedRun> missedRuns() const;

  // ---- output (processing thread) ----
  // Between lockOutput and submitOutput: the block the queued messages belong to (its first
  // sample's stamp and the block's sample rate); their offsets count from its start.
  // `serverCycles`: the board plays in the cycles of the JACK server (a JACK stream drives it).
  void lockOutput(int64_t blockStamp = -1, double sampleRate = 0.0, bool serverCycles = false);
  // Appends one short message: a channel, system common or real-time message. A status below
  // 0x80, the sysex bytes 0xF0 and 0xF7, or a data byte above 127 is refused (false, counted),
  // never sent.
  // The offset places it in the block on a JACK output; other ports send in queue order.
  bool queueShortMessage(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset = 0);
  // Hands the queue to the generic worker and releases the output lock.
  void submitOutput();
  // Sends one system-exclusive message (F0 ... F7, data bytes 0..127) at once.
  bool putSysex(const uint8_t* data, size_t length);
  uint64_t rejectedCount() const { return rejected_.load(std::memory_order_relaxed); }
  // Short and system-exclusive messages handed to the port: written into the periods of a JACK
  // output (its All Notes Off included), or sent.
  uint64_t sentCount() const { return sent_.load(std::memory_order_relaxed); }
  // A JACK output holds messages, or a stop's All Notes Off, not yet written into a period;
  // once false, sentCount() counts all it was handed.
  bool jackOutputPending() const;
  // Worker thread: sends the queued short messages while started.
  void run() override;

 private:
  void send(const uint8_t* bytes, size_t length);
  void pushRecord(uint32_t message, uint64_t time);
  // The JACK input's process thread: a run of cycles its client was left out of.
  void noteMissedRun(uint32_t from, uint32_t to);
  bool popNoteOff(uint8_t& status, uint8_t& data1);
  // Appends a sysex chunk to the store, or drops it (counted) when it does not fit.
  bool appendSysex(const uint8_t* bytes, size_t length);
  void openJackInput(const std::string& source);
  void openJackOutput(const std::string& destination);

  // The driver's own JACK client for a JACK MIDI input port, and for an output port.
  struct JackInput;
  struct JackOutput;

  int key_ = -1;
  bool isInput_ = false;
  std::atomic<bool> started_{false};
  // Steady-clock nanoseconds of the last message handed to the output port.
  std::atomic<int64_t> lastSendNs_{0};
  std::unique_ptr<RtMidiIn> in_;
  std::unique_ptr<RtMidiOut> out_;
  std::unique_ptr<JackInput> jack_;
  std::unique_ptr<JackOutput> jackOut_;
  std::function<void(const uint8_t*, size_t)> sink_;

  std::vector<MIDIInputRecord> queue_;
  std::atomic<uint32_t> write_{0};  // counters; index = counter % kQueueSize
  std::atomic<uint32_t> read_{0};
  std::atomic<uint64_t> overflows_{0};
  uint64_t overflowsLogged_ = 0;  // reader side
  std::atomic<uint64_t> missedCycles_{0};
  uint64_t missedCyclesLogged_ = 0;  // reader side
  // The runs of missed cycles: a slot is written before the count that publishes it.
  struct MissedRunSlot {
    std::atomic<uint32_t> from{0};
    std::atomic<uint32_t> to{0};
  };
  MissedRunSlot missedRuns_[kMissedRuns];
  std::atomic<uint32_t> missedRunCount_{0};
  std::atomic<uint64_t> sent_{0};
  // Note-offs the full ring refused: one bit per channel and note.
  std::atomic<uint64_t> heldNoteOffs_[32] = {};
  std::atomic<bool> anyHeldNoteOff_{false};

  // The sysex store: a byte ring of kSysexSize bytes, filled by the receive
  // side and emptied whole by takeSysex.
  std::vector<uint8_t> sysex_;
  std::atomic<uint64_t> sysexWrite_{0};  // counters; index = counter % kSysexSize
  std::atomic<uint64_t> sysexRead_{0};
  bool sysexOpen_ = false;      // receive side: a chunked message has not ended yet
  bool droppingSysex_ = false;  // receive side: the rest of a dropped chunked message
  std::atomic<uint64_t> sysexOverflows_{0};

  Mutex outputLock_{"OMM"};
  std::vector<uint32_t> outputQueue_;  // guarded by outputLock_
  std::vector<uint32_t> sending_;      // worker only
  std::atomic<uint64_t> rejected_{0};
  bool unitRegistered_ = false;
};

}  // namespace korvane
