#pragma once
// Between the board's transport system and ordinary signals.
//
// SyncCreator is a sync source made from seven audio-rate control inputs (playing gate, tempo,
// reset trigger, position offset, looping gate, loop start and end) and a time signature. Nothing
// pulls a module without outputs, so it gathers its inputs on the post-clock list after every
// cycle and publishes the result at the start of the next one.
//
// SyncExtractor follows a source and writes its transport as signals: twelve audio outputs, or
// eleven discrete outputs that carry a value only when it changed plus one trigger per bar.
//
// Threads: parameterChanged (GUI or OSC thread) writes only the pending time signature; the tick,
// the publication and process run on the cycle's thread.

#include <atomic>
#include <cstdint>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/musical_time.h"
#include "model/sync.h"
#include "model/zimble.h"

namespace korvane {

class SyncCreator : public Zimble, public ClockListener, public SyncSource {
 public:
  static constexpr const char* kTypeId = "com.korvane.SyncCreator";
  enum Input : uint32_t {
    kPlayingGate = 0,
    kTempoInput = 1,
    kResetTrigger = 2,
    kOffsetInput = 3,
    kLoopingGate = 4,
    kLoopStartInput = 5,
    kLoopEndInput = 6,
    kInputCount = 7,
  };

  SyncCreator();
  ~SyncCreator() override;

  void describePorts() override;
  void initialize() override;
  void preDSPInfoChanged() override { registration_.beforeChange(*this); }
  void dspSettingsChanged() override { registration_.afterChange(*this); }
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override {}
  std::string getOwnerUID() const override { return getUID(); }

  // After every cycle: reads the inputs of the cycle.
  void tick(uint64_t stamp, bool isPre) override;
  // At the start of every cycle: fills the record from the last tick and hands it on.
  void notifyListeners() override;

  const ClockRegistration& registration() const { return registration_; }

 private:
  void applyPendingSignature();

  std::atomic<int32_t> pendingNumerator_{4}, pendingDenominator_{4};

  // Cycle's thread.
  double tempo_ = 120.0;
  int32_t numerator_ = 4, denominator_ = 4;
  int32_t samplesSinceReset_ = 0;
  double runningPosition_ = 0.0;
  double publishedPosition_ = 0.0;
  double currentBarStart_ = 0.0;
  double loopStart_ = 0.0, loopEnd_ = 0.0;
  bool playing_ = false, reset_ = false, looping_ = false;
  bool publishedPlaying_ = false, publishedLooping_ = false;
  double publishedLoopStart_ = 0.0, publishedLoopEnd_ = 0.0;
  MusicalTime time_;

  SyncSourceManager* manager_ = nullptr;
  ClockRegistration registration_{this, ClockRegistration::List::Post};
};

class SyncExtractor : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.SyncExtractor";
  static constexpr const char* kDiscreteTypeId = "com.korvane.discrete.SyncExtractor";
  enum Output : uint32_t {
    kPlaying = 0,
    kBPM = 1,
    kNumeratorOut = 2,
    kDenominatorOut = 3,
    kSamplesPerPpq = 4,
    kPpqPos = 5,
    kBarStart = 6,
    kBarTrigger = 7,
    kLooping = 8,
    kCycleStart = 9,
    kCycleEnd = 10,
    kSamplePos = 11,
  };
  static constexpr uint32_t kValueCount = 11;

  SyncExtractor() : SyncExtractor(0) {}
  // variant 0: audio outputs; 1: discrete outputs.
  explicit SyncExtractor(int variant);

  void describePorts() override;
  void initialize() override;
  void dspSettingsChanged() override { initialize(); }
  void process() override;

  bool isDiscrete() const { return discrete_; }

 private:
  void processAudio(const TransportInfo* t, uint32_t n, int32_t bar);
  void processDiscrete(uint32_t n, int32_t bar);

  const bool discrete_;
  double values_[kValueCount + 1] = {};
  double sent_[kValueCount];
  double halfRate_ = 24000.0;
};

}  // namespace korvane
