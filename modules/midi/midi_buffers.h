#pragma once
// MIDI buffers: the MIDI passing through is captured into a looping buffer, played back from it
// and, on "Save", written to a Standard MIDI File. MIDIBuffer measures the buffer in samples
// (length in milliseconds, traversed at "Speed"); MIDISyncedBuffer in quarter notes at the tempo
// of the followed transport (120 bpm without one), silent while that transport stops.
//
// Threads: process owns the stored events, the held notes and the position; it takes the buffer
// lock by try-lock and skips the block when the lock is busy. Stored events take their nodes from
// a PendingNodePool and held notes from a HeldNotePool, both topped up on the non-GUI idle tick;
// an event that finds no node is dropped and counted (never the note-off of a captured note-on),
// a note-on played from the buffer that cannot be tracked is not sent. Parameter reactions store
// plain atomic values; restarts and clears are requests that process carries out at its next
// block start. The save runs on the idle tick: it copies the events under the lock (polled every
// 10 ms) and writes the file outside it.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/audio/held_note_pool.h"
#include "modules/midi/pending_event_pool.h"
#include "runtime/threads.h"

namespace korvane {

// The two buffers' shared state and block; Pos is the buffer's time unit (samples or quarters).
template <class Pos>
class MIDIBufferModule : public Zimble, public NonGuiIdleListener {
 public:
  // Parameter ids; "Speed" exists only in the sample buffer, shifting the later ones by one.
  struct Ids {
    int32_t mode = 0, length = 1, loopIn = 2, loopOut = 3, clear = 4, speed = -100;
    int32_t file, save, newFile, take, neverOverwrite, type1;
  };

  ~MIDIBufferModule() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void start() override;
  void initialize() override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;
  // Idle tick: pool top-ups, drop reports and a requested save.
  void onNonGuiIdle() override;

  const Ids& ids() const { return ids_; }
  Pos position() const { return position_; }
  Pos loopStart() const { return loopStart_.load(std::memory_order_relaxed); }
  Pos loopEnd() const { return loopEnd_.load(std::memory_order_relaxed); }
  size_t storedEvents() const { return events_.size(); }
  size_t heldNotes() const { return held_.count(0); }
  int takeNumber() const { return takeNumber_.load(std::memory_order_relaxed); }
  // The file the last save wrote or tried, and whether it reached the disk.
  const std::string& lastSavedFile() const { return lastSavedFile_; }
  bool lastSaveWritten() const { return lastSaveWritten_; }
  PendingNodePool& pool() { return pool_; }
  HeldNotePool& heldPool() { return held_; }

 protected:
  MIDIBufferModule(bool hasSpeed, const char* typeId, const char* typeName, const char* lockName);
  // This block's time base: false when the followed transport stops. unitsPerSample is the
  // buffer's advance per output sample, advance the block's.
  virtual bool timeBase(uint32_t n, double& unitsPerSample, Pos& advance) = 0;
  virtual void computeLoopBounds() = 0;
  // A stored position in quarter notes at 120 bpm (what the file gets).
  virtual double quartersOf(Pos p) const = 0;
  void setLoopBounds(Pos a, Pos b);
  double parameterDouble(int32_t id);
  bool parameterBool(int32_t id);

  Ids ids_;
  bool followsTransport_ = false;

 private:
  using Store = std::multimap<Pos, MIDIEvent, std::less<Pos>,
                              PendingNodeAllocator<std::pair<const Pos, MIDIEvent>>>;
  void releaseHeldNotes(std::vector<MIDIEvent>& out, int32_t offset);
  void playRange(Pos from, Pos to, double unitsPerSample, int32_t outputOffset,
                 std::vector<MIDIEvent>& out);
  void capture(const std::vector<MIDIEvent>& in, double unitsPerSample);
  void mergeInto(std::vector<MIDIEvent>& out, const std::vector<MIDIEvent>& passed);
  void save();

  // "Clear Buffer", kept for the processing thread, which turns it off after a clear: a lookup
  // in the parameter table fails there while another thread holds the parameter lock.
  Parameter* clear_ = nullptr;
  PendingNodePool pool_;
  PendingNoteOffReserve reserve_{pool_};
  Store events_;
  HeldNotePool held_;
  Mutex lock_;
  std::vector<MIDIEvent> played_;  // this block's playback, before the merge
  Pos position_{};
  bool wasPlaying_ = false;
  std::atomic<Pos> loopStart_{};
  std::atomic<Pos> loopEnd_{};
  std::atomic<int32_t> mode_{0};
  std::atomic<bool> restartRequested_{false};
  std::atomic<bool> startRequested_{false};
  std::atomic<bool> clearRequested_{false};
  std::atomic<bool> saveRequested_{false};
  std::atomic<bool> newFilePerRecord_{false};
  std::atomic<bool> neverOverwrite_{false};
  std::atomic<bool> saveAsType1_{true};
  std::atomic<int> takeNumber_{0};
  std::string lastBasePath_;  // idle thread
  std::string lastSavedFile_;
  bool lastSaveWritten_ = false;
  IdleRegistration idle_{nullptr, this};
};

class MIDIBuffer : public MIDIBufferModule<uint64_t> {
 public:
  MIDIBuffer();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  int64_t lengthSamples() const { return lengthSamples_.load(std::memory_order_relaxed); }
  double speed() const { return speed_.load(std::memory_order_relaxed); }

 protected:
  bool timeBase(uint32_t n, double& unitsPerSample, uint64_t& advance) override;
  void computeLoopBounds() override;
  double quartersOf(uint64_t p) const override;

 private:
  std::atomic<int64_t> lengthSamples_{0};
  std::atomic<double> speed_{1.0};
};

class MIDISyncedBuffer : public MIDIBufferModule<double> {
 public:
  MIDISyncedBuffer();

 protected:
  bool timeBase(uint32_t n, double& unitsPerSample, double& advance) override;
  void computeLoopBounds() override;
  double quartersOf(double p) const override { return p; }
};

}  // namespace korvane
