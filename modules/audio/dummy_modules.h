#pragma once
// Junctions that pass a signal through unchanged, and their terminal variants
// (inputs only), which pull everything connected to them after every cycle
// although nothing downstream asks for them.

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/zimble.h"

namespace korvane {

// Common part of the three kinds: the terminal bookkeeping on the post-clock list.
class DummyModule : public Zimble, public ClockListener {
 public:
  bool isTerminal() const { return terminal_; }

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  // After every cycle (terminal variants only).
  void tick(uint64_t stamp, bool isPre) override;

 protected:
  DummyModule(bool terminal, bool needsCable);
  ~DummyModule() override;

 private:
  const bool terminal_;
  const bool needsCable_;  // MIDI and discrete terminals run only with an input cable
  ClockRegistration registration_;
};

class AudioDummy : public DummyModule {
 public:
  explicit AudioDummy(uint32_t channels, bool terminal = false);
  void process() override;
  void processOneValue() override;
  uint32_t channels() const { return channels_; }

 private:
  const uint32_t channels_;
};

class MIDIDummy : public DummyModule {
 public:
  explicit MIDIDummy(bool terminal = false);
  void process() override;
};

class DiscreteDummy : public DummyModule {
 public:
  explicit DiscreteDummy(bool terminal = false);
  void process() override;
};

}  // namespace korvane
