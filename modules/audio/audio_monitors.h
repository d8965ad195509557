#pragma once
// Modules that watch an audio signal and publish what they see:
//  - AudioMonitor: running minimum and maximum and a log of ten sampled
//    values with their cycle stamps, published as the read-only text
//    "Audio Activity" on the non-GUI idle tick;
//  - AudioStats: first, last, minimum, maximum and average of every block as
//    five parameters (and as outputs in the passthrough variant);
//  - AudioValueDisplay: the input's first sample of the block as the module's
//    name, renamed on the GUI idle tick.
// Kinds without outputs are pulled by nobody: they evaluate themselves after
// every cycle from the post-clock list.
//
// Threads: clock ticks and process run on the processing thread, the idle
// ticks on the GUI thread. The monitor's texts live in fixed buffers and are
// handed over by its ready flag (release/acquire): while it is set the
// processing side writes neither the log nor the published min/max line.

#include <atomic>
#include <cstdint>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"

namespace korvane {

// Builds the monitor panel (installed by the editor panels) for the audio monitor and the three
// log monitors of the utility modules; without it the generic editor shows.
using MonitorEditorFactory = ContainedGUI* (*)(Zimble* module, void* parentWindow);
void setMonitorEditorFactory(MonitorEditorFactory factory);
MonitorEditorFactory monitorEditorFactory();

class AudioMonitor : public Zimble, public ClockListener, public NonGuiIdleListener {
 public:
  static constexpr int kLogLines = 10;
  static constexpr size_t kLineChars = 128;  // 127 characters and the terminator
  static constexpr size_t kPartChars = 64;   // 63 characters and the terminator

  AudioMonitor();
  ~AudioMonitor() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void process() override {}
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  void tick(uint64_t stamp, bool isPre) override;
  void onNonGuiIdle() override;

  int tickInterval() const { return tickInterval_; }

 private:
  void resetStatistics();
  void formatMinMax();
  void snapshotAndPublish();

  double minimum_ = 0.0;
  double maximum_ = 0.0;
  char minMax_[kLineChars] = {};       // written by the processing side
  char readyMinMax_[kLineChars] = {};  // the line handed over with ready
  char activity_[kLogLines * kLineChars + 1] = {};
  size_t activityLength_ = 0;
  int lineCount_ = 0;
  char publish_[2048] = {};
  int tickCounter_ = 0;
  int tickInterval_ = 1;
  std::atomic<bool> frozen_{false};
  std::atomic<bool> ready_{false};
  std::atomic<bool> resetRequested_{false};
  ClockRegistration registration_;
  IdleRegistration idle_;
};

class AudioStats : public Zimble, public ClockListener {
 public:
  explicit AudioStats(bool passthrough = false);
  ~AudioStats() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void start() override;
  void describePorts() override;
  void process() override;
  void tick(uint64_t stamp, bool isPre) override;

  bool isPassthrough() const { return passthrough_; }

 private:
  void measure(const double* x, uint32_t n);

  const bool passthrough_;
  double reported_[5] = {};
  ClockRegistration registration_;
};

class AudioValueDisplay : public Zimble, public ClockListener, public GuiIdleListener {
 public:
  explicit AudioValueDisplay(int terminal = 0);
  ~AudioValueDisplay() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void start() override {}
  void process() override;
  // The name text only: no editor title, no name-change broadcast.
  void setName(const std::string& newName) override;
  void listOSCCommands(std::vector<std::string>& out) override { (void)out; }

  void tick(uint64_t stamp, bool isPre) override;
  void onGuiIdle(double elapsedMs) override;

  bool isTerminal() const { return terminal_; }

 private:
  void takeValue(const double* x);

  const bool terminal_;
  std::atomic<double> lastValue_;
  std::atomic<bool> changed_{false};
  ClockRegistration registration_;
  IdleRegistration idle_;
};

}  // namespace korvane
