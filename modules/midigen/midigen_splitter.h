#pragma once
// The MIDI splitter: one MIDI input spread over sixteen MIDI outputs by channel, by program
// change (program changes 0..15 choose the output of all following events, optionally closing
// the notes and sustain pedals left behind) or by note (each sounding note gets an output of
// its own and that output's channel: sixteen monophonic voices).
//
// Threads: parameterChanged (any thread) stores the mode and the two close options into
// atomics; everything else (note and voice tables, sustain mask, current output, held notes)
// belongs to process, which reads the mode once per block and itself forgets the held notes
// of the program-change mode when that mode is left. start (with audio stopped) turns the busy
// voices into note-offs that the next block sends before its own input.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "model/note_monitor.h"
#include "model/zimble.h"

namespace korvane {

class MIDISplitter : public Zimble, public MIDINoteMonitor {
 public:
  static constexpr int32_t kModeChannel = 0;
  static constexpr int32_t kModeProgramChange = 1;
  static constexpr int32_t kModeNote = 2;
  static constexpr uint32_t kOutputs = 16;

  MIDISplitter();
  void initialize() override;
  void start() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // Processing state, for tests and editors.
  uint32_t currentOutput() const { return currentOutput_; }
  uint32_t sustainMask() const { return sustainMask_; }
  bool isBusy(uint32_t output) const { return busy_[output & 0x0F] != 0; }

 private:
  static constexpr uint8_t kNone = 0xFF;

  void splitByChannel(const std::vector<MIDIEvent>& in);
  void splitByProgramChange(const std::vector<MIDIEvent>& in);
  void splitByNote(const std::vector<MIDIEvent>& in);
  void send(uint32_t output, const MIDIEvent& e) { midiOutput(output & 0x0F).push_back(e); }
  // A copy on the output's own channel.
  void sendAsVoice(uint32_t output, const MIDIEvent& e) {
    MIDIEvent copy = e;
    copy.status = uint8_t((e.status & 0xF0) | (output & 0x0F));
    send(output, copy);
  }
  void forgetVoices();

  std::atomic<int32_t> mode_{kModeChannel};
  std::atomic<bool> closeNotes_{true};
  std::atomic<bool> closeSustain_{false};

  int32_t blockMode_ = kModeChannel;  // the mode of the last block processed
  uint32_t currentOutput_ = 0;
  uint32_t sustainMask_ = 0;
  std::array<uint8_t, kOutputs> busy_{};
  std::array<uint8_t, 128> noteOutput_{};      // note -> output, kNone when not sounding
  std::array<uint8_t, kOutputs> voiceNote_{};  // output -> note, kNone when free
  std::vector<MIDIEvent> pending_;
  std::atomic<bool> flushPending_{false};
};

}  // namespace korvane
