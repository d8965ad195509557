#pragma once
// A module that wraps one group and runs it under engine settings of its own while it sits on the
// board with the settings of its parent.
//
// Per-sample mode: the inner settings have the outer rate and a block of 1; each outer block is
// produced by evaluating the inner group one value at a time.
// Rate mode (multiplier m): the inner settings have rate x m and block x m (as the settings
// correct them); audio is resampled into and out of the group with speexdsp, event offsets are
// scaled by the ratio of the corrected inner block to the outer block, and every outer cycle runs
// exactly one inner cycle on the adapter's own stamp and clock.
//
// Each resampler direction feeds a small FIFO primed with the resampler's latency, so every block
// is filled with fresh samples even when a resampler call yields one sample less than the block;
// a shortfall (only possible when the settings corrected the rate away from the block ratio) is
// filled with silence, never with the previous block.
//
// Threads: process, lockForCycle, processOneValue and unlockAfterCycle on the thread that
// evaluates the adapter; they only try the lock "DSPA" and output a silent block when it is busy.
// setSampleRateMultiplier on the GUI thread takes "DSPA" blocking. Construction, init,
// dspSettingsChanged, releaseInnerGroup and destruction on the GUI thread while audio is stopped
// or the graph lock is held.

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/group_module.h"
#include "model/dsp_info.h"
#include "model/records.h"
#include "model/zimble.h"
#include "runtime/threads.h"

struct SpeexResamplerState_;

namespace korvane {

class ZimbleGroup;

// One resampler direction with its FIFO: each call takes one block at the input rate and gives
// exactly one block at the output rate.
class ResampleStage {
 public:
  ResampleStage() = default;
  ~ResampleStage();
  ResampleStage(const ResampleStage&) = delete;
  ResampleStage& operator=(const ResampleStage&) = delete;

  // Channels may be 0 (nothing to resample, nothing allocated). False when the resampler cannot
  // be made; the stage is then empty and passes silence.
  bool create(uint32_t channels, uint32_t inRate, uint32_t outRate, int quality, uint32_t blockIn,
              uint32_t blockOut);
  void destroy();
  // blockIn samples of channel c in, blockOut samples out.
  void run(uint32_t channel, const float* in, float* out);

  bool ready() const { return state_ != nullptr; }
  uint32_t channels() const { return channels_; }
  // Delay added by the FIFO priming, in output samples.
  uint32_t latency() const { return latency_; }
  // Output samples that had to be filled with silence after the first block.
  uint64_t shortfalls() const { return shortfalls_; }

 private:
  SpeexResamplerState_* state_ = nullptr;
  uint32_t channels_ = 0;
  uint32_t blockIn_ = 0;
  uint32_t blockOut_ = 0;
  uint32_t capacity_ = 0;  // FIFO room per channel
  uint32_t latency_ = 0;
  std::vector<float> fifo_;      // channels x capacity
  std::vector<uint32_t> fill_;   // samples held per channel
  std::vector<float> produced_;  // one resampler call's output
  std::vector<uint8_t> primed_;  // first block of a channel done
  uint64_t shortfalls_ = 0;
};

class DSPAdapter : public GroupModule {
 public:
  static constexpr const char* kTypeId = "com.korvane.DSPAdapter";

  // Takes ownership of the inner group; copies innerSettings (which the caller keeps).
  DSPAdapter(ZimbleContext* instance, ZimbleGroup* innerGroup, const DSPInfo& innerSettings,
             bool usesMultiplier, double multiplier);
  ~DSPAdapter() override;

  bool init(ZimbleContext* context, DSPInfo* outer) override;
  void process() override;
  void lockForCycle() override;
  void processOneValue() override;
  void unlockAfterCycle() override;
  void dspSettingsChanged() override;

  // Rate mode only. Refuses (false, error line, nothing changed) a multiplier that is not
  // finite, not above 0, or that leaves no sample in a block.
  bool setSampleRateMultiplier(double multiplier);
  // Hands the inner group back under the outer settings; the adapter no longer owns it.
  ZimbleGroup* releaseInnerGroup();

  ZimbleGroup* getInnerGroup() const { return inner_; }
  // The inner settings (the outer ones: getOuterDSPInfo).
  DSPInfo* getDSPInfo() const { return innerDsp_; }
  DSPInfo* getOuterDSPInfo() const { return Zimble::getDSPInfo(); }
  bool usesSampleRateMultiplier() const { return usesMultiplier_; }
  double getSampleRateMultiplier() const { return multiplier_; }
  int getResampleQuality() const { return quality_; }
  uint64_t getInnerStamp() const { return innerStamp_; }
  // The factor applied to event offsets on the way in: inner block / outer block.
  double getEventScale() const { return eventScale_; }
  // Delay of audio through the adapter, in outer samples (rate mode).
  double getLatencySamples() const;
  uint64_t getResampleShortfalls() const;

  static bool isValidMultiplier(double multiplier, const DSPInfo& outer);
  // The inner settings for an outer configuration (per-sample mode when rate is false).
  static DSPInfo* makeInnerSettings(const DSPInfo& outer, bool rate, double multiplier,
                                    bool withFFTAndClock);

  // ---- forwarded to the inner group ----
  void setGroup(ZimbleGroup* group) override;
  void setName(const std::string& newName) override;
  const std::string& getName() const override;
  void setUID(const std::string& uid) override;
  void start() override;
  void stop() override;
  void setMode(int32_t mode, bool fire) override;
  void offlineChanged(bool offline) override;
  int32_t getEditorKind() override;
  bool hasFlags(uint32_t mask) const override;
  void setAttribute(const std::string& key, const std::string& value) override;
  std::string& getAttribute(const std::string& key) override;
  bool hasAttribute(const std::string& key) override;
  void getAttributeKeys(std::vector<std::string>& out) override;
  WindowRect getViewRect(int index) override;
  void setViewRect(int index, const WindowRect& rect) override;
  void addViewRect(const WindowRect& rect) override;
  const std::vector<WindowRect>& getViewRects() override;
  void setViewRects(const std::vector<WindowRect>& rects) override;
  void setGUIRect(const WindowRect& rect) override;
  WindowRect getGUIRect() override;
  void saveAttributes() override;
  void restoreAttributes() override;
  ZimbleGUI* getGUI() override;
  void openGUI(void* parentWindow) override;
  void hideGUI() override;
  void closeGUI() override;
  void randomize() override;
  void mutate() override;
  void getPresetNames(std::vector<std::string>& out) override;
  void storePresetData() override;
  void loadInternalData() override;
  int32_t addPreset(bool isStatic, bool captureAttributes) override;
  void resetPreset(int32_t index) override;
  int32_t copyPreset(int32_t from, int32_t to) override;
  int32_t deletePreset(int32_t index) override;
  void renamePreset(int32_t index, const std::string& name) override;
  void setPresets(const std::vector<int32_t>& order,
                  const std::map<int32_t, bool>& staticFlags) override;
  const std::vector<std::unique_ptr<Preset>>& getPresets() override;
  void clearPresets() override;

  // The adapter's own built-ins are Mode, Randomize, Mutate, Open UI (and Use fades for part of
  // the operations); everything else is the inner group's.
  void formatValue(Parameter* parameter, std::string& out) override;
  void setParameterEnabled(Parameter* parameter, bool enabled) override;
  void addLink(int32_t id, Parameter* follower) override;
  void removeLink(int32_t id, Parameter* follower) override;
  bool setParameterFrom(Parameter* parameter, Parameter* other) override;
  bool setParameterBool(Parameter* parameter, bool value) override;
  bool setParameterText(Parameter* parameter, const std::string& value) override;
  bool setParameterDouble(Parameter* parameter, double value) override;
  bool setParameterInt(Parameter* parameter, int32_t value) override;
  bool setParameterFloat(Parameter* parameter, float value) override;
  bool setParameterTextById(int32_t id, const std::string& value) override;
  bool setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) override;
  bool setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) override;
  Parameter* getParameter(int32_t id) override;
  void fireParameterUpdate(Parameter* parameter, bool notifySelf) override;
  void resetParameterChoices(Parameter* parameter) override;
  void collectExposedParameters(std::vector<Parameter*>& out, bool ownOnly) override;
  void collectSecondaryParameters(std::vector<Parameter*>& out) override;
  void collectAllParameters(std::vector<Parameter*>& out) override;
  void getLinks(std::vector<ParameterLink>& out) override;

  // Transport sync follows the inner group in rate mode.
  void sourceRemoved() override;
  void setSyncSource(SyncSource* source) override;
  SyncSource* getSyncSource() const override;

 private:
  // Built-ins the adapter handles itself (withFades: Use fades too).
  static bool ownId(int32_t id, bool withFades);
  bool own(const Parameter* parameter, bool withFades) const;
  // The inner list less the given ids, then the adapter's own, less its own Preset Number.
  void mergeLists(std::vector<Parameter*>& out, const std::vector<Parameter*>& innerList,
                  std::initializer_list<int32_t> dropped, std::vector<Parameter*>& ownList);
  void countPorts();
  void nameChannels();
  void buildRateState();
  void freeRateState();
  void rebuildInner(DSPInfo* next);
  // Steps shared by process and processOneValue in rate mode.
  void runInnerCycle(bool oneValue);
  void processPerSample();
  void silence();

  ZimbleGroup* inner_ = nullptr;
  DSPInfo* innerDsp_ = nullptr;
  const bool usesMultiplier_;
  double multiplier_;
  double eventScale_ = 1.0;
  uint64_t innerStamp_ = 0;
  int quality_ = 4;
  Mutex lock_{"DSPA"};
  bool cycleLockHeld_ = false;

  ResampleStage in_;
  ResampleStage out_;
  double** innerAudio_ = nullptr;  // one inner block per audio input
  std::vector<const double*> innerAudioPtrs_;
  std::vector<std::vector<MIDIEvent>> innerMIDI_;
  std::vector<std::vector<DiscreteEvent>> innerDiscrete_;
  std::vector<float> innerScratch_;
  std::vector<float> outerScratch_;
  std::vector<double*> perSampleOut_;
  std::vector<double> perSampleValues_;
  std::vector<size_t> midiMarks_;
};

}  // namespace korvane
