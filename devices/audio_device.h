#pragma once
// The module that puts one audio device on the board. Its audio outputs carry
// the device's input channels into the board; its audio inputs are what the
// board sends to the device's output channels. While audio runs the module
// owns one PortAudio stream (32-bit float, non-interleaved) whose callback
// drives the instance's cycles through DeviceManager::runStreamCycle.
//
// Threads: construction, initialize, acquire, release, onPlay, onStop, the
// latency report and destruction on the GUI thread; the stream callback (a
// processing thread from its first line) and the output reads of downstream
// modules on the stream's thread.

#include <portaudio.h>

#include <atomic>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/device_manager.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

class ZimbleInstance;

class AudioDevice : public Zimble, public DrivingDevice, private StreamCycle {
 public:
  // Open attempts after the device reported a changed channel count.
  static constexpr int kOpenRetries = 3;
  // How long onPlay waits for the first callback.
  static constexpr uint32_t kFirstCallbackTimeoutMs = 10000;
  // How long a close waits for a callback still running when the server went.
  static constexpr uint32_t kLostCallbackWaitMs = 200;
  // How long a stream's open, start or close may wait for a cycle of the JACK client before
  // the client's server is asked: a client whose server is gone is given up, and an open or
  // start given up leaves the device not available until the watcher's next check finds it.
  static constexpr uint32_t kDeviceCallBoundMs = 5000;
  // The command the first callback after a start posts to the GUI thread, which then runs
  // refreshDevDetails.
  static constexpr char kLatencyReportCommand[] = "ZIM_latency_report";

  // kind: 1 output only, 2 duplex. The counts are those of the device
  // manager's entry at entryIndex.
  AudioDevice(const std::string& typeId, int entryIndex, uint32_t inputs, uint32_t outputs,
              int kind);
  ~AudioDevice() override;

  // ---- module ----
  void dspSettingsChanged() override;
  void pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
            std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut) override;
  void getSampleOutput(PortDescriptor* port, int64_t stamp, double** out) override;
  void waitSampleOutput(PortDescriptor* port, int64_t stamp, double** out) override;
  void process() override {}
  void acquire() override;
  void release() override;
  void initialize() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;
  void configChanged(const std::string& key) override { (void)key; }
  void parameterChanged(int32_t id, Parameter* parameter) override;
  bool executeCommand(const std::string& command, const std::string& argument) override;

  // ---- driving device (GUI thread) ----
  bool onPlay() override;
  bool onStop() override;
  bool isStreaming() const override { return isPlaying(); }

  void setIOParams();
  // The latency report into parameter 0 (GUI thread, on the command the first callback posts).
  void refreshDevDetails();
  void reportPaError(const std::string& name, PaError code);

  // The stream callback for a module (userData).
  static int audioStreamCallback(const void* input, void* output, unsigned long frames,
                                 const PaStreamCallbackTimeInfo* timeInfo,
                                 PaStreamCallbackFlags statusFlags, void* userData);
  // The one the library's streams call, through the module's stream link (userData).
  static int linkedStreamCallback(const void* input, void* output, unsigned long frames,
                                  const PaStreamCallbackTimeInfo* timeInfo,
                                  PaStreamCallbackFlags statusFlags, void* userData);
  // Adds the signal of every cable ending at input port `channel` into buffer.
  uint32_t gatherDeviceInput(uint32_t channel, uint64_t stamp, double* buffer);

  // ---- state, for the device manager, factories and tests ----
  bool isPlaying() const { return playing_.load(std::memory_order_acquire); }
  bool isCrashed() const { return crashed_.load(std::memory_order_acquire); }
  int getEntryIndex() const { return entryIndex_; }
  int getDeviceKind() const { return kind_; }
  uint32_t getInputChannelCount() const { return inputCount_; }
  uint32_t getOutputChannelCount() const { return outputCount_; }
  const std::string& logName() const { return logName_; }
  const PaStreamParameters& inputParameters() const { return inParams_; }
  const PaStreamParameters& outputParameters() const { return outParams_; }
  uint64_t framesDelivered() const { return frames_.load(std::memory_order_relaxed); }
  uint64_t callbacks() const { return callbacks_.load(std::memory_order_relaxed); }
  int acquisitions() const { return acquisitions_; }
  // ---- the device going and coming back (GUI thread, AudioDeviceWatcher) ----
  // The device is gone: the stream closes, the module is disabled with silent
  // outputs, and a playing board goes on under its timer.
  void deviceLost();
  // The device is back: the module is enabled and, when the board plays,
  // drives it again.
  void deviceReturned();
  bool isDeviceLost() const { return lost_; }
  // A module made for a device the machine does not offer now: it is disabled, waits for the
  // device as one that lost it, and takes it when the watcher finds it again.
  void awaitDevice();
  // The running stream stopped by itself (not by a crash or onStop).
  bool streamFailed() const;
  // Whether the library (after its last scan) lists the module's devices again.
  bool listedByLibrary() const;
  const std::string& hostApiName() const { return hostApiName_; }
  // The library's names of the devices used: one, or two for a paired duplex.
  const std::vector<std::string>& deviceNames() const { return deviceNames_; }

  // The stop statistics line for a number of frames and stream seconds.
  static std::string statisticsText(uint64_t frames, double seconds);

 private:
  // ---- stream cycle ----
  const std::string& cycleName() override { return logName_; }
  double streamOutputTime() override { return callOutputTime_; }
  bool inServerCycles() override { return onJack(); }
  void readInputs() override;
  void writeOutputs(uint64_t stamp) override;
  void writeSilence() override;
  float streamLoad() override;

  int callback(const void* input, void* output, unsigned long frames,
               const PaStreamCallbackTimeInfo* timeInfo);
  void setDevicePresent(bool present);
  // The entry's validity, the module's enabling and silent outputs for a device present or not.
  void markPresent(bool present);
  // A call on the device that did not answer within its bound (its client given up, or the
  // call left to return on its own thread): an error line, and the play fails.
  bool notAnswered(const std::string& call);
  // The device was found gone while the play started: the module waits for it, and the play
  // fails without a message (the board is left to its timer).
  bool lostAtPlay();
  // A module made before the library listed its device (its table entry awaits it) takes the
  // identifiers of the device of its name and host API once the library lists it.
  void takeLibraryIds();
  // A play that failed on a library call: a JACK device found not there is lost (lostAtPlay);
  // any other failure is reported. Returns false.
  bool playFailed(const std::string& call, PaError error);
  bool onJack() const;
  // Waits (at most kFirstCallbackTimeoutMs) for the stream's first callback; true once it came.
  // On JACK (`jack`), the loss of the library's server ends the wait at once.
  bool awaitFirstCallback(bool jack);
  // A JACK device whose server went, or that the watcher's presence check does not find now.
  bool jackDeviceGone() const;
  void allocateBuffers();
  void freeBuffers();
  void closeStream();
  ZimbleInstance* runningInstance() const { return instance_; }

  ZimbleInstance* instance_ = nullptr;
  std::atomic<bool> playing_{false};
  int entryIndex_ = 0;
  int kind_ = 1;
  PaStream* m_stream = nullptr;
  // What the stream's callbacks reach the module through. A call of the library left to return
  // on its own thread may start (or still hold) the stream after the module let it go: its
  // callbacks then find no module and end the stream.
  struct StreamLink {
    std::atomic<AudioDevice*> device{nullptr};
  };
  std::shared_ptr<StreamLink> link_;
  // The stream is let go to a call left on its own thread, which ends it when it returns.
  void letStreamGo();
  PaStreamParameters inParams_{};
  PaStreamParameters outParams_{};
  bool asio_ = false;
  bool wasapi_ = false;
  int inputDeviceId_ = -1;
  int outputDeviceId_ = -1;
  uint32_t inputCount_ = 0;   // device input channels = module outputs
  uint32_t outputCount_ = 0;  // device output channels = module inputs
  // Channels of the open stream (never more than the counts above).
  uint32_t streamInputs_ = 0;
  uint32_t streamOutputs_ = 0;
  double** outputMix_ = nullptr;
  double** inputBuffers_ = nullptr;
  uint32_t bufferFrames_ = 0;
  std::atomic<bool> firstCallback_{false};
  std::atomic<bool> crashed_{false};
  std::atomic<bool> reportPending_{false};
  std::string logName_;
  std::string hostApiName_;
  std::vector<std::string> deviceNames_;
  bool lost_ = false;
  bool unanswered_ = false;  // the last play failed on a call that did not answer in time
  bool returning_ = false;   // the play is the one a found-again device's return starts
  Semaphore* firstCallbackSemaphore_ = nullptr;
  int acquisitions_ = 0;
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> callbacks_{0};
  // Set while the stream callback runs. A stream whose server has gone is
  // closed only once its last callback has left, since nothing else orders
  // the end of that callback before the close frees the stream's buffers.
  std::atomic<bool> inCallback_{false};
  double streamSeconds_ = 0.0;
  double lastOutputTime_ = 0.0;
  bool starting_ = false;
  double inverseBlockDuration_ = 0.0;
  double cpuThreshold_ = 1.0;
  std::vector<InputConnection*> deferredConnections_;
  // The current callback's buffers.
  const float* const* callIn_ = nullptr;
  float* const* callOut_ = nullptr;
  uint32_t callFrames_ = 0;
  double callOutputTime_ = 0.0;
};

}  // namespace korvane
