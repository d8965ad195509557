#pragma once
// Small modules that watch or reshape a MIDI stream: a voice counter, the time between
// messages, an activity trigger, a note closer, a channel remapper driven by a control signal
// and a pitch-bend range filter. The first four exist as an audio-rate and a discrete form.

#include <atomic>
#include <cstdint>
#include <vector>

#include "model/note_monitor.h"
#include "modules/control/midi_value_support.h"

namespace korvane {

// The audio-rate and discrete forms of a MIDI watcher: MIDI in, "MIDI Passthrough" and one value
// output.
class MIDIWatcher : public MIDIControlZimble {
 public:
  void describePorts() override;

 protected:
  MIDIWatcher(std::string_view word, const char* typeName, bool discrete, const char* valueName);
  // Copies every input event to the passthrough output.
  void passThroughAll() {
    midiOutput(0).insert(midiOutput(0).end(), midiInput(0).begin(), midiInput(0).end());
  }

 private:
  const char* valueName_;
};

class MIDIVoiceCounter : public MIDIWatcher {
 public:
  explicit MIDIVoiceCounter(int discrete = 0);
  void process() override;
  void processOneValue() override;

  int32_t voices() const { return total_; }

 private:
  // Updates the held notes; true for the messages that report the count.
  bool take(const MIDIEvent& e);

  MIDINoteMonitor held_{true};
  int32_t total_ = 0;
  std::vector<MIDIBlockSegment> segments_;
};

class MIDITimeDelta : public MIDIWatcher {
 public:
  explicit MIDITimeDelta(int discrete = 0);
  void process() override;
  void processOneValue() override;
  void start() override;
  void stop() override;

 private:
  void take(const MIDIEvent& e);
  void reset();

  bool waiting_ = true;
  int64_t counter_ = 0;
  int64_t delta_ = 0;
  std::vector<MIDIBlockSegment> segments_;
};

class MIDIActivity : public MIDIWatcher {
 public:
  explicit MIDIActivity(int discrete = 0);
  void process() override;
  void processOneValue() override;
};

class MIDINoteCloser : public MIDIControlZimble, public MIDINoteMonitor {
 public:
  explicit MIDINoteCloser(int discrete = 0);
  void describePorts() override;
  void process() override;
  void processOneValue() override;
};

class MIDIBasicChannelRemapper : public MIDIControlZimble {
 public:
  MIDIBasicChannelRemapper();
  void describePorts() override;
  void process() override;
  void processOneValue() override;

 private:
  void remap(const MIDIEvent& e, double channel);
};

class MIDIPitchbendValueFilter : public MIDIControlZimble {
 public:
  MIDIPitchbendValueFilter();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  void route(const MIDIEvent& e);

  std::atomic<int32_t> lower_{0};
  std::atomic<int32_t> upper_{16383};
};

}  // namespace korvane
