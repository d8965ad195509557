#pragma once
// A stereo pass-through that meters each channel for its editor panel: the
// outputs are bit-identical copies of the inputs, and every block updates the
// channel's LevelMeter on the processing thread; the panel takes the readings
// on the GUI thread (LevelMeter::takeReading hands over whole readings).

#include <cstdint>
#include <memory>

#include "model/dsp_buffers.h"
#include "model/zimble.h"

namespace korvane {

class AudioLevelMeter;
class GuiIdleListener;

// Builds the level meter's editor panel (the shell installs it); the panel's GUI-idle listener is
// written to idleListener. Without a factory the generic editor is used.
using AudioLevelMeterEditorFactory = ContainedGUI* (*)(AudioLevelMeter* module, void* parentWindow,
                                                       GuiIdleListener** idleListener);
void setAudioLevelMeterEditorFactory(AudioLevelMeterEditorFactory factory);

class AudioLevelMeter : public Zimble {
 public:
  AudioLevelMeter();
  ~AudioLevelMeter() override;

  void initialize() override;
  void process() override;

  // The meter of input index; null at or above the number of inputs (or before initialize).
  LevelMeter* getMeter(uint32_t index);

  // The panel joins the context's GUI idle list while it is open.
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void closeGUI() override;

 private:
  void editorClosed();

  GuiIdleListener* editorIdle_ = nullptr;
  std::unique_ptr<LevelMeter[]> meters_;
  uint32_t meterCount_ = 0;
};

}  // namespace korvane
