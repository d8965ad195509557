#pragma once
// The process-wide owner of everything that starts and stops processing: one
// record per running instance (play state, play/stop lock, cycle timer,
// driving device, cycle bookkeeping), the start and end of the audio I/O
// library, and the play, stop and offline requests that choose which driver
// runs an instance's cycles: held audio devices, then bridge endpoints, then
// the instance's timer (SysTimer, or OfflineTimer while offline).
//
// The cycle operations (beginCycle, endCycle and the bookkeeping getters and
// setters) are called by the driver of an instance on its own thread; they
// take no lock of the device manager. Each driver marks its thread as a
// processing thread (ProcessingThreadScope) once, at the top of its cycle, so
// nothing the cycle runs (clock listeners, sources, evaluation, device code)
// waits for "PPMutex". Every other operation runs on the GUI thread. A null or unregistered instance is logged as
// "DeviceManager ASSERT failed " with the operation's check number.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/singleton.h"
#include "runtime/threads.h"

namespace korvane {

class ZimbleContext;
class ZimbleInstance;
class Timer;
class CycleClock;

// A device module that drives cycles from its own stream or server callback.
class DrivingDevice {
 public:
  virtual ~DrivingDevice() = default;
  // Opens and starts the stream; true on success.
  virtual bool onPlay() = 0;
  // Stops and closes it; true on success.
  virtual bool onStop() = 0;
  // Whether its stream runs (and drives the cycles) now.
  virtual bool isStreaming() const { return true; }
  // Why the last onPlay failed, when the device knows better than "did not start"; else empty.
  virtual std::string playFailure() const { return {}; }
};

struct AudioDeviceEntry {
  std::string name;
  DrivingDevice* device = nullptr;  // the module holding the device (not owned here)
  int available = 1;                // 0 while a module holds it
  bool valid = true;
  int inputChannels = 0;
  int outputChannels = 0;
  bool held() const { return available == 0 && device != nullptr; }
};

// One bridge endpoint: in device mode the one duplex endpoint through which the mixer that
// loaded the device library drives the board.
struct OtherDeviceEntry {
  std::string name;
  DrivingDevice* device = nullptr;
  int available = 1;
  bool valid = true;
  int kind = 2;  // 0 input, 1 output, 2 duplex
  int inputChannels = 0;
  int outputChannels = 0;
  std::string hostApiName;  // the bridge's name: "ReWire"
  bool held() const { return available == 0 && device != nullptr; }
};

// The endpoint device mode lists.
inline constexpr char kReWireEndpointName[] = "Zimble ReWire";

// The device enumeration and host-API switches of the audio layer; the
// devices subsystem implements it. The default reports no devices.
class DeviceEnumerator {
 public:
  virtual ~DeviceEnumerator() = default;
  // Before the audio I/O library starts: leaves a host API type out (1
  // DirectSound, 2 MME, 3 ASIO, 13 WASAPI; Linux back ends have their own ids).
  virtual void disableHostApi(int typeId) { (void)typeId; }
  // After the library started: appends the audio device entries (owned by the caller).
  virtual void enumerateAudioDevices(std::vector<AudioDeviceEntry*>& out) { (void)out; }
  // After the library started again: brings the entries up to the library's devices, keeping
  // every index; true when a device came or went.
  virtual bool refreshAudioDevices(std::vector<AudioDeviceEntry*>& table) {
    (void)table;
    return false;
  }
  // Whether the library may end now: not while one of its calls, left to return on a thread of
  // its own, still waits inside it (ending the library would free what that call waits on).
  virtual bool libraryMayEnd() { return true; }
  virtual void enumerateMIDIPorts() {}
  virtual void enumerateOtherDevices(std::vector<OtherDeviceEntry>& out) { (void)out; }
  // Forget the process-wide MIDI port table (last step of close).
  virtual void releaseMIDIDeviceList() {}
};

// The stream side of a device-driven cycle: an audio device module's stream
// callback implements it and lets DeviceManager::runStreamCycle run the cycle.
class StreamCycle {
 public:
  virtual ~StreamCycle() = default;
  // For log lines.
  virtual const std::string& cycleName() = 0;
  // The stream's output time of the block, seconds.
  virtual double streamOutputTime() { return 0.0; }
  // The stream's input channels from 32-bit into the module's 64-bit buffers.
  virtual void readInputs() {}
  // Fills every device output by pulling what is connected to it for the stamp.
  virtual void writeOutputs(uint64_t stamp) = 0;
  // The block is skipped: every device output gets silence, never stale audio.
  virtual void writeSilence() = 0;
  // The stream's CPU load (fraction of the block).
  virtual float streamLoad() { return 0.0f; }
  // Whether its callbacks run in the cycles of a JACK server: a cycle the server runs without
  // them is lost to the board, whose stamps then fall behind the server's frames.
  virtual bool inServerCycles() { return false; }
};

enum class StreamResult { Continue, Abort };

struct InstanceRecord {
  static constexpr int kLoadValues = 16;
  explicit InstanceRecord(ZimbleInstance* inst) : instance(inst) {}

  ZimbleInstance* instance;
  Timer* timer = nullptr;  // owned
  bool usesDevice = false;
  std::atomic<uint64_t> cycleStamp{0};
  std::atomic<bool> playing{false};
  Mutex playStopLock{"psr"};
  std::atomic<float> loadValues[kLoadValues] = {};
  std::atomic<bool> overload{false};
  int32_t otherDeviceIndex = 0;
  bool usesOtherDevice = false;  // the device in use is the bridge endpoint otherDeviceIndex
  int32_t audioDeviceIndex = 0;
  std::atomic<int64_t> cycleWallTime{0};
  std::atomic<double> blockTime{0.0};
  // The cycle under way runs in the cycles of a JACK server (StreamCycle::inServerCycles).
  std::atomic<bool> serverCycles{false};
  bool offline = false;
  // Blocks skipped because the graph lock was busy (driver thread writes).
  std::atomic<uint64_t> skippedBlocks{0};
  // Why the last play request started no driver ("" after a play that started one).
  std::string playFailure;
};

class DeviceManager : public Singleton<DeviceManager> {
 public:
  DeviceManager();
  ~DeviceManager() override;

  // Before init: the enumeration to use (not owned); none gives no devices.
  static void setEnumerator(DeviceEnumerator* enumerator);
  // Clock of the SysTimers made from now on (not owned; null: the system clock).
  static void setTimerClock(CycleClock* clock);
  // The program runs as the ReWire device: no audio layer.
  static void setReWireDeviceMode(bool on);

  // Starts the audio I/O library and enumerates the devices; the number of
  // bridge endpoints. GUI thread, once.
  int init();
  // Ends the audio I/O library and frees the device tables (the destructor calls it).
  void close();
  bool isAudioLayerStarted() const { return paStarted_; }

  void addInstance(ZimbleContext* context);
  void removeInstance(ZimbleContext* context);
  bool isPlaying(ZimbleContext* context, bool lock);
  // Serialised per instance: play starts every module and then the driver;
  // stop stops the driver and then every module.
  bool playStopRequest(ZimbleContext* context, bool play);
  // Why the last play request of the instance started no driver, for the user: the devices
  // that did not open, or the timer that did not start. Empty after a play that started one.
  std::string playFailureReason(ZimbleContext* context);
  // What drives the instance's cycles now: the names of the devices whose streams run (", "
  // between them), "timer" when its timer runs, "" when nothing does. GUI thread.
  std::string drivingName(ZimbleContext* context);
  bool privPlay(ZimbleContext* context);
  bool privStop(ZimbleContext* context);
  void setOffline(ZimbleContext* context, bool offline);
  bool claimAudioDevice(ZimbleContext* context, int deviceIndex);
  // The module takes its entry and becomes the instance's driving device. While the instance
  // plays in real time its timer stops here: the module's stream drives the cycles from now on.
  void acquireAudioDevice(ZimbleContext* context, int deviceIndex, DrivingDevice* module);
  // The module gives its entry back (its stream already stopped). When it drove the instance,
  // the instance uses no device any more and, while it plays in real time, its timer drives it.
  void releaseAudioDevice(ZimbleContext* context, int deviceIndex);
  // While the instance plays in real time and no device streams for it, its timer runs: after
  // a device that should drive it did not start. GUI thread.
  void driveByTimer(ZimbleContext* context);
  int getAudioDeviceCount() const { return audioDeviceCount_; }
  // After the audio I/O library started again (GUI thread): the audio table follows the
  // library's devices; entries keep their indexes. True when a device came or went.
  bool refreshAudioDevices();

  // Device tables (filled by the enumeration; entries owned here).
  void addAudioDeviceEntry(AudioDeviceEntry* entry);
  AudioDeviceEntry* getAudioDevice(int index);
  void addOtherDeviceEntry(const OtherDeviceEntry& entry);
  OtherDeviceEntry* getOtherDevice(int index);
  int getOtherDeviceCount() const { return int(otherDevices_.size()); }
  // Stores the module made for the endpoint (the bridge factory).
  void setOtherDeviceModule(int index, DrivingDevice* module);
  // Makes the endpoint the instance's driving device; refused when the instance already has a
  // device or the endpoint has no output channel.
  bool claimOtherDevice(ZimbleContext* context, int index);
  // The module takes its entry; while the instance plays its timer stops here.
  void acquireOtherDevice(ZimbleContext* context, int index, DrivingDevice* module);
  // The module gives its entry back; when it drove the instance, the instance uses no device
  // any more and, while it plays, its timer drives it.
  void releaseOtherDevice(ZimbleContext* context, int index);

  // ---- cycle operations (driver thread) ---------------------------------------------------
  // Replays the parameter changes handed off since the last cycle, then the pre-clock tick and
  // the sync sources.
  void beginCycle(ZimbleContext* context);
  void endCycle(ZimbleContext* context);
  // After an exception inside a cycle: the cycle's stamp is spent (the next cycle gets a new
  // one) and the floating-point mode saved by beginCycle is restored.
  void abortCycle(ZimbleContext* context);
  uint64_t getCycleStamp(ZimbleContext* context);
  void resetCycleStamp(ZimbleContext* context);
  void setStreamTime(ZimbleContext* context, double seconds);
  // Whether the cycle under way runs in the cycles of a JACK server; false without a record.
  bool inServerCycles(ZimbleContext* context);
  double getBlockTime(ZimbleContext* context);
  int64_t getCycleWallTime(ZimbleContext* context);
  void flagCpuOverload(ZimbleContext* context);
  bool takeCpuOverload(ZimbleContext* context);
  void setLoadValues(ZimbleContext* context, const std::vector<float>& values);
  void setLoadValue0(ZimbleContext* context, float value);
  void takeLoadValues(ZimbleContext* context, std::vector<float>& out, int n);
  double getCpuOverloadThreshold() const { return cpuOverloadThreshold_; }
  // Counts a block skipped for a busy graph lock.
  void noteSkippedBlock(ZimbleContext* context);
  uint64_t getSkippedBlocks(ZimbleContext* context);

  // The whole cycle of a device stream callback: try-lock (on failure the
  // outputs get silence and the block is skipped with the error line), times,
  // begin, inputs, worker start, outputs, end, load, unlock. An exception
  // sets crashed, posts Audio_Crash and aborts; with crashed set it aborts at once.
  StreamResult runStreamCycle(ZimbleInstance* instance, StreamCycle& stream,
                              std::atomic<bool>& crashed);

  // The record of an instance (null when not registered).
  InstanceRecord* getRecord(ZimbleContext* context);
  Timer* getTimer(ZimbleContext* context);

 private:
  InstanceRecord* record(ZimbleContext* context, int check);

  std::map<ZimbleContext*, std::unique_ptr<InstanceRecord>> records_;
  std::vector<OtherDeviceEntry> otherDevices_;
  std::vector<AudioDeviceEntry*> audioDevices_;  // owned
  int audioDeviceCount_ = 0;
  std::string inputLabel_ = "(in)";
  std::string outputLabel_ = "(out)";
  std::string duplexLabel_ = "(duplex)";
  double cpuOverloadThreshold_ = 1.0;
  bool paStarted_ = false;
};

}  // namespace korvane
