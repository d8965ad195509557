#include "modules/spectral/spectral_to_midi.h"

#include <cmath>
#include <cstdio>

#include "model/control_types.h"
#include "model/event_rules.h"
#include "model/parameter_range.h"
#include "modules/spectral/spectral_effects.h"
#include "runtime/static_tables.h"

namespace korvane {

// ---- SpectralToFreqAmp ----

SpectralToFreqAmp::SpectralToFreqAmp() {
  setTypeId(kTypeId);
  setTypeName("Spectral To Loudest Freq/Amp");
  setName("Spectral To Loudest Freq/Amp");
  setPortCounts(PortKind::Sample, 0, 2);
  setPortCounts(PortKind::Frequency, 1, 0);
  setPortCounts(PortKind::Magnitude, 1, 0);
  setEditorKind(2);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
}

// The frequency output is named after the Nyquist frequency of the first configuration; later
// configurations keep that name, as saved boards and links know it.
void SpectralToFreqAmp::describePorts() {
  if (frequencyOutputName_.empty()) {
    char name[96];
    std::snprintf(name, sizeof name, "Frequency Output (Hz) [0, %f]", getDSPInfo()->nyquist);
    frequencyOutputName_ = name;
  }
  setPortName(kSideOutput, 0, frequencyOutputName_);
  setPortName(kSideOutput, 1, "Amplitude Output [0, 1]");
}

void SpectralToFreqAmp::process() {
  const DSPInfo* dsp = getDSPInfo();
  float loudest = 0.0f;
  float frequency = 0.0f;
  for (uint32_t i = 0; i < dsp->framesPerBlock; ++i) {
    const float* f = frequencyInput(0)[i];
    const float* m = magnitudeInput(0)[i];
    for (uint32_t j = 0; j < dsp->binCount; ++j) {
      if (m[j] > loudest && f[j] > 0.0f) {
        loudest = m[j];
        frequency = f[j];
      }
    }
  }
  double* hz = sampleOutput(0);
  double* amplitude = sampleOutput(1);
  for (uint32_t s = 0; s < dsp->bufferSize; ++s) {
    hz[s] = frequency;
    amplitude[s] = loudest;
  }
}

// ---- SpectralToMIDI ----

SpectralToMIDI::SpectralToMIDI() {
  initStaticTables();  // the note frequencies (normally built at start-up)
  setTypeId(kTypeId);
  setTypeName("Spectral To MIDI");
  setName("Spectral To MIDI");
  setPortCounts(PortKind::MIDI, 0, 1);
  setPortCounts(PortKind::Frequency, 1, 0);
  setPortCounts(PortKind::Magnitude, 1, 0);
  insertParameter(new Parameter(this, 0, "Detection Threshold", 0.5, kControlSlider, true, "", 3,
                                0.0, 1.0, 0.01, kScalingLinear, ""));
  insertParameter(
      new Parameter(this, 1, "Add Microtonal info to notes", false, kControlToggle, true,
                    kScalingLinear));
}

void SpectralToMIDI::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    double v = 0.0;
    if (Parameter* p = getParameter(0)) p->getValue(v);
    threshold_.store(v, std::memory_order_relaxed);
  }
  if (id == 1 || id == kParamAll) {
    bool on = false;
    if (Parameter* p = getParameter(1)) p->getValue(on);
    microtonal_.store(on, std::memory_order_relaxed);
  }
}

// A note-on of channel 1 (velocity 0 ends the note) kept inside the block.
void SpectralToMIDI::emit(int32_t note, uint8_t velocity, int32_t offset, float cents) {
  MIDIEvent e = makeMIDI(0x90, note, velocity, offset, getDSPInfo()->bufferSize);
  e.tag = cents;
  midiOutput(0).push_back(e);
}

void SpectralToMIDI::process() {
  const DSPInfo* dsp = getDSPInfo();
  float t = float(threshold_.load(std::memory_order_relaxed));
  const bool microtonal = microtonal_.load(std::memory_order_relaxed);
  bool found = false;
  int32_t note = -1;
  float cents = 0.0f;
  for (uint32_t i = 0; i < dsp->framesPerBlock; ++i) {
    const float* f = frequencyInput(0)[i];
    const float* m = magnitudeInput(0)[i];
    for (uint32_t j = 0; j < dsp->binCount; ++j) {
      if (!(m[j] > t)) continue;
      int32_t k = 0;
      if (!nearestMIDINote(f[j], k)) continue;
      found = true;
      t = m[j];  // a later bin must be strictly louder
      note = k;
      cents = 0.0f;
      if (microtonal) {
        const float ratio = f[j] / noteFrequencies[size_t(k)];
        cents = float(std::log10(double(ratio)) * 3986.313713864835);
      }
    }
  }
  if (!found) {
    if (note_ >= 0) {
      emit(note_, 0, 0, cents_);
      note_ = -1;
    }
    return;
  }
  if (note == note_) return;
  int32_t offset = 0;
  if (note_ >= 0) {
    emit(note_, 0, 0, cents_);
    offset = 1;
  }
  note_ = note;
  cents_ = cents;
  emit(note, kVelocity, offset, cents);
}

}  // namespace korvane
