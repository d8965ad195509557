#pragma once
// The arpeggiator: the notes held on the MIDI input played one at a time, in the order of the
// "Arp Mode", optionally doubled into one or two higher octaves. Variant 0 steps by a note length
// ("Duration") at the followed transport's tempo (120 bpm without one), variant 1 reads the step
// in quarter notes from its audio input, variant 2 steps on each input sample of exactly 1.0.
//
// ArpeggiatorEngine keeps the held notes (a fixed pool of 512 records), their playing order and
// the step timing, and queues the messages to send in a fixed ring of 1024; it runs on the
// processing thread only and never allocates. Parameter reactions on other threads post their
// value to the module's hand-off queue; process hands every posted value to the engine before
// its first event, so nothing that process walks is changed under it.

#include <array>
#include <cstdint>
#include <vector>

#include "model/handoff.h"
#include "model/zimble.h"
#include "runtime/random.h"

namespace korvane {

// One held entry or queued message of the engine.
struct ArpNote {
  int32_t note = 128;  // 0..127; 128 marks a free record
  float velocity = 1.0f;
  int32_t status = 0x90;
  int32_t channel = 0;
  uint32_t serial = 0;  // low 24 bits: arrival number; high 8 bits: octave copy index
  int32_t offset = 0;
  uint8_t released = 0;

  bool isFree() const { return note == 128; }
  uint32_t octave() const { return serial >> 24; }
};
static_assert(sizeof(ArpNote) == 28);

class ArpeggiatorEngine {
 public:
  static constexpr uint32_t kPoolSize = 512;
  static constexpr uint32_t kQueueSize = 1024;
  static constexpr int32_t kNoneSounding = 1024;

  ArpeggiatorEngine();

  void noteOn(int32_t note, float velocity, int32_t channel);
  bool noteOff(int32_t note, int32_t offset, int32_t channel);
  void reset();
  // Lets `length` samples pass from `start` in the block, firing the events that fall inside.
  void advance(double length, double start);
  // One event now, at offset (the trigger variant).
  void nextEvent(int32_t offset);
  bool popEvent(int32_t& status, int32_t& note, float& velocity, int32_t& offset,
                int32_t& channel);
  uint64_t pendingEventCount() const { return outCount_; }

  void setArpMode(int32_t mode);
  void setPlayMode(int32_t playMode);
  void setDuration(double quarters);
  void setOctaveRange(int32_t range);
  void setVelocityMode(int32_t mode);
  void setGateRatio(double ratio);
  void setSwing(double swing);
  void setOneNoteRepeat(bool on) { oneNoteRepeat_ = on; }
  void setProportionalDivision(bool on) { proportionalDivision_ = on; }
  void setTempo(double bpm);
  void setSampleRate(double rate) { sampleRate_ = rate > 0.0 ? rate : 44100.0; }
  void setBlockSize(uint32_t size) { blockSize_ = size > 0 ? size : 512; }
  void setActive(bool active);
  // The random modes' generator, seeded at construction; tests seed it for a known order.
  void seedRandom(uint32_t seed) { random_.seed(seed); }

  // The step length in quarter notes of a "Duration" choice; 1.0 for any other index.
  static double durationOfChoice(int32_t index);

  // Read access for the module and tests.
  size_t heldCount() const { return heldList_.size(); }
  const ArpNote& heldAt(size_t i) const { return *heldList_[i]; }
  uint32_t recordsInUse() const { return recordsInUse_; }
  int32_t cursor() const { return cursor_; }
  int32_t octaveRange() const { return octaveRange_; }
  int32_t arpMode() const { return mode_; }
  int32_t playMode() const { return playMode_; }
  double tempo() const { return tempo_; }
  double duration() const { return duration_; }
  bool waitingForChord() const { return waitingForChord_; }

 private:
  using Step = void (ArpeggiatorEngine::*)();

  ArpNote* allocateNote();
  void freeNote(ArpNote* r);
  void insertEntry(ArpNote* r);
  void insertAt(ArpNote* r, size_t i, bool byPitch);
  int32_t indexOfSerial(uint32_t serial) const;
  void releaseEntry(uint32_t serial);
  void removeEntry(uint32_t serial);
  void sortForMode(int32_t mode);
  bool pickNext(ArpNote& out);
  void stepLooped();
  void stepOneShot();
  double segmentLength();
  void pushOutput(const ArpNote& r);
  void emitStep(ArpNote r);
  void addOctaveCopies(int32_t k);
  void removeOctaveCopies(int32_t k);
  void waitForChord();
  void runEvents(double length, Step step, bool looped);
  bool holdsSingleNote() const;
  double chordWait() const { return sampleRate_ * 0.03125; }
  void endChordWait();

  std::array<ArpNote, kPoolSize> notePool_{};
  uint32_t poolCursor_ = 0;
  uint32_t recordsInUse_ = 0;
  std::vector<ArpNote*> heldList_;
  std::array<ArpNote, kQueueSize> outQueue_{};
  uint64_t outCount_ = 0;
  uint32_t outRead_ = 0;
  uint32_t outWrite_ = 0;
  int32_t cursor_ = -1;
  int32_t soundingSerial_ = kNoneSounding;
  ArpNote sustainedNote_{};
  int32_t mode_ = 0;
  int32_t playMode_ = 0;
  bool disabled_ = true;
  bool oneNoteRepeat_ = false;
  bool proportionalDivision_ = false;
  int32_t serialCounter_ = 0;
  bool directionUp_ = true;
  bool singleNotePicked_ = false;
  bool sustainPending_ = true;
  double tempo_ = 120.0;
  double sampleRate_ = 44100.0;
  uint32_t blockSize_ = 512;
  double duration_ = 0.25;
  double gateRatio_ = 0.1;
  double pendingGateRatio_ = 0.1;
  double swing_ = 0.0;
  bool swingLong_ = true;
  int32_t octaveRange_ = 0;
  int32_t velocityMode_ = 0;
  float velocityOverride_ = 0.0f;
  bool waitingForChord_ = false;
  bool runActive_ = false;
  int32_t noteOnsInRun_ = 0;
  int32_t stepState_ = 0;
  double timeToNextEvent_ = 0.0;
  double blockPosition_ = 0.0;
  double chordCountdown_ = 0.0;
  double offPartSamples_ = 0.0;
  Random15 random_;
};

class ZimbleArpeggiator : public Zimble {
 public:
  explicit ZimbleArpeggiator(int32_t variant = 0);
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void initialize() override;
  void process() override;
  // Transport starts and stops change nothing: the held notes and the timing carry on.
  void start() override {}
  void stop() override {}

  int32_t variant() const { return variant_; }
  ArpeggiatorEngine& engine() { return engine_; }
  // Values posted by parameter reactions and not yet taken by process.
  bool settingsPending() const { return !settings_.empty(); }

 private:
  struct Setting {
    int32_t id;
    double value;
  };
  void post(int32_t id);
  void applySettings();
  void applySetting(const Setting& s);
  void processTimed(uint32_t n);
  void processTriggered(uint32_t n);
  void trigger(int32_t offset, std::vector<MIDIEvent>& out);
  bool appendEvent(std::vector<MIDIEvent>& out, int32_t offset);
  void sendQueued(std::vector<MIDIEvent>& out);
  void passOn(const MIDIEvent& e, int32_t at, std::vector<MIDIEvent>& out);
  void followTempo();
  void durationFromInput(const double* samples, int32_t offset, uint32_t n);

  const int32_t variant_;
  ArpeggiatorEngine engine_;
  double lastTempo_ = 120.0;
  bool hasSyncSource_ = false;
  bool noteOffOutputNotCounted_ = false;
  bool noteOffInputTriggers_ = false;
  int32_t lastEmittedNote_ = -1;
  int32_t lastOffset_ = 0;  // offset of the last event sent in this block
  int32_t blockLast_ = 0;   // the block's last offset
  HandOffQueue<Setting, 64> settings_;
};

}  // namespace korvane
