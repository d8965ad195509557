#pragma once
// The Vandrio Sampler: a twelve-key one-shot sampler. Each pitch class (C = key 0 ... B = key 11)
// has its own media-pool audio file and its own mono output. A note-on of any octave and channel
// starts its key's file from the beginning at the file's own rate, scaled by velocity / 127; a
// note-off (or velocity 0) stops it, All Sound Off and All Notes Off stop every key. A file
// plays once through its first channel and never loops.
//
// The block is a timeline quantised to four samples (an event acts at its offset rounded down to
// a multiple of four) and each key renders four samples at a time, so blocks of one or two
// samples stay silent.
//
// Each key's file is chosen with its "File for ..." choice; the choice is committed at the start
// of the next block, or by the non-GUI idle tick while the module is not processed. A commit
// stops the key first, so no voice reads a file whose use was given back. A block that finds a
// key's choice held by the idle tick leaves that key silent and keeps its events, in order, for
// the start of the next block (a preallocated list; beyond it they are counted and logged). "Main Volume" is
// stored and saved but not applied: the outputs carry the velocity gain only.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "media/media_file.h"
#include "model/block_split.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/audiofile/media_pool_file_choice.h"

namespace korvane {

class CheapoSampler : public Zimble, public MediaPoolUser, public NonGuiIdleListener {
 public:
  static constexpr int32_t kKeys = 12;
  // Parameter ids: 0 to 11 are the keys' file choices.
  static constexpr int32_t kShortcut = 12;
  static constexpr int32_t kMainVolume = 13;

  CheapoSampler();
  ~CheapoSampler() override;

  void initialize() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  void onNonGuiIdle() override;

  // Whether key k has a committed file; changes only when its choice is committed.
  bool hasFile(int32_t key) const { return hasFile_[key].load(std::memory_order_acquire); }
  bool hasPendingFile(int32_t key) const { return choices_[key].hasPending(); }
  // The stored "Main Volume" (not applied to the outputs).
  double mainVolume() const { return mainVolume_.load(std::memory_order_relaxed); }

 private:
  // One key's voice; read and written only by the holder of the key's choice.
  struct Voice {
    float gain = 0.0f;
    double position = 0.0;  // in file frames
    float frames = 0.0f;
    const double* samples = nullptr;  // the file's first channel
    double increment = 0.0;           // file frames per output sample
    bool playing = false;
  };

  // An event kept for the keys (bits 0 to 11) whose choices were not held when it came.
  struct Deferred {
    MIDIEvent event;
    uint16_t keys;
  };
  static constexpr size_t kDeferredEvents = 256;

  // Runs inside a hold of key k's choice that committed a new file (or none).
  void takeFile(int32_t key);
  // The keys an event acts on (bits 0 to 11).
  static uint16_t keysOf(const MIDIEvent& event);
  // Acts on the held ones of keys and keeps the event for the others.
  void handleEvent(const MIDIEvent& event, uint16_t keys, uint16_t held);
  void actOnKey(const MIDIEvent& event, int32_t key);
  void replayDeferred(uint16_t held);
  static void renderVoice(Voice& voice, double* out, uint32_t groups);

  std::atomic<double> mainVolume_{0.0};
  Voice voices_[kKeys];
  MediaPoolFileChoice choices_[kKeys];
  std::atomic<bool> hasFile_[kKeys] = {};
  std::vector<MIDIBlockSegment> segments_;
  std::vector<Deferred> deferred_;  // processing thread
  std::atomic<uint64_t> droppedEvents_{0};
  uint64_t reportedDrops_ = 0;  // idle tick
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
