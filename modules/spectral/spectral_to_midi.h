#pragma once
// What a spectrum holds, as values and MIDI:
//  - SpectralToFreqAmp writes the frequency and magnitude of the loudest bin of the block (bins
//    of frequency 0 or below left out) to two audio-rate outputs;
//  - SpectralToMIDI follows the loudest bin above its threshold and plays its nearest MIDI note,
//    monophonic, the note's deviation from equal temperament in cents in the event's tag.

#include <atomic>
#include <cstdint>
#include <string>

#include "model/zimble.h"

namespace korvane {

class SpectralToFreqAmp : public Zimble {
 public:
  static constexpr char kTypeId[] = "com.korvane.SpectralToFreqAmp";
  SpectralToFreqAmp();
  void describePorts() override;
  void process() override;

 private:
  std::string frequencyOutputName_;
};

class SpectralToMIDI : public Zimble {
 public:
  static constexpr char kTypeId[] = "com.korvane.SpectralToMidi";
  static constexpr uint8_t kVelocity = 100;

  SpectralToMIDI();
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // The sounding note (-1: none) and its detune in cents; processing thread.
  int32_t currentNote() const { return note_; }
  float currentCents() const { return cents_; }

 private:
  void emit(int32_t note, uint8_t velocity, int32_t offset, float cents);

  std::atomic<double> threshold_{0.0};
  std::atomic<bool> microtonal_{false};
  int32_t note_ = -1;
  float cents_ = 0.0f;
};

}  // namespace korvane
