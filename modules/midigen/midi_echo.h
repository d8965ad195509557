#pragma once
// MIDI Echo: every note is repeated after its release at a musical period, optionally swung,
// each repeat quieter by the decay; other messages pass unchanged. The full variant takes the
// period from its "Duration" note value, the basic one from its audio input (quarter notes, a
// sample of 0 or less counting as 1). Timing follows the followed sync source's tempo, 120 bpm
// without one. Echo notes leave on channel 1; the played notes keep their own channel.
//
// Threads: parameter reactions post a change request to the module's hand-off queue; process,
// before its first event, reads the parameters' current values and hands them to the
// scheduler, so a "Mono Mode" change, which closes every voice, never runs while the
// processing thread walks the voices, and the latest values win even when requests were
// refused by a full queue.

#include <array>
#include <cstdint>
#include <vector>

#include "model/zimble.h"
#include "modules/control/midi_value_support.h"
#include "modules/midigen/note_echo_scheduler.h"

namespace korvane {

class ZimbleMIDIEcho : public Zimble {
 public:
  static constexpr int32_t kDurationId = 0;
  static constexpr int32_t kSwingId = 1;
  static constexpr int32_t kDecayId = 2;
  static constexpr int32_t kMonoModeId = 3;
  static constexpr uint32_t kMaxOutputEvents = 1024;

  explicit ZimbleMIDIEcho(bool basic = false);
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void describePorts() override;
  void initialize() override;
  void dspSettingsChanged() override;
  void process() override;
  // Transport starts and stops leave the echoes alone.
  void start() override {}
  void stop() override {}

  // The echo period in quarter notes of a "Duration" choice; 0 outside the choices.
  static double periodOfChoice(int32_t index);

  bool isBasic() const { return basic_; }
  NoteEchoScheduler& scheduler() { return scheduler_; }

 private:
  void applyParameters();
  double valueOf(int32_t id) const;
  void followTempo();
  void periodFromInput(const double* samples, int32_t offset);
  void flush(std::vector<MIDIEvent>& out, int32_t limit);
  void append(std::vector<MIDIEvent>& out, const MIDIEvent& e);

  const bool basic_;
  std::array<Parameter*, 4> parameters_{};  // by id, read by process
  NoteEchoScheduler scheduler_;
  bool following_ = false;
  double sourceTempo_ = 120.0;
  int32_t lastOffset_ = 0;             // the offset of the last event sent in this block
  int32_t blockLast_ = 0;              // the block's last offset
  RequestQueue<int32_t, 16> changes_;  // the ids changed since the last block
};

}  // namespace korvane
