#pragma once
// MIDI To Value: one controller, or the note numbers of note-ons, on one channel as an audio-rate
// signal from 0 to 1 through a one-pole smoother. "Learn" takes the controller (or note mode)
// and the channel from the next note-on or control change.
//
// The smoother y := (1 - a) x target + a x y has its pole from the "Smoothing" time T in samples
// by the 99 % convention of the envelopes: a = exp(-ln(100) / T), so a step of the target is
// covered to 99 % after T.
//
// Threads: parameterChanged (GUI, OSC, and the processing thread for the learn step) stores the
// settings in atomics that process reads; the learn step stores the learnt ones itself too, as
// its updates may wait in the hand-off. Turning "Use Notes" off asks processing to drop the
// target to 0 through a request count. Target and smoother state belong to processing.

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/zimble.h"

namespace korvane {

class MIDIToValue : public Zimble {
 public:
  enum ParameterId : int32_t {
    kController = 0,
    kUseNotes = 1,
    kChannel = 2,
    kSmoothing = 3,
    kLearn = 4,
  };

  MIDIToValue();

  void describePorts() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

  // The pole for a smoothing time in milliseconds at a sample rate; 0 (no smoothing) for a time
  // that gives no positive number of samples.
  static double poleFor(double milliseconds, double sampleRate);
  double pole() const { return pole_.load(std::memory_order_relaxed); }
  uint32_t controller() const { return controller_.load(std::memory_order_relaxed); }
  uint32_t channel() const { return channel_.load(std::memory_order_relaxed); }
  bool noteMode() const { return noteMode_.load(std::memory_order_relaxed); }
  bool learning() const { return learn_.load(std::memory_order_relaxed); }

 private:
  void recomputeSmoother();
  void learnFrom(const MIDIEvent& e);
  void setAndFireBool(Parameter* p, bool value);
  void setAndFireInt(Parameter* p, int32_t value);
  int32_t intParameter(int32_t id, Parameter* given);
  bool boolParameter(int32_t id, Parameter* given);

  std::atomic<uint32_t> controller_{0};
  std::atomic<uint32_t> channel_{0};
  std::atomic<bool> learn_{false};
  std::atomic<bool> noteMode_{false};
  std::atomic<float> smoothingMs_{0.0f};
  std::atomic<double> pole_{0.0};
  std::atomic<uint32_t> targetResets_{0};  // "Use Notes" turned off
  uint32_t targetResetsSeen_ = 0;          // processing thread
  double target_ = 0.0;                    // processing thread
  double y_ = 0.0;                         // processing thread
  // The settings that learning writes, kept for the processing thread: a lookup in the parameter
  // table fails there while another thread holds the parameter lock.
  Parameter* controllerParameter_ = nullptr;
  Parameter* useNotesParameter_ = nullptr;
  Parameter* channelParameter_ = nullptr;
  Parameter* learnParameter_ = nullptr;
};

}  // namespace korvane
