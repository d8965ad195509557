#pragma once
// One plug-in of a ".clap" library as a board module. The factory constructs it from a cache
// entry (plug-in id, name, vendor, library path, type id); init loads the library through the
// CLAP library cache, creates and initialises the plug-in with this module's host record, turns
// its audio ports and note ports into module ports (a latency output after the plug-in's own
// audio outputs when it reports a latency), allocates the port buffers (64-bit only when every
// audio port supports 64 bits, else 32-bit for all) and builds module parameters from its
// parameters. start activates the plug-in and starts its processing; stop ends both.
//
// Threads: the thread that constructs the module is the plug-in's main thread (the GUI thread:
// init, start, stop, renames, the idle tick, saving and loading, destruction); the thread that
// evaluates the module calls process, which only try-locks the module lock "CLAPP" (a restart
// or the offline switch holds it) and writes silence when it cannot take it. Parameter values
// from any thread go through a hand-off queue; the plug-in's requests that must run on the main
// thread wait there for the next idle tick.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/clap/abi/clap_abi.h"
#include "hosts/clap/host/clap_host_texts.h"
#include "hosts/window/plugin_module_faults.h"
#include "hosts/window/plugin_port_change.h"
#include "model/gui_timer.h"
#include "model/late_parameters.h"
#include "model/port_rebuild.h"
#include "model/worker_pool.h"
#include "model/zimble.h"
#include "platform/library_loader.h"
#include "runtime/handoff_queue.h"
#include "runtime/threads.h"

namespace korvane {

class ZimbleInstance;
class CLAPGUI;
class VirtualParameter;

// Room of each fixed event buffer of the host record, per kind.
inline constexpr uint32_t kCLAPEventCapacity = 2048;

// What a CLAP module hands to its plug-in and keeps of it: the host structure, the plug-in, its
// extensions read once, the event lists and streams, the host's extension tables and the fixed
// event buffers. Allocated by init, owned by the module.
struct CLAPHostRecord {
  clap::clap_host host{};
  const clap::clap_plugin* plugin = nullptr;
  const clap::clap_plugin_gui* gui = nullptr;
  const clap::clap_plugin_state* state = nullptr;
  const clap::clap_plugin_params* params = nullptr;
  clap::clap_input_events inEvents{};
  clap::clap_output_events outEvents{};
  clap::clap_ostream ostream{};
  clap::clap_istream istream{};
  clap::clap_host_latency latency{};
  clap::clap_host_tail tail{};
  clap::clap_host_note_ports notePorts{};
  clap::clap_host_audio_ports audioPorts{};
  clap::clap_host_state hostState{};
  clap::clap_host_log log{};
  clap::clap_host_params hostParams{};
  clap::clap_host_thread_check threadCheck{};
  clap::clap_host_gui hostGui{};
  clap::clap_host_timer_support timerSupport{};
  clap::clap_host_posix_fd_support fdSupport{};
  struct {
    uint32_t count = 0;
    const clap::clap_event_header* events[kCLAPEventCapacity] = {};
  } inputEvents;
  struct {
    uint32_t count = 0;
    clap::clap_event_midi events[kCLAPEventCapacity] = {};
  } outputMIDIEvents;
  struct {
    uint32_t count = 0;
    clap::clap_event_param_value events[kCLAPEventCapacity] = {};
  } outputParamEvents;
  struct {
    uint32_t count = 0;
    clap::clap_event_note events[kCLAPEventCapacity] = {};
  } outputNoteEvents;
  bool guiCreated = false;
};

class ZimbleCLAP : public Zimble,
                   public LateParameters,
                   public GuiIdleListener,
                   public WorkUnit,
                   public PortRebuild {
 public:
  ZimbleCLAP(const std::string& pluginId, const std::string& displayName, const std::string& vendor,
             const std::string& libraryPath, const std::string& typeId);
  ~ZimbleCLAP() override;

  // Either -1 clears the cached configuration.
  void setCachedPortCounts(int32_t ins, int32_t outs);

  // ---- module ----
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void start() override;
  void stop() override;
  void process() override;
  void dspSettingsChanged() override;
  void offlineChanged(bool offline) override;
  void setName(const std::string& name) override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;
  // A plug-in parameter's module value changed on any thread: queued for the plug-in (the
  // latest value wins), sent at the start of the next process step, the flush or the idle tick.
  // A read-only parameter (a meter) is never sent; a stepped one takes and sends the nearest
  // step.
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void preSave() override;
  void postLoad() override;
  // Built-in parameters (negative ids) as the base formats them; a plug-in parameter's text is
  // left as the caller passed it.
  void formatValue(Parameter* parameter, std::string& out) override;
  // The base setters; a stored change of a built-in parameter is also reported to the open
  // plug-in window, which shows it at its next idle tick (any thread).
  bool setParameterFrom(Parameter* parameter, Parameter* other) override;
  bool setParameterBool(Parameter* parameter, bool value) override;
  bool setParameterText(Parameter* parameter, const std::string& value) override;
  bool setParameterDouble(Parameter* parameter, double value) override;
  bool setParameterInt(Parameter* parameter, int32_t value) override;
  bool setParameterFloat(Parameter* parameter, float value) override;
  bool setParameterTextById(int32_t id, const std::string& value) override;
  bool setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) override;
  bool setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) override;

  // ---- the plug-in's editor window ----
  ZimbleGUI* getGUI() override;
  void openGUI(void* parentWindow) override;
  void hideGUI() override;
  void closeGUI() override;
  // Opens the window with the plug-in's embedded "x11" editor; nothing without one.
  void openPluginWindow(void* parentWindow);
  // The window is being destroyed: "Open UI" off, the plug-in's gui destroyed.
  void editorClosed();
  // The frame was shown or hidden: so is the plug-in's editor.
  void editorShown(bool shown);
  CLAPGUI* window() const { return window_; }

  // ---- GuiIdleListener: the main thread's deferred work ----
  void onGuiIdle(double elapsedMs) override;
  // ---- WorkUnit: a parameter flush the plug-in asked for while no output is connected ----
  void run() override;
  // ---- PortRebuild: the latency output of a plug-in that reported its latency only once
  // active (GUI thread) ----
  void rebuildPorts() override;
  void rebuildPortsAndCables() override;

  // ---- host callbacks (the host record's functions call these) ----
  const void* hostExtension(const char* id);
  void requestRestart();
  void requestProcess();
  void requestCallback();
  void latencyChanged();
  void tailChanged();
  void rescanNotePorts(uint32_t flags);
  bool isAudioPortsRescanFlagSupported(uint32_t flag) const;
  void rescanAudioPorts(uint32_t flags);
  void markDirty();
  void logMessage(int32_t severity, const char* message);
  void rescanParameters(uint32_t flags);
  void clearParameters(clap::clap_id id, uint32_t flags);
  void requestFlush();
  bool isMainThread() const;
  bool isAudioThread() const;
  bool requestResize(uint32_t width, uint32_t height);
  bool requestShow();
  bool requestHide();
  void setEditorShown(bool shown);
  bool registerTimer(uint32_t periodMs, clap::clap_id* id);
  bool unregisterTimer(clap::clap_id id);
  bool registerFd(int fd, uint32_t flags);
  bool modifyFd(int fd, uint32_t flags);
  bool unregisterFd(int fd);
  // Event lists and streams.
  uint32_t inputEventCount() const;
  const clap::clap_event_header* inputEvent(uint32_t index) const;
  bool pushOutputEvent(const clap::clap_event_header* event);
  int64_t writeState(const void* buffer, uint64_t size);
  int64_t readState(void* buffer, uint64_t size);

  // ---- read access (tests, the window) ----
  bool isLoaded() const { return isEnabled(); }
  bool isActive() const { return active_; }
  bool isProcessing() const { return processing_; }
  bool uses64Bit() const { return use64Bit_; }
  uint32_t latencyOutput() const { return latencyOutput_; }
  double latency() const { return latency_.load(); }
  const CLAPHostRecord* hostRecord() const { return record_.get(); }
  const std::string& libraryPath() const { return libraryPath_; }
  const std::string& pluginId() const { return pluginId_; }
  uint32_t mainThreadId() const { return mainThreadId_; }
  bool hasModuleParameterFor(clap::clap_id id) const { return clapToModule_.count(id) != 0; }
  int32_t moduleParameterId(clap::clap_id id) const;
  // Blocks skipped because the module lock was busy or the plug-in was not processing.
  uint64_t skippedBlocks() const { return skippedBlocks_.load(std::memory_order_relaxed); }
  // Events refused for full buffers since the start.
  uint64_t droppedEvents() const { return droppedEvents_.load(std::memory_order_relaxed); }
  bool outputsConnected() const { return outputsConnected_.load(); }

 protected:
  // Read-only parameters are the plug-in's: randomize and mutate leave them.
  bool keepsFromGenerating(const Parameter& parameter) const override;

 private:
  struct PortSpan {
    uint32_t first = 0;
    uint32_t channels = 0;
  };
  struct QueuedValue {
    clap::clap_id id;
    double value;
  };

  bool load();
  void initHost();
  // Selects the plug-in's audio-port configuration with the cached main channel counts.
  bool selectConfiguration();
  void collectAudioPorts(bool input, std::vector<std::string>& names,
                         std::vector<PortSpan>& spans, bool& all64);
  void allocateBuffers();
  void freeBuffers();
  void createPluginParameters(bool registerInPool, bool relink);
  void removePluginParameters();
  // Stops processing, deactivates, destroys the plug-in and gives back the host record and the
  // library reference.
  void releasePlugin();
  bool startPlugin(double sampleRate, uint32_t blockSize);
  // The module's ports with one more audio output, "Latency in samples", after the plug-in's.
  void addLatencyOutput();
  void stopPlugin();
  void restartNow();
  void removeRunLoopSources();
  void resizeWindow(uint32_t width, uint32_t height);
  void applyPendingResize();
  // After a setter: a stored built-in parameter's id to the open window.
  bool toldWindow(bool stored, int32_t id);
  void savePlacement();
  // The queued values into the pending slots (processing side, under "CLAPP").
  void drainQueuedValues();
  // Every plug-in parameter's module value into the queue (after a board restored them).
  void queueAllValues();
  // Values queued or pending for the plug-in are dropped (a state it loaded holds its values).
  void dropQueuedValues();
  // Every plug-in parameter's module value from the plug-in, not sent back to it; true when one
  // of the board's kept values moved.
  bool readValuesFromPlugin();
  // Whether the board gave the plug-in's own saved state.
  bool holdsSavedState();
  // The value the plug-in is to take for its parameter id: false for a read-only one, the
  // nearest step for a stepped one (the module's parameter is set to it). Under "PPMutex" or
  // the module lock.
  bool valueForPlugin(clap::clap_id id, Parameter* parameter, double& value);
  // The pending values as parameter events at time 0 in ascending id order, then emptied.
  void pendingToEvents(bool withCookies);
  // The pending values through the plug-in's flush (under "CLAPP").
  void flushPending();
  // The idle tick's flush (under "CLAPP"), elapsedMs after the last: a plug-in that does not
  // process gets the queued values and gives back its own changes (a flush it asked for) on the
  // main thread, or, inactive with its window open and never having asked for a flush, is
  // activated for a block of silence every kIdleExchangeMs; one that processes but had no block
  // for kIdleExchangeMs gets the flush it asked for or, with its window open and never having
  // asked for a flush, a block of silence. False when nothing was flushed (its next block
  // carries the values).
  bool flushWhileIdle(double elapsedMs);
  // One block of silence through the plug-in for its events (pending values in, its values
  // out); the module's outputs are not written (under "CLAPP", the plug-in processing).
  void silentBlock();
  // A process call over the module's port buffers and the host record's event lists.
  clap::clap_process blockCall(uint32_t frames, int64_t steadyTime);
  void clearBuffers(const std::vector<PortSpan>& ports,
                    std::vector<clap::clap_audio_buffer>& buffers, uint32_t frames);
  void takeOutputParameters();
  void writeSilence(uint32_t frames);
  // The plug-in's gui, when it was created, destroyed (main thread).
  void destroyPluginGui();
  // The plug-in's extension of that id, or null. Defined here: every source of the module uses it.
  template <class T>
  const T* pluginExtension(const char* id) const {
    const clap::clap_plugin* p = record_ ? record_->plugin : nullptr;
    if (!p || !p->get_extension) return nullptr;
    return static_cast<const T*>(p->get_extension(p, id));
  }
  ZimbleContext* context();

  std::string pluginId_;
  std::string libraryPath_;
  std::string vendor_;
  std::string displayName_;
  bool configurationKnown_ = false;
  int32_t cachedIns_ = 0;
  int32_t cachedOuts_ = 0;
  CLAPGUI* window_ = nullptr;
  platform::ViewLibraries guiLibraries_;  // what the plug-in's gui loads of its own
  void* library_ = nullptr;
  bool libraryHeld_ = false;
  ZimbleInstance* instance_ = nullptr;
  std::vector<PortSpan> inputPorts_;
  std::vector<PortSpan> outputPorts_;
  uint32_t latencyOutput_ = 0;
  std::atomic<double> latency_{0.0};  // written on the main thread, read by processing
  bool lastOffline_ = false;
  Mutex lock_{"CLAPP"};
  // The plug-in's calls: a throw is kept here, the module bypassed or the user told.
  PluginFaultGuard faults_{*this, "CLAP"};
  LastGoodState lastState_;
  std::vector<uint8_t> writeBuffer_;
  std::vector<uint8_t> readBuffer_;
  uint64_t readPosition_ = 0;
  bool readBufferSet_ = false;
  bool statelessNoted_ = false;  // the plug-in keeps no state: told once

  // Parameters: module id <-> plug-in id, the cookies; written on the main thread holding both
  // the module lock and "PPMutex", read by other threads under one of them (parameterChanged
  // and the plug-in's values under "PPMutex", processing under the module lock).
  std::map<int32_t, clap::clap_id> moduleToClap_;
  std::map<clap::clap_id, int32_t> clapToModule_;
  std::map<clap::clap_id, void*> cookies_;
  std::map<clap::clap_id, uint32_t> infoFlags_;  // the plug-in's flags of each parameter
  // Links of plug-in parameters kept through a full rescan, by module id.
  struct SavedLink {
    Parameter* other;
    bool pluginIsStart;
  };
  std::map<int32_t, std::vector<SavedLink>> savedLinks_;
  // Virtual parameters standing for plug-in parameters, kept through a full rescan by module id.
  std::map<int32_t, std::vector<VirtualParameter*>> savedVirtuals_;
  HandOffQueue<QueuedValue, 4096> valueQueue_;
  std::atomic<bool> valueQueueOverflow_{false};
  // Pending slots, one per plug-in parameter in ascending plug-in id (processing side).
  std::vector<clap::clap_id> slotIds_;
  std::vector<double> slotValues_;
  std::vector<uint8_t> slotPending_;
  // The module's parameter of each slot, for the processing side: a lookup in the parameter table
  // fails there while another thread holds the parameter lock. Built with the slots; a full
  // rescan destroys and makes the parameters only while it holds the module lock, which the
  // processing side holds while it reads these.
  std::vector<Parameter*> slotParameters_;

  std::atomic<bool> flushRequested_{false};
  std::atomic<bool> flushEverAsked_{false};
  // The idle tick's work for a plug-in no block reaches (main thread): blocks processed, the
  // count when the tick first saw work for them, the time waited since (or, stopped, since the
  // last block of silence), and whether the stopped plug-in refused its activation.
  std::atomic<uint64_t> processedBlocks_{0};
  static constexpr uint64_t kNotSeen = UINT64_MAX;
  static constexpr double kIdleExchangeMs = 250.0;
  uint64_t flushSeenAt_ = kNotSeen;
  double waitedMs_ = 0;
  bool exchangeRefused_ = false;
  std::atomic<bool> unitQueued_{false};
  bool unitEverQueued_ = false;
  std::atomic<bool> outputsConnected_{false};
  std::atomic<bool> audioContext_{false};
  std::atomic<bool> inProcess_{false};
  std::vector<uint32_t> notePortDialects_;
  uint32_t mainThreadId_ = 0;
  bool use64Bit_ = false;
  std::atomic<bool> callbackRequested_{false};
  std::atomic<bool> restartRequested_{false};
  bool resizePending_ = false;
  uint32_t requestedWidth_ = 0;
  uint32_t requestedHeight_ = 0;
  bool active_ = false;
  bool activating_ = false;  // inside the plug-in's activate (its latency may be read)
  bool processing_ = false;
  // A latency the plug-in reported once active, without a latency output yet: the output is
  // asked for once and made on the GUI thread.
  bool latencyOutputAsked_ = false;
  PluginPortChange portChange_;
  bool idleRegistered_ = false;
  bool parametersCreated_ = false;
  std::vector<clap::clap_audio_buffer> inputBuffers_;
  std::vector<clap::clap_audio_buffer> outputBuffers_;
  std::vector<void*> channelBlocks_;  // one aligned block per port
  uint32_t bufferFrames_ = 0;
  std::unique_ptr<CLAPHostRecord> record_;

  // The process step's events (capacity reserved by init: no allocation while processing).
  std::vector<MIDIEvent> gathered_;
  std::vector<uint32_t> order_;
  std::vector<clap::clap_event_note> inNotes_;
  std::vector<clap::clap_event_midi> inMIDI_;
  std::vector<clap::clap_event_param_value> inParams_;
  clap::clap_event_transport transport_{};
  std::atomic<uint64_t> skippedBlocks_{0};
  std::atomic<uint64_t> droppedEvents_{0};
  bool dropReported_ = false;
  std::map<clap::clap_id, uint32_t> timers_;  // plug-in timer id -> run loop id
  std::map<int, uint32_t> watches_;           // descriptor -> run loop id
  clap::clap_id nextTimerId_ = 1;
};

}  // namespace korvane
