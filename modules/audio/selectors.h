#pragma once
// Selectors driven by an audio-rate control signal. The audio input selector passes the input
// the selector value names (a fraction blends two neighbours, equal-power "Pan" or "Linear");
// the audio output selector sends its input to the named output (a fraction splits it). The
// MIDI selectors route each event by the selector's value at the event's own offset.
//
// A selector value is read as (integer part i, fraction f); values that are not numbers or lie
// outside [-1, N + 1] select nothing.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/block_split.h"
#include "model/zimble.h"

namespace korvane {

// i and f of a selector value v: i = v truncated toward zero as an unsigned 32-bit number (so
// -1 < v < 0 gives 0 and v <= -1 the all-ones value), f = v - i. valid is false for NaN,
// infinities and values outside [-1, N + 1].
struct SelectorPosition {
  uint32_t index = 0;
  double fraction = 0.0;
  bool valid = false;
};
SelectorPosition selectorPosition(double value, uint32_t count);
// The 1-based port an event goes to, or 0 when the value names none of 1 .. count.
uint32_t selectorPort(double value, uint32_t count);

class InputSelector : public Zimble {
 public:
  InputSelector(uint32_t size = 8, bool stereo = false);
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;
  void describePorts() override;

 private:
  // One output sample (or pair) for selector value v from the given input samples.
  template <class Read>
  void blend(double v, Read read, double* outLeft, double* outRight);

  const uint32_t size_;
  const bool stereo_;
  int32_t interpolation_ = 0;  // 0 pan, 1 linear
  double cachedAngle_ = DBL_MAX;
  double cachedSin_ = 0.0;
  double cachedCos_ = 0.0;
};

class OutputSelector : public Zimble {
 public:
  OutputSelector(uint32_t size = 8, bool stereo = false);
  ~OutputSelector() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;
  void describePorts() override;

 private:
  template <class Write>
  void route(double v, double left, double right, Write write);

  const uint32_t size_;
  const bool stereo_;
  const int32_t sizeMinusOne_;
  int32_t interpolation_ = 0;
  uint8_t* written_ = nullptr;  // one flag per output port, 32-byte aligned
};

class MIDIInputSelector : public Zimble {
 public:
  explicit MIDIInputSelector(uint32_t size);
  void process() override;
  void describePorts() override;

 private:
  const uint32_t size_;
  std::vector<MIDIBlockSegment> segments_;
};

class MIDIOutputSelector : public Zimble {
 public:
  explicit MIDIOutputSelector(uint32_t size);
  void process() override;
  void describePorts() override;

 private:
  const uint32_t size_;
  std::vector<MIDIBlockSegment> segments_;
};

}  // namespace korvane
