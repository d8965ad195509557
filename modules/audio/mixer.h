#pragma once
// The channel-strip mixers' common base: N strips of C channels, each strip with pan, mute,
// solo and volume, one main volume, the ramp that smooths every gain change, one meter per
// audio output and the user names of the strips.
//
// Parameter ids: strip k has 4k pan, 4k + 1 mute, 4k + 2 solo, 4k + 3 volume; 4N is the main
// volume. Parameter reactions (any thread) write plain atomic copies and request a ramp; the
// processing thread derives the strip gains (mute and solo folded in) from the copies when it
// starts the ramp, so a change always lands on a block boundary and always ramps.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/dsp_buffers.h"
#include "model/zimble.h"
#include "modules/audio/gain_ramp.h"

namespace korvane {

class Mixer;
class GuiIdleListener;

// One audio output's meter as the editor reads it.
struct MeterReading {
  float level = 0.0f;       // peak level since the last reading
  float hold = 0.0f;        // held peak
  float peakSample = 0.0f;  // signed largest sample of the last block
  uint8_t clip = 0;
};

// Builds the mixer editor panel (the editors subsystem installs it); the panel's GUI-idle
// listener is written to idleListener. Without a factory the generic editor is used.
using MixerEditorFactory = ContainedGUI* (*)(Mixer* mixer, void* parentWindow, uint32_t strips,
                                             uint32_t outputs, GuiIdleListener** idleListener);
void setMixerEditorFactory(MixerEditorFactory factory);

class Mixer : public Zimble {
 public:
  static constexpr uint32_t kMaxMeters = 32;

  Mixer(uint32_t strips, uint32_t channels, bool hasSolo, bool hasPan, bool hasMainVolume);
  ~Mixer() override;

  // ---- the family's operations ----
  // Stores the name (GUI thread) and renames the strip's ports; strips out of range are ignored.
  virtual void setStripName(uint32_t strip, const std::string& name);
  virtual bool hasOutputPerStrip() { return false; }
  // Turns the strip's pan angle into the kind's pan factor targets (any thread).
  virtual void panGains(uint32_t strip) = 0;
  // Display text of a pan position.
  virtual void panText(double value, std::string& out) = 0;

  // Editor operations (GUI thread).
  bool getStripName(uint32_t strip, std::string& out);
  // One reading per audio output; true when any meter had a new one.
  bool getMeterReadings(MeterReading* readings);
  bool hasSolo() const { return hasSolo_; }
  bool hasPan() const { return hasPan_; }
  bool hasMainVolume() const { return hasMainVolume_; }
  // Removes the panel's idle listener when the editor panel goes away.
  void editorClosed();

  uint32_t stripCount() const { return strips_; }
  uint32_t channelsPerStrip() const { return channels_; }
  int32_t mainVolumeId() const { return static_cast<int32_t>(4 * strips_); }
  double panAngle(uint32_t strip) const { return panAngle_[strip].load(std::memory_order_relaxed); }
  const GainRamp& ramp() const { return ramp_; }
  // Meters are updated only while the editor frame exists; tests force them on.
  void setMetersForced(bool on) { metersForced_ = on; }

  // ---- module operations ----
  void preSave() override;
  void postLoad() override;
  int32_t updateCurrentPreset() override;
  void recallPreset(int32_t index) override;
  void initialize() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  // Also takes the panel's idle listener off the context.
  void closeGUI() override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void formatValue(Parameter* parameter, std::string& out) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  // "strip_name_set" (int strip, string name) posts the rename to the GUI thread.
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

 protected:
  // Ramp factor layout: 0 .. N-1 strip gains, N the main gain, then panFactorsPerStrip pan
  // factors of each strip. Call from the subclass constructor.
  void setPanFactorsPerStrip(uint32_t count);
  size_t panIndex(uint32_t strip, uint32_t factor) const {
    return strips_ + 1 + static_cast<size_t>(strip) * panFactors_ + factor;
  }
  void setPanTarget(uint32_t strip, uint32_t factor, double value) {
    ramp_.setTarget(panIndex(strip, factor), value);
  }
  // Start of a block: takes up a requested change (strip gains from the copies by the mute and
  // solo rule, main gain, pan factors) and answers the number of ramped samples.
  uint32_t beginRamp(uint32_t blockSize);
  // The strip gain the copies ask for.
  double stripTarget(uint32_t strip, bool anySolo) const;
  bool anySolo() const;
  // Applies the kind's default port names (the base has none).
  virtual void defaultPortNames() {}
  // Renames the strip's input ports (and, in the Multi Gain, its output).
  virtual void applyStripName(uint32_t strip, const std::string& name);
  // Meters of the first `outputs` audio outputs from the block just written.
  void updateMeters(uint32_t outputs);
  // The panned mix of the Mono, Stereo and Mono ITU Mixers: every output o is
  // m * sum over strips k (ascending) of (P_ok * x_k * g_k), where x_k is the strip's input for
  // that output (its only one for mono strips, channel o for stereo ones). Output count =
  // pan factors per strip. Ramped samples use the ramp's factors sample by sample; the steady
  // part runs strip by strip, four wide when the block allows it.
  void mixPanned();

  const uint32_t strips_;
  const uint32_t channels_;
  GainRamp ramp_;

 private:
  void readParameter(int32_t id, Parameter* parameter);

  const bool hasSolo_;
  const bool hasPan_;
  const bool hasMainVolume_;
  uint32_t panFactors_ = 0;
  std::unique_ptr<std::atomic<float>[]> valueCopy_;
  std::unique_ptr<std::atomic<int32_t>[]> switchCopy_;
  std::unique_ptr<std::atomic<double>[]> panAngle_;
  LevelMeter meters_[kMaxMeters] = {};
  std::map<uint32_t, std::string> names_;
  bool namesRestored_ = false;
  bool metersForced_ = false;
  GuiIdleListener* editorIdle_ = nullptr;
};

}  // namespace korvane
