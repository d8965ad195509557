#pragma once
// The MIDI echo's engine. A held note is only timed; at its release the scheduler builds a
// four-step pattern (echo note-on, note-off, note-on, note-off) from the held time, the echo
// period and the swing, and replays it, each echo note-on quieter by the decay, until the level
// would fall below zero. The played notes go out as dry events; in mono mode everything sent is
// reduced to one sounding note at a time.
//
// Time is counted in samples from the start of the sub-block being run; musical durations are
// in quarter notes at the current tempo and sample rate. A voice keeps its countdown as a due
// time on the scheduler's running sample clock (countdown = due - clock), so a sub-block in
// which no echo is due costs nothing per voice. Voices, step lists, step records, the
// voice table and the three queues are fixed arrays built with the scheduler: nothing allocates
// once it exists. It runs on the processing thread only; the echo module hands every setting
// over to that thread (a mono-mode change included) before calling a setter.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/note_monitor.h"

namespace korvane {

// One step record: the unit of every pool, step list and queue.
struct EchoEvent {
  static constexpr int32_t kFreeNote = 128;

  int32_t note = kFreeNote;  // in a step list relative to 60 (60 = the voice's own note)
  float velocity = 1.0f;     // 0..1
  int32_t status = 144;      // 144 note-on, 128 note-off (no channel bits)
  int32_t channel = 0;
  uint32_t offset = 0;    // sample offset in the current block
  double stepTime = 0.0;  // in a step list: quarter notes from this step to the next
  float detune = 0.0f;
  uint8_t generated = 0;  // 1 for echo pattern steps, 0 for dry events and closing note-offs

  bool isFree() const { return note == kFreeNote; }
  void release() { *this = EchoEvent{}; }
};

// A voice's step list: references into the scheduler's record pool.
struct EchoPattern {
  static constexpr int32_t kCapacity = 48;
  uint8_t free = 1;
  int32_t count = 0;
  std::array<EchoEvent*, kCapacity> steps{};

  // Returns every referenced record to the pool and marks the list free.
  void clear();
};

// One held or echoing note.
struct EchoVoice {
  // One set for all channels: every echo step is on channel 0.
  EchoVoice() : monitor(false) {}
  int32_t note = 0;
  float level = 0.0f;
  float detune = 0.0f;
  double due = 0.0;        // clock time of the next step; of the note-on while held
  int32_t stepIndex = -1;  // -1 while held
  EchoPattern* pattern = nullptr;
  uint8_t free = 1;
  MIDINoteMonitor monitor;  // echo notes sent and not yet ended
};

// A fixed ring of records; a push onto a full ring is dropped and leaves it unchanged.
template <class T, uint32_t N>
class EchoRing {
 public:
  bool push(const T& value) {
    if (count_ == N) return false;
    items_[write_] = value;
    write_ = (write_ + 1) % N;
    ++count_;
    return true;
  }
  bool pop(T& out) {
    if (count_ == 0) return false;
    out = items_[read_];
    read_ = (read_ + 1) % N;
    --count_;
    return true;
  }
  // The i-th record from the oldest.
  T& operator[](uint32_t i) { return items_[(read_ + i) % N]; }
  const T& newest() const { return items_[(write_ + N - 1) % N]; }
  uint32_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == N; }
  void clear() { count_ = read_ = write_ = 0; }

 private:
  std::array<T, N> items_{};
  uint32_t count_ = 0;
  uint32_t read_ = 0;
  uint32_t write_ = 0;
};

class NoteEchoScheduler {
 public:
  static constexpr uint32_t kEventPoolSize = 512;
  static constexpr uint32_t kPatternPoolSize = 128;
  static constexpr uint32_t kVoicePoolSize = 128;
  static constexpr uint32_t kQueueSize = 1024;

  struct VoiceKey {
    int32_t note;
    float detune;
  };

  NoteEchoScheduler();
  NoteEchoScheduler(const NoteEchoScheduler&) = delete;
  NoteEchoScheduler& operator=(const NoteEchoScheduler&) = delete;

  // A note-on; without a free voice the note is only passed on dry and never echoes.
  void noteOn(int32_t note, float velocity, float detune, int32_t offset, int32_t channel);
  // A note-off; true when the scheduler consumed it (the caller then does not pass it on).
  bool noteOff(int32_t note, float detune, int32_t offset, int32_t channel);
  // Runs the sub-block [start, start + length) of a block of blockSize samples.
  void advance(double length, double start, uint32_t blockSize);
  bool popEvent(int32_t& status, int32_t& note, float& velocity, float& detune, int32_t& offset,
                int32_t& channel);
  uint32_t pendingCount() const { return output_.size(); }

  void setPeriod(double quarters) { period_ = quarters; }
  void setSwing(double swing) { swing_ = swing; }
  void setDecay(double decay) { decay_ = decay; }
  // Clamped to 10..500; a value that is not a number is ignored.
  void setTempo(double bpm);
  void setSampleRate(double rate) { sampleRate_ = rate > 0.0 ? rate : 44100.0; }
  // Closes every held and echoing voice; switching on makes the next transfer close the
  // current mono note. Must run on the processing thread, between blocks.
  void setMonoMode(bool on);

  // Read access for the module and tests.
  double tempo() const { return tempo_; }
  double period() const { return period_; }
  double swing() const { return swing_; }
  double decay() const { return decay_; }
  bool monoMode() const { return mono_; }
  uint32_t voiceCount() const { return tableCount_; }
  uint32_t freeVoices() const;
  uint32_t freePatterns() const;
  uint32_t freeEvents() const;
  const EchoEvent& currentMonoNote() const { return current_; }

 private:
  double samples(double quarters) const { return quarters * 60.0 / tempo_ * sampleRate_; }
  double quarters(double samples) const { return samples * tempo_ / 60.0 / sampleRate_; }

  EchoEvent* allocEvent();
  EchoPattern* allocPattern();
  EchoVoice* allocVoice();
  struct TableEntry {
    VoiceKey key;
    EchoVoice* voice;
  };
  // The table slot of the key, or the slot where it would go (found false).
  uint32_t findSlot(const VoiceKey& key, bool& found) const;
  void insertVoice(EchoVoice* voice);
  void removeSlot(uint32_t slot);
  void returnVoice(EchoVoice* voice);

  bool releaseVoice(const VoiceKey& key, int32_t offset, bool close);
  void stepDueVoices(double length, double start);
  bool stepVoice(EchoVoice& voice, double countdown);
  void closeVoiceNotes(EchoVoice& voice, int32_t offset);
  double stepInterval(const EchoVoice& voice) const;
  bool buildPattern(EchoVoice& voice);

  void sortStaging();
  void transfer(const EchoEvent& e);
  void pushOff(const EchoEvent& note, uint32_t offset);
  void closeCurrent();
  void forgetCurrent() { current_.release(); }
  uint32_t lastOffset() const;

  std::array<EchoEvent, kEventPoolSize> events_{};
  uint32_t eventCursor_ = 0;
  std::array<EchoPattern, kPatternPoolSize> patterns_{};
  uint32_t patternCursor_ = 0;
  std::array<EchoVoice, kVoicePoolSize> voices_;
  uint32_t voiceCursor_ = 0;
  // The voice table: held and echoing voices ordered by note, then detune.
  std::array<TableEntry, kVoicePoolSize> table_{};
  uint32_t tableCount_ = 0;

  EchoRing<EchoEvent, kQueueSize> staging_;
  EchoRing<EchoEvent, kQueueSize> output_;
  EchoRing<VoiceKey, kQueueSize> finished_;
  std::vector<MIDIEvent> closing_;  // reused by closeVoiceNotes, reserved once

  double tempo_ = 120.0;
  double sampleRate_ = 44100.0;
  double period_ = 0.5;
  double swing_ = 0.0;
  double decay_ = 0.3;
  bool mono_ = true;
  bool monoSwitchOn_ = false;
  double position_ = 0.0;
  double clock_ = 0.0;  // samples run since the table was last empty
  // No echoing voice is due before this clock time (a bound: it may come early, never late).
  double earliestDue_ = std::numeric_limits<double>::infinity();
  uint32_t blockSize_ = 0;
  EchoEvent current_{};
};

}  // namespace korvane
