#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/dsp_buffers.h"
#include "model/dsp_info.h"
#include "model/evaluation_plan.h"
#include "model/parameter.h"
#include "model/parameter_source.h"
#include "model/records.h"
#include "model/sync.h"
#include "model/worker_pool.h"
#include "model/zimble_context.h"

namespace korvane {

class ZimbleGroup;
class GUIContainer;  // the editor frame; deleted through its virtual destructor
class ContainedGUI;  // the editor panel
class ZimbleGUI;     // the frame's window interface
class MonitorGUI;    // the floating meter window of a module

// One argument of an OSC message as the OSC server hands it to a command: the kind tells which
// value field holds the argument.
struct OSCCommandArgument {
  static constexpr int32_t kInt = 0;
  static constexpr int32_t kFloat = 1;
  static constexpr int32_t kString = 2;

  int32_t kind = kInt;
  int32_t intValue = 0;
  float floatValue = 0.0f;
  std::string stringValue;
};

// Commands arriving at a module's OSC address.
class OSCCallback {
 public:
  virtual ~OSCCallback() = default;
  // Appends the command names.
  virtual void listOSCCommands(std::vector<std::string>& out) { (void)out; }
  // True and the help text for a known command.
  virtual bool getOSCCommandHelp(const std::string& name, std::string& out) {
    (void)name, (void)out;
    return false;
  }
  // Runs the command named by the last component of the address (OSC server thread).
  virtual void executeOSCCommand(const std::string& address,
                                 const std::vector<OSCCommandArgument>& arguments) {
    (void)address, (void)arguments;
  }
  // Adds the listening addresses of its own again (the OSC server, after each start).
  virtual void addOSCAddresses() {}
};

// One numbered preset of a module: the stored entries keyed by parameter id and the module
// attributes stored with them. A static preset keeps what was stored; a dynamic one follows the
// module whenever the module leaves it.
struct Preset {
  std::string name;
  std::map<int32_t, PresetEntry> entries;
  std::map<std::string, std::string> attributes;
  bool isStatic = false;
};

// Events of discrete inputs that share one sample offset: entry n (< 63) is the position of
// input n's event in its vector or -1; entry 63 is the offset.
struct DiscreteSet {
  static constexpr int kMaxInputs = 63;
  std::array<int32_t, 64> entries;
  int32_t offset() const { return entries[63]; }
};

// Built-in parameter ids of every module.
inline constexpr int32_t kParamAll = -1;
inline constexpr int32_t kParamMode = -2;
inline constexpr int32_t kParamRandomize = -3;
inline constexpr int32_t kParamMutate = -4;
inline constexpr int32_t kParamPresetNumber = -5;
inline constexpr int32_t kParamSyncSource = -6;
inline constexpr int32_t kParamUseFades = -7;
inline constexpr int32_t kParamOpenUI = -8;
inline constexpr int32_t kParamNumColumns = -9;

// Module flag bits.
inline constexpr uint32_t kFlagSyncSource = 1;
inline constexpr uint32_t kFlagSyncFollower = 2;
inline constexpr uint32_t kFlagMIDILearn = 4;
inline constexpr uint32_t kFlagModes = 8;
inline constexpr uint32_t kFlagRandomize = 16;
inline constexpr uint32_t kFlagPresets = 32;
inline constexpr uint32_t kFlagOffline = 64;
inline constexpr uint32_t kFlagCombined = 128;
inline constexpr uint32_t kDefaultFlags = 124;

// Processing modes.
inline constexpr int32_t kModeProcessing = 0;
inline constexpr int32_t kModeMute = 1;
inline constexpr int32_t kModeBypass = 2;

inline constexpr int kSideInput = 0;
inline constexpr int kSideOutput = 1;

// Buffer allocators: 32-byte aligned, nothing cleared. allocBuffer1D gives n pointer-sized
// entries; allocBuffer2D gives count pointers into
// one block of count * length doubles; allocBuffer3D count arrays of frames of bins floats.
// Both answer null (having freed what they got) when any allocation fails.
void** allocBuffer1D(size_t n);
double** allocBuffer2D(size_t count, size_t length);
float*** allocBuffer3D(size_t count, size_t frames, size_t bins);
void freeBuffer2D(double** buffers);
void freeBuffer3D(float*** buffers, size_t count, size_t frames);

// The base of every processing module.
class Zimble : public SyncListener,
               public ParameterSource,
               public OSCCallback,
               public WorkerTask,
               public virtual Contextual,
               public virtual NamedObject {
 public:
  Zimble();
  ~Zimble() override;
  Zimble(const Zimble&) = delete;
  Zimble& operator=(const Zimble&) = delete;

  // ---- module interface, in slot order (after the sync listener's) ----
  virtual void preSave() {}
  virtual void postLoad() {}
  virtual void internalSave() {}
  virtual void internalLoad() {}
  // Writes the current values back into the current preset when it is dynamic; the count.
  virtual int32_t updateCurrentPreset();
  virtual void recallPreset(int32_t index);
  virtual void dspSettingsChanged() {}
  virtual void describePorts() {}
  virtual void pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
                    std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut);
  virtual void process() = 0;
  // Processes several modules of the kind that answers it, each in steady processing, none
  // reading another, each block exactly as its own process() would make it (one that cannot be
  // done with the others is processed alone). A gathering's plan groups such modules where
  // their cables allow, so a kind may answer one only if process() touches nothing but the
  // module's own state and outputs, and keeps the base's isEnabled (the plan reads the flag
  // itself). Null: each is processed alone. `records` is null, or holds each module's cycle
  // record (its blocks and its state, which the module's own state accessors reach too): the
  // kernel reads and writes the blocks the records name.
  using BatchKernel = void (*)(Zimble* const* modules, CycleRecord* const* records,
                               uint32_t count);
  virtual BatchKernel batchKernel() const { return nullptr; }
  // Processes a run of modules of the kind in the order given, each after those before it: a
  // module may read an earlier one's output in place (a chain of stages), and each block comes
  // out as its own process() would make it, on the terms of batchKernel. A plan hands it chains
  // of such modules that its levels take at most three at a time. Null: each is processed alone.
  virtual BatchKernel chainKernel() const { return nullptr; }
  virtual void setGroup(ZimbleGroup* group) { group_ = group; }
  virtual ContainedGUI* createContainedGUI(void* parentWindow);
  // Renames at once (GUI thread) and retitles the open editor frame.
  void setName(const std::string& newName) override;
  virtual void setUID(const std::string& uid);
  virtual void listPorts(int side, PortKind kind, std::vector<PortDescriptor>& out);
  virtual std::vector<PortDescriptor>& getPorts(int side);
  virtual WindowRect getViewRect(int index);
  virtual void setViewRect(int index, const WindowRect& rect);
  virtual void addViewRect(const WindowRect& rect) { viewRects_.push_back(rect); }
  virtual const std::vector<WindowRect>& getViewRects() { return viewRects_; }
  virtual void setViewRects(const std::vector<WindowRect>& rects) { viewRects_ = rects; }
  virtual int32_t getEditorKind() { return editorKind_; }
  virtual void setGUIRect(const WindowRect& rect) { guiRect_ = rect; }
  virtual WindowRect getGUIRect() { return guiRect_; }
  virtual void saveAttributes();
  virtual void restoreAttributes();
  virtual void acquire() {}
  virtual void release() {}
  virtual void start() {}
  virtual void stop();
  virtual bool isEnabled() const { return enabled_.load(std::memory_order_acquire); }
  virtual void setEnabled(bool enabled) {
    if (enabled_.exchange(enabled, std::memory_order_acq_rel) != enabled) graphChanged();
  }
  virtual void setMode(int32_t mode, bool fire);
  virtual void pullEvents(PortDescriptor* port, int64_t stamp, double* valueOut,
                          std::vector<MIDIEvent>* midiOut, std::vector<DiscreteEvent>* discreteOut);
  void processCycle(int64_t stamp) override;
  // One round of a DSP worker: every task of its list once for the stamp, in list order as far
  // as what each reads is concerned. The first round after a change of the graph or of the list
  // records the order in which the modules finished (the list's modules and what they reach on
  // the driving thread) into `plan`; later rounds evaluate those in order, as a gathering's plan
  // does, and then give the tasks that are no step of it their processCycle (every task from
  // where an evaluation of the round changed the list on: `listVersion` is the list's live
  // version, which only this thread changes while the round runs).
  static void processRound(std::vector<WorkerTask*>& tasks, int64_t stamp, EvaluationPlan& plan,
                           const uint64_t& listVersion);
  virtual void getSampleOutput(PortDescriptor* port, int64_t stamp, double** out);
  virtual void getMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out);
  virtual void getMagnitudeOutput(PortDescriptor* port, int64_t stamp, float** out);
  virtual void getFrequencyOutput(PortDescriptor* port, int64_t stamp, float** out);
  virtual void getDiscreteOutput(PortDescriptor* port, int64_t stamp,
                                 std::vector<DiscreteEvent>& out);
  virtual void waitSampleOutput(PortDescriptor* port, int64_t stamp, double** out);
  virtual void waitMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out);
  virtual void waitDiscreteOutput(PortDescriptor* port, int64_t stamp,
                                  std::vector<DiscreteEvent>& out);
  virtual void waitMagnitudeOutput(PortDescriptor* port, int64_t stamp, float** out);
  virtual void waitFrequencyOutput(PortDescriptor* port, int64_t stamp, float** out);
  virtual void lockForCycle() {}
  virtual void processOneValue() {}
  virtual void unlockAfterCycle() {}
  virtual void* getDriverObject(int32_t& size) { return (void)size, nullptr; }
  virtual bool init(ZimbleContext* context, DSPInfo* dsp);
  virtual void offlineChanged(bool offline) { (void)offline; }
  virtual void preDSPInfoChanged() {}
  virtual bool resetDSPInfo(DSPInfo* dsp);
  virtual void initialize() {}
  virtual ZimbleGUI* getGUI();
  virtual void openGUI(void* parentWindow);
  virtual void hideGUI();
  virtual void closeGUI();
  virtual bool hasFlags(uint32_t mask) const { return mask == (mask & flags_); }
  virtual void setAttribute(const std::string& key, const std::string& value) {
    attributes_[key] = value;
  }
  // An absent key is inserted with an empty value.
  virtual std::string& getAttribute(const std::string& key);
  virtual bool hasAttribute(const std::string& key) { return attributes_.count(key) != 0; }
  virtual void getAttributeKeys(std::vector<std::string>& out);
  // New values for the module's own parameters (ids >= 0, not text, not locked, control type
  // other than 8), drawn from the shared generator: uniform over the user range, or a step of
  // up to the mutate amount around the current value.
  virtual void randomize();
  virtual void mutate();
  virtual void channelConnectionChanged(int side, uint32_t port, bool disconnected) {
    (void)side, (void)port, (void)disconnected;
  }
  // Presets. Indices at or past the count do nothing (and answer the count).
  virtual void getPresetNames(std::vector<std::string>& out);
  virtual void storePresetData();
  virtual void loadInternalData();
  virtual int32_t addPreset(bool isStatic, bool captureAttributes);
  virtual void resetPreset(int32_t index);
  virtual int32_t copyPreset(int32_t from, int32_t to);
  virtual int32_t deletePreset(int32_t index);
  virtual void renamePreset(int32_t index, const std::string& name);
  // Keeps the presets at the listed indices in that order, with the given static flags.
  virtual void setPresets(const std::vector<int32_t>& order,
                          const std::map<int32_t, bool>& staticFlags);
  virtual const std::vector<std::unique_ptr<Preset>>& getPresets() { return presets_; }
  virtual void setPresetEntry(int32_t index, int32_t id, Parameter* parameter,
                              const std::string& valueText, double min, double max,
                              double mutateAmount, bool locked);
  virtual void setParameterRangeInPresets(int32_t id, double min, double max, double mutateAmount,
                                          bool locked);
  virtual void setPresetAttribute(int32_t index, const std::string& key, const std::string& value);
  virtual void clearPresets();
  // Named commands, GUI thread only: "UI_" goes to the open editor frame, "ZIM_" selects a
  // command of the module base. True when the command was handled.
  virtual bool executeCommand(const std::string& command, const std::string& argument);
  virtual bool defaultFalseQuery() { return false; }
  virtual void configChanged(const std::string& key) { (void)key; }
  // Sends every parameter, built-ins included, in id order to the OSC client.
  virtual void sendParametersOSC();

  // ---- OSC commands ----
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  // ---- monitoring ----
  // Off also forgets the monitor window.
  void setMonitoring(bool on);
  bool isMonitoring() const { return getMetering(); }
  void setMonitorGUI(MonitorGUI* window) { monitorWindow_ = window; }
  MonitorGUI* getMonitorGUI() const { return monitorWindow_; }
  // Side 0 input or 1 output; null for another side or an index past that side's audio (MIDI)
  // port count.
  LevelMeter* getLevelMeter(int side, uint32_t index);
  MIDIActivityFlags* getMIDIActivity(int side, uint32_t index);

  // ---- parameter source ----
  const std::string& getUID() const override { return uid_; }
  // Reactions to the built-in parameters (-1: all), then the board's modified flag for a
  // saveable parameter. Any thread; windows are only reached through posted context events.
  void parameterChanged(int32_t id, Parameter* parameter) override;
  // Whether the change parameterChanged is told of now is the user's edit of the board: a
  // saveable parameter's new value that the board itself did not move (a modulator).
  static bool isUsersEdit(const Parameter* parameter);
  // The setters store through the source and then let an open editor frame record the id for
  // its next refresh, also when the value did not change.
  bool setParameterFrom(Parameter* parameter, Parameter* other) override;
  bool setParameterBool(Parameter* parameter, bool value) override;
  bool setParameterText(Parameter* parameter, const std::string& value) override;
  bool setParameterDouble(Parameter* parameter, double value) override;
  bool setParameterInt(Parameter* parameter, int32_t value) override;
  bool setParameterFloat(Parameter* parameter, float value) override;
  bool setParameterTextById(int32_t id, const std::string& value) override;
  bool setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) override;
  bool setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) override;
  void setParameterEnabled(Parameter* parameter, bool enabled) override;
  // After the choice listeners: the open panel rebuilds the parameter's control on the GUI
  // thread (context event 12).
  void resetParameterChoices(Parameter* parameter) override;
  // Both first remove the built-in parameters that the module's flags and editor kind do not
  // support.
  void collectExposedParameters(std::vector<Parameter*>& out, bool flag) override;
  void collectSecondaryParameters(std::vector<Parameter*>& out) override;
  Zimble* asZimble() override { return this; }

  // Uniform numbers in [0, 1] for randomize and mutate.
  class RandomSource {
   public:
    virtual ~RandomSource() = default;
    virtual double next01() = 0;
  };
  // randomize and mutate drawing from the given numbers.
  void randomizeWith(RandomSource& random);
  void mutateWith(RandomSource& random);
  // Set by module kinds that keep "Open UI" although their editor kind is 2.
  bool keepOpenUI = false;

 private:
  void generateValues(RandomSource& random, bool mutating);
  void pruneBuiltIns();
  void refreshEditor(int32_t id);
  bool refreshed(bool stored, const Parameter* parameter);
  std::vector<Parameter*> generatorScratch_;  // guarded by "PPMutex"
  bool generating_ = false;                   // guarded by "PPMutex"

 public:
  // ---- worker task ----
  void setProcessedOffThread(bool offThread) override;
  void setWorkerIndex(int32_t index) override { workerIndex_ = index; }
  std::string workerTaskName() const override { return getName(); }
  std::string workerTaskUID() const override { return uid_; }

  // ---- identity and registry ----
  static void makeUniqueUID(std::string& out);
  static Zimble* findByUID(const std::string& uid);
  // Copy of the registry taken under its lock.
  static std::map<std::string, Zimble*> uidRegistry();
  static std::mutex& uidRegistryMutex();
  static bool presetIntegerScaling();
  static bool mutateOverRange();

  const std::string& getTypeId() const { return typeId_; }
  const std::string& getTypeName() const { return typeName_; }
  uint32_t getFlags() const { return flags_; }
  ZimbleGroup* getGroup() const { return group_; }
  DSPInfo* getDSPInfo() const { return dsp_; }
  std::vector<std::array<uint8_t, 64>>& getSysExOutput() { return sysExOutput_; }

  // ---- channels ----
  bool createChannels();
  void destroyChannels();
  void clearPorts(int side, PortKind kind);
  uint32_t portCount(int side, PortKind kind) const;
  uint32_t passThroughCount(PortKind kind) const;

  // ---- connections ----
  void addInputConnection(Zimble* upstream, const ConnectionInfo& info);
  void removeInputConnection(const ConnectionInfo& info);
  void channelConnectionOperation(int side, uint32_t port, int operation);
  bool isPortConnected(int side, uint32_t port);
  int findPortNumber(PortKind kind, int n, bool inputs, int start);
  void setPortName(int side, uint32_t port, const std::string& name);
  const std::vector<InputConnection*>& getInputConnections() const { return connections_; }

  // ---- evaluation ----
  // Every change of what an evaluation reaches (cables, enabled states, channels, worker
  // assignments, modules going away) calls this, so that recorded evaluation orders are
  // recorded anew.
  static void graphChanged();
  void fetchOutput(PortDescriptor* port, int64_t stamp, double** sampleOut,
                   std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut);
  void runCycle(int64_t stamp, bool reset);
  void runCycleDirect(int64_t stamp, bool reset);
  bool isProcessedOffThread() const { return offThread_.load(std::memory_order_acquire); }
  int32_t getWorkerIndex() const { return workerIndex_; }
  int64_t getLastStamp() const { return lastStamp_.load(std::memory_order_acquire); }
  bool isBusy() const { return busy_.load(std::memory_order_acquire) != 0; }
  bool getMetering() const { return metering_.load(std::memory_order_relaxed); }
  void setMetering(bool on) { metering_.store(on, std::memory_order_relaxed); }
  uint64_t outputWaitUnderruns() const { return underruns_.count(); }

  // ---- modes ----
  int32_t getMode() const { return requestedMode_.load(std::memory_order_acquire); }
  bool getUseFades() const { return useFades_.load(std::memory_order_relaxed); }
  void setUseFades(bool on) { useFades_.store(on, std::memory_order_relaxed); }
  void passThrough(PortKind kind);
  void crossfadeBypass(PortKind kind, int direction);
  void fadeOutputs(PortKind kind, int direction);

  // ---- discrete merging ----
  void mergeDiscreteInputs();
  const std::vector<DiscreteEvent>& getMergedDiscreteEvents() const { return mergedDiscrete_; }
  const std::vector<DiscreteSet>& getDiscreteSets() const { return discreteSets_; }

  // Read access for hosts, tests and editors.
  const double* sampleInput(uint32_t i) const { return sampleInPtr_[i]; }
  double* sampleOutput(uint32_t i) const { return m_sampleOut[i]; }
  std::vector<MIDIEvent>& midiInput(uint32_t i) { return midiIn_[i]; }
  std::vector<MIDIEvent>& midiOutput(uint32_t i) { return midiOut_[i]; }
  std::vector<DiscreteEvent>& discreteInput(uint32_t i) { return discreteIn_[i]; }
  std::vector<DiscreteEvent>& discreteOutput(uint32_t i) { return discreteOut_[i]; }
  float* const* magnitudeInput(uint32_t i) const { return magnitudeInPtr_[i]; }
  float* const* frequencyInput(uint32_t i) const { return frequencyInPtr_[i]; }
  float* const* magnitudeOutput(uint32_t i) const { return m_magnitudeOut[i]; }
  float* const* frequencyOutput(uint32_t i) const { return m_frequencyOut[i]; }
  double inputValue(uint32_t i) const { return inputValues_[i]; }
  double& outputValue(uint32_t i) { return outputValues_[i]; }
  // True when sample input i reads in place the output 0 of one upstream module that marked
  // its block as holding one value this cycle: every sample of sampleInput(i) is
  // sampleInput(i)[0]. False says nothing (the samples may still be all alike).
  bool inputHoldsOneValue(uint32_t i) const {
    const std::atomic<uint8_t>* mark = sampleInMarks_[i];
    return mark != nullptr && mark->load(std::memory_order_relaxed) != 0;
  }

  // ---- names, colour and editor frame ----
  // Asks for a rename from any thread: posted to the GUI thread as context event 9. A rename
  // that shows a reading (a value display's value) is no edit of the board: edit false leaves
  // the document unmarked.
  void postRename(const std::string& newName, bool edit = true);
  // The user's rename of the module (an editor's Rename): posted the same way, and made one
  // step of the board's undo history.
  void postUserRename(const std::string& newName);
  void setTypeName(const std::string& name) { typeName_ = name; }
  bool hasCustomBodyColour() const { return customBodyColourSet_; }
  const float* getCustomBodyColour() const { return customBodyColour; }
  void setCustomBodyColour(float red, float green, float blue, float alpha);
  void clearCustomBodyColour();
  // Called by the frame while it is destroyed.
  void detachGUIContainer() { editorFrame_ = nullptr; }
  GUIContainer* getEditorFrame() const { return editorFrame_; }

  // Test seam: the next `count` buffer allocations of channel creation succeed, the rest fail
  // (negative: no limit).
  static void limitChannelAllocations(int count);

  int32_t currentPreset = -1;
  bool recallingPresets = false;
  float customBodyColour[4] = {0, 0, 0, 0};

 protected:
  // A module's own exclusions from randomize and mutate, on top of the base's (negative id,
  // control type 8, text, locked); none in the base.
  virtual bool keepsFromGenerating(const Parameter& parameter) const {
    (void)parameter;
    return false;
  }
  void setPortCounts(PortKind kind, uint32_t inputs, uint32_t outputs);
  void setFlags(uint32_t flags) { flags_ = flags; }
  void setTypeId(const std::string& id) { typeId_ = id; }
  void setEditorKind(int32_t kind) { editorKind_ = kind; }
  // The stamp of the module's latest claim: during its evaluation, on whichever thread and
  // through whichever entry point (a pull, a worker's round, a plan step), the stamp it is
  // being evaluated for.
  int64_t claimedStamp() const { return pendingStamp_.load(std::memory_order_acquire); }
  // Whether the output may be lent a block of a plan's pool for a cycle: process() and the
  // kind's batch kernel, in steady processing, write every sample of sample output 0 or call
  // keepSampleOutputs(), read nothing of it that an earlier block left, and no thread but the
  // evaluating one reads the module's block pointers. The module must have one sample output.
  virtual bool writesWholeSampleOutput() const { return false; }
  // From a process() that writes nothing: every sample output keeps what it holds. A lent
  // output holds its own block's samples (silence while lent, unless an evaluation outside
  // steady processing wrote it).
  void keepSampleOutputs();
  // process() for a kernel's module that its kind's steady form does not take, writing the
  // record's block (a lent one) where the record names another than the module's own.
  void processInto(const CycleRecord* record);
  // A kind whose blocks read and write a state of trivially copyable bytes names it here (its
  // constructor, once): a plan that evaluates the module in a kernel's run moves the state into
  // its cycle record, next to the records of the modules evaluated before and after it.
  void setCycleState(void* own, uint32_t bytes) {
    ownCycleState_ = own;
    cycleStateBytes_ = bytes;
  }
  // Where the state is now: the module's own, or a record's. Only the evaluating thread moves it.
  void* cycleState() const {
    return cycleRecord_ != nullptr ? cycleRecord_->state() : ownCycleState_;
  }
  // From process(): sample output 0 now holds one value in every sample (a Constant's block).
  void markOutputHoldsOneValue() { outputHoldsOneValue_.store(1, std::memory_order_relaxed); }
  bool outputHoldsOneValue() const {
    return outputHoldsOneValue_.load(std::memory_order_relaxed) != 0;
  }

  // Buffers, laid out as described in the channel code (the sample outputs sit with the
  // evaluation state below).
  double** m_sampleIn = nullptr;
  float*** m_magnitudeIn = nullptr;
  float*** m_magnitudeOut = nullptr;
  float*** m_frequencyIn = nullptr;
  float*** m_frequencyOut = nullptr;

 private:
  enum class Gate { Evaluate, Ready, Reentry, TimedOut };
  enum class Fetch { Pull, Getter, Wait, Fetch };

  Gate enter(int64_t stamp);
  // Evaluated for the stamp and enabled: a pull or getter would only hand out the outputs.
  bool readyFor(int64_t stamp) const {
    return lastStamp_.load(std::memory_order_acquire) == stamp && channelsReady_ && isEnabled();
  }
  bool tryClaim(int64_t stamp);
  // The claim of a module that only this thread reaches (a plan's exclusive step).
  // `self` is the calling thread's currentThreadId(), asked once by a caller claiming many.
  void takeExclusive(int64_t stamp, uint32_t self);
  bool claim(const EvaluationPlan::Step& step, int64_t stamp, uint32_t self);
  void markExclusiveSteps(EvaluationPlan& plan) const;
  static void splitLongSums(EvaluationPlan& plan);
  Gate awaitClaimed(int64_t stamp, bool waitUnclaimed);
  void awaitOwner(const DSPWorkerThread& owner, int64_t stamp);
  void getOutput(PortDescriptor* port, int64_t stamp, double** sampleOut,
                 std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut,
                 std::vector<DiscreteEvent>* discreteOut, bool waitOnly);
  void finish(int64_t stamp);
  void gatherInput(InputConnection* c, int64_t stamp, Fetch how, bool discrete);
  void sumFanIn();
  void mixFrames(PortDescriptor* in, float** target, float** own, float** scratch);
  void gatherAll(int64_t stamp, Fetch first, bool discrete, bool markDeferred);
  void gatherCables(int64_t stamp, Fetch first, bool discrete, bool markDeferred);
  static void runPlan(EvaluationPlan& plan, int64_t stamp);
  static void prefetchDeep(const EvaluationPlan& plan, size_t i);
  static void prefetchStepLists(const EvaluationPlan::Step& step);
  // Asks for the lines of every sample output block with intent to write.
  void prefetchOutputsForWrite() const;
  template <bool kDeep, bool kProgress>
  static void runSteps(EvaluationPlan& plan, int64_t stamp, std::atomic<uint64_t>* progress);
  static void runStep(const EvaluationPlan& plan, EvaluationPlan::Step& step, int64_t stamp,
                      bool claimsFirst);
  static void runBatch(EvaluationPlan& plan, size_t first, int64_t stamp);
  static void groupBatches(EvaluationPlan& plan,
                           const std::unordered_map<const Zimble*, uint32_t>& index);
  static void lendBlocks(EvaluationPlan& plan);
  // Gives the modules of the plan's kernel runs whose kind keeps a cycle state their records.
  static void makeRecords(EvaluationPlan& plan);
  class RecordOutput;
  static void lendOutputs(const EvaluationPlan& plan, const EvaluationPlan::Step& run);
  static void returnOutputs(const EvaluationPlan& plan, const EvaluationPlan::Step& run);
  static void runUnlent(const EvaluationPlan& plan, EvaluationPlan::Step& step, int64_t stamp);
  // Every output the plan has lent gets its own block back (a run the cycle left).
  static void returnAllLends(const EvaluationPlan& plan);
  // No mode change or fade to make: modeStep would only call process().
  bool steadyProcessing() const {
    return mode_ == kModeProcessing && fadeOrigin_ == kModeProcessing &&
           appliedMode_ == kModeProcessing &&
           requestedMode_.load(std::memory_order_acquire) == kModeProcessing;
  }
  static void finishRecording(EvaluationPlan& plan, uint64_t generation, int32_t fetch,
                              const std::vector<const Zimble*>& waiting);
  bool readsInPlaceFrom(const std::unordered_map<const Zimble*, uint32_t>& steps,
                        EvaluationPlan& plan, EvaluationPlan::Step& step) const;
  static void packSums(EvaluationPlan& plan);
  void evaluateInPlace(int64_t stamp, bool fromPull, const EvaluationPlan& plan,
                       const EvaluationPlan::Step& step);
  void releaseClaim(int64_t previous);
  void noteBaseEntryPoints();
  bool hasBaseEntryPoints();
  void handOut(PortDescriptor* port, double** sampleOut, std::vector<MIDIEvent>* midiOut,
               float** magnitudeOut, float** frequencyOut, std::vector<DiscreteEvent>* discreteOut);
  void handOutSilence(PortDescriptor* port, double** sampleOut, float** magnitudeOut,
                      float** frequencyOut);
  void handOutDisabled(double** sampleOut, float** magnitudeOut, float** frequencyOut);
  void resetFanIn();
  void sortInputs(bool discrete);
  void modeStep(bool fromPull);
  void clearAllOutputs();
  void updateMeters(bool outputs);
  void evaluate(int64_t stamp, bool fromPull);
  bool advanceFade();
  void buildDescriptors(std::vector<PortDescriptor>& side, PortKind kind, uint32_t n,
                        const char* prefix);
  void freeChannelBuffers();
  bool allocateChannels();
  Parameter* builtIn(int32_t id);

  // Read by every evaluation, kept together in a few cache lines; the threads' shared
  // evaluation state first. This line holds everything up to the output block pointers.
  alignas(64) std::atomic<int64_t> lastStamp_{2147483647};
  std::atomic<int64_t> pendingStamp_{2147483647};
  std::atomic<uint32_t> evaluatingThread_{0};
  std::atomic<int32_t> busy_{0};
  std::atomic<bool> enabled_{true};
  std::atomic<bool> offThread_{false};
  std::atomic<bool> hasDeferredInputs_{false};
  std::atomic<bool> metering_{false};  // set on the GUI thread, read by the evaluating one
  std::atomic<bool> useFades_{true};
  bool channelsReady_ = false;
  bool sumsPending_ = false;
  // 1 while sample output 0 holds one value in every sample, as the kind's process marked it
  // (markOutputHoldsOneValue); whatever else writes the block (modes, fades, clearing, new
  // buffers) sets it back to 0. A reader in place tests it instead of the block's samples.
  std::atomic<uint8_t> outputHoldsOneValue_{0};
  // Modes and fades. setMode (any thread) only stores the request; the evaluating thread takes
  // it up at the start of a block, so the fade state belongs to that thread alone.
  std::atomic<int32_t> requestedMode_{0};
  int32_t mode_ = 0;
  int32_t fadeOrigin_ = 0;
  int32_t appliedMode_ = 0;
  DSPInfo* dsp_ = nullptr;

 protected:
  double** m_sampleOut = nullptr;

 private:
  double** sampleInPtr_ = nullptr;
  // While a plan lends sample output 0 a block of its pool: the output's own block.
  double* lentOwn_ = nullptr;
  // The record holding the kind's cycle state (null: the module's own holds it), and the
  // recording's records it belongs to.
  CycleRecord* cycleRecord_ = nullptr;
  std::shared_ptr<CycleRecords> cycleRecords_;
  void* ownCycleState_ = nullptr;
  uint32_t cycleStateBytes_ = 0;
  // By sample input: the upstream's outputHoldsOneValue_ where the input reads that module's
  // output 0 in place, else null.
  const std::atomic<uint8_t>** sampleInMarks_ = nullptr;
  uint32_t built_[kPortKindCount][2] = {};  // counts the current buffers were built for
  std::vector<PortDescriptor> inputPorts_;
  std::vector<PortDescriptor> outputPorts_;
  std::vector<InputConnection*> connections_;
  std::vector<InputConnection*> deferred_;
  // Cables that other modules' input lists hold from this one (only ever too high: a reader
  // deleted with its cables does not count down). Read when a plan is made, not per cycle.
  std::atomic<uint32_t> readers_{0};

  // Ports.
  uint32_t counts_[kPortKindCount][3] = {};  // inputs, outputs, pass-through per kind
  uint32_t builtFrames_ = 0;
  uint32_t builtBins_ = 0;
  // The one block holding the sample blocks, their pointers, values and meters and the scratch
  // frame pointers (see allocateChannels); null while no channels are built.
  void* channelBlock_ = nullptr;

  float*** magnitudeInPtr_ = nullptr;
  float*** frequencyInPtr_ = nullptr;
  float** magnitudeScratch_ = nullptr;
  float** frequencyScratch_ = nullptr;
  double* inputValues_ = nullptr;
  double* outputValues_ = nullptr;
  std::vector<MIDIEvent>* midiIn_ = nullptr;
  std::vector<MIDIEvent>* midiOut_ = nullptr;
  std::vector<DiscreteEvent>* discreteIn_ = nullptr;
  std::vector<DiscreteEvent>* discreteOut_ = nullptr;
  DiscreteEvent* heldDiscrete_ = nullptr;
  LevelMeter* sampleInMeters_ = nullptr;
  LevelMeter* sampleOutMeters_ = nullptr;
  MIDIActivityFlags* midiInActivity_ = nullptr;
  MIDIActivityFlags* midiOutActivity_ = nullptr;
  std::vector<MIDIEvent> midiScratch_;
  std::vector<DiscreteEvent> discreteScratch_;
  std::vector<DiscreteEvent> mergedDiscrete_;
  std::vector<DiscreteSet> discreteSets_;
  bool mergeOverflowLogged_ = false;

  int32_t workerIndex_ = -1;
  std::vector<const double*> sumScratch_;  // one entry per cable, sized with the cable list
  EvaluationPlan plan_;                    // of this module's gathering at the top of a cycle
  Condition* doneCondition_ = nullptr;
  UnderrunCounter underruns_{"Zimble output wait"};

  std::string uid_;
  std::string typeId_;
  std::string typeName_;
  uint32_t flags_ = kDefaultFlags;
  std::vector<WindowRect> viewRects_;
  WindowRect guiRect_;
  GUIContainer* editorFrame_ = nullptr;
  int32_t editorKind_ = 0;
  MonitorGUI* monitorWindow_ = nullptr;
  ZimbleGroup* group_ = nullptr;
  std::map<std::string, std::string> attributes_;
  std::vector<std::unique_ptr<Preset>> presets_;
  std::vector<std::array<uint8_t, 64>> sysExOutput_;
  bool customBodyColourSet_ = false;

  void applyRequestedMode();
  uint32_t fadePosition_ = 0;
  bool muteClearPending_ = false;
};

}  // namespace korvane
