#pragma once
// The MIDI file recorder: the MIDI reaching its one input is recorded, in quarter notes, into a
// Standard MIDI File with a tempo map. It follows the tempo and time signature of its sync
// source and then starts on the next bar line; without one it records at 120 bpm in 4/4 from the
// next cycle. It has no outputs and gathers its input as a post-clock listener. "Recording" off
// posts "ZMFR_endRecording", which writes the file on the GUI thread.
//
// Threads: the take (events and tempo map) is guarded by the lock "ZMFR". The tick appends under
// a try-lock (a busy lock skips the block: a start or end is running); a start from an ordinary
// thread takes the lock and empties the take, a start on a processing thread becomes a request
// the next tick carries out; the end takes the lock, stops capture, copies the take out and
// writes the file outside it. The map nodes come from a PendingNodePool topped up on the
// non-GUI idle tick; an event that finds no node is dropped and counted, never the note-off of
// a recorded note-on.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/clock_registration.h"
#include "media/midi_file_writer.h"
#include "model/clock_listener.h"
#include "model/data_recorder.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/midi/pending_event_pool.h"
#include "runtime/threads.h"

namespace korvane {

class MIDIFileRecorder : public Zimble,
                         public ClockListener,
                         public NonGuiIdleListener,
                         public DataRecorder {
 public:
  enum Ids : int32_t {
    kFile = 0,
    kRecording = 1,
    kElapsed = 2,
    kNewFile = 3,
    kTake = 4,
    kAddToPool = 5,
    kNeverOverwrite = 6,
    kSaveFilename = 7,
    kType1 = 8,
  };
  static constexpr const char* kEndCommand = "ZMFR_endRecording";

  MIDIFileRecorder();
  ~MIDIFileRecorder() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override {}
  void initialize() override;
  void preDSPInfoChanged() override { registration_.beforeChange(*this); }
  void dspSettingsChanged() override { registration_.afterChange(*this); }
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void tick(uint64_t stamp, bool isPre) override;
  void onNonGuiIdle() override;
  bool isRecording() const override { return capturing_.load(std::memory_order_acquire); }

  void startRecording();
  void endRecording();

  double recordPosition() const { return recordPosition_.load(std::memory_order_relaxed); }
  int takeNumber() const { return takeNumber_.load(std::memory_order_relaxed); }
  // The file the last end wrote or tried, and whether it reached the disk.
  std::string lastWrittenFile() const;
  bool lastWriteSucceeded() const { return lastWriteSucceeded_.load(std::memory_order_relaxed); }
  size_t capturedEvents();
  PendingNodePool& pool() { return pool_; }
  const ClockRegistration& registration() const { return registration_; }

 private:
  using EventStore = std::multimap<double, MIDIEvent, std::less<double>,
                                   PendingNodeAllocator<std::pair<const double, MIDIEvent>>>;
  using TempoStore = std::map<double, MidiTempoChange, std::less<double>,
                              PendingNodeAllocator<std::pair<const double, MidiTempoChange>>>;
  // Empties the take and arms or starts capture; under lock_.
  void beginTake();
  void captureBlock(const TransportInfo* transport, double blockSeconds, uint32_t n);
  void addTempo(double at, const MidiTempoChange& change);
  // Shows the take number in "Current take" and tells its listeners.
  void showTakeNumber();
  bool followsTransport() const { return getSyncSource() != nullptr; }

  Mutex lock_{"ZMFR"};
  PendingNodePool pool_;
  PendingNoteOffReserve reserve_{pool_};
  EventStore events_;
  TempoStore tempoMap_;
  double lastBarStart_ = -1.0;
  double barPosition_ = 0.0;
  double currentTempo_ = 120.0;
  std::atomic<double> recordPosition_{0.0};
  std::atomic<bool> capturing_{false};
  std::atomic<bool> recordRequested_{false};
  std::atomic<bool> startRequested_{false};
  std::atomic<bool> newFilePerRecord_{false};
  std::atomic<bool> addToMediaPool_{false};
  std::atomic<bool> neverOverwrite_{false};
  std::atomic<bool> saveAsType1_{true};
  std::atomic<int> takeNumber_{0};
  std::atomic<bool> lastWriteSucceeded_{false};
  mutable std::mutex names_;  // filePath_ and lastWrittenFile_
  std::string filePath_;
  std::string lastWrittenFile_;
  ClockRegistration registration_{this, ClockRegistration::List::Post};
  IdleRegistration idle_{nullptr, this};
  // "Current take", kept for the tick, which shows the number of a take it starts: a lookup in
  // the parameter table fails there while another thread holds the parameter lock.
  Parameter* take_ = nullptr;
};

}  // namespace korvane
