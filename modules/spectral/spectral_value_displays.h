#pragma once
// Value displays and extractors of one bin of a frequency or magnitude stream, the bin chosen by
// the audio-rate "Bin Number" input (its first sample of the block, truncated and held inside
// the bins). Displays show the bin's value as the module's name (renamed on the GUI idle tick
// through the board's event queue); extractors write it to their parameter 0, fired to links
// and the OSC client, and to an audio output.
//
// The normal form passes the spectral stream through and reads when something pulls it, or,
// after a cycle in which nothing did (no cable leaves it), evaluates itself from the post-clock
// list as a pull would; the Terminal form has no outputs and reads from the post-clock list after
// every cycle. Both tick on the clock of their configuration when that has one (rate-adapter
// groups).
//
// Threads: the value is read on the processing thread; the display's value and its changed flag
// are atomics the GUI idle tick takes, so a tick that meets a change shows it one tick later.

#include <atomic>
#include <cstdint>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"

namespace korvane {

class SpectralValueReader : public Zimble, public ClockListener {
 public:
  ~SpectralValueReader() override;

  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void process() override;
  void tick(uint64_t stamp, bool isPre) override;

  bool isTerminal() const { return terminal_; }
  // The bin read in the last cycle and the last value read.
  int32_t bin() const { return bin_; }
  double lastValue() const { return lastValue_.load(std::memory_order_relaxed); }

 protected:
  SpectralValueReader(int terminal, PortKind spectral, bool audioOutput, const char* typeId,
                      const char* typeName);
  // The value differs from the last one (processing thread).
  virtual void valueChanged(double value) = 0;

 private:
  void chooseBin();
  void takeValue();

  const bool terminal_;
  const PortKind spectral_;
  const bool audioOutput_;
  int32_t bin_ = 0;
  std::atomic<double> lastValue_{0.0};
  ClockRegistration registration_;
};

class SpectralValueDisplay : public SpectralValueReader, public GuiIdleListener {
 public:
  ~SpectralValueDisplay() override;
  void initialize() override;
  void onGuiIdle(double elapsedMs) override;

 protected:
  using SpectralValueReader::SpectralValueReader;
  void valueChanged(double value) override;

 private:
  std::atomic<bool> changed_{false};
  IdleRegistration idle_{this, nullptr};
};

class SpectralValueExtractor : public SpectralValueReader {
 protected:
  SpectralValueExtractor(int terminal, PortKind spectral, const char* typeId, const char* typeName,
                         const char* parameterName);
  void valueChanged(double value) override;

 private:
  // The value parameter, kept for the processing thread: a lookup in the parameter table fails
  // there while another thread holds the parameter lock.
  Parameter* value_ = nullptr;
};

class FrequencyValueDisplay : public SpectralValueDisplay {
 public:
  static constexpr char kTypeId[] = "com.korvane.FrequencyValueDisplay";
  explicit FrequencyValueDisplay(int terminal = 0);
};

class MagnitudeValueDisplay : public SpectralValueDisplay {
 public:
  static constexpr char kTypeId[] = "com.korvane.MagnitudeValueDisplay";
  explicit MagnitudeValueDisplay(int terminal = 0);
};

class FrequencyValueExtractor : public SpectralValueExtractor {
 public:
  static constexpr char kTypeId[] = "com.korvane.FrequencyValueExtractor";
  explicit FrequencyValueExtractor(int terminal = 0);
};

class MagnitudeValueExtractor : public SpectralValueExtractor {
 public:
  static constexpr char kTypeId[] = "com.korvane.MagnitudeValueExtractor";
  explicit MagnitudeValueExtractor(int terminal = 0);
};

}  // namespace korvane
