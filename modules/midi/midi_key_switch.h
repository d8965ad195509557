#pragma once
// MIDI key switch: everything received leaves on one channel, the current one, and key-switch
// notes choose it. Each of the 16 output channels may own one note ("KS Channel n", 0..127 or
// 128 "Not Used"); playing it makes that channel current and is never passed on. On a change
// the module can close the old channel's sounding notes, lift its sustain pedal and send it an
// all-notes-off.
//
// Threads: parameter reactions (any thread) change the note table one atomic entry at a time,
// so the lookup process makes per event always sees a whole entry; the options and the pedal
// mask are atomics too. The current channel and the note monitor belong to process.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "model/note_monitor.h"
#include "model/zimble.h"

namespace korvane {

class MIDIKeySwitch : public Zimble, public MIDINoteMonitor {
 public:
  static constexpr uint8_t kNotUsed = 128;   // parameter value and channel-note entry: no note
  static constexpr uint8_t kNoChannel = 0xFF;  // note-table entry: not a key-switch note
  static constexpr int32_t kCloseNotesId = 16;
  static constexpr int32_t kCloseSustainId = 17;
  static constexpr int32_t kSendAllNotesOffId = 18;

  MIDIKeySwitch();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void stop() override;

  // Makes the value of parameter `channel` (0..15) that channel's key-switch note; a note
  // another channel had moves here and that channel's parameter shows "Not Used".
  void assignKeySwitch(int32_t channel);

  // The channel a note switches to, kNoChannel when it is no key-switch note.
  uint8_t channelOfNote(uint8_t note) const {
    return keySwitchNotes_[note & 0x7F].load(std::memory_order_relaxed);
  }
  // The key-switch note of a channel, kNotUsed when it has none.
  uint8_t noteOfChannel(uint8_t channel) const {
    return channelNotes_[channel & 0x0F].load(std::memory_order_relaxed);
  }
  uint8_t currentChannel() const { return currentChannel_; }  // processing thread
  uint32_t sustainMask() const { return sustainDown_.load(std::memory_order_relaxed); }

 private:
  void switchTo(uint8_t channel, const MIDIEvent& at, std::vector<MIDIEvent>& out);
  void pass(const MIDIEvent& e, uint8_t kind, std::vector<MIDIEvent>& out);
  bool flag(int32_t id, Parameter* given);

  std::array<std::atomic<uint8_t>, 128> keySwitchNotes_;  // note -> channel or kNoChannel
  std::array<std::atomic<uint8_t>, 16> channelNotes_;     // channel -> note or kNotUsed
  std::atomic<uint32_t> sustainDown_{0};  // bit c: pedal held on channel c (as sent)
  std::atomic<bool> stopPending_{false};
  std::atomic<bool> closeNotes_{false};
  std::atomic<bool> closeSustain_{false};
  std::atomic<bool> sendAllNotesOff_{false};
  uint8_t currentChannel_ = 0;
};

}  // namespace korvane
