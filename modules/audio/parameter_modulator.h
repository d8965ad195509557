#pragma once
// Signals as parameter changes of other modules. A modulator owns one output
// parameter, linked by the ordinary parameter links to any number of target
// parameters; it only sets (absolute kind) or steps (relative kind) that
// parameter and fires the link update.
//
// Terminal variants (no passthrough output) sit on the post-clock list and
// evaluate themselves after every cycle; passthrough variants modulate when
// they are pulled from downstream.

#include <atomic>
#include <limits>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/zimble.h"

namespace korvane {

// The terminal bookkeeping both classes share.
class ModulatorBase : public Zimble, public ClockListener {
 public:
  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void process() override;
  void tick(uint64_t stamp, bool isPre) override;

  bool hasPassthrough() const { return passthrough_; }
  bool isDiscrete() const { return discrete_; }

 protected:
  ModulatorBase(bool passthrough, bool discrete);
  ~ModulatorBase() override;
  // One block of modulation; `withOutput` writes the passthrough output.
  virtual void modulate(bool withOutput) = 0;
  // Whether the terminal tick runs without an input cable.
  virtual bool runsUnconnected() const { return false; }

  const bool passthrough_;
  const bool discrete_;

 private:
  ClockRegistration registration_;
};

class ParameterModulator;

// Builds the modulator panel (the range of its value); installed by the editor panels at
// start-up. Without it the generic parameter editor shows.
using ParameterModulatorEditorFactory = ContainedGUI* (*)(ParameterModulator* module,
                                                          void* parentWindow);
void setParameterModulatorEditorFactory(ParameterModulatorEditorFactory factory);

class ParameterModulator : public ModulatorBase {
 public:
  static constexpr double kNone = std::numeric_limits<double>::max();

  // passthrough 0 or 1; discrete 0 (audio) or 1 (the trigger is then ignored).
  ParameterModulator(uint32_t passthrough, bool trigger, int32_t discrete = 0);

  void describePorts() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void addLink(int32_t id, Parameter* follower) override;

  bool hasTrigger() const { return trigger_; }
  double lastDiscreteValue() const { return lastDiscrete_.load(std::memory_order_relaxed); }

 protected:
  void modulate(bool withOutput) override;
  bool runsUnconnected() const override { return !discrete_; }

 private:
  void setAndFire(double value);
  double clampToUserRange(double v);

  const bool trigger_;
  // Parameter 0, kept: processing never looks it up (the lookup gives null while another thread
  // holds the parameter table's lock).
  Parameter* modulation_ = nullptr;
  double lastAudio_ = 0.0;
  std::atomic<double> lastDiscrete_{kNone};
};

class ParameterModulatorRelative : public ModulatorBase {
 public:
  ParameterModulatorRelative(uint32_t passthrough, int32_t discrete);

 protected:
  void modulate(bool withOutput) override;

 private:
  void step(double value);

  Parameter* modulation_ = nullptr;  // parameter 0, kept as in ParameterModulator
};

}  // namespace korvane
