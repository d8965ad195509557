#pragma once
// Creators of MIDI messages from control values: controller changes (one controller, 7 or 14
// bit, or a bank of 128), polyphonic aftertouch, channel pressure, pitch bend, free three-byte
// messages and system-exclusive messages. All but the last exist as an audio-rate form (values
// read sample by sample, messages capped per block) and a discrete form (values read event by
// event). Messages go to channel 1 except those of the free message creators.
//
// Every message keeps the event rule: data bytes 0..127, a status byte, an offset inside the
// block. The last-written tables are indexed only by checked numbers; their refills, asked for
// by parameter reactions on any thread, are applied by the processing thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "modules/control/midi_value_support.h"

namespace korvane {

// The audio-rate form's loop over the block and the one-value path share one per-sample step.
class MIDISingleCreator : public MIDIControlZimble {
 public:
  void process() override;
  void processOneValue() override;
  void initialize() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  MIDISingleCreator(std::string_view word, const char* typeName, bool discrete, uint32_t inputs);
  // One sample or slot with the current input values x; trigger as read by the form; capped:
  // the audio-rate form's cap applies.
  virtual void step(const double* x, bool trigger, int32_t offset, bool capped) = 0;
  // Reads the kind's parameters after a change of id (any thread).
  virtual void readParameters(int32_t id);
  // Refills the last-written values (processing thread).
  virtual void refill() {}
  // Parameter ids whose change refills.
  virtual bool refillsOn(int32_t id) const { return id == kParamAll || id == 0; }
  // A message the audio-rate form still may write this block.
  bool underCap() const { return written_ < cap_; }
  void count(int n = 1) { written_ += n; }
  int32_t written() const { return written_; }
  int32_t cap() const { return cap_; }
  bool autoDetect() const { return autoDetect_.load(std::memory_order_relaxed); }
  uint32_t valueInputs() const { return inputs_ - 1; }

  std::atomic<bool> autoDetect_{true};

 private:
  void applyRequests();
  uint32_t inputs_;  // value inputs then the trigger
  int32_t cap_ = 1;
  int32_t written_ = 0;
  RequestQueue<uint8_t> refills_;
};

class MIDICCCreator : public MIDISingleCreator {
 public:
  explicit MIDICCCreator(int discrete = 0);
  void describePorts() override;

  int32_t lastWritten(uint32_t controller) const { return last_[controller & 0x7F]; }

 protected:
  void step(const double* x, bool trigger, int32_t offset, bool capped) override;
  void readParameters(int32_t id) override;
  void refill() override;
  bool refillsOn(int32_t id) const override { return id == kParamAll || id == 0 || id == 1; }

 private:
  std::atomic<bool> fourteenBit_{false};
  std::array<int32_t, 128> last_{};
};

class MIDIAftertouchCreator : public MIDISingleCreator {
 public:
  explicit MIDIAftertouchCreator(int discrete = 0);
  void describePorts() override;

 protected:
  void step(const double* x, bool trigger, int32_t offset, bool capped) override;
  void refill() override;

 private:
  std::array<int32_t, 128> last_{};
};

class MIDIChannelPressureCreator : public MIDISingleCreator {
 public:
  explicit MIDIChannelPressureCreator(int discrete = 0);
  void describePorts() override;

 protected:
  void step(const double* x, bool trigger, int32_t offset, bool capped) override;
  void refill() override { last_ = 0; }

 private:
  int32_t last_ = 0;
};

class MIDIPitchbendCreator : public MIDISingleCreator {
 public:
  explicit MIDIPitchbendCreator(int discrete = 0);
  void describePorts() override;

 protected:
  void step(const double* x, bool trigger, int32_t offset, bool capped) override;
  bool refillsOn(int32_t) const override { return false; }

 private:
  int32_t last_ = -1;
};

class MIDIMessageCreator : public MIDISingleCreator {
 public:
  explicit MIDIMessageCreator(int discrete = 0);
  void describePorts() override;

 protected:
  void step(const double* x, bool trigger, int32_t offset, bool capped) override;
  bool refillsOn(int32_t) const override { return false; }

 private:
  std::array<int64_t, 3> last_{};
};

// 128 controller inputs; only connected ones are read; no trigger.
class MIDICCCreatorMulti : public MIDIControlZimble {
 public:
  explicit MIDICCCreatorMulti(int discrete = 0);
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void initialize() override;
  void dspSettingsChanged() override;

 private:
  bool write(uint32_t controller, double v, int32_t offset);
  void sortOutput();

  int32_t cap_ = 4;
  int32_t written_ = 0;
  std::array<int32_t, 128> last_{};
};

// N data inputs (8, 16 or 32) and a trigger; each message is a record of the module's SysEx
// output list, sent by the MIDI output device module.
class MIDISysExMessageCreator : public MIDIControlZimble {
 public:
  explicit MIDISysExMessageCreator(int bytes = 8);
  void describePorts() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;

  int dataBytes() const { return bytes_; }

 private:
  void step(const double* x, double trigger);

  int bytes_;
  std::atomic<bool> autoDetect_{true};
  std::array<std::atomic<bool>, 32> connected_{};
  std::array<uint8_t, 32> last_{};
};

}  // namespace korvane
