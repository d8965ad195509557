#pragma once
// Modules that change or sort one kind of MIDI message: controller and key-pressure transposers
// (offsets as parameters or read from two sample inputs), the controller value scaler, the
// controller latch (momentary buttons become toggles) and the controller and note splitters
// (one output per number). Processing reads plain caches that parameterChanged refreshes.

#include <array>
#include <atomic>
#include <cstdint>

#include "model/zimble.h"

namespace korvane {

// Adds offsets to the number and value bytes of one message kind; out-of-range results wrap
// modulo 128 or drop the message.
class MIDITransposerBase : public Zimble {
 public:
  void process() override;

 protected:
  MIDITransposerBase(uint8_t kind, bool offsetsAsInputs, const char* typeId,
                     const char* typeName);
  // The offsets for an event at sample offset `at`: parameters or the two sample inputs.
  virtual void offsetsAt(int32_t at, int32_t& number, int32_t& value) const = 0;
  uint32_t midiPort() const { return offsetsAsInputs_ ? 2u : 0u; }

  std::atomic<bool> numberWrap_{true};
  std::atomic<bool> valueWrap_{true};

 private:
  const uint8_t kind_;  // status high nibble: 0xB0 or 0xA0
  const bool offsetsAsInputs_;
};

// Offsets as parameters: 0 "Offset for Number", 1 its wrap, 2 "Offset for Value", 3 its wrap.
class MIDIParameterTransposer : public MIDITransposerBase {
 public:
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  MIDIParameterTransposer(uint8_t kind, const char* typeId, const char* typeName);
  void offsetsAt(int32_t at, int32_t& number, int32_t& value) const override;

 private:
  std::atomic<int32_t> numberOffset_{0};
  std::atomic<int32_t> valueOffset_{0};
};

// Offsets from sample inputs 1 and 2 at each event's position; 0 and 1 are the wrap switches.
class MIDIInputTransposer : public MIDITransposerBase {
 public:
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  // A sample as an offset: truncated toward zero, limited to -127..127; NaN gives 0.
  static int32_t offsetFromSample(double sample);

 protected:
  MIDIInputTransposer(uint8_t kind, const char* typeId, const char* typeName);
  void offsetsAt(int32_t at, int32_t& number, int32_t& value) const override;
};

class MIDICCTransposer : public MIDIParameterTransposer {
 public:
  MIDICCTransposer();
};

class MIDIAftertouchTransposer : public MIDIParameterTransposer {
 public:
  MIDIAftertouchTransposer();
};

class BasicMIDICCTransposer : public MIDIInputTransposer {
 public:
  BasicMIDICCTransposer();
};

class BasicMIDIAftertouchTransposer : public MIDIInputTransposer {
 public:
  BasicMIDIAftertouchTransposer();
};

// Controller values 0..127 rescaled into ["Lowest Value", "Highest Value"] in 32-bit floats.
class MIDICCValueScaler : public Zimble {
 public:
  MIDICCValueScaler();
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  // The scaled byte for a controller value.
  static uint8_t scaleValue(uint8_t value, int32_t lowest, float span);

 private:
  std::atomic<int32_t> lowest_{0};
  std::atomic<float> span_{127.0f};
};

// A controller press (value 127) toggles between sending 127 and 0; one latch per controller
// number shared by all channels. "Reset all CCs" sends 0 on channel 1 for every latched one.
class MIDICCLatch : public Zimble {
 public:
  MIDICCLatch();
  void initialize() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  bool isLatched(uint8_t controller) const { return latched_[controller & 0x7F] != 0; }

 private:
  std::array<int32_t, 128> latched_{};  // processing thread and initialize only
  std::atomic<bool> resetPending_{false};
};

// Control changes to output controller + 1.
class MIDICCSplitter : public Zimble {
 public:
  MIDICCSplitter();
  void describePorts() override;
  void process() override;
};

// Note-ons and note-offs to output note + 1.
class MIDINoteSplitter : public Zimble {
 public:
  MIDINoteSplitter();
  void describePorts() override;
  void process() override;
};

}  // namespace korvane
