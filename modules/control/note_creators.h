#pragma once
// Note creators: control signals to MIDI notes on channel 1, each note optionally tagged with
// its offset in cents from the grid note (the event's float tag), which the note extractors
// turn back into frequency.
//
// ZimbleMIDINoteCreator is a gate-driven monophonic note generator (audio rate only) that may
// take its note grid from the microtuning master; MIDINoteCreator2 sends a note-on per note-on
// trigger and a velocity-0 note-on per note-off trigger, without note state.

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/microtuning.h"
#include "modules/control/midi_value_support.h"

namespace korvane {

// The equal-tempered note nearest a frequency (a frequency halfway between two notes goes to
// the upper one); -1 or above 127 when there is no such note.
int32_t nearestGridNote(double frequency);
// Cents from ref to frequency, as carried in the tag of a note.
float centsFrom(double frequency, double ref);

class ZimbleMIDINoteCreator : public MIDIControlZimble {
 public:
  ZimbleMIDINoteCreator();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void openGUI(void* parentWindow) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // The microtuning client (the process-wide one unless a test gives another).
  void setTuningClient(const MTSESPClient* client) { tuning_ = client; }
  bool isSounding() const { return sounding_; }

 private:
  void step(double f, double a, double g, double t, int32_t offset);
  // The note of frequency f by the grid in use, with its tag; false when there is none.
  bool noteOf(double f, uint8_t& note, float& tag) const;
  void noteOn(uint8_t note, float tag, double a, int64_t offset);
  void noteOff(int64_t offset);

  const MTSESPClient* tuning_ = nullptr;
  std::atomic<bool> microtonal_{false};
  std::atomic<bool> useMTS_{false};
  bool sounding_ = false;
  uint8_t note_ = 255;
  float tag_ = 0.0f;
  uint8_t channel_ = 0;
};

class MIDINoteCreator2 : public MIDIControlZimble {
 public:
  explicit MIDINoteCreator2(int discrete = 0);
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  struct Event {
    int32_t offset;
    int32_t input;
    int32_t arrival;
    double value;
  };
  // One group of simultaneous events: at most one per input.
  struct Slice {
    int32_t offset = 0;
    bool has[4] = {};
    double value[4] = {};
  };
  void step(double f, double a, bool on, bool off, int32_t offset);
  void gatherEvents();
  void runSlice(const Slice& s);
  void processDiscrete();

  std::atomic<bool> microtonal_{false};
  // Discrete form: the events of the block and the values that persist across blocks.
  std::vector<Event> events_;
  std::vector<uint8_t> taken_;
  bool hasFrequency_ = false;
  bool hasAmplitude_ = false;
  double frequency_ = 0.0;
  double amplitude_ = 0.0;
};

}  // namespace korvane
