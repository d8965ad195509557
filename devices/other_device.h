#pragma once
// The bridge endpoint: the device module through which a board is heard by the mixer that
// loaded the device library, when the program runs in device mode. Its audio inputs go to the
// mixer's channels, its MIDI inputs out on the mixer's buses, its MIDI outputs carry the
// mixer's MIDI and its sync source the mixer's transport. When audio starts it creates a
// bridge server; the server thread then runs one board cycle per block the library hands over
// (the mixer's audio thread drives the board through the bridge).
//
// Threads: construction, init, acquire, release, onPlay, onStop, the idle check and
// destruction on the GUI thread; serverCallback and clientDead on the server thread. The flags
// both threads read are atomics; the semaphore tells that the server thread has ended.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/bridge_layout.h"
#include "devices/bridge_server.h"
#include "engine/device_manager.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

class ZimbleInstance;

// The wait for the mixer's first block, shown by the application as a modal dialog over its
// top window; devices/ reaches it only through this interface. Without one the wait ends with
// the first block or after kFirstBlockTimeoutMs.
class BridgeWaitPrompt {
 public:
  virtual ~BridgeWaitPrompt() = default;
  // Returns when *done reads true or the user cancelled.
  virtual void waitFor(const std::string& title, const std::string& text,
                       const std::atomic<bool>* done) = 0;
  static void install(BridgeWaitPrompt* prompt);
  static BridgeWaitPrompt* installed();
};

class OtherDevice : public Zimble,
                    public SyncSource,
                    public NonGuiIdleListener,
                    public DrivingDevice,
                    private StreamCycle {
 public:
  static constexpr uint32_t kStopTimeoutMs = 2500;
  static constexpr uint32_t kFirstBlockTimeoutMs = 10000;

  // inputs, outputs: the entry's channel counts (the outputs are replaced by the channel
  // setting); typeName: the bridge's name ("ReWire").
  OtherDevice(const std::string& typeId, int entryIndex, int inputs, int outputs, int kind,
              const std::string& typeName, bool leader);
  ~OtherDevice() override;

  // ---- module ----
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void dspSettingsChanged() override;
  void pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
            std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut) override;
  void getMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) override;
  void waitMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) override;
  void pullEvents(PortDescriptor* port, int64_t stamp, double* valueOut,
                  std::vector<MIDIEvent>* midiOut, std::vector<DiscreteEvent>* discreteOut) override;
  void process() override {}
  void acquire() override;
  void release() override;
  std::string getOwnerUID() const override { return getUID(); }

  // ---- driving device (GUI thread) ----
  bool onPlay() override;
  bool onStop() override;
  bool isStreaming() const override { return isPlaying(); }
  // Set when the bridge's objects were held by another server at the last onPlay.
  std::string playFailure() const override { return playFailure_; }

  // ---- idle (GUI thread): a new params file restarts the bridge ----
  void onNonGuiIdle() override;

  // ---- server thread ----
  static void serverCallback(bridge::BridgeSection* section, void* user);
  static void clientDead(void* user);

  // ---- state, for the device manager, the factory and tests ----
  bool isPlaying() const { return playing_.load(std::memory_order_acquire); }
  bool isServerRunning() const { return serverRunning_.load(std::memory_order_acquire); }
  // The server thread's blocks exchanged and reads begun (0 without a server): see BridgeServer.
  uint64_t serverBlocks() const;
  uint64_t serverReadsBegun() const;
  bool isStopped() const { return stop_.load(std::memory_order_acquire); }
  int getEntryIndex() const { return entryIndex_; }
  uint32_t channelCount() const { return channels_; }
  uint32_t midiPortCount() const { return midiPorts_; }
  const std::string& bridgeTypeName() const { return typeName_; }
  // The time-out text of onStop.
  std::string stopTimeoutText() const;

 private:
  // ---- stream cycle (server thread, inside DeviceManager::runStreamCycle) ----
  const std::string& cycleName() override { return logName_; }
  void readInputs() override;
  void writeOutputs(uint64_t stamp) override;
  void writeSilence() override;
  float streamLoad() override { return float(smoothedLoad_); }

  void block(bridge::BridgeSection* section);
  void firstBlock(bridge::BridgeSection* section);
  // A block that is not processed: the mixer hears silence and gets no events.
  void skip(bridge::BridgeSection* section);
  bool killServer();
  void freeServer();
  void allocateScratch();

  ZimbleInstance* instance_ = nullptr;
  std::string typeName_;
  std::string logName_;
  std::string playFailure_;  // onPlay's thread only
  bool leader_ = true;
  std::atomic<bool> playing_{false};
  std::atomic<bool> firstCallback_{false};
  std::atomic<bool> stop_{false};
  bool resetRequested_ = false;
  std::atomic<bool> serverRunning_{false};
  // A block has arrived since onPlay (stays set when the library goes again): ends the wait.
  std::atomic<bool> firstBlockSeen_{false};
  int entryIndex_ = 0;
  int kind_ = 2;
  int acquisitions_ = 0;
  uint32_t audioOutputs_ = 0;
  uint32_t channels_ = 0;
  uint32_t midiPorts_ = 0;
  // The placed channel buffers (null when not placed); server thread only.
  float* channelPointers_[bridge::kMaxChannels] = {};
  BridgeServer* server_ = nullptr;
  Semaphore* serverEnded_ = nullptr;
  double* scratch_ = nullptr;
  uint32_t scratchFrames_ = 0;
  double inverseBlockDuration_ = 0.0;
  double smoothedLoad_ = 0.0;
  double cpuThreshold_ = 1.0;
  std::vector<MIDIEvent> gathered_;
  std::vector<InputConnection*> deferredConnections_;
  // The section of the block being processed (server thread).
  bridge::BridgeSection* section_ = nullptr;
  int32_t frames_ = 0;
  IdleRegistration idle_{nullptr, this};
  SyncSourceManager* sources_ = nullptr;
};

}  // namespace korvane
