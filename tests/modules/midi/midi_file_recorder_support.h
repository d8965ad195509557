#pragma once
// The MIDI file recorder's rig: the switchers' small board with the recorder on the source's
// MIDI output, ticked after each block as the running board's post-clock list does, and the
// deferred end run as the instance's idle handler runs it.

#include <string>

#include "modules/midi/midi_file_recorder.h"
#include "tests/modules/midi/midi_time_test_support.h"

namespace korvane::testing {

// Starts or ends the recorder's take as the editor does (the value with its update), so the
// change reaches the running board through its hand-off.
inline void setTaking(MIDIFileRecorder& recorder, bool on) {
  Parameter* recording = recorder.getParameter(MIDIFileRecorder::kRecording);
  recording->setValue(on);
  recorder.fireParameterUpdate(recording, true);
}

// Sets the recorder's file, then starts its take.
inline void startTake(MIDIFileRecorder& recorder, const std::string& path) {
  Parameter* file = recorder.getParameter(MIDIFileRecorder::kFile);
  file->setValue(path);
  recorder.fireParameterUpdate(file, true);
  setTaking(recorder, true);
}

class RecorderRig {
 public:
  RecorderRig(uint32_t block, int32_t rate)
      : rig(block, rate), recorder(rig.add<MIDIFileRecorder>()) {
    rig.connect(rig.source(), kTimeRigMidiOut, recorder, 0);
  }
  // One cycle: the source's block, then the recorder's post-clock tick.
  void cycle(uint32_t blocks = 1) {
    for (uint32_t b = 0; b < blocks; ++b) {
      recorder.tick(uint64_t(rig.blockIndex()) * rig.block(), false);
      rig.skip(1);
    }
  }
  void set(int32_t id, double value) {
    Parameter* p = recorder.getParameter(id);
    p->setValue(value);
    recorder.parameterChanged(id, p);
  }
  void setFile(const std::string& path) {
    Parameter* p = recorder.getParameter(MIDIFileRecorder::kFile);
    p->setValue(path);
    recorder.parameterChanged(MIDIFileRecorder::kFile, p);
  }
  std::string text(int32_t id) {
    std::string v;
    recorder.getParameter(id)->getValue(v);
    return v;
  }
  // Runs every posted module command addressed to the recorder, as the GUI thread does.
  int runPostedCommands() {
    int ran = 0;
    for (const EventContext::Posted& p : rig.context.ofKind(12)) {
      if (p.uid != recorder.getUID()) continue;
      recorder.executeCommand(p.name, p.value);
      ++ran;
    }
    rig.context.clear();
    return ran;
  }

  SwitchRig rig;
  MIDIFileRecorder& recorder;
};

}  // namespace korvane::testing
