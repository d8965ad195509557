/*
 * Decides what drives a playing instance (an audio device, another device or a timer) and runs its
 * processing cycles. playStopRequest takes the record's play/stop lock, starts the modules and
 * lets privPlay try the drivers in that order. A driver then brackets its work with beginCycle and
 * endCycle, or calls runStreamCycle, which adds the graph lock, the load figures and the handling
 * of exceptions. The cycle stamp in the instance's record ties a cycle together: listeners,
 * workers and outputs get the same value, and it moves on by the buffer size when the cycle ends.
 */
#include "engine/device_manager.h"

#include <portaudio.h>

#include <exception>

#include "engine/clock.h"
#include "engine/timers.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "model/parameter_lock.h"
#include "model/sync.h"
#include "model/worker_pool.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

// Stands in until setEnumerator installs another, so users of enumerator() need no null check.
DeviceEnumerator gNoDevices;
std::atomic<DeviceEnumerator*> gEnumerator{nullptr};
std::atomic<CycleClock*> gTimerClock{nullptr};
std::atomic<bool> gReWireDeviceMode{false};

// The floating-point mode is per thread: each driver thread keeps the word it
// saved in beginCycle for its endCycle.
thread_local uint32_t tSavedControlWord = 0;
// Makes restoreControlWord harmless on a thread that saved nothing, and keeps one saved word from
// being written back twice.
thread_local bool tControlWordSaved = false;

DeviceEnumerator& enumerator() {
  DeviceEnumerator* e = gEnumerator.load(std::memory_order_acquire);
  return e ? *e : gNoDevices;
}

bool hasSSE2() { return platform::cpuFeatures().sse2; }

void restoreControlWord() {
  if (tControlWordSaved) {
    platform::writeFpControl(tSavedControlWord);
    tControlWordSaved = false;
  }
}

void logAssert(int check) { logErrorf("DeviceManager ASSERT failed %d", check); }

// Handed to the worker pool as a plain function, so it has to cope with there being no manager;
// 1.0 then stands for the whole duration of a cycle.
double thresholdOfDeviceManager() {
  return DeviceManager::exists() ? DeviceManager::instance()->getCpuOverloadThreshold() : 1.0;
}

}  // namespace

namespace {

// An entry of either table taken by its module (module null: given back).
template <class Entry>
void holdEntry(Entry* entry, DrivingDevice* module) {
  // An index out of range arrives here as a null entry and is ignored. The module pointer and the
  // available flag change together: a module sets available to 0, null sets it back to 1.
  if (entry == nullptr) return;
  entry->device = module;
  entry->available = module != nullptr ? 0 : 1;
}

// A device that takes over the cycles of a playing instance stops its timer.
void stopTimerForDevice(InstanceRecord& rec, const char* line) {
  if (rec.playing.load() && rec.timer != nullptr && rec.timer->isRunning()) {
    logInfo(line);
    rec.timer->stopTimer();
  }
}

}  // namespace

void DeviceManager::setEnumerator(DeviceEnumerator* e) { gEnumerator.store(e); }
// The clock is read when a SysTimer is made, in addInstance and when setOffline goes back online.
// A timer that already exists is not told of the change.
void DeviceManager::setTimerClock(CycleClock* clock) { gTimerClock.store(clock); }
// init, refreshAudioDevices and close consult this flag, so set it before init and leave it alone
// until close. With it on, the PortAudio library is neither started nor ended here.
void DeviceManager::setReWireDeviceMode(bool on) { gReWireDeviceMode.store(on); }

DeviceManager::DeviceManager() {
  Clock::installFactory();
  // percent goes into the read holding the default. A setting of 90 becomes a threshold of 0.9,
  // which runStreamCycle compares with the share of the cycle's time it used.
  int percent = DSP_cpuOverloadWarningDefault;
  readRegistryInt(settingsRoot, DSP_cpuOverloadWarning, percent);
  logInfof("CPU Overload Warning at %d", percent);
  cpuOverloadThreshold_ = double(percent) * 0.01;
  DSPWorkerThreadPool::setOverloadThresholdSource(&thresholdOfDeviceManager);
}

DeviceManager::~DeviceManager() {
  close();
  DSPWorkerThreadPool::setOverloadThresholdSource(nullptr);
}

// Returns the number of other devices, not of audio devices. The host API switches are applied
// before the library starts and the devices are listed, so that a disabled API is known to the
// enumerator by then.
int DeviceManager::init() {
  DeviceEnumerator& devices = enumerator();
  if (!gReWireDeviceMode.load()) {
    logInfof("Using %s", Pa_GetVersionText());
    struct HostApiSwitch {
      const char* key;
      int defaultValue;
      const char* line;
      int typeId;
    };
    const HostApiSwitch switches[] = {
        {AudioDevices_disableASIO, AudioDevices_disableASIODefault, "ASIO disabled per config", 3},
        {AudioDevices_disableMME, AudioDevices_disableMMEDefault, "MME disabled per config", 2},
        {AudioDevices_disableDirectSound, AudioDevices_disableDirectSoundDefault,
         "DirectSound disabled per config", 1},
        {AudioDevices_disableWASAPI, AudioDevices_disableWASAPIDefault,
         "WASAPI disabled per config", 13},
    };
    for (const HostApiSwitch& s : switches) {
      int value = s.defaultValue;
      readRegistryInt(settingsRoot, s.key, value);
      // A value other than 1 leaves the host API enabled.
      if (value == 1) {
        logInfo(s.line);
        devices.disableHostApi(s.typeId);
      }
    }
    logInfo("Initialising Devices...");
    logInfo(std::string(79, '-'));
    // PortAudio counts successful Pa_Initialize calls and wants one Pa_Terminate for each. The
    // flag keeps a second init from adding a call that close would not match, and stays false
    // after a failure so that close does not end a library that never started.
    if (!paStarted_) {
      try {
        const PaError error = Pa_Initialize();
        if (error != paNoError) {
          logErrorf("Pa_Initialize Error number: %d Error message: %s", int(error),
                    Pa_GetErrorText(error));
        } else {
          paStarted_ = true;
        }
      } catch (...) {
        logError("Unknown exception while calling Pa_Initialize()!");
      }
    }
    logInfo("Passed Pa_Initialize()");
    // When the library did not start, the audio table is left as it was, and the MIDI ports and
    // other devices are still listed.
    if (paStarted_) {
      devices.enumerateAudioDevices(audioDevices_);
      audioDeviceCount_ = int(audioDevices_.size());
    }
  }
  devices.enumerateMIDIPorts();
  logInfo("Now enumerating Other Devices...");
  otherDevices_.clear();
  // In this mode the table has a single entry, at index 0, with 96 outputs and no inputs; the
  // enumerator is not asked for more.
  if (gReWireDeviceMode.load()) {
    OtherDeviceEntry entry;
    entry.name = kReWireEndpointName;
    entry.hostApiName = "ReWire";
    entry.kind = 2;
    entry.inputChannels = 0;
    entry.outputChannels = 96;
    otherDevices_.push_back(entry);
    logInfo(std::string("OtherDevice_0 ") + entry.name);
  } else {
    devices.enumerateOtherDevices(otherDevices_);
  }
  logInfo(std::string(79, '-'));
  return int(otherDevices_.size());
}

bool DeviceManager::refreshAudioDevices() {
  if (gReWireDeviceMode.load() || !paStarted_) return false;
  const bool changed = enumerator().refreshAudioDevices(audioDevices_);
  // The count is taken again whatever the enumerator reports, so that it matches the table.
  audioDeviceCount_ = int(audioDevices_.size());
  return changed;
}

void DeviceManager::close() {
  logInfo("DeviceManager::close() in");
  // Pa_Terminate must not run while another library call is still in progress. Clearing paStarted_
  // skips the block below, and the tables are emptied all the same.
  if (!gReWireDeviceMode.load() && paStarted_ && !enumerator().libraryMayEnd()) {
    logError("DeviceManager::close() the audio library is left running: one of its calls has "
             "not returned");
    paStarted_ = false;
  }
  if (!gReWireDeviceMode.load() && paStarted_) {
    try {
      Pa_Terminate();
    } catch (...) {
      logError("ERROR: DeviceManager::close() Unknown exception in Pa_Terminate()");
    }
    paStarted_ = false;
    logInfo("Passed Pa_Terminate()");
  }
  // The table owns its entries. A module in a held, valid entry is deleted with it, so nobody may
  // use that module after close.
  for (AudioDeviceEntry* entry : audioDevices_) {
    if (entry->held() && entry->valid) delete entry->device;
    delete entry;
  }
  audioDevices_.clear();
  audioDeviceCount_ = 0;
  otherDevices_.clear();
  // removeInstance is expected to have run for each instance by now; a leftover record is logged.
  if (!records_.empty()) logAssert(617);
  enumerator().releaseMIDIDeviceList();
  logInfo("DeviceManager::close() out");
}

// The strict lookup: a null or unknown context writes check to the log and gives null. The number
// does not always name one method, since siblings share some of them, such as 654 in both claim
// methods.
InstanceRecord* DeviceManager::record(ZimbleContext* context, int check) {
  if (context == nullptr) {
    logAssert(check);
    return nullptr;
  }
  auto it = records_.find(context);
  if (it == records_.end()) {
    logAssert(check);
    return nullptr;
  }
  return it->second.get();
}

// The quiet lookup, for callers that accept an unknown context and want no log line for it.
InstanceRecord* DeviceManager::getRecord(ZimbleContext* context) {
  auto it = records_.find(context);
  return it == records_.end() ? nullptr : it->second.get();
}

Timer* DeviceManager::getTimer(ZimbleContext* context) {
  InstanceRecord* rec = getRecord(context);
  return rec ? rec->timer : nullptr;
}

void DeviceManager::addInstance(ZimbleContext* context) {
  auto* instance = dynamic_cast<ZimbleInstance*>(context);
  // dynamic_cast of null gives null, so a null context and one that is not a ZimbleInstance both
  // end here, and records_ gets no null key.
  if (instance == nullptr) {
    logAssert(1920);
    return;
  }
  // Adding an instance again keeps its first record, with the stamp, the timer and the device
  // claim it holds.
  if (records_.count(context) != 0) return;
  auto rec = std::make_unique<InstanceRecord>(instance);
  rec->timer = new SysTimer(gTimerClock.load());
  records_[context] = std::move(rec);
}

void DeviceManager::removeInstance(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 1952);
  if (rec == nullptr) return;
  if (rec->timer != nullptr) {
    if (rec->timer->isRunning()) rec->timer->stopTimer();
    // The timer is given up through dispose, not deleted here, and is stopped before that.
    rec->timer->dispose();
    rec->timer = nullptr;
  }
  // Erasing destroys the record with its lock and atomics, so no thread may still be using a
  // pointer got from getRecord.
  records_.erase(context);
}

bool DeviceManager::isPlaying(ZimbleContext* context, bool lock) {
  InstanceRecord* rec = record(context, 1650);
  if (rec == nullptr) return false;
  // Without the lock the answer can be the state from before a request that is still running. With
  // it the call waits for that request and sees its outcome.
  if (!lock) return rec->playing.load();
  MutexLocker locker(rec->playStopLock);
  return rec->playing.load();
}

// Returns whether the state changed: a play while playing or a stop while stopped gives false, as
// does a driver that fails. The lock is held throughout, so requests for one instance run one
// after another.
bool DeviceManager::playStopRequest(ZimbleContext* context, bool play) {
  InstanceRecord* rec = record(context, 1663);
  if (rec == nullptr) return false;
  ZimbleInstance* instance = rec->instance;
  bool result = false;
  {
    MutexLocker locker(rec->playStopLock);
    logInfo("###### PSR LOCK ACQUIRED ######");
    if (play) {
      if (!rec->playing.load()) {
        logInfo("playReq 1");
        // The modules start before the driver, because the driver's first cycle may arrive before
        // privPlay returns.
        instance->start();
        logInfo("playReq 2");
        result = privPlay(context);
        logInfo("playReq 3");
        if (!result) {
          // The driver did not start: the modules started for it stop again.
          logError("playReq: no driver started, stopping the modules again");
          instance->stop();
        }
      } else {
        logError("no play when playing");
      }
    } else {
      if (rec->playing.load()) {
        logInfo("stopReq 1");
        // The reverse of the play order: the driver stops first, so that it brings no new cycle to
        // modules that are stopping.
        result = privStop(context);
        logInfo("stopReq 2");
        // A stop whose driver failed leaves the instance playing and its modules running. The
        // rounds the last cycles started on the workers end before the modules stop.
        if (result) {
          if (DSPWorkerThreadPool::exists() && DSPWorkerThreadPool::instance()->awaitRounds() > 0)
            logError("stopReq: a worker round was still running after the stop");
          instance->stop();
        }
        logInfo("stopReq 3");
      } else {
        logError("no stop when not playing");
      }
    }
    logInfof("###### PSR LOCK RELEASED ###### sc:%d", result ? 1 : 0);
  }
  return result;
}

std::string DeviceManager::playFailureReason(ZimbleContext* context) {
  InstanceRecord* rec = getRecord(context);
  if (rec == nullptr) return {};
  // privPlay replaces the text while this lock is held, so the copy is made under it too.
  MutexLocker locker(rec->playStopLock);
  return rec->playFailure;
}

std::string DeviceManager::drivingName(ZimbleContext* context) {
  InstanceRecord* rec = getRecord(context);
  if (rec == nullptr) return {};
  std::string names;
  // Joins names with commas, so two streaming devices A and B give "A, B".
  auto add = [&](const std::string& name) { names += (names.empty() ? "" : ", ") + name; };
  if (!rec->offline) {
    for (AudioDeviceEntry* entry : audioDevices_)
      if (entry->held() && entry->valid && entry->device->isStreaming()) add(entry->name);
  }
  for (OtherDeviceEntry& entry : otherDevices_)
    if (entry.held() && entry.valid && entry.device->isStreaming()) add(entry.name);
  // The timer is named just when no streaming device was found.
  if (names.empty() && rec->timer != nullptr && rec->timer->isRunning()) names = "timer";
  return names;
}

// Call with the record's play/stop lock held. The first kind of driver that has a device to try
// settles the outcome, even by failing: a failed audio device does not lead on to the other
// devices or the timer.
bool DeviceManager::privPlay(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 1696);
  if (rec == nullptr) return false;
  logInfo("DeviceManager::privPlay()");
  // Starts every held, valid device of a table; when the last one fails the
  // ones that started stop again, so nothing runs for a board that is not playing.
  auto startAll = [](auto& devices, bool& any, std::string& failed, std::string& reasons) {
    // Holds the outcome of the last device tried. With A starting and then B failing it ends
    // false, and A, noted in started, is stopped again.
    bool result = false;
    std::vector<DrivingDevice*> started;
    for (auto& item : devices) {
      auto& entry = *item;
      if (!entry.held() || !entry.valid) continue;
      const bool played = entry.device->onPlay();
      // A device that found its device gone while it started waits for it (its entry no
      // longer valid) and drives nothing: the next driver takes the board.
      if (!played && !entry.valid) continue;
      any = true;
      result = played;
      if (result) {
        started.push_back(entry.device);
      } else {
        failed += (failed.empty() ? "" : ", ") + entry.name;
        const std::string reason = entry.device->playFailure();
        if (!reason.empty()) reasons += (reasons.empty() ? "" : ", ") + reason;
      }
    }
    if (any && !result) {
      for (DrivingDevice* device : started) device->onStop();
    }
    return result;
  };
  // Sets the playing flag and the failure text together, so a success also clears the reason left
  // by an earlier attempt.
  auto ended = [rec](bool result, std::string failure) {
    rec->playing.store(result);
    rec->playFailure = result ? std::string() : std::move(failure);
    return result;
  };
  if (!rec->offline) {
    bool any = false;
    std::string failed, reasons;
    std::vector<AudioDeviceEntry*>& audio = audioDevices_;
    const bool result = startAll(audio, any, failed, reasons);
    // Reasons given by the devices replace the general text. If A and B both fail and give none,
    // it reads "the audio device A, B did not open".
    if (any)
      return ended(result, reasons.empty() ? "the audio device " + failed + " did not open" : reasons);
  }
  {
    bool any = false;
    std::string failed, reasons;
    std::vector<OtherDeviceEntry*> others;
    // startAll dereferences the items it is given. This table holds its entries by value, so it is
    // passed as pointers to match the audio table.
    for (OtherDeviceEntry& e : otherDevices_) others.push_back(&e);
    const bool result = startAll(others, any, failed, reasons);
    if (any) return ended(result, reasons.empty() ? "the device " + failed + " did not start" : reasons);
  }
  if (rec->timer != nullptr) {
    return ended(rec->timer->startTimer(context), "the timer did not start");
  }
  return ended(false, "no driver");
}

// Call with the play/stop lock held. When several devices are stopped, the result is that of the
// last one.
bool DeviceManager::privStop(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 1764);
  if (rec == nullptr) return false;
  logInfo("DeviceManager::privStop()");
  bool result = false;
  bool stoppedDevice = false;
  if (!rec->offline) {
    // Only a device whose stream runs drives the board: one held without a stream (it did not
    // start, or its device is gone) leaves the cycles to the timer, which stops below.
    for (AudioDeviceEntry* entry : audioDevices_) {
      if (!entry->held() || !entry->device->isStreaming()) continue;
      stoppedDevice = true;
      result = entry->device->onStop();
    }
  }
  for (size_t i = 0; i < otherDevices_.size(); ++i) {
    OtherDeviceEntry& entry = otherDevices_[i];
    logInfof("m_OtherDevices[%zu].available:%d", i, entry.available == 1 ? 1 : 0);
    logInfof("m_OtherDevices[%zu].valid:%d", i, entry.valid ? 1 : 0);
    if (entry.held() && entry.valid) {
      logInfo("calling (m_OtherDevices[i].dev)->onStop()!");
      stoppedDevice = true;
      result = entry.device->onStop();
    }
  }
  // Reached when no device took the stop, which means that the timer was giving the cycles.
  if (!stoppedDevice && rec->timer != nullptr && rec->timer->isRunning()) {
    logInfo("privStop stopping timer");
    result = rec->timer->stopTimer();
  }
  // Slot 0 is the stream load written by runStreamCycle. It is cleared with the overload flag so
  // that a stopped board does not go on showing its last cycle.
  if (result) {
    rec->loadValues[0].store(0.0f);
    rec->overload.store(false);
  }
  // A failed stop leaves the flag set, so the stop can be requested again; a cleared flag would
  // make playStopRequest refuse it.
  rec->playing.store(!result);
  logInfof("DeviceManager::privStop(), exiting, stateChanged:%d", result ? 1 : 0);
  return result;
}

void DeviceManager::setOffline(ZimbleContext* context, bool offline) {
  InstanceRecord* rec = record(context, 1822);
  if (rec == nullptr) return;
  // Held for the whole swap, so that no play or stop request meets a timer that is being disposed
  // of or replaced.
  MutexLocker locker(rec->playStopLock);
  logInfo("###### PSR LOCK ACQUIRED for setOffline ######");
  logInfof("DeviceManager::setOffline(%d)", offline ? 1 : 0);
  rec->offline = offline;
  // usesDevice is also set for a claim in the other table, so both flags are tested before
  // audioDeviceIndex is used. A null result means that the timer drives, or that the claimed entry
  // has no module yet.
  AudioDeviceEntry* driving = rec->usesDevice && !rec->usesOtherDevice ? getAudioDevice(rec->audioDeviceIndex) : nullptr;
  if (driving != nullptr && driving->device == nullptr) driving = nullptr;
  const bool playing = rec->playing.load();
  if (offline) {
    if (rec->timer != nullptr) {
      rec->timer->stopTimer();
      rec->timer->dispose();
    }
    rec->timer = new OfflineTimer();
    if (playing) {
      // The device stops before the offline timer starts, so that two drivers do not run cycles
      // for one instance.
      if (driving != nullptr) driving->device->onStop();
      rec->timer->startTimer(context);
    }
  } else if (rec->timer != nullptr) {
    rec->timer->stopTimer();
    rec->timer->dispose();
    rec->timer = new SysTimer(gTimerClock.load());
    // A board that was stopped gets its new timer, but nothing is started.
    if (playing) {
      if (driving != nullptr) {
        driving->device->onPlay();
      } else {
        rec->timer->startTimer(context);
      }
    }
  }
  logInfo("###### PSR LOCK RELEASED for setOffline ######");
}

// Reserves the index in the record and leaves the entry untouched; acquireAudioDevice later puts
// the module into it. usesDevice covers both tables, so an instance with a claim of either kind is
// refused, as is an entry without outputs.
bool DeviceManager::claimAudioDevice(ZimbleContext* context, int deviceIndex) {
  InstanceRecord* rec = record(context, 654);
  if (rec == nullptr) return false;
  AudioDeviceEntry* entry = getAudioDevice(deviceIndex);
  if (rec->usesDevice || entry == nullptr || entry->outputChannels < 1) return false;
  rec->audioDeviceIndex = deviceIndex;
  rec->usesDevice = true;
  return true;
}

void DeviceManager::acquireAudioDevice(ZimbleContext* context, int deviceIndex,
                                       DrivingDevice* module) {
  holdEntry(getAudioDevice(deviceIndex), module);
  InstanceRecord* rec = record(context, 671);
  if (rec == nullptr) return;
  // The held entry is the instance's device, also for a module that comes back after its
  // release: no second device can be claimed beside it.
  if (!rec->usesDevice) {
    rec->usesDevice = true;
    rec->audioDeviceIndex = deviceIndex;
  }
  // One driver at a time: the module's stream takes over from the timer.
  if (!rec->offline) stopTimerForDevice(*rec, "acquireAudioDevice stopping timer");
}

void DeviceManager::releaseAudioDevice(ZimbleContext* context, int deviceIndex) {
  holdEntry(getAudioDevice(deviceIndex), nullptr);
  InstanceRecord* rec = record(context, 688);
  // Releasing an entry other than the claimed one frees that entry but keeps the claim: an
  // instance that claimed device 2 still has it after releasing device 3.
  if (rec == nullptr || !rec->usesDevice || rec->usesOtherDevice ||
      rec->audioDeviceIndex != deviceIndex)
    return;
  rec->usesDevice = false;
  rec->audioDeviceIndex = -1;
  // A board that is still playing would otherwise get no more cycles once its device is gone.
  driveByTimer(context);
}

// Makes sure that a playing, online instance has a driver after a release. It does nothing while
// the timer runs or a held device still streams, since starting the timer then would give a second
// driver.
void DeviceManager::driveByTimer(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 1730);
  if (rec == nullptr || rec->offline || !rec->playing.load() || rec->timer == nullptr) return;
  if (rec->timer->isRunning()) return;
  for (AudioDeviceEntry* entry : audioDevices_) {
    if (entry->held() && entry->device->isStreaming()) return;
  }
  for (OtherDeviceEntry& entry : otherDevices_) {
    if (entry.held() && entry.device->isStreaming()) return;
  }
  logInfo("driveByTimer starting timer");
  if (!rec->timer->startTimer(context)) logError("driveByTimer: the timer did not start");
}

// Takes ownership: close deletes the entry.
void DeviceManager::addAudioDeviceEntry(AudioDeviceEntry* entry) {
  if (entry == nullptr) return;
  audioDevices_.push_back(entry);
  audioDeviceCount_ = int(audioDevices_.size());
}

AudioDeviceEntry* DeviceManager::getAudioDevice(int index) {
  if (index < 0 || size_t(index) >= audioDevices_.size()) return nullptr;
  // The entry is an allocation of its own, so the pointer outlives additions to the table and ends
  // with close.
  return audioDevices_[size_t(index)];
}

void DeviceManager::addOtherDeviceEntry(const OtherDeviceEntry& entry) {
  otherDevices_.push_back(entry);
}

OtherDeviceEntry* DeviceManager::getOtherDevice(int index) {
  if (index < 0 || size_t(index) >= otherDevices_.size()) return nullptr;
  // This address lies inside the table itself, so don't keep it across addOtherDeviceEntry, init
  // or close.
  return &otherDevices_[size_t(index)];
}

// Changes the module pointer alone; the available flag and the instance's claim stay as they are,
// unlike in acquireOtherDevice.
void DeviceManager::setOtherDeviceModule(int index, DrivingDevice* module) {
  if (OtherDeviceEntry* entry = getOtherDevice(index)) entry->device = module;
}

bool DeviceManager::claimOtherDevice(ZimbleContext* context, int index) {
  InstanceRecord* rec = record(context, 654);
  if (rec == nullptr) return false;
  OtherDeviceEntry* entry = getOtherDevice(index);
  if (rec->usesDevice || entry == nullptr || entry->outputChannels < 1) return false;
  rec->otherDeviceIndex = index;
  // Two flags are set: usesDevice blocks a further claim of either kind, and usesOtherDevice tells
  // that otherDeviceIndex is the index in use.
  rec->usesOtherDevice = true;
  rec->usesDevice = true;
  return true;
}

void DeviceManager::acquireOtherDevice(ZimbleContext* context, int index, DrivingDevice* module) {
  holdEntry(getOtherDevice(index), module);
  InstanceRecord* rec = record(context, 671);
  if (rec == nullptr) return;
  if (!rec->usesDevice) {
    rec->usesDevice = true;
    rec->usesOtherDevice = true;
    rec->otherDeviceIndex = index;
  }
  // One driver at a time: the endpoint's server thread takes over from the timer.
  stopTimerForDevice(*rec, "acquireOtherDevice stopping timer");
}

void DeviceManager::releaseOtherDevice(ZimbleContext* context, int index) {
  holdEntry(getOtherDevice(index), nullptr);
  InstanceRecord* rec = record(context, 688);
  // An instance on an audio device has usesOtherDevice false, so it returns here with its claim
  // intact.
  if (rec == nullptr || !rec->usesOtherDevice || rec->otherDeviceIndex != index) return;
  rec->usesDevice = false;
  rec->usesOtherDevice = false;
  driveByTimer(context);
}

// ---- cycle operations ----------------------------------------------------------------------

void DeviceManager::beginCycle(ZimbleContext* context) {
  // Tested before the floating-point mode changes, so this return leaves the thread as it was.
  if (context == nullptr) {
    logAssert(513);
    return;
  }
  if (hasSSE2()) {
    // Arithmetic on denormal numbers can be many times slower, so they are flushed to zero during
    // the cycle. The old word goes back in endCycle or abortCycle, which must run on this same
    // thread.
    tSavedControlWord = platform::enableFlushDenormals();
    tControlWordSaved = true;
  }
  InstanceRecord* rec = record(context, 513);
  if (rec == nullptr) return;
  // Parameter changes that processing threads handed off while "PPMutex" was busy land now,
  // before anything of this cycle reads them (on a processing thread only when the lock is free).
  if (parameterChangesPending()) drainParameterChanges();
  // Milliseconds are stored as nanoseconds: 1500 becomes 1500000000.
  rec->cycleWallTime.store(int64_t(platform::millisecondClock()) * 1000000,
                           std::memory_order_relaxed);
  // The same clock in seconds, 1500 giving 1.5. It serves drivers that have no stream time of
  // their own to set.
  rec->blockTime.store(double(platform::millisecondClock()) * 0.001, std::memory_order_relaxed);
  rec->serverCycles.store(false, std::memory_order_relaxed);
  rec->instance->tickPre(rec->cycleStamp.load(std::memory_order_relaxed));
  if (SyncSourceManager* sources = rec->instance->getSyncSourceManager()) sources->tick();
}

void DeviceManager::endCycle(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 561);
  if (rec != nullptr) {
    const uint64_t stamp = rec->cycleStamp.load(std::memory_order_relaxed);
    // Post-clock listeners pull the board under the stamp the cycle began with, so they have to
    // run before it advances below.
    rec->instance->tickPost(stamp);
    DSPWorkerThreadPool::instance()->kickWorker(stamp);
    if (DSPInfo* dsp = rec->instance->getDSPInfo()) {
      // A stamp of 1024 with a buffer of 256 becomes 1280. The release store pairs with the
      // acquire load in getCycleStamp.
      rec->cycleStamp.store(stamp + uint64_t(dsp->bufferSize), std::memory_order_release);
    }
  }
  // Stands outside the record test, because beginCycle changes the mode before it looks the record
  // up.
  if (hasSSE2()) restoreControlWord();
}

void DeviceManager::abortCycle(ZimbleContext* context) {
  // The stamp is spent as by a cycle that ended: modules the aborted cycle evaluated hold it
  // as theirs, and a module runs once per stamp, so the next cycle needs a new one.
  if (InstanceRecord* rec = record(context, 561)) {
    if (DSPInfo* dsp = rec->instance->getDSPInfo()) {
      rec->cycleStamp.fetch_add(uint64_t(dsp->bufferSize), std::memory_order_acq_rel);
    }
  }
  // Needs no SSE2 test: the thread's flag is false if beginCycle saved nothing.
  restoreControlWord();
}

uint64_t DeviceManager::getCycleStamp(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 1972);
  // An unknown context gives 0, which is also the stamp after resetCycleStamp.
  return rec ? rec->cycleStamp.load(std::memory_order_acquire) : 0;
}

void DeviceManager::resetCycleStamp(ZimbleContext* context) {
  if (InstanceRecord* rec = record(context, 1966)) rec->cycleStamp.store(0);
}

void DeviceManager::setStreamTime(ZimbleContext* context, double seconds) {
  if (InstanceRecord* rec = record(context, 554)) rec->blockTime.store(seconds);
}

bool DeviceManager::inServerCycles(ZimbleContext* context) {
  // Null is tested first and the quiet lookup used, so asking about an unknown context logs
  // nothing.
  InstanceRecord* rec = context != nullptr ? getRecord(context) : nullptr;
  return rec != nullptr && rec->serverCycles.load(std::memory_order_relaxed);
}

double DeviceManager::getBlockTime(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 548);
  return rec ? rec->blockTime.load() : 0.0;
}

int64_t DeviceManager::getCycleWallTime(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 541);
  return rec ? rec->cycleWallTime.load() : 0;
}

void DeviceManager::flagCpuOverload(ZimbleContext* context) {
  if (InstanceRecord* rec = record(context, 1896)) rec->overload.store(true);
}

bool DeviceManager::takeCpuOverload(ZimbleContext* context) {
  InstanceRecord* rec = record(context, 1887);
  // Reading clears the flag in one step: several overloads since the last call are reported once,
  // and one flagged during the call is not lost.
  return rec ? rec->overload.exchange(false) : false;
}

void DeviceManager::setLoadValues(ZimbleContext* context, const std::vector<float>& values) {
  InstanceRecord* rec = record(context, 1871);
  if (rec == nullptr) return;
  // Values beyond the last slot are dropped, and slots beyond the given values keep what they
  // held.
  const size_t n = values.size() < size_t(InstanceRecord::kLoadValues)
                       ? values.size()
                       : size_t(InstanceRecord::kLoadValues);
  for (size_t i = 0; i < n; ++i) rec->loadValues[i].store(values[i], std::memory_order_relaxed);
}

void DeviceManager::setLoadValue0(ZimbleContext* context, float value) {
  if (InstanceRecord* rec = record(context, 1871)) {
    rec->loadValues[0].store(value, std::memory_order_relaxed);
  }
}

void DeviceManager::takeLoadValues(ZimbleContext* context, std::vector<float>& out, int n) {
  InstanceRecord* rec = record(context, 1861);
  if (rec == nullptr) return;
  if (n > InstanceRecord::kLoadValues) n = InstanceRecord::kLoadValues;
  // Appends to out without clearing it. Taking a value zeroes its slot, so a second call with no
  // cycle in between adds zeros; an n of zero or less adds nothing.
  for (int i = 0; i < n; ++i) out.push_back(rec->loadValues[i].exchange(0.0f));
}

void DeviceManager::noteSkippedBlock(ZimbleContext* context) {
  if (InstanceRecord* rec = getRecord(context)) rec->skippedBlocks.fetch_add(1);
}

uint64_t DeviceManager::getSkippedBlocks(ZimbleContext* context) {
  InstanceRecord* rec = getRecord(context);
  return rec ? rec->skippedBlocks.load() : 0;
}

// Runs one block on the stream's thread. Once crashed is set, later calls return Abort before they
// touch the instance. After the graph lock is taken, each way out releases it.
StreamResult DeviceManager::runStreamCycle(ZimbleInstance* instance, StreamCycle& stream,
                                           std::atomic<bool>& crashed) {
  if (crashed.load(std::memory_order_acquire)) return StreamResult::Abort;
  // Tries the lock instead of waiting, because the block has a deadline; a long change to the
  // graph costs a silent block and a count in skippedBlocks.
  if (!instance->tryLockGraph()) {
    // The outputs still get a block: silence, never what they held before.
    stream.writeSilence();
    noteSkippedBlock(instance);
    // Formatted into the log queue's record: a skipped block allocates nothing.
    logErrorf("%s GraphTryLock() FAILED!! BIG graph operation taking place", stream.cycleName().c_str());
    return StreamResult::Continue;
  }
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  try {
    const double start = nowSeconds();
    beginCycle(instance);
    // This and the serverCycles store below replace values that beginCycle has just written, so
    // they can't move above it.
    setStreamTime(instance, stream.streamOutputTime());
    if (InstanceRecord* rec = getRecord(instance))
      rec->serverCycles.store(stream.inServerCycles(), std::memory_order_relaxed);
    stream.readInputs();
    // Read before endCycle advances it, so that the workers and the outputs use the stamp the
    // pre-clock listeners were ticked with.
    const uint64_t stamp = getCycleStamp(instance);
    pool->startCycle(stamp);
    stream.writeOutputs(stamp);
    endCycle(instance);
    DSPInfo* dsp = instance->getDSPInfo();
    // The share of the cycle's real time that was used: 256 frames at 48000 Hz last about 5.33 ms,
    // so 4 ms of work give 0.75.
    const double load = (nowSeconds() - start) * dsp->sampleRate / double(dsp->bufferSize);
    if (load >= cpuOverloadThreshold_) flagCpuOverload(instance);
    InstanceRecord* rec = getRecord(instance);
    if (rec != nullptr) {
      // Kept per thread so that its capacity is reused from block to block instead of being
      // allocated on the audio thread each time.
      thread_local std::vector<float> workerLoads;
      workerLoads.clear();
      pool->collectLoads(workerLoads);
      rec->loadValues[0].store(stream.streamLoad(), std::memory_order_relaxed);
      // Workers start at slot 1, since slot 0 holds the stream's own load: three workers fill
      // slots 1 to 3, and any past the last slot are left out.
      for (size_t i = 0; i < workerLoads.size() && i + 1 < size_t(InstanceRecord::kLoadValues);
           ++i) {
        rec->loadValues[i + 1].store(workerLoads[i], std::memory_order_relaxed);
      }
    }
    // Raises the same flag as the cycle's own load, so takeCpuOverload does not tell the two
    // causes apart.
    if (pool->isOverloaded()) flagCpuOverload(instance);
  } catch (const std::exception& e) {
    // The stamp is spent and the crashed flag set while the graph is still locked, so whoever
    // locks it next finds both done. The event and the log lines follow the unlock, which keeps
    // the lock short.
    abortCycle(instance);
    crashed.store(true);
    instance->unlockGraph();
    instance->pushEvent(Audio_Crash, nullptr);
    logError(stream.cycleName() + " std::exception(" + e.what() +
             ") in audio thread setting crashed flag");
    return StreamResult::Abort;
  } catch (...) {
    // Catches what is not derived from std::exception. There is no text to quote, but the order of
    // steps is the same.
    abortCycle(instance);
    crashed.store(true);
    instance->unlockGraph();
    instance->pushEvent(Audio_Crash, nullptr);
    logError(stream.cycleName() + " std::exception in audio thread setting crashed flag");
    logError(stream.cycleName() + " Unknown exception in audio thread!!!");
    return StreamResult::Abort;
  }
  instance->unlockGraph();
  return StreamResult::Continue;
}

}  // namespace korvane
