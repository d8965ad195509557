#include "modules/audio/audio_level_meter.h"

#include <atomic>
#include <cstring>

#include "model/dsp_info.h"
#include "model/zimble_context.h"

namespace korvane {

namespace {
std::atomic<AudioLevelMeterEditorFactory> gLevelMeterEditorFactory{nullptr};
}  // namespace

void setAudioLevelMeterEditorFactory(AudioLevelMeterEditorFactory factory) {
  gLevelMeterEditorFactory.store(factory);
}

AudioLevelMeter::AudioLevelMeter() {
  setTypeId("com.korvane.AudioLevelMeter");
  setTypeName("Level Meter");
  setName("Level Meter");
  setPortCounts(PortKind::Sample, 2, 2);
  setFlags(getFlags() & ~(kFlagMIDILearn | kFlagRandomize | kFlagPresets));
}

void AudioLevelMeter::initialize() {
  const uint32_t inputs = portCount(kSideInput, PortKind::Sample);
  meters_ = std::make_unique<LevelMeter[]>(inputs);
  meterCount_ = inputs;
}

void AudioLevelMeter::process() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  for (uint32_t i = 0; i < meterCount_; ++i) {
    double* out = sampleOutput(i);
    std::memcpy(out, sampleInput(i), size_t(n) * sizeof(double));
    meters_[i].update(out, n, dsp->sampleRate, dsp->bufferDuration);
  }
}

AudioLevelMeter::~AudioLevelMeter() { editorClosed(); }

ContainedGUI* AudioLevelMeter::createContainedGUI(void* parentWindow) {
  AudioLevelMeterEditorFactory factory = gLevelMeterEditorFactory.load();
  if (factory == nullptr) return Zimble::createContainedGUI(parentWindow);
  editorClosed();
  GuiIdleListener* idle = nullptr;
  ContainedGUI* panel = factory(this, parentWindow, &idle);
  if (panel != nullptr && idle != nullptr && getContext() != nullptr) {
    getContext()->addGuiIdleListener(idle);
    editorIdle_ = idle;
  }
  return panel;
}

void AudioLevelMeter::closeGUI() {
  editorClosed();
  Zimble::closeGUI();
}

void AudioLevelMeter::editorClosed() {
  if (editorIdle_ != nullptr && getContext() != nullptr) {
    getContext()->removeGuiIdleListener(editorIdle_);
  }
  editorIdle_ = nullptr;
}

LevelMeter* AudioLevelMeter::getMeter(uint32_t index) {
  return index < meterCount_ ? &meters_[index] : nullptr;
}

}  // namespace korvane
