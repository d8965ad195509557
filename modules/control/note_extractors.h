#pragma once
// Note extractors: MIDI notes to control signals.
//
// ZimbleMIDIToFreqAmp is a monophonic voice: note, pitch-bend and all-notes-off messages of any
// channel give frequency, amplitude, gate and trigger signals, with four stealing modes, glide,
// amplitude smoothing, a wheel range, microtonal note tags and optional microtuning.
// MIDINoteExtractor2 turns each note message into a frequency, an amplitude and a note-on or
// note-off trigger, without voice state.
//
// Threads: parameter reactions store plain values; those that change the voice's containers
// (the newest-note stack, the current note) or release the voice are queued and applied by the
// processing thread at its next block.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "model/microtuning.h"
#include "modules/control/midi_value_support.h"

namespace korvane {

class ZimbleMIDIToFreqAmp : public MIDIControlZimble {
 public:
  static constexpr int32_t kAlwaysSteal = 0;
  static constexpr int32_t kUseLowest = 1;
  static constexpr int32_t kUseHighest = 2;
  static constexpr int32_t kUseNewest = 3;

  ZimbleMIDIToFreqAmp();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void initialize() override;
  void dspSettingsChanged() override;
  void start() override;
  void stop() override;
  void openGUI(void* parentWindow) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  void setTuningClient(const MTSESPClient* client) { tuning_ = client; }

  // Voice state, for the editor and tests (processing thread's values).
  int32_t currentNote() const { return note_; }
  double gate() const { return gate_; }
  double currentFrequency() const { return frequency_; }
  double currentAmplitude() const { return amplitude_; }
  int32_t glideLength() const { return glideLength_.load(std::memory_order_relaxed); }
  const std::vector<uint8_t>& newestNotes() const { return stack_; }

 private:
  // Requests of parameter reactions, applied by processing.
  struct Request {
    enum Kind : uint8_t { kMode, kRelease } kind;
    int8_t mode;
    int8_t previous;
  };
  static int32_t noNote(int32_t mode) { return mode == kUseHighest ? -1 : 129; }

  void applyRequests();
  void reset();
  void handle(const MIDIEvent& e);
  void noteOn(uint8_t note, uint8_t velocity, uint8_t channel, float tag);
  void noteOff(uint8_t note, uint8_t channel);
  void makeCurrent(int32_t note, uint8_t channel);
  void retarget();
  void setFrequencyTarget(double target);
  double noteFrequency(int32_t note, uint8_t channel) const;
  // Writes n samples from position `from` of the four outputs.
  void run(double* const* out, uint32_t from, uint32_t n);
  void readGlide();

  const MTSESPClient* tuning_ = nullptr;
  // Parameter values.
  std::atomic<int32_t> requestedMode_{0};
  std::atomic<int32_t> glideLength_{0};
  std::atomic<double> wheelRange_{1200.0};
  std::atomic<bool> alwaysRetrig_{false};
  std::atomic<bool> smooth_{true};
  std::atomic<bool> useMTS_{false};
  RequestQueue<Request, 64> requests_;

  // Voice state (processing thread).
  int32_t mode_ = 0;
  double bend_ = 1.0;
  double frequency_ = double(7.943f);
  double targetFrequency_ = 0.0;
  double frequencyStep_ = 0.0;
  bool frequencyRising_ = false;
  double amplitude_ = 0.0;
  double targetAmplitude_ = 0.0;
  double amplitudeStep_ = 0.0;
  bool amplitudeRising_ = false;
  double gate_ = 0.0;
  double trigger_ = 0.0;
  int32_t note_ = 129;
  uint8_t channel_ = 0;
  std::array<uint8_t, 128> held_{};
  std::array<float, 128> tags_{};
  std::vector<uint8_t> stack_;
  std::vector<MIDIBlockSegment> segments_;
};

class MIDINoteExtractor2 : public MIDIControlZimble {
 public:
  explicit MIDINoteExtractor2(int discrete = 0);
  void describePorts() override;
  void process() override;
  void processOneValue() override;

 private:
  void take(const MIDIEvent& e);
  void run(double* const* out, uint32_t from, uint32_t n);

  double frequency_ = 0.0;
  double amplitude_ = 0.0;
  double noteOn_ = 0.0;
  double noteOff_ = 0.0;
  std::vector<MIDIBlockSegment> segments_;
};

}  // namespace korvane
