#pragma once
// MIDI clock in and out of the board's transport system.
//
// MIDIToSync reads Timing Clock, Start, Continue, Stop and Song Position Pointer messages from
// its MIDI input after every cycle (post-clock list), estimates the tempo from the clock spacing,
// counts the position and publishes the result as a sync source, which its listeners read in the
// next cycle. SyncToMIDI follows a source and writes 24 clocks per quarter note with the
// transport messages; SyncToDINSync writes a pulse train at a chosen note value and a playing
// gate to two audio outputs.
//
// Threads: parameterChanged runs on the GUI or OSC thread and writes only atomics that the
// processing side reads; the tick, the publication and process run on the cycle's thread.

#include <atomic>
#include <cstdint>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/sync.h"
#include "model/zimble.h"

namespace korvane {

class MIDIToSync : public Zimble, public SyncSource, public ClockListener {
 public:
  static constexpr const char* kTypeId = "com.korvane.MIDIToSync";
  enum ParameterId : int32_t {
    kOverrideTempo = 0,
    kTempo = 1,
    kNumerator = 2,
    kDenominator = 3,
    kHardResync = 4,
    kWindow = 5,
    kRoundTempo = 6,
  };

  MIDIToSync();
  ~MIDIToSync() override;

  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void preDSPInfoChanged() override { registration_.beforeChange(*this); }
  void dspSettingsChanged() override { registration_.afterChange(*this); }
  void process() override {}
  void parameterChanged(int32_t id, Parameter* parameter) override;
  std::string getOwnerUID() const override { return getUID(); }

  // After every cycle: reads the cycle's MIDI input and updates the record.
  void tick(uint64_t stamp, bool isPre) override;

  // Tests and diagnostics (cycle's thread state).
  double estimatedTempo() const { return estimate_; }
  uint64_t clockCounter() const { return clockCounter_; }
  const ClockRegistration& registration() const { return registration_; }

 private:
  void readEvents(uint64_t stamp);
  void clock(uint64_t time, bool stamped, double sampleRate);
  void applyTempo();
  void advance(const DSPInfo& dsp);
  uint64_t clocksPerResync() const;

  // Written by parameterChanged, read by the tick.
  std::atomic<int32_t> window_{0};
  std::atomic<int32_t> pendingNumerator_{4}, pendingDenominator_{4};
  std::atomic<int32_t> barsPerResync_{0};
  std::atomic<bool> override_{false}, rounding_{false};
  std::atomic<double> overrideTempo_{120.0};
  // Set when every parameter was read again: the record takes the time signature even while
  // playing.
  std::atomic<bool> signatureDue_{false};

  // Cycle's thread.
  double estimate_ = 120.0;
  double previousEstimate_ = 120.0;
  double intervalSum_ = 0.0;
  double beatsPerBar_ = 4.0;
  int32_t clocksInWindow_ = 0;
  int32_t intervalsInSum_ = 0;  // the intervals in intervalSum_
  uint64_t clockCounter_ = 0;
  uint64_t lastResyncCount_ = 0;
  uint64_t lastClockTime_ = 0;
  // Whether lastClockTime_ belongs to the running stream, and in which unit: the first clock
  // after construction, after a Start or after a switch between timestamped (nanoseconds) and
  // untimestamped (samples) clocks only sets the time.
  bool haveLastClock_ = false;
  bool lastClockStamped_ = false;

  Parameter* tempoParameter_ = nullptr;
  SyncSourceManager* manager_ = nullptr;
  ClockRegistration registration_{this, ClockRegistration::List::Post};
};

class SyncToMIDI : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.SyncToMIDI";
  // The largest Song Position Pointer value (two 7-bit data bytes).
  static constexpr int32_t kMaxSongPosition = 16383;

  SyncToMIDI();

  void initialize() override;
  void dspSettingsChanged() override { initialize(); }
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

 private:
  void append(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset, uint64_t stamp);

  std::atomic<bool> stopStart_{false};
  double elapsedNs_ = 0.0;
  double lastPosition_ = 0.0;
  uint8_t lastPlaying_ = 255;
};

class SyncToDINSync : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.SyncToDINSync";
  enum ParameterId : int32_t {
    kPulseAt = 0,
    kCalculatedLength = 1,
    kOverrideLength = 2,
    kUserLength = 3,
  };
  static constexpr int32_t kPulseChoices = 16;
  // The pulse period of each "Pulse At" choice, in quarter notes.
  static double periodOfChoice(int32_t index);

  SyncToDINSync();

  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;

  // Tests: the half period in samples last computed.
  int32_t calculatedLength() const { return length_; }

 private:
  void writeRun(double* out, int32_t from, int32_t to, bool counting);

  // Written by parameterChanged, read by process.
  std::atomic<double> period_{1.0};
  std::atomic<bool> override_{false};
  std::atomic<int32_t> userLength_{0};
  std::atomic<bool> userLengthChanged_{false};

  // Processing thread.
  uint8_t phase_ = 0;  // 0 pulse phase, 1 gap phase
  bool pulseEnded_ = false;
  double value_ = 0.0;
  int32_t length_ = 0;  // L: half a period in samples
  int32_t count_ = 0;
  // The lengths that processing writes, kept for the processing thread: a lookup in the parameter
  // table fails there while another thread holds the parameter lock.
  Parameter* calculatedParameter_ = nullptr;
  Parameter* userLengthParameter_ = nullptr;
};

}  // namespace korvane
