#pragma once
// Step Sequencer: a grid of 64 note patterns of up to 32 steps (a 32nd note each) over 128 note
// numbers, played on all 16 MIDI channels at once, each channel playing one pattern. The
// pattern of a channel comes from the channel table or, in play-list mode, from the play list,
// whose entries chain patterns with their own tempo and length. The module runs on its own
// clock and publishes its transport as a sync source, or follows another source.
//
// Threads: the whole playback runs in the sync-source publication at the start of a cycle
// (notifyListeners); process only hands the prepared events to the MIDI output. The panel's
// accessors and the file loads run on the GUI thread and store grid cells, flags, table values
// and play-list fields as single relaxed atomic words, which playback reads when it schedules
// a pattern. "Play" reaches playback through the request queue. A resized play list is
// published whole; playback adopts it at the start of a cycle and hands the list it replaces
// back, which the GUI thread frees later, so no list is freed while playback reads it. The
// schedule and the event vector are allocated up front: a pattern start allocates nothing.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/handoff.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "modules/control/midi_value_support.h"

namespace korvane {

// One play-list entry: the 0-based sequence of each MIDI channel (64 = none), the tempo in
// beats per minute and the pattern length in steps.
struct PlayListEntry {
  int32_t sequences[16];
  float tempo;
  int32_t steps;
};
static_assert(sizeof(PlayListEntry) == 72);

class MIDIStepSequencer;

// Builds the sequencer's panel (installed by the editor panels); without it the generic editor
// shows.
using MIDIStepSequencerEditorFactory = ContainedGUI* (*)(MIDIStepSequencer* module,
                                                         void* parentWindow);
void setMIDIStepSequencerEditorFactory(MIDIStepSequencerEditorFactory factory);

class MIDIStepSequencer : public Zimble, public SyncSource {
 public:
  static constexpr const char* kTypeId = "com.korvane.MidiStepSequencer";
  enum ParameterId : int32_t {
    kBPM = 0,
    kSequence = 1,
    kSteps = 2,
    kChannel = 3,
    kPlaylistMode = 4,
    kPlay = 5,
    kFirstChannelSequence = 6,  // "Sequence for Channel 1" .. 16: ids 6 .. 21
  };
  static constexpr int32_t kSequenceCount = 65;  // 64 user sequences and the "none" sequence
  static constexpr int32_t kNoSequence = 64;
  static constexpr int32_t kStepCount = 32;
  static constexpr int32_t kNoteCount = 128;
  static constexpr size_t kSequenceBytes = size_t(kStepCount) * kNoteCount;  // 4096
  static constexpr size_t kGridBytes = kSequenceBytes * kSequenceCount;      // 266,240
  static constexpr size_t kUserGridBytes = kSequenceBytes * 64;              // 262,144
  static constexpr size_t kTableBytes = 64;
  static constexpr size_t kDataFileBytes = kUserGridBytes + kTableBytes;  // 262,208
  // Largest play list a board may ask for.
  static constexpr int64_t kMaxPlayListSize = 4096;
  // The schedule: the note-ons of step k form slot 2k, the note-offs just before step k slot
  // 2k - 1; every slot holds one time and at most one event of each channel and note.
  static constexpr size_t kScheduleSlots = size_t(kStepCount) * 2;
  static constexpr size_t kSlotRoom = size_t(16) * kNoteCount;
  // The event vector's room: one step of every channel and note, ends and starts, plus the
  // 32 controller events of a stop.
  static constexpr size_t kEventRoom = size_t(16) * kNoteCount * 2 + 32;

  MIDIStepSequencer();
  ~MIDIStepSequencer() override;

  // ---- module ----
  void preSave() override;
  void postLoad() override;
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void start() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  std::string getOwnerUID() const override { return getUID(); }

  // ---- sync source: playback for the coming block, then the hand-on ----
  void notifyListeners() override;

  // ---- grid and channel table (indices unchecked: sequence 0..64, step 0..31, note 0..127,
  // channel 0..15) ----
  uint8_t stepValue(int32_t sequence, int32_t step, int32_t note) const;
  void setStepValue(int32_t sequence, int32_t step, int32_t note, uint8_t value);
  bool activeNote(int32_t sequence, int32_t note) const;
  void updateActiveNotes();
  int32_t channelSequence(int32_t channel) const;
  void setChannelSequence(int32_t channel, int32_t sequence);

  // ---- play list (GUI thread) ----
  // The list last published, for reading and editing in place (fields are plain words that
  // playback reads with relaxed loads).
  std::vector<PlayListEntry>& playList() { return *latest_; }
  PlayListEntry* playListEntry(uint32_t index);
  void setPlayListEntry(uint32_t index, const PlayListEntry& entry);
  void resizePlayList(uint32_t count);
  bool setPlayListStart(uint32_t n);  // 1-based
  uint32_t playListStart() const { return startIndex_.load(std::memory_order_relaxed) + 1; }
  bool setPlayListEnd(uint32_t n);  // 1-based
  uint32_t playListEnd() const { return endIndex_.load(std::memory_order_relaxed) + 1; }
  uint32_t currentEntry() const { return currentEntry_.load(std::memory_order_relaxed); }
  bool setDefaultBPM(float tempo);
  float defaultBPM() const { return defaultTempo_; }
  bool setDefaultNumSteps(int32_t n);
  int32_t defaultNumSteps() const { return defaultSteps_; }
  void resetPlayList();
  // Frees the lists playback handed back (also done by every resize).
  void releaseRetiredPlayLists();

  // ---- transport as the panel sees it ----
  bool playState() const { return playState_.load(std::memory_order_relaxed); }
  void togglePlay();
  double barPosition() const { return barPosition_.load(std::memory_order_relaxed); }

  // ---- data files ----
  void manualLoad(const std::string& path);
  void manualSave(const std::string& path);

  // The time signature of a pattern of n steps (1..32): n/32 in lowest terms with the
  // denominator raised to at least 4; false for other n.
  static bool timeSignatureForSteps(int32_t n, int32_t& numerator, int32_t& denominator);
  // A new play-list entry: none on every channel, the default tempo and step count.
  PlayListEntry newEntry() const;

  // Tests and the benchmark: the events prepared for the current block.
  const std::vector<MIDIEvent>& preparedEvents() const { return events_; }
  size_t scheduledCount() const { return scheduledCount_; }

 private:
  struct ScheduledNote {
    uint8_t status, data1, data2, unused;
  };
  using PlayListVector = std::vector<PlayListEntry>;

  void tick();
  void emitBlock(const TransportInfo* src, uint32_t block, double seconds);
  void emitRange(double from, double to, double span, uint32_t first, uint32_t width,
                 uint32_t block);
  void scheduleBar(bool restart);
  void setTimeSignatureForSteps(int32_t n);
  void stopFromPlayback();
  void adoptPendingPlayList();
  void publishPlayList(PlayListVector* list);
  // The entry playback reads, its fields loaded one by one; false when the list has none.
  bool loadEntry(uint32_t index, PlayListEntry& out) const;
  void clampedRange(uint32_t size, uint32_t& start, uint32_t& end) const;
  double blockTempo() const;
  bool readBool(int32_t id) const;
  double readReal(int32_t id, double fallback) const;
  static bool readBool(const Parameter* p);
  static double readReal(const Parameter* p, double fallback);
  void recomputeActive(int32_t sequence, int32_t note);
  void storeGridBytes(const uint8_t* bytes, size_t count);
  void loadGridBytes(uint8_t* bytes, size_t count) const;
  void storeTable(const int32_t* values);
  void loadTable(int32_t* values) const;
  void popup(const std::string& text);

  // Grid (sequence x 4096 + step x 128 + note) and its flags (sequence x 128 + note).
  std::unique_ptr<int8_t[]> grid_;
  std::unique_ptr<uint8_t[]> activeNotes_;
  std::array<int32_t, 16> channelSequences_{};

  // Play list: latest_ (GUI thread) is the list published last, pending_ one that playback has
  // not taken up yet, active_ the one playback reads.
  PlayListVector* latest_ = nullptr;
  std::atomic<PlayListVector*> pending_{nullptr};
  PlayListVector* active_ = nullptr;
  HandOffQueue<PlayListVector*, 8> retired_;
  std::atomic<uint32_t> startIndex_{0}, endIndex_{0};
  std::atomic<uint32_t> currentEntry_{0}, nextEntry_{0};
  float defaultTempo_ = 120.0f;
  int32_t defaultSteps_ = 32;

  // Playback state (cycle thread unless noted).
  RequestQueue<uint8_t, 16> playRequests_;  // 1 start, 0 stop; posted by "Play"
  std::atomic<bool> playState_{false};      // mirror of "Play" for the panel
  std::atomic<double> barPosition_{0.0};    // read by the panel
  bool synced_ = false, wasSynced_ = false;
  bool playing_ = false, startRequested_ = false, stopRequested_ = false;
  bool timeSignaturePending_ = false;
  int32_t pendingSteps_ = 32;
  double tempo_ = 120.0;
  double patternPosition_ = 0.0;
  double patternStart_ = 0.0;
  double quarterNotesPerSample_ = 0.0;
  double samplePosition_ = 0.0;
  double barLength_ = 4.0;
  int32_t steps_ = 32;
  bool playlistMode_ = false;  // read at the start of each tick
  // Slot s holds slotCount_[s] events at slotTime_[s] (quarter notes from the pattern start),
  // in the order they were added; slots ascend in time.
  std::unique_ptr<ScheduledNote[]> slots_;
  std::array<uint32_t, kScheduleSlots> slotCount_{};
  std::array<double, kScheduleSlots> slotTime_{};
  size_t slotsUsed_ = 0;
  size_t scheduledCount_ = 0;
  std::vector<MIDIEvent> events_;
  SyncSourceManager* manager_ = nullptr;
  // Kept for playback on the cycle thread, which reads BPM, Steps and Playlist Mode, sets Play,
  // and enables or disables BPM, Steps and Play as a sync source comes and goes: a lookup in the
  // parameter table fails there while another thread holds the parameter lock.
  Parameter* bpmParameter_ = nullptr;
  Parameter* stepsParameter_ = nullptr;
  Parameter* playlistModeParameter_ = nullptr;
  Parameter* playParameter_ = nullptr;
};

}  // namespace korvane
