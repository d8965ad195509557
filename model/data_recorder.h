#pragma once
// The interface of the modules that record what reaches them (MIDI and audio file recorders):
// whether they capture at this moment. The board shows the state on the module's body.

#include "model/zimble.h"

namespace korvane {

class DataRecorder {
 public:
  virtual ~DataRecorder() = default;
  // Any thread; the answer may change at any cycle.
  virtual bool isRecording() const = 0;
};

// -1 when the module is no recorder, else 1 while it records and 0 otherwise.
inline int recordingStateOf(Zimble* module) {
  const auto* recorder = dynamic_cast<const DataRecorder*>(module);
  if (recorder == nullptr) return -1;
  return recorder->isRecording() ? 1 : 0;
}

}  // namespace korvane
