#pragma once
// One class of a VST3 plug-in as a board module. The factory constructs it from a cache entry
// (class id, name, vendor, module path, type id) and may ask for a bus configuration; init loads
// the module through the library cache, creates the component and its edit controller, wires
// them to the host objects, negotiates and activates the buses, turns them into ports (a
// latency output after the plug-in's outputs when it reports a latency), connects component and
// controller, hands the component's state to the controller and prepares the process data.
// start and stop make the plug-in active and processing and back.
//
// Threads: init, start, stop, renaming and destruction on the GUI thread.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosts/vst3/abi/vst3_interfaces.h"
#include "hosts/vst3/host/vst3_host_objects.h"
#include "hosts/vst3/window/vst3_run_loop.h"
#include "hosts/window/plugin_module_faults.h"
#include "hosts/window/plugin_window_module.h"
#include "model/changed_parameter_flags.h"
#include "model/gui_timer.h"
#include "model/late_parameters.h"
#include "model/zimble.h"
#include "platform/library_loader.h"
#include "runtime/handoff_queue.h"
#include "runtime/threads.h"

namespace korvane {

class ParameterUpdateCallback;
class VST3GUI;
class ZimbleInstance;

// How a requested bus configuration went: accepted, and the arrangements tried.
struct VST3BusSearchResult {
  bool accepted = false;
  int attempts = 0;
};

class ZimbleVST3;

// The host side the plug-in's controller and view talk to (component handler, unit handler,
// plug-in frame, which also answers the module's run loop): one object of the module, not
// reference counted. It is apart from the module
// because the module's own operations would clash with the interfaces' FUnknown ones.
class VST3ComponentHandler final : public vst3::IComponentHandler,
                                   public vst3::IComponentHandler2,
                                   public vst3::IUnitHandler,
                                   public vst3::IPlugFrame {
 public:
  VST3ComponentHandler(ZimbleVST3& module, VST3RunLoop& runLoop)
      : module_(module), runLoop_(runLoop) {}
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }

  vst3::tresult beginEdit(vst3::ParamID) override { return vst3::kResultOk; }
  // The plug-in's editor moved a parameter: module parameter, its links and the processor.
  vst3::tresult performEdit(vst3::ParamID id, vst3::ParamValue value) override;
  // The board is marked modified.
  vst3::tresult endEdit(vst3::ParamID) override;
  vst3::tresult restartComponent(vst3::int32 flags) override;
  vst3::tresult setDirty(vst3::TBool state) override;
  vst3::tresult requestOpenEditor(vst3::FIDString) override;
  vst3::tresult startGroupEdit() override { return vst3::kResultOk; }
  vst3::tresult finishGroupEdit() override { return vst3::kResultOk; }
  vst3::tresult notifyUnitSelection(vst3::UnitID) override { return vst3::kResultOk; }
  vst3::tresult notifyProgramListChange(vst3::ProgramListID, vst3::int32) override;
  // The module's own view asks for a size: its window follows. kResultOk in every case.
  vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

 private:
  ZimbleVST3& module_;
  VST3RunLoop& runLoop_;
};

class ZimbleVST3 : public Zimble,
                   public GuiIdleListener,
                   public LateParameters,
                   public PluginWindowModule {
 public:
  ZimbleVST3(const std::string& classId, const std::string& pluginName, const std::string& vendor,
             const std::string& modulePath, const std::string& typeId);
  ~ZimbleVST3() override;

  // Either -1 clears the request.
  void setChannelRequest(int32_t ins, int32_t outs);
  void setReplacedVST2Id(uint32_t id) { m_replacedVST2Id = id; }

  // ---- module ----
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  // One cycle: audio and notes in, the plug-in's process, audio and events out, the latency
  // output. A cycle that meets the offline switch is skipped with silent outputs, and the
  // note-offs it held go to the next cycle.
  void process() override;
  void offlineChanged(bool offline) override;
  void dspSettingsChanged() override;
  void start() override;
  void stop() override;
  void setName(const std::string& name) override;

  // A module parameter (the controller's parameter of the same id) changed, on any thread: the
  // value goes to the processor at the start of its next cycle, or at the GUI idle tick while
  // it does not process, and to the controller at the GUI idle tick; the latest value wins.
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // ---- GuiIdleListener ----
  void onGuiIdle(double elapsedMs) override;

  // ---- the plug-in's view in its window (GUI thread) ----
  ZimbleGUI* getGUI() override;
  // Shows the window, or creates the view and the window when there is none.
  void openGUI(void* parentWindow) override;
  // Hides the window; the window and the view stay.
  void hideGUI() override;
  // Removes and releases the view, then destroys the window.
  void closeGUI() override;
  // The controller's view "editor" attached to a new window (nothing without a view that
  // takes an X11 parent).
  void openEditorWindow(void* parentWindow);
  // The plug-in's view, when there is one, removed (when attached) and released.
  void endPlugView(bool attached);
  // The window is going: "Open UI" off, the view removed and released.
  void editorWindowDestroyed();
  VST3GUI* getEditorWindow() const { return m_editorWindow; }
  vst3::IPlugView* plugView() const { return m_plugView; }
  // The view's frame asks for a new size of view.
  void resizeView(vst3::IPlugView* view, const vst3::ViewRect& rect);
  // Built-in ids changed on any thread since the open window's last idle tick.
  ChangedParameterFlags& windowChanges() { return m_windowChanges; }
  // MIDI learn: the parameters the plug-in's view edits are reported there; null ends it.
  void setParameterUpdateCallback(ParameterUpdateCallback* callback) {
    m_parameterUpdateCallback = callback;
  }

  // ---- the plug-in's edits and restart requests (GUI thread) ----
  void performEdit(vst3::ParamID id, double value);
  void markModified();
  void restartComponent(vst3::int32 flags);

  // ---- state ----
  // The component's and the controller's state as the board's named values.
  void preSave() override;
  // The saved states to component and controller (a state failing its checks to neither), or
  // the replaced VST 2.x plug-in's chunk; the parameters then read back from the controller.
  // Without a loaded plug-in the named values stay for the next save.
  void postLoad() override;
  // The preset folder of a kind: 0 ~/.vst3/presets (the only one created), 1
  // /usr/share/vst3/presets, 2 /usr/local/share/vst3/presets; then vendor and plug-in name.
  bool presetsFolder(int kind, std::string& path, bool create) const;
  // The ".vstpreset" files of the three folders, sub-folders included, each folder by path.
  void listPresetFiles(std::vector<std::string>& list);
  // The states as <user's folder>/<name>.vstpreset.
  bool savePresetFile(const std::string& name);
  bool loadPresetFile(const std::string& path);
  // "VST3_LoadPreset..." loads the argument's preset file.
  bool executeCommand(const std::string& command, const std::string& argument) override;

  // ---- PluginWindowModule ----
  Zimble& zimble() override { return *this; }
  std::string currentProgramNameText() override;
  void renameProgram(const std::string&) override {}
  PluginProgramFiles programFiles() const override;
  void loadProgramFile(const std::string& path) override;
  void saveProgramFile(const std::string& path) override;

  // ---- read access (tests, later parts) ----
  bool isLoaded() const { return isEnabled(); }
  bool controllerIsComponent() const { return m_controllerIsComponent; }
  bool only32Bit() const { return m_only32Bit; }
  uint32_t latencySamples() const { return m_latencySamples; }
  double latencyValue() const { return m_latencyValue.load(); }
  uint32_t latencyPort() const { return m_latencyPort; }
  const std::map<int32_t, std::pair<uint32_t, uint32_t>>& audioInBuses() const {
    return m_audioInBuses;
  }
  const std::map<int32_t, std::pair<uint32_t, uint32_t>>& audioOutBuses() const {
    return m_audioOutBuses;
  }
  const vst3::ProcessData& processData() const { return m_processData; }
  const vst3::ProcessContext& processContext() const { return m_processContext; }
  size_t presetCount() const { return presets().size(); }
  const VST3BusSearchResult& busSearch() const { return m_busSearch; }
  vst3::IComponentHandler* componentHandler() { return &m_handler; }
  const VST3RunLoop& runLoop() const { return m_runLoop; }

 private:
  bool load();
  bool commonExit(bool loaded);
  void requestBusConfiguration(vst3::int32 inputBuses, vst3::int32 outputBuses);
  bool attemptArrangement(vst3::int32 inputBuses, vst3::int32 outputBuses,
                          vst3::SpeakerArrangement in, vst3::SpeakerArrangement out,
                          bool& inputsAccepted, bool& outputsAccepted);
  void collectAudioBuses(vst3::BusDirection dir, std::vector<std::string>& names,
                         std::map<int32_t, std::pair<uint32_t, uint32_t>>& buses);
  void collectEventBuses(vst3::BusDirection dir, std::vector<std::string>& names);
  // Returns the program-change parameters with their unit ids.
  std::vector<std::pair<vst3::ParamID, vst3::int32>> createParameters();
  // The plug-in's programs of the chosen list, then the preset files, behind "Preset Number".
  void listPresets();
  void presetChosen(Parameter* number);
  // (id, value) for the processor's next cycle and the controller's next idle tick.
  void handOver(vst3::ParamID id, double value);
  void storeState(const std::string& key, const std::vector<uint8_t>& state);
  bool decodeState(const std::string& key, std::vector<uint8_t>& state);
  // Whether the board gave the plug-in's own state (the component's or the controller's, or a
  // replaced VST 2.x plug-in's chunk).
  bool holdsSavedState();
  bool takeOverVST2State();
  void readParametersFromController();
  // Values waiting for the processor and the controller are dropped: a state given now must
  // not be overridden by them.
  void dropWaitingValues();
  // The parameter's name after its units ("A - B - T"); the units map from the controller.
  std::string parameterName(const vst3::ParameterInfo& info,
                            const std::map<int32_t, std::pair<int32_t, std::string>>& units) const;
  std::map<int32_t, std::pair<int32_t, std::string>> unitsOfController() const;
  // A value the processor gets at the start of its next cycle, not the controller.
  void queueForProcessor(vst3::ParamID id, double value);
  bool writePresetFile(const std::string& path);
  void drainToProcessor();
  // The values waiting for the controller (GUI thread).
  void giveValuesToController();
  void prepareProcessData();
  void fillProcessContext();
  void freeProcessData();
  vst3::ProcessSetup processSetup(bool offline, bool only32) const;
  // The processing life cycle, under m_processLock, with processor and component present.
  // activate sets the plug-in up for the board's current settings (only while inactive, and
  // only when they differ from the last set-up that succeeded) and activates it after a set-up
  // that succeeded; an active plug-in already set up for those settings is left as it is; true
  // when active. bringUp activates and switches processing on. takeDown switches processing
  // off, then deactivates, each only in the state it ends. `offlineSwitch` picks the error
  // lines of the offline switch.
  bool activate(bool offlineSwitch);
  void bringUp(bool offlineSwitch);
  void takeDown(bool offlineSwitch);
  ZimbleContext* context();

  std::string m_classId;
  std::string m_modulePath;
  std::string m_vendor;
  std::string m_pluginName;
  bool m_hasChannelRequest = false;
  bool m_controllerIsComponent = false;
  int32_t m_requestedIns = 0;
  int32_t m_requestedOuts = 0;
  void* m_library = nullptr;
  bool m_libraryHeld = false;
  ZimbleInstance* m_instance = nullptr;
  vst3::IPluginFactory* m_factory = nullptr;
  vst3::IComponent* m_component = nullptr;
  vst3::IEditController* m_controller = nullptr;
  vst3::IAudioProcessor* m_audioProcessor = nullptr;
  vst3::IMidiMapping* m_midiMapping = nullptr;
  vst3::IUnitInfo* m_unitInfo = nullptr;
  bool m_componentInitialized = false;
  bool m_controllerInitialized = false;
  bool m_idleRegistered = false;
  std::map<int32_t, std::pair<uint32_t, uint32_t>> m_audioInBuses;  // bus: (first port, channels)
  std::map<int32_t, std::pair<uint32_t, uint32_t>> m_audioOutBuses;
  ZimbleVST3ParameterChanges m_inputChanges;
  ZimbleVST3ParameterChanges m_outputChanges;
  ZimbleVST3EventList m_inputEvents{256};
  ZimbleVST3EventList m_outputEvents{256};
  vst3::ProcessContext m_processContext{};
  vst3::ProcessData m_processData{};
  uint32_t m_latencyPort = 0;
  uint32_t m_latencySamples = 0;
  std::atomic<double> m_latencyValue{0};  // written on the GUI thread, read by process
  bool m_offline = false;
  bool m_only32Bit = false;
  // Where the plug-in is in its life cycle (changed under m_processLock): the board started the
  // module (between start and stop); the last set-up succeeded, with m_setup; active;
  // processing.
  bool m_started = false;
  bool m_setUp = false;
  bool m_active = false;
  bool m_processing = false;
  vst3::ProcessSetup m_setup{};
  bool m_wavesTerminate = false;
  uint32_t m_replacedVST2Id = 0;
  VST3BusSearchResult m_busSearch;
  Mutex m_processLock{"VST3P"};
  // The plug-in's calls: a throw is kept here, the module bypassed or the user told.
  PluginFaultGuard m_faults{*this, "VST3"};
  LastGoodState m_lastState;
  std::vector<MIDIEvent> m_noteEvents;    // the cycle's notes (256 reserved)
  std::vector<MIDIEvent> m_heldNoteOffs;  // note-offs of a skipped cycle (256 reserved)
  // The latest value of every parameter and whether the processor and the controller still
  // have to get it; the indexes of waiting parameters go through a hand-off queue once each
  // (a full queue makes the next drain look at every parameter).
  struct ValueSlot {
    std::atomic<double> value{0.0};            // for the processor
    std::atomic<double> controllerValue{0.0};  // for the controller
    std::atomic<bool> toProcessor{false};
    std::atomic<bool> toController{false};
  };
  struct WaitingValues {
    HandOffQueue<uint32_t, 4096> indexes;
    std::atomic<bool> overflow{false};
  };
  // Takes each waiting value of one side (the flag of that side) and hands it to give.
  template <class Give>
  void drainValues(WaitingValues& waiting, std::atomic<bool> ValueSlot::*flag,
                   std::atomic<double> ValueSlot::*value, Give give);
  // The processor's output values for the controller (processing thread).
  void queueOutputChanges();
  void readMidiMapping(uint32_t midiInputs);
  // Randomize and mutate also leave the parameters the plug-in's MIDI mapping drives.
  bool keepsFromGenerating(const Parameter& parameter) const override;
  // Program changes of each bus and channel to the program-change parameter of the unit the
  // plug-in names for them.
  void mapProgramChanges(uint32_t midiInputs,
                         const std::vector<std::pair<vst3::ParamID, vst3::int32>>& programParams);
  // MIDI input port, channel and controller number as one key.
  static uint32_t midiKey(uint32_t port, uint32_t channel, uint32_t number) {
    return port << 16 | channel << 8 | number;
  }
  // The plug-in's MIDI mapping (written by init only): controllers, pitch bend, channel
  // pressure and program change to parameter ids.
  std::map<uint32_t, vst3::ParamID> m_ccToParam, m_pbToParam, m_cpToParam, m_pcToParam;
  // The ids a controller, pitch bend or channel pressure reaches (written by init only):
  // randomize and mutate leave them to the MIDI that drives them.
  std::set<vst3::ParamID> m_midiMappedParams;
  // The plug-in's read-only parameters (meters): never written by the host nor saved; init only.
  std::set<vst3::ParamID> m_readOnlyParams;
  // The presets in "Preset Number" order: a program index of the chosen list, or -1 and a
  // file; the name shown and the window's label. init lists them and a preset saved from the
  // window joins them (GUI thread) as a new table; a published table never changes and lives
  // as long as the module, so any thread reads the current one without waiting.
  struct Preset {
    int32_t program;
    std::string name;
    std::string file;
    std::string label;
  };
  const std::vector<Preset>& presets() const {
    static const std::vector<Preset> none;
    const std::vector<Preset>* table = m_presetTable.load(std::memory_order_acquire);
    return table != nullptr ? *table : none;
  }
  void publishPresets(std::vector<Preset> table);
  std::vector<std::unique_ptr<const std::vector<Preset>>> m_presetTables;
  std::atomic<const std::vector<Preset>*> m_presetTable{nullptr};
  vst3::ParamID m_programChangeParam = 0;
  int32_t m_programChangeSteps = 0;
  std::unique_ptr<ValueSlot[]> m_valueSlots;
  std::vector<vst3::ParamID> m_slotIds;
  std::map<vst3::ParamID, uint32_t> m_slotOfId;  // written by init only
  WaitingValues m_toProcessor;
  WaitingValues m_toController;
  VST3RunLoop m_runLoop;
  VST3ComponentHandler m_handler{*this, m_runLoop};
  VST3GUI* m_editorWindow = nullptr;
  vst3::IPlugView* m_plugView = nullptr;
  platform::ViewLibraries m_viewLibraries;  // what the view loads of its own
  ChangedParameterFlags m_windowChanges;
  ParameterUpdateCallback* m_parameterUpdateCallback = nullptr;
};

}  // namespace korvane
