#pragma once
// Extractors of control values from MIDI messages of all sixteen channels: controller number
// and value (also 14-bit pairs), a bank of 128 controller values, polyphonic aftertouch,
// channel pressure, pitch bend, the channel of each message and its raw bytes. The audio-rate
// form holds the latest values from each message's own sample on; the discrete form sends one
// event per output and message, at the message's offset.

#include <atomic>
#include <cstdint>
#include <vector>

#include "modules/control/midi_value_support.h"

namespace korvane {

class MIDIValueExtractor : public MIDIControlZimble {
 public:
  void process() override;
  void processOneValue() override;

  // The value output k holds (audio-rate form; the last event's value in the discrete form).
  double heldValue(uint32_t k) const { return held_[k]; }

 protected:
  static constexpr int kNotTaken = -1;
  static constexpr int kAllOutputs = -2;

  MIDIValueExtractor(std::string_view word, const char* typeName, bool discrete, uint32_t outputs);
  // Takes one message into the held values: kNotTaken, kAllOutputs, or the one output changed.
  virtual int take(const MIDIEvent& e) = 0;
  // Whether an audio-rate output is written (all by default).
  virtual bool writesOutput(uint32_t k) { return (void)k, true; }

  std::vector<double> held_;

 private:
  void writeRun(uint32_t from, uint32_t length);

  std::vector<MIDIBlockSegment> segments_;
};

class MIDICCExtractor : public MIDIValueExtractor {
 public:
  explicit MIDICCExtractor(int discrete = 0);
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  int take(const MIDIEvent& e) override;

 private:
  std::atomic<bool> fourteenBit_{false};
  bool pending_ = false;  // a most-significant half waits for its partner
  uint8_t pendingController_ = 0;
  uint8_t pendingValue_ = 0;
};

class MIDICCExtractorMulti : public MIDIValueExtractor {
 public:
  explicit MIDICCExtractorMulti(int discrete = 0);
  void describePorts() override;

 protected:
  int take(const MIDIEvent& e) override;
  bool writesOutput(uint32_t k) override { return isPortConnected(kSideOutput, k); }
};

class MIDIAftertouchExtractor : public MIDIValueExtractor {
 public:
  explicit MIDIAftertouchExtractor(int discrete = 0);
  void describePorts() override;

 protected:
  int take(const MIDIEvent& e) override;
};

class MIDIChannelPressureExtractor : public MIDIValueExtractor {
 public:
  explicit MIDIChannelPressureExtractor(int discrete = 0);
  void describePorts() override;

 protected:
  int take(const MIDIEvent& e) override;
};

class MIDIPitchbendExtractor : public MIDIValueExtractor {
 public:
  explicit MIDIPitchbendExtractor(int discrete = 0);
  void describePorts() override;

 protected:
  int take(const MIDIEvent& e) override;
};

class MIDIChannelExtractor : public MIDIValueExtractor {
 public:
  explicit MIDIChannelExtractor(int discrete = 0);
  void describePorts() override;

 protected:
  int take(const MIDIEvent& e) override;
};

class MIDIMessageExtractor : public MIDIValueExtractor {
 public:
  explicit MIDIMessageExtractor(int discrete = 0);
  void describePorts() override;

 protected:
  int take(const MIDIEvent& e) override;
};

}  // namespace korvane
