#pragma once
// Modules that turn incoming MIDI into values of their own parameters, which parameter links
// carry to any parameter of the board: every controller of every channel, registered and
// non-registered parameter numbers with their data entry, poly key pressure per note, and
// channel pressure as one value.
//
// Each kind comes as a sink (one MIDI input, no output) or a passthrough (the input also leaves
// unchanged on one MIDI output). Nothing pulls a module without outputs, so a sink sits on the
// post-clock list of its configuration's clock and gathers its input after every cycle; a
// passthrough converts when it is pulled. The value parameters are not saved with the board;
// links from them are.

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/midi_parameter_source.h"
#include "model/zimble.h"

namespace korvane {

// The sink/passthrough bookkeeping every to-parameter module shares; Base is the module base
// of the kind (a MIDI parameter source or the plain module).
template <class Base>
class MIDIToParamsModule : public Base, public ClockListener {
 public:
  void initialize() override { registration_.attach(*this); }
  void preDSPInfoChanged() override { registration_.beforeChange(*this); }
  void dspSettingsChanged() override { registration_.afterChange(*this); }
  // Passthrough only: converts, then copies every input event to the output.
  void process() override {
    std::vector<MIDIEvent>& in = this->midiInput(0);
    convert(in);
    std::vector<MIDIEvent>& out = this->midiOutput(0);
    out.insert(out.end(), in.begin(), in.end());
  }
  // Sink only: after every cycle, in Processing mode, gathers the cycle's input and converts it.
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre || passthrough_ || this->getMode() != kModeProcessing) return;
    if (!runsUnconnected() && !this->isPortConnected(kSideInput, 0)) return;
    this->runCycle(int64_t(stamp), true);
    convert(this->midiInput(0));
  }

  bool isPassthrough() const { return passthrough_; }
  const ClockRegistration& registration() const { return registration_; }

 protected:
  MIDIToParamsModule(bool passthrough, const char* typeId, const char* typeName)
      : passthrough_(passthrough),
        registration_(passthrough ? nullptr : this, ClockRegistration::List::Post) {
    std::string id = typeId;
    if (passthrough) id += "1";
    this->setTypeId(id);
    this->setTypeName(typeName);
    this->setName(typeName);
    this->setPortCounts(PortKind::MIDI, 1, passthrough ? 1 : 0);
    this->setFlags(this->getFlags() & ~(kFlagMIDILearn | kFlagRandomize | kFlagPresets));
  }
  ~MIDIToParamsModule() override { registration_.detach(); }

  // One block of input, in order; processing thread.
  virtual void convert(const std::vector<MIDIEvent>& events) = 0;
  // Whether a sink gathers its input without a cable on it.
  virtual bool runsUnconnected() const { return false; }
  // Stores a value through the module's setters and carries it to the linked parameters.
  void setAndFire(Parameter* parameter, double value) {
    if (parameter == nullptr) return;
    this->setParameterDouble(parameter, value);
    this->fireParameterUpdate(parameter, true);
  }

  const bool passthrough_;

 private:
  ClockRegistration registration_;
};

// Every controller of every channel: ids channel x 128 + controller, "Assume Channel 1" at 2048.
class MIDICCToParams : public MIDIToParamsModule<MIDICCSource> {
 public:
  explicit MIDICCToParams(bool passthrough = false);

 protected:
  void convert(const std::vector<MIDIEvent>& events) override { ccToParameters(events); }
  bool runsUnconnected() const override { return true; }
};

// Registered (controllers 101, 100) or non-registered (99, 98) parameter numbers: ids 0 to
// 16383 hold the values of the numbers N = LSB x 128 + MSB, "Values are 7bit" at 16384.
class MIDIParameterNumberToParams : public MIDIToParamsModule<MIDIParamsSource> {
 public:
  static constexpr int32_t kNumberCount = 16384;
  static constexpr int32_t kSevenBitId = kNumberCount;

  void parameterChanged(int32_t id, Parameter* parameter) override;
  // The number the data entries go to; -1 before any was selected.
  int32_t currentNumber() const { return current_ == nullptr ? -1 : current_->getId(); }

 protected:
  MIDIParameterNumberToParams(bool passthrough, const char* typeId, const char* typeName,
                              const char* nameFormat, uint8_t msbController,
                              uint8_t lsbController);
  void convert(const std::vector<MIDIEvent>& events) override;

 private:
  void select(int32_t number);

  const uint8_t msbController_;
  const uint8_t lsbController_;
  std::atomic<bool> sevenBit_{false};
  // The value parameters by number, kept for the processing thread: a lookup in the parameter
  // table fails there while another thread holds the parameter lock. Made with the module and
  // never removed.
  std::vector<Parameter*> numbers_;
  Parameter* current_ = nullptr;  // processing thread only; kept from block to block
};

class MIDIRPNToParams : public MIDIParameterNumberToParams {
 public:
  explicit MIDIRPNToParams(bool passthrough = false);
};

class MIDINRPNToParams : public MIDIParameterNumberToParams {
 public:
  explicit MIDINRPNToParams(bool passthrough = false);
};

// Poly key pressure: note n drives id n + 1; "Reset to 0 on Aftertouch value of 0" at id 0.
class MIDIAftertouchToParams : public MIDIToParamsModule<MIDIParamsSource> {
 public:
  explicit MIDIAftertouchToParams(bool passthrough = false);
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  void convert(const std::vector<MIDIEvent>& events) override;

 private:
  std::atomic<bool> resetOnZero_{false};
  // The value parameters by note, kept for the processing thread: a lookup in the parameter table
  // fails there while another thread holds the parameter lock. Made with the module and never
  // removed.
  std::array<Parameter*, 128> notes_{};
};

// Channel pressure of any channel as "Value" (0 to 127, id 0); no MIDI learn.
class MIDICPToParam : public MIDIToParamsModule<Zimble> {
 public:
  explicit MIDICPToParam(bool passthrough = false);

 protected:
  void convert(const std::vector<MIDIEvent>& events) override;

 private:
  Parameter* value_ = nullptr;
};

}  // namespace korvane
