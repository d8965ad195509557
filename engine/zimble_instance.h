#pragma once
// One board in operation: the only implementation of ZimbleContext. The
// instance owns the board's engine settings (DSPInfo), its clock, the
// sync-source manager, the FFT frame clock and shared FFT, the two idle
// lists, the graph lock and the event queue. Its play state and cycle driver
// live in its record of the device manager (engine/device_manager.h).
//
// Threads: the instance lives on the GUI thread (the thread that ran init):
// init, destruction, setOffline, start, stop, idle dispatch and the engine
// settings reset run there. Cycle drivers take the graph lock only with
// tryLockGraph and skip the block when it is busy; edits take it blocking
// with lockGraph. pushEvent may be called from any thread.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "model/gui_timer.h"
#include "model/records.h"
#include "model/zimble_context.h"
#include "runtime/threads.h"

namespace korvane {

class Clock;
class DSPInfo;
class FFTReal;
class FFTSync;
class SyncSourceManager;
class Zimble;
class ZimbleDocument;
class ZimbleGroup;
class InstanceShell;
class InstanceBoardEditor;
class InstanceGroups;
class InstanceServices;

// The kinds of ContextEvent passed with pushEvent.
enum ContextEventKind : int32_t {
  Dirty_Board = 0,
  Dirty_Document = 1,
  Audio_Crash = 2,
  Stop_Request = 3,
  DSP_Change = 4,
  Modal_Popup = 5,
  Media_Load = 6,
  Open_UI = 7,
  Hide_UI = 8,
  Rename = 9,
  Replace = 11,
  Command = 12,
  IO_Changed = 13,
  Enter_Group = 14,
  Leave_Group = 15,
  Config_Changed = 16,
  Start_Request = 17,
  MIDI_Device_Added = 18,
  MIDI_Device_Removed = 19,
  MIDI_Device_Renamed = 20,
  Error_Log = 22,
};

class ZimbleInstance : public ZimbleContext, public GuiIdleListener, public NonGuiIdleListener {
 public:
  // No engine objects before init.
  ZimbleInstance();
  ~ZimbleInstance() override;
  ZimbleInstance(const ZimbleInstance&) = delete;
  ZimbleInstance& operator=(const ZimbleInstance&) = delete;

  // Builds the engine objects and registers with the device manager and the
  // GUI timer. -1 for the sample rate or block size overrides nothing.
  // Creates the document; opens path when given, else the default board
  // when openDefault is set, else the document stays empty and the board is
  // whatever setMainGroup gives.
  void init(int sampleRate, int blockSize, const std::string& path = {}, bool openDefault = false);

  // ---- ZimbleContext ----------------------------------------------------------------------
  void pushEvent(int32_t kind, const ContextEvent* event) override;
  void addGuiIdleListener(GuiIdleListener* listener) override;
  void removeGuiIdleListener(GuiIdleListener* listener) override;
  void addNonGuiIdleListener(NonGuiIdleListener* listener) override;
  void removeNonGuiIdleListener(NonGuiIdleListener* listener) override;
  void addFFTSyncListener(FFTSyncListener* listener) override;
  void removeFFTSyncListener(FFTSyncListener* listener) override;
  void addPreClockListener(ClockListener* listener) override;
  void removePreClockListener(ClockListener* listener) override;
  void addPostClockListener(ClockListener* listener) override;
  void removePostClockListener(ClockListener* listener) override;
  SyncSourceManager* getSyncSourceManager() override { return syncSources_; }
  DSPInfo* getDSPInfo() override { return dspInfo_; }

  // The same removals with their result: true when the listener was there.
  bool removeGuiIdleListenerChecked(GuiIdleListener* listener);
  bool removeNonGuiIdleListenerChecked(NonGuiIdleListener* listener);
  bool removeFFTSyncListenerChecked(FFTSyncListener* listener);
  bool removePreClockListenerChecked(ClockListener* listener);
  bool removePostClockListenerChecked(ClockListener* listener);

  // ---- graph lock -------------------------------------------------------------------------
  // Never blocks; cycle drivers only.
  bool tryLockGraph();
  // Blocking; link, unlink and other graph edits.
  bool lockGraph();
  void unlockGraph();

  // ---- board ------------------------------------------------------------------------------
  // The document (owned; null before init) holds the board once it has
  // opened one and sets it here; until then the root group is whatever
  // setMainGroup gives (not owned). The engine forwards start, stop,
  // offline and engine-settings changes to it.
  ZimbleDocument* getDocument() const { return document_; }
  // Call with the group's complete type in scope.
  template <class Group>
  void setMainGroup(Group* group) {
    mainGroup_ = group;
    rootModule_ = group;
  }
  ZimbleGroup* getMainGroup() const { return mainGroup_; }
  // The root as a module: the group of setMainGroup, or any module given here
  // (then getMainGroup is null).
  void setRootModule(Zimble* root) {
    mainGroup_ = nullptr;
    rootModule_ = root;
  }
  Zimble* getRootModule() const { return rootModule_; }

  // ---- state ------------------------------------------------------------------------------
  bool isOffline() const { return offline_.load(std::memory_order_acquire); }
  // Sets the flag (and the engine settings' copy) and tells the board; the
  // driver is switched by DeviceManager::setOffline.
  void setOffline(bool offline);
  // Every module's start or stop; only DeviceManager::playStopRequest calls them.
  void start();
  void stop();
  bool isLoading() const { return loading_.load(std::memory_order_acquire); }
  // Clearing it also posts Dirty_Board.
  void setLoading(bool loading);

  // Ticks of the clock; DeviceManager::beginCycle and endCycle call them.
  void tickPre(uint64_t stamp);
  void tickPost(uint64_t stamp);
  Clock* getClock() { return clock_; }
  FFTSync* getFFTSync() { return fftSync_; }
  FFTReal* getFFT() { return fft_; }

  // The GUI-idle list once (it fires at most 60 times a second), and the non-GUI-idle list once.
  void dispatchGuiIdle();
  void dispatchNonGuiIdle();

  bool isGuiThread() const;
  uint32_t guiThreadId() const { return guiThreadId_; }

  // For each module in order: parameter -8 ("Open UI") on, with notification.
  void openModuleUIs(const std::vector<Zimble*>& modules);

  // Modules taken off the board by an undoable edit, kept (owned) for undo.
  void holdDetachedModule(Zimble* module);
  void releaseDetachedModule(Zimble* module);
  const std::vector<Zimble*>& detachedModules() const { return detached_; }

  // New engine settings in place: 0 for block size, FFT size or overlap and
  // -1 for higher precision keep the current value. With stopAudio a playing
  // instance is stopped before and started again after. GUI thread.
  void resetStaticDSP(int sampleRate, int blockSize, int fftSize, int fftOverlap,
                      int higherPrecision, bool stopAudio);

  // ---- event queue ------------------------------------------------------------------------
  // GuiIdleListener: replays the parameter changes processing threads handed off, then applies
  // the queued context events in posting order.
  void onGuiIdle(double elapsedMs) override { OnIdle(elapsedMs); }
  void OnIdle(double elapsedMs);
  // NonGuiIdleListener: the instance's own non-GUI-idle list.
  void onNonGuiIdle() override { dispatchNonGuiIdle(); }

  // Set by Dirty_Board and Dirty_Document; the board window clears the first.
  std::atomic<int32_t> repaintFlag{0};
  // 1 while the board differs from the file it was opened from or last saved to. An edit made
  // through the undo history counts while the history stands away from its save point; any
  // other edit (a panel, a plug-in's own view, a parameter) counts until the next save.
  std::atomic<int32_t> modifiedFlag{0};
  // The file now holds the board: no edit outside the history is pending and the history's
  // save point is where it stands.
  void markSaved();
  // An edit outside the undo history: the board reads changed until the next save.
  void markEdited();
  bool editedOutsideHistory() const { return editedOutsideHistory_.load() != 0; }
  // The changed mark whole, for a reload of the board that is no save.
  struct ChangedMarks {
    int32_t modified = 0;
    int32_t editedOutside = 0;
    long savePoint = 0;
  };
  ChangedMarks changedMarks() const;
  void restoreChangedMarks(const ChangedMarks& marks);
  // A step of the undo history (Submit, Undo, Redo) runs between these, on the GUI thread:
  // Dirty_Document posted meanwhile by that thread belongs to the step. recorded: the step's
  // changes are what the history now stands on; a step that failed or was not kept leaves what
  // it changed as an edit outside the history. atSavePoint: where the history now stands.
  void beginHistoryStep();
  void endHistoryStep(bool recorded, bool atSavePoint);
  // Records waiting in the shared queue (for status displays and tests).
  size_t queuedEventCount();

  // ---- services of later subsystems (not owned; null: do nothing) -------------------------
  void setShell(InstanceShell* shell) { shell_ = shell; }
  void setBoardEditor(InstanceBoardEditor* editor) { editor_ = editor; }
  void setGroups(InstanceGroups* groups) { groups_ = groups; }
  void setServices(InstanceServices* services) { services_ = services; }
  InstanceShell* getShell() const { return shell_; }
  InstanceBoardEditor* getBoardEditor() const { return editor_; }
  InstanceGroups* getGroups() const { return groups_; }
  InstanceServices* getServices() const { return services_; }

 private:
  void queueEvent(const ContextEvent& event);
  std::atomic<int32_t> editedOutsideHistory_{0};
  int historySteps_ = 0;            // GUI thread only: nesting of the running history steps
  bool historyStepEdited_ = false;  // GUI thread only: the running step posted Dirty_Document
  void applyEvent(const ContextEvent& event);
  void applyNow(int32_t kind, const ContextEvent& event);
  void stopStep();
  void startStep();
  void popupStep(const ContextEvent& event);
  void leaveGroupNow();
  bool isPlayingLocked();

  InstanceShell* shell_ = nullptr;
  InstanceBoardEditor* editor_ = nullptr;
  InstanceGroups* groups_ = nullptr;
  InstanceServices* services_ = nullptr;
  ZimbleGroup* mainGroup_ = nullptr;
  Zimble* rootModule_ = nullptr;

  FFTSync* fftSync_ = nullptr;
  FFTReal* fft_ = nullptr;
  GuiIdleListenerList* guiIdle_ = nullptr;
  NonGuiIdleListenerList* nonGuiIdle_ = nullptr;
  SyncSourceManager* syncSources_ = nullptr;
  Clock* clock_ = nullptr;
  DSPInfo* dspInfo_ = nullptr;
  std::atomic<bool> offline_{false};
  bool inIdle_ = false;
  std::deque<ContextEvent> privateQueue_;
  std::deque<ContextEvent> sharedQueue_;  // guarded by eventLock_
  Mutex* eventLock_ = nullptr;
  Mutex* graphLock_ = nullptr;
  std::atomic<bool> loading_{false};
  uint32_t guiThreadId_ = 0;
  std::vector<Zimble*> detached_;
  ZimbleDocument* document_ = nullptr;
  bool registered_ = false;
};

}  // namespace korvane
