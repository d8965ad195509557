#include "modules/audio/audio_level_meter.h"

#include <cstring>

#include "model/dsp_info.h"

namespace korvane {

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

LevelMeter* AudioLevelMeter::getMeter(uint32_t index) {
  return index < meterCount_ ? &meters_[index] : nullptr;
}

}  // namespace korvane
