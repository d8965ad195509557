#pragma once
// A VST 2.x plug-in as a board module. The factory constructs it from a cache entry (type id,
// display name, vendor, library path) and gives it the cached channel counts; init loads the
// library through the library cache, calls the entry function with the host callback, opens the
// plug-in, settles its channels, mirrors its parameters as module parameters (same ids) and its
// programs as the choices of "Preset Number", and builds the ports. process hands audio, MIDI
// and time information to the plug-in every block and moves the MIDI it sent to the MIDI
// outputs.
//
// Threads: set-up, destruction, windows, idle ticks and port rebuilds on the GUI thread; process
// on the cycle's thread; the host callback from whatever thread the plug-in calls it. The
// plug-in's MIDI output queue is the one shared structure, guarded by "ZVSTMIDV" (blocking for
// the callback, try-lock for process). The window pointers are created, read and destroyed on
// the GUI thread only: a parameter change on another thread marks its id in the module's
// changed-id flags, and a parameter the plug-in moves is kept as one atomic index, both taken
// by the GUI idle tick. Every call into the plug-in is guarded: a C++ exception is reported once
// per text; no signal handler jumps out of plug-in code.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hosts/common/plugin_reports.h"
#include "hosts/vst2/vst2_abi.h"
#include "hosts/window/plugin_module_faults.h"
#include "hosts/window/plugin_port_change.h"
#include "hosts/window/plugin_window_module.h"
#include "model/changed_parameter_flags.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/late_parameters.h"
#include "model/port_rebuild.h"
#include "model/zimble.h"
#include "platform/library_loader.h"
#include "runtime/threads.h"

namespace korvane {

class ParameterUpdateCallback;
class ZimbleInstance;
class VSTFxBank;
class VSTGUIGeneric;
class VSTGui;

// The program list of an open plug-in window, told about programs a file brought in.
using VSTProgramList = PluginProgramList;

// Module commands (event 12) that load or save a bank or program file; the file's extension
// tells which.
inline constexpr char kVSTLoadFxCommand[] = "VST_LoadFX";
inline constexpr char kVSTSaveFxCommand[] = "VST_SaveFX";

// The host's own texts: the maker's company name (31 characters) answered to
// audioMasterGetVendorString, and the vendor text (30 characters) of the maker's own plug-ins,
// which may change their channels without a port rebuild.
inline constexpr char kVST2HostVendor[] = "Korvane Audio Software Co. Ltd.";
inline constexpr char kVST2OwnPluginVendor[] = "Korvane Audio Software Limited";
static_assert(sizeof(kVST2HostVendor) == 32 && sizeof(kVST2OwnPluginVendor) == 31);
inline constexpr char kVST2HostProduct[] = "Zimble";
inline constexpr int32_t kVST2MaxEvents = 2048;
inline constexpr char kLatencyOutputName[] = "Latency in samples";

// The built-in parameter "Send Notes Off On Processing Changes".
inline constexpr int32_t kParamSendNotesOff = -10000;

// Where reports meant for the status bar go (the application installs the main window's
// status message); none by default. Any thread: the receiver shows it at its next refresh.
using VSTStatusSink = void (*)(const std::string& line);
void setVSTStatusSink(VSTStatusSink sink);

// The board's transport as the host's time information record.
void toVstTimeInfo(const TransportInfo& transport, vst2::VstTimeInfo& info);

class ZimbleVST : public Zimble,
                  public ClockListener,
                  public SyncSource,
                  public GuiIdleListener,
                  public NonGuiIdleListener,
                  public LateParameters,
                  public PortRebuild,
                  public PluginWindowModule {
 public:
  ZimbleVST(const std::string& typeId, const std::string& displayName,
            const std::string& vendorName, const std::string& libraryPath);
  ~ZimbleVST() override;

  // ---- process-wide loading state (scanner and set-up) ----
  static void setPendingPluginPath(const std::string& path);
  static void clearPendingPlugin();
  static void setPendingUniqueId(int32_t id);
  static const std::string& pendingPath();
  static int32_t pendingId();
  // Every host callback is logged while set ("VST.debug").
  static void setPluginDebug(bool on);
  static bool pluginDebug();
  static vst2::VstIntPtr audioMaster(vst2::AEffect* effect, vst2::VstInt32 opcode,
                                     vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                     float opt);

  // -1 in either: no speaker arrangement is asked for.
  void setCachedChannelCounts(int32_t inputs, int32_t outputs);

  // ---- module ----
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void process() override;
  void start() override;
  void stop() override;
  void dspSettingsChanged() override;
  void setName(const std::string& name) override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;
  void preSave() override;
  void postLoad() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;
  void tick(uint64_t stamp, bool isPre) override;
  void notifyListeners() override;
  std::string getOwnerUID() const override { return getUID(); }
  void onGuiIdle(double elapsedMs) override;
  void onNonGuiIdle() override {}

  // ---- windows: the generic parameter window for a plug-in without an editor ----
  ZimbleGUI* getGUI() override;
  void openGUI(void* parentWindow) override;
  void hideGUI() override;
  void closeGUI() override;
  void openEditorWindow(void* parentWindow);
  VSTGUIGeneric* getGenericWindow() const { return genericWindow; }
  VSTGui* getEditorWindow() const { return editorWindow; }
  // The editor window is going: "Open UI" off, effEditClose once.
  void editorWindowDestroyed();
  // The plug-in asked for an editor of width x height (GUI thread only; ignored elsewhere).
  void sizeEditorWindow(int32_t width, int32_t height);
  // Ids changed on any thread since the open window's last idle tick; the window takes them.
  ChangedParameterFlags& windowChanges() { return changedForWindow; }
  // MIDI learn: the window told (on GUI idle ticks) of plug-in parameters the plug-in moves;
  // null ends it. GUI thread.
  void setParameterUpdateCallback(ParameterUpdateCallback* listener);
  ParameterUpdateCallback* getParameterUpdateCallback() const { return touchListener; }
  // A key of the editor area for the plug-in (effEditKeyDown or effEditKeyUp); 1 when keys are
  // not sent to the editor.
  vst2::VstIntPtr sendEditorKey(int32_t character, int32_t virtualKey, int32_t modifiers,
                                bool isKeyDown);

 private:
  void openPluginEditor(void* parentWindow);
  void fillProgramList(VSTGUIGeneric* window);
  void fillProgramList(VSTGui* window);

 public:

  // ---- parameters ----
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void formatValue(Parameter* parameter, std::string& out) override;
  bool setParameterTextById(int32_t id, const std::string& value) override;
  void parameterListChanged(const int32_t* record);
  void listPrograms(bool rebuildChoices);
  void renameProgram(const std::string& text) override;
  void refreshMirroredParameter(int32_t index);
  void refreshMirroredParameters();
  // Whether the board gave the plug-in's own saved state ("VSTChunk").
  bool holdsSavedState();
  // The board's values for the plug-in's parameters, recorded before they existed, to the plug-in.
  void givePendingValues();

  // ---- bank and program files (".fxb", ".fxp"; by extension, in any case) ----
  void loadFxFile(const std::string& path);
  void saveFx(const std::string& path);

  // ---- PluginWindowModule: bank and program files behind the bars' "Load" and "Save" ----
  Zimble& zimble() override { return *this; }
  PluginProgramFiles programFiles() const override;
  void loadProgramFile(const std::string& path) override { loadFxFile(path); }
  void saveProgramFile(const std::string& path) override { saveFx(path); }
  // The open window's program list (null when none is open).
  void setProgramList(VSTProgramList* list) { programList = list; }
  VSTProgramList* getProgramList() const { return programList; }
  bool pluginExists() const;
  bool hasChunks() const;
  std::string currentProgramNameText() override;
  // A modal message box on the GUI thread (event 5).
  void popup(const std::string& text);

  // ---- calls into the plug-in ----
  // Resumes (true) or suspends the plug-in, unless it is so already.
  void setResumed(bool on);
  vst2::VstIntPtr dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index = 0,
                           vst2::VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f,
                           bool rethrow = false);
  float getPluginParameter(int32_t index);
  void setPluginParameter(int32_t index, float value);
  // Once per text (unless forced): "VST: <name> <text>" to the log, and to the status bar.
  void reportOnce(const std::string& text, bool showInStatusBar, bool force = false);

  // ---- port rebuilds after the plug-in changed its channels or latency (event 13) ----
  void addLatencyOutput();
  void applyIOChange();
  void rebuildPorts() override {
    addLatencyOutput();
    finishIOChange();
  }
  void rebuildPortsAndCables() override { applyIOChange(); }
  void namePorts();
  int32_t collectProgramNames();

  // ---- host callback answers ----
  int32_t currentUniqueId();
  int32_t pinConnected(int32_t index, vst2::VstIntPtr value);
  vst2::VstTimeInfo* getTimeInfo();
  bool receiveEvents(const vst2::VstEvents* events);
  int32_t ioChanged();
  bool openFileSelector(vst2::VstFileSelect* select);
  static bool openFileSelectorFor(ZimbleVST* module, vst2::VstFileSelect* select);
  static void closeFileSelector(vst2::VstFileSelect* select);
  bool enableDynamicPins();
  void automate(int32_t index, float value);

  // ---- read access ----
  vst2::AEffect* getEffect() const { return effect; }
  bool isReady() const { return ready; }
  bool usesDoublePrecision() const { return processDoubleReplacingProc != nullptr; }
  uint32_t getPluginOutputs() const { return pluginOutputs; }
  float getLatency() const { return latency; }
  const std::string& getLibraryPath() const { return libraryPath; }
  const std::string& getVendorName() const { return vendorName; }
  bool isDynamicPins() const { return dynamicPins; }
  bool wantsTimeInfo() const { return canReceiveTimeInfo; }

  // The plug-in's entry points as copied at set-up.
  vst2::AEffectProcessProc processReplacingProc = nullptr;
  vst2::AEffectProcessDoubleProc processDoubleReplacingProc = nullptr;

 private:
  bool setUp();
  ZimbleContext* context();
  uint32_t portOfOutput(uint32_t audioIndex);
  uint32_t portOfInput(uint32_t audioIndex);
  void runOwnCycle(uint64_t stamp);
  bool negotiateChannels(int32_t& inputs, int32_t& outputs);
  void makeConversionBuffers();
  void freeConversionBuffers();
  void makeScratch();
  void freeScratch();
  Parameter* createMirroredParameter(int32_t index, int32_t vstVersion);
  void createMirroredParameters();
  void restorePendingAsParameters();
  void writeNotesOff(vst2::VstMidiEvent* records);
  void resetTimeInfo();
  void fillTimeInfoFromTransport(const TransportInfo& transport);
  void placeMIDIInput();
  void callPlugin(uint32_t n);
  void preparePointers();
  // A throw of the plug-in: reported once, the module bypassed (call: the call that threw, not
  // the processing one; null: processing, whose outputs are cleared).
  void failProcessing(const PluginThrow& thrown, const char* call = nullptr);
  void moveQueuedMIDI();
  void requestIOChange(int32_t oldIn, int32_t oldOut);
  // Fades on again and the mode the module had before the request.
  void finishIOChange();
  void becomeSyncable();
  std::string nameText() const { return getName(); }
  void listPresetParameter(bool listed);
  void applyRegularBank(VSTFxBank& bank);
  bool buildRegularBank(VSTFxBank& bank, int32_t current);
  void storeStateBlock(const uint8_t* data, size_t size, const char* what,
                       const char* encodedWhat, int step);
  bool decodeStoredBlock(std::vector<uint8_t>& state, bool& compressed, bool chunkPath);

  // Identity.
  std::string libraryPath;
  std::string vendorName;

  // Plug-in binding.
  void* library = nullptr;
  vst2::AEffect* effect = nullptr;
  vst2::AEffectDispatcherProc dispatcherProc = nullptr;
  vst2::AEffectProcessProc processProc = nullptr;
  vst2::AEffectSetParameterProc setParameterProc = nullptr;
  vst2::AEffectGetParameterProc getParameterProc = nullptr;
  ZimbleInstance* instance = nullptr;
  bool libraryHeld = false;
  bool opened = false;
  std::atomic<bool> initialized{false};
  std::atomic<bool> ready{false};
  // Whether the plug-in was last resumed (effMainsChanged 1) rather than suspended: a plug-in is
  // never resumed or suspended again in the state it is in.
  std::atomic<bool> resumed{false};

  // Configuration.
  bool ioFromCache = false;
  int32_t cachedInputs = -1;
  int32_t cachedOutputs = -1;
  uint32_t audioInputs = 0;
  uint32_t pluginOutputs = 0;
  bool outputsWorkaround = false;
  bool inputsWorkaround = false;
  int32_t workaroundOutputs = 0;
  int32_t workaroundInputs = 0;
  int32_t numParams = 0;
  std::atomic<float> latency{0.0f};  // written by IO changes on the plug-in's thread, read by process
  int32_t tailSize = 0;
  // An IO change requested on the plug-in's thread, rebuilt on the GUI thread (the module is
  // bypassed until then).
  PluginPortChange portChange;
  bool alwaysSendEvents = false;
  bool canSendEvents = false;
  bool canSendMidiEvent = false;
  bool canSendMidiEventWithPorts = false;
  bool canSendTimeInfo = false;
  bool canReceiveEvents = false;
  bool canReceiveMidiEvent = false;
  bool canReceiveMidiEventWithPorts = false;
  std::atomic<bool> canReceiveTimeInfo{false};
  bool dynamicPins = false;
  bool sourceRegistered = false;
  bool clockRegistered = false;
  bool idleRegistered = false;

  // Buffers.
  vst2::VstTimeInfo* timeInfo = nullptr;
  float tempo = 120.0f;
  float lastTempo = 120.0f;
  vst2::VstEvents* events = nullptr;
  vst2::VstMidiEvent* midiEventPool = nullptr;
  vst2::VstEvents* notesOffEvents = nullptr;
  vst2::VstMidiEvent* notesOffData = nullptr;
  double** inputsDouble = nullptr;
  float** inputsFloat = nullptr;
  float** outputsFloat = nullptr;
  uint32_t inputChannels = 0;
  uint32_t floatOutputChannels = 0;
  uint32_t bufferFrames = 0;
  double* scratchDouble = nullptr;
  float* scratchFloat = nullptr;
  std::vector<double*> outputPointersDouble;
  std::vector<float*> outputPointersFloat;
  std::vector<double*> inputPointersDouble;
  std::vector<float*> inputPointersFloat;
  std::vector<MIDIEvent> midiOutQueue;
  Mutex midiOutLock{"ZVSTMIDV"};
  bool overflowReported = false;

  // Window hand-off.
  std::atomic<bool> refreshPending{false};
  std::atomic<bool> syncRequested{false};

  // Other.
  std::atomic<bool> crashReported{false};
  FaultHold faultHold;  // bypassed for a fault: the plug-in is left alone
  bool outputConnected = false;
  PluginReports reports;
  LastGoodState lastState;

  // Parameters and programs.
  std::atomic<bool> sendNotesOff{true};
  std::atomic<bool> notesOffPending{false};
  bool parametersCreated = false;
  std::map<int32_t, float> pendingValues;
  bool presetParameterListed = false;
  bool forceProgramChange = false;

  // State and windows.
  std::vector<uint8_t> keptChunk;  // the decoded "VSTChunk" of the last board load
  VSTProgramList* programList = nullptr;
  VSTGUIGeneric* genericWindow = nullptr;
  VSTGui* editorWindow = nullptr;
  bool editorOpen = false;
  platform::ViewLibraries editorLibraries;  // what the plug-in's editor loads of its own
  ChangedParameterFlags changedForWindow;
  ParameterUpdateCallback* touchListener = nullptr;
  std::atomic<bool> touchWanted{false};
  std::atomic<int32_t> touchedByPlugin{-1};  // index the plug-in moved last; -1 none
  bool keysToEditor = true;
};

}  // namespace korvane
