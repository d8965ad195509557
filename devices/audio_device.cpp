#include "devices/audio_device.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <thread>

#include "devices/audio_device_watch.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "devices/device_inputs.h"
#include "devices/jack_shutdown.h"
#include "engine/zimble_instance.h"
#include "model/handoff.h"
#include "model/vector_kernels.h"
#include "model/worker_pool.h"
#include "model/zimble_commands.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/random.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr PaSampleFormat kStreamFormat = paFloat32 | paNonInterleaved;

int readInt(const char* key, int fallback) {
  int value = fallback;
  readRegistryInt(settingsRoot, key, value);
  return value;
}

std::string fixed(double v) {
  char buffer[64];
  formatString(buffer, sizeof buffer, "%f", v);
  return buffer;
}

bool aligned32(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31u) == 0; }

}  // namespace

AudioDevice::AudioDevice(const std::string& typeId, int entryIndex, uint32_t inputs,
                         uint32_t outputs, int kind)
    : entryIndex_(entryIndex), kind_(kind), inputCount_(inputs), outputCount_(outputs) {
  setTypeId(typeId);
  setTypeName(typeId);
  DeviceManager* dm = DeviceManager::instance();
  AudioDeviceEntry* entry = dm->getAudioDevice(entryIndex);
  const AudioDeviceDetails* details = AudioDeviceEnumerator::instance()->details(entryIndex);
  const std::string label = entry ? entry->name : (details ? details->label : typeId);
  if (details != nullptr) {
    inputDeviceId_ = details->inputDeviceId;
    outputDeviceId_ = details->outputDeviceId;
  }
  if (kind_ != 2) inputCount_ = 0;
  logName_ = typeId + "(" + label + ")";
  logInfo(logName_ + " id:" + std::to_string(entryIndex) + " ins:" + std::to_string(inputCount_) +
          " outs:" + std::to_string(outputCount_) + " allocated!");
  setTypeName(label);
  setName(label);
  setAttribute("DeviceName", label);
  Parameter* details0 = insertParameter(new Parameter(
      this, 0, "Current Latency Details", std::string("no info yet, processing not started"), 5,
      true, "", kScalingLinear));
  details0->setSaveable(false);
  details0->setAttribute("textAreaReadOnly", "1");
  const std::string api = details ? details->hostApiName : std::string();
  hostApiName_ = api;
  for (int id : {inputDeviceId_, outputDeviceId_}) {
    const PaDeviceInfo* info = id >= 0 ? AudioLibrary::getDeviceInfoById(id) : nullptr;
    // A device the library does not list now (its module waits for it) goes by the name the
    // table knew it by.
    const std::string name =
        info && info->name ? info->name : (id >= 0 && details ? details->uniqueName : "");
    if (!name.empty() && (deviceNames_.empty() || deviceNames_[0] != name))
      deviceNames_.push_back(name);
  }
  // A device the library has never listed (the table awaits it) has no identifiers yet: it goes
  // by its name until the library lists it.
  if (deviceNames_.empty() && inputDeviceId_ < 0 && outputDeviceId_ < 0 && details &&
      !details->present && !details->uniqueName.empty())
    deviceNames_.push_back(details->uniqueName);
  asio_ = api == "ASIO";
  wasapi_ = api == "Windows WASAPI";
  if (asio_) {
    Parameter* panel = insertParameter(new Parameter(this, 1, "ASIO Control Panel", 0.0, 6, true,
                                                     "", 0, 0.0, 1.0, 1.0, kScalingLinear, ""));
    setParameterEnabled(panel, true);
  }
  inParams_.hostApiSpecificStreamInfo = nullptr;
  outParams_.hostApiSpecificStreamInfo = nullptr;
  // Module inputs feed the device's outputs; module outputs carry its inputs.
  setPortCounts(PortKind::Sample, outputCount_, inputCount_);
  setFlags(kFlagOffline);
  deferredConnections_.reserve(64);
  cpuThreshold_ = dm->getCpuOverloadThreshold();
  logInfo(logName_ + " ctor out");
}

AudioDevice::~AudioDevice() {
  AudioDeviceWatcher::instance()->remove(this);
  if (isPlaying()) onStop();
  freeBuffers();
  DeviceManager* dm = DeviceManager::instance();
  if (acquisitions_ > 0) {
    if (dm->getRecord(getContext()) != nullptr) {
      dm->releaseAudioDevice(getContext(), entryIndex_);
    } else if (AudioDeviceEntry* entry = dm->getAudioDevice(entryIndex_)) {
      // The instance went before its module (the device manager's close): only the entry.
      entry->available = 1;
      entry->device = nullptr;
    }
    acquisitions_ = 0;
  } else if (InstanceRecord* rec = dm->getRecord(getContext())) {
    // A module made but never put on the board gives its claim back, unless a module that
    // replaced it holds the same entry now: the board may hold another audio device then.
    AudioDeviceEntry* entry = dm->getAudioDevice(entryIndex_);
    const bool heldByOther = entry != nullptr && entry->held() && entry->device != this;
    if (rec->usesDevice && !rec->usesOtherDevice && rec->audioDeviceIndex == entryIndex_ && !heldByOther)
      rec->usesDevice = false;
  }
  logInfo(logName_ + " is released");
  delete firstCallbackSemaphore_;
}

void AudioDevice::allocateBuffers() {
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  bufferFrames_ = dsp->bufferSize;
  if (outputCount_ > 0) outputMix_ = allocBuffer2D(outputCount_, bufferFrames_);
  if (inputCount_ > 0) inputBuffers_ = allocBuffer2D(inputCount_, bufferFrames_);
  for (uint32_t j = 0; outputMix_ && j < outputCount_; ++j)
    std::memset(outputMix_[j], 0, bufferFrames_ * sizeof(double));
  for (uint32_t i = 0; inputBuffers_ && i < inputCount_; ++i)
    std::memset(inputBuffers_[i], 0, bufferFrames_ * sizeof(double));
}

void AudioDevice::freeBuffers() {
  if (outputMix_) freeBuffer2D(outputMix_);
  if (inputBuffers_) freeBuffer2D(inputBuffers_);
  outputMix_ = nullptr;
  inputBuffers_ = nullptr;
}

void AudioDevice::initialize() {
  instance_ = dynamic_cast<ZimbleInstance*>(getContext());
  logInfo(logName_ + "::initialize in");
  streamInputs_ = inputCount_;
  streamOutputs_ = outputCount_;
  freeBuffers();
  allocateBuffers();
  setIOParams();
  if (firstCallbackSemaphore_ == nullptr)
    firstCallbackSemaphore_ = new Semaphore("AudioDevice", 0, 1);
  AudioDeviceWatcher::instance()->add(this);
  if (lost_) markPresent(false);
  logInfo(logName_ + "::initialize out");
}

void AudioDevice::markPresent(bool present) {
  lost_ = !present;
  if (AudioDeviceEntry* entry = DeviceManager::instance()->getAudioDevice(entryIndex_))
    entry->valid = present;
  setEnabled(present);
  // Downstream reads get silence, never the device's last block again.
  for (uint32_t i = 0; !present && m_sampleOut != nullptr && i < inputCount_; ++i)
    std::fill(m_sampleOut[i], m_sampleOut[i] + bufferFrames_, 0.0);
}

void AudioDevice::setDevicePresent(bool present) {
  DeviceManager* dm = DeviceManager::instance();
  // A playing board stops and plays again around the change: an invalid entry
  // drives nothing, so meanwhile the board runs on its timer.
  const bool wasPlaying = instance_ != nullptr && dm->isPlaying(instance_, true);
  if (wasPlaying) dm->playStopRequest(instance_, false);
  if (isPlaying()) onStop();
  markPresent(present);
  if (!wasPlaying) return;
  unanswered_ = false;
  returning_ = present;
  dm->playStopRequest(instance_, true);
  returning_ = false;
  if (!present || !unanswered_) return;
  // The device did not answer in time: it is not available, the board plays on its timer, and
  // the watcher's next check that finds the device tries again.
  markPresent(false);
  dm->playStopRequest(instance_, true);
}

bool AudioDevice::notAnswered(const std::string& call) {
  logError(logName_ + ": " + call + " did not answer within " +
           std::to_string(kDeviceCallBoundMs / 1000) +
           " s: the device is not available until it is found again");
  unanswered_ = true;
  starting_ = false;
  // A call given up because the server went: the device is lost (a returning device's play
  // leaves that to setDevicePresent).
  if (!returning_ && AudioLibrary::jackServerGone()) return lostAtPlay();
  return false;
}

bool AudioDevice::playFailed(const std::string& call, PaError error) {
  // The library's JACK client may not have had the notice yet of a server that went: a call
  // that fails then is the device's absence, not an error to report.
  if (!returning_ && jackDeviceGone()) {
    logError(logName_ + ": " + call + " failed (" + std::to_string(error) +
             ") and the device is not there");
    return lostAtPlay();
  }
  reportPaError(call, error);
  starting_ = false;
  return false;
}

bool AudioDevice::onJack() const { return hostApiName_.find("JACK") != std::string::npos; }

bool AudioDevice::jackDeviceGone() const {
  return onJack() &&
         (AudioLibrary::jackServerGone() || !AudioDeviceWatcher::instance()->devicePresent(*this));
}

bool AudioDevice::lostAtPlay() {
  logError(logName_ + " has lost its device, disabled");
  markPresent(false);
  starting_ = false;
  return false;
}

void AudioDevice::awaitDevice() {
  logInfo(logName_ + " waits for its device");
  markPresent(false);
}

void AudioDevice::deviceLost() {
  logError(logName_ + " has lost its device, disabled");
  setDevicePresent(false);
}

void AudioDevice::deviceReturned() {
  logInfo(logName_ + " has its device again, enabled");
  setDevicePresent(true);
}

bool AudioDevice::streamFailed() const {
  if (!isPlaying() || isCrashed() || m_stream == nullptr) return false;
  return Pa_IsStreamActive(m_stream) != 1;
}

void AudioDevice::takeLibraryIds() {
  if (inputDeviceId_ >= 0 || outputDeviceId_ >= 0 || deviceNames_.empty()) return;
  for (int id : AudioLibrary::deviceIds()) {
    const PaDeviceInfo* info = AudioLibrary::getDeviceInfoById(id);
    if (info == nullptr || info->name == nullptr || deviceNames_[0] != info->name ||
        AudioLibrary::hostApiName(id) != hostApiName_)
      continue;
    if (kind_ == 2 && inputDeviceId_ < 0 && info->maxInputChannels > 0) inputDeviceId_ = id;
    if (kind_ != 0 && outputDeviceId_ < 0 && info->maxOutputChannels > 0) outputDeviceId_ = id;
  }
  if (inputDeviceId_ >= 0 || outputDeviceId_ >= 0)
    logInfo(logName_ + " takes the device the audio library lists now");
}

bool AudioDevice::listedByLibrary() const {
  // A module of a device the library has not listed yet holds no identifier.
  if (inputDeviceId_ < 0 && outputDeviceId_ < 0) return false;
  std::vector<std::string> names;
  for (int id : {inputDeviceId_, outputDeviceId_}) {
    if (id < 0) continue;
    const PaDeviceInfo* info = AudioLibrary::getDeviceInfoById(id);
    if (info == nullptr || info->name == nullptr) return false;
    if (std::find(deviceNames_.begin(), deviceNames_.end(), info->name) == deviceNames_.end())
      return false;
  }
  return true;
}

void AudioDevice::dspSettingsChanged() {
  freeBuffers();
  allocateBuffers();
  setIOParams();
}

void AudioDevice::pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
                       std::vector<MIDIEvent>* midiOut, float** magnitudeOut,
                       float** frequencyOut) {
  (void)stamp, (void)midiOut, (void)magnitudeOut, (void)frequencyOut;
  if (sampleOut == nullptr || m_sampleOut == nullptr || inputCount_ == 0) return;
  if (!isEnabled()) {
    *sampleOut = m_sampleOut[0];
    return;
  }
  const uint32_t p = port ? uint32_t(port->kindIndex) : 0;
  *sampleOut = m_sampleOut[p < inputCount_ ? p : 0];
}

void AudioDevice::getSampleOutput(PortDescriptor* port, int64_t stamp, double** out) {
  pull(port, stamp, out, nullptr, nullptr, nullptr);
}

void AudioDevice::waitSampleOutput(PortDescriptor* port, int64_t stamp, double** out) {
  pull(port, stamp, out, nullptr, nullptr, nullptr);
}

void AudioDevice::acquire() {
  DeviceManager* dm = DeviceManager::instance();
  // While the board plays, the device manager stops its timer here and the stream started
  // below drives the board; a stream that does not start leaves it to the timer again.
  dm->acquireAudioDevice(getContext(), entryIndex_, this);
  ++acquisitions_;
  logInfo(logName_ + " is acquired");
  const bool offline = instance_ != nullptr && instance_->isOffline();
  if (!offline && instance_ != nullptr && dm->isPlaying(instance_, false)) {
    if (!onPlay()) dm->driveByTimer(instance_);
  } else {
    playing_.store(false);
  }
}

void AudioDevice::release() {
  // The stream stops before the entry goes back: the timer that then drives a playing board
  // never runs beside it.
  if (isPlaying()) onStop();
  if (acquisitions_ > 0) {
    DeviceManager::instance()->releaseAudioDevice(getContext(), entryIndex_);
    --acquisitions_;
  }
  logInfo(logName_ + " is released");
}

void AudioDevice::channelConnectionChanged(int side, uint32_t port, bool disconnected) {
  (void)side, (void)port, (void)disconnected;
  // Only the host APIs with channel selectors open a subset of the channels;
  // PortAudio on Linux has none, so a new cable never needs a new stream.
}

bool AudioDevice::executeCommand(const std::string& command, const std::string& argument) {
  if (command != kLatencyReportCommand) return Zimble::executeCommand(command, argument);
  refreshDevDetails();
  return true;
}

void AudioDevice::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 1 && asio_) logError(logName_ + " has no driver control panel on this system");
}

void AudioDevice::setIOParams() {
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  int match = readInt(DSP_bypassControlPanel, DSP_bypassControlPanelDefault);
  if (dsp->bufferSize > 512) match = 1;
  const double blockDuration = double(dsp->bufferSize) / dsp->sampleRate;
  auto fill = [&](PaStreamParameters& params, int id, uint32_t channels, bool input) {
    const char* dir = input ? "input" : "output";
    logInfo(std::string("AudioDevice ") + (input ? "inputDevId: " : "outputDevId: ") +
            std::to_string(id));
    params.device = id;
    params.channelCount = int(channels);
    params.sampleFormat = kStreamFormat;
    const PaDeviceInfo* info = AudioLibrary::getDeviceInfoById(id);
    if (info == nullptr) {
      logError(logName_ +
               (input ? "::setIOParams() NO inDevInfo???" : "::setIOParams() NO outDevInfo???"));
    } else if (asio_ && match == 1) {
      logInfo(logName_ + "::setIOParams, " + dir + ", trying to match Zimble's buffer size");
      params.suggestedLatency = blockDuration;
    } else {
      logInfo(logName_ + "::setIOParams, " + dir + ", using device's default latency settings");
      const double low = input ? info->defaultLowInputLatency : info->defaultLowOutputLatency;
      params.suggestedLatency = low * info->defaultSampleRate / dsp->sampleRate;
    }
    params.hostApiSpecificStreamInfo = nullptr;
  };
  if (inputCount_ > 0) fill(inParams_, inputDeviceId_, inputCount_, true);
  if (outputCount_ > 0) fill(outParams_, outputDeviceId_, outputCount_, false);
}

bool AudioDevice::onPlay() {
  if (isPlaying()) {
    logError(logName_ + " is already playing?!");
    return true;
  }
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || instance_ == nullptr || firstCallbackSemaphore_ == nullptr) {
    logError(logName_ + ", has refused to start Playing");
    return false;
  }
  starting_ = true;
  logInfo(logName_ + ", has received Play command...");
  // The library's JACK client outlives no server: a new server is seen only
  // by a library started again. Nor does a client cycle that libjack gave the stale wake-up of
  // a client that left: every stream call would wait for its cycle.
  const bool jack = onJack();
  if (jack) takeLibraryIds();
  if (jack && (AudioLibrary::jackServerGone() || AudioLibrary::indexOfId(outputDeviceId_) < 0 ||
               !AudioLibrary::jackClientWakes())) {
    logInfo(logName_ + " restarts the audio library for a new JACK server");
    // A library that cannot start again yet (a call on the old server has not returned) still
    // holds the client of a server given up: a stream opened on it never plays, and one that
    // fails then is not the device's error. The device is not available until the library
    // starts again; meanwhile the board plays on its timer.
    if (!AudioLibrary::reinitialise() && AudioLibrary::jackServerGone()) {
      logError(logName_ + ": the audio library cannot start again yet: the device is not "
                          "available until it is found again");
      if (!returning_) return lostAtPlay();
      unanswered_ = true;
      starting_ = false;
      return false;
    }
    takeLibraryIds();
    // A server that has just come back may refuse the library's client while it starts: the
    // device the watcher found again is not available yet, and its next check tries again.
    if (returning_ && !listedByLibrary()) {
      logError(logName_ + ": the audio library does not list the device after its restart for "
                          "the JACK server: the device is not available until it is found again");
      unanswered_ = true;
      starting_ = false;
      return false;
    }
  }
  // A JACK device whose server went before the watcher noticed (a board opened, a module made
  // or a play in that second): the module waits for the device as one that lost it while
  // playing, and the board plays on its timer until it comes back.
  if (jack && !returning_ && !listedByLibrary()) return lostAtPlay();
  setIOParams();
  const bool duplex = kind_ == 2 && inputCount_ > 0;
  // PortAudio wants its own device indexes; the records hold our identifiers.
  auto library = [](const PaStreamParameters& p) {
    PaStreamParameters q = p;
    q.device = AudioLibrary::indexOfId(p.device);
    return q;
  };
  PaStreamParameters in = library(inParams_);
  PaStreamParameters out = library(outParams_);
  if ((duplex && in.device == paNoDevice) || out.device == paNoDevice)
    return playFailed("Pa_IsFormatSupported", paInvalidDevice);
  logInfo("about to call Pa_IsFormatSupported");
  PaError error = Pa_IsFormatSupported(duplex ? &in : nullptr, &out, dsp->sampleRate);
  logInfo("back from Pa_IsFormatSupported");
  if (error != paFormatIsSupported) return playFailed("Pa_IsFormatSupported", error);
  const PaStreamFlags flags =
      readInt(DSP_ditherAudioOutput, DSP_ditherAudioOutputDefault) == 1 ? 0 : paDitherOff;
  firstCallback_.store(true);
  crashed_.store(false);
  reportPending_.store(true);
  while (firstCallbackSemaphore_->tryWait()) {
  }
  for (int attempt = 0;; ++attempt) {
    if (duplex) logInfo("About to call Pa_OpenStream");
    streamInputs_ = duplex ? uint32_t(in.channelCount) : 0;
    streamOutputs_ = uint32_t(out.channelCount);
    // The call owns what it uses: it may be left to return on its own thread, which then closes
    // the stream it opened.
    auto opened = std::make_shared<PaStream*>(nullptr);
    link_ = std::make_shared<StreamLink>();
    link_->device.store(this, std::memory_order_release);
    const PaStreamParameters inCopy = in;
    const PaStreamParameters outCopy = out;
    const double rate = dsp->sampleRate;
    const unsigned long frames = dsp->bufferSize;
    StreamLink* link = link_.get();
    AudioLibrary::CallOutcome outcome;
    error = AudioLibrary::boundedCall(
        [opened, inCopy, outCopy, duplex, rate, frames, flags, link] {
          return Pa_OpenStream(opened.get(), duplex ? &inCopy : nullptr, &outCopy, rate, frames,
                               flags, &AudioDevice::linkedStreamCallback, link);
        },
        kDeviceCallBoundMs, outcome,
        [opened, keep = link_](PaError result) {
          if (result == paNoError && *opened != nullptr) Pa_CloseStream(*opened);
        });
    if (duplex) logInfo("Back from Pa_OpenStream");
    if (outcome.left) {
      link_->device.store(nullptr, std::memory_order_release);
      m_stream = nullptr;
      return notAnswered("Pa_OpenStream");
    }
    m_stream = error == paNoError ? *opened : nullptr;
    if (error == paNoError) AudioLibrary::noteStreamOpened();
    if (!outcome.answered) {
      closeStream();
      return notAnswered("Pa_OpenStream");
    }
    if (error == paNoError) break;
    if (error != paInvalidChannelCount || attempt >= kOpenRetries)
      return playFailed("Pa_OpenStream", error);
    // The device changed its channel counts since it was enumerated: open
    // what it has now, but never more channels than the ports and buffers
    // were made for.
    logInfo("paInvalidChannelCount from Pa_OpenStream, refresh our info to see if it will work");
    logInfo("old i / o: " + std::to_string(in.channelCount) + " / " +
            std::to_string(out.channelCount));
    const PaDeviceInfo* outInfo = Pa_GetDeviceInfo(out.device);
    const int outMax = outInfo ? outInfo->maxOutputChannels : 0;
    out.channelCount = std::min(outMax, int(outputCount_));
    if (duplex) {
      const PaDeviceInfo* inInfo = Pa_GetDeviceInfo(in.device);
      const int inMax = inInfo ? inInfo->maxInputChannels : 0;
      in.channelCount = std::min(inMax, int(inputCount_));
    }
    logInfo("new i / o: " + std::to_string(in.channelCount) + " / " +
            std::to_string(out.channelCount));
    error = Pa_IsFormatSupported(duplex ? &in : nullptr, &out, dsp->sampleRate);
    if (error != paFormatIsSupported || out.channelCount < 1 || (duplex && in.channelCount < 1)) {
      reportPaError("Pa_IsFormatSupported AGAIN!?!?!?",
                    error != paFormatIsSupported ? error : paInvalidChannelCount);
      starting_ = false;
      return false;
    }
  }
  logInfo("About to call Pa_StartStream");
  AudioLibrary::CallOutcome outcome;
  PaStream* const stream = m_stream;
  error = AudioLibrary::boundedCall(
      [stream] { return Pa_StartStream(stream); }, kDeviceCallBoundMs, outcome,
      [stream, keep = link_](PaError result) {
        if (result == paNoError) Pa_AbortStream(stream);
        Pa_CloseStream(stream);
      });
  logInfo("back from Pa_StartStream");
  if (outcome.left) {
    letStreamGo();
    return notAnswered("Pa_StartStream");
  }
  if (!outcome.answered) {
    closeStream();
    return notAnswered("Pa_StartStream");
  }
  if (error != paNoError) {
    closeStream();
    return playFailed("Pa_StartStream", error);
  }
  logInfo(logName_ + "::onPlay() Pa_StartStream then waiting on stream start");
  if (awaitFirstCallback(jack)) {
    logInfo(logName_ + "::onPlay() stream started!");
    playing_.store(true);
  } else if (jack && AudioLibrary::jackServerGone()) {
    // The server went before the stream's first callback: no callback comes. The stream is lost
    // as one that played would be; the device watcher plays it again once the server is back.
    logInfo(logName_ + ": its JACK server went before the stream's first callback");
    closeStream();
    if (!returning_) return lostAtPlay();
    unanswered_ = true;
  } else {
    logError("playReq TIMEOUT!!");
    ContextEvent popup(Modal_Popup, "Driver timed out on play!");
    instance_->pushEvent(Modal_Popup, &popup);
    closeStream();
    unanswered_ = true;
  }
  if (isPlaying()) {
    logInfo(logName_ + ", has started Playing");
  } else {
    logError(logName_ + ", has refused to start Playing");
  }
  starting_ = false;
  inverseBlockDuration_ = dsp->sampleRate / double(dsp->bufferSize);
  return isPlaying();
}

bool AudioDevice::awaitFirstCallback(bool jack) {
  auto called = [this] { return !firstCallback_.load(std::memory_order_acquire); };
  if (!jack) return firstCallbackSemaphore_->waitTimeout(kFirstCallbackTimeoutMs) || called();
  // The loss of the server wakes the wait: a stream whose server went never calls back.
  Semaphore* semaphore = firstCallbackSemaphore_;
  JackShutdownNotices::LossWatch watch([semaphore] { semaphore->post(); });
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstCallbackTimeoutMs);
  for (;;) {
    if (called()) return true;
    if (AudioLibrary::jackServerGone()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    firstCallbackSemaphore_->waitTimeout(uint32_t(left.count()));
  }
}

void AudioDevice::closeStream() {
  if (m_stream == nullptr) return;
  // The server may go (or have gone) while a callback runs, and then nothing
  // but this wait orders the end of that callback before the close frees the
  // stream's buffers: wait briefly for a running callback to leave. With the
  // server gone, a callback that never leaves keeps its stream, which is left
  // open rather than freed under it; with the server alive the close itself
  // stops the callbacks.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLostCallbackWaitMs);
  while (inCallback_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (inCallback_.load(std::memory_order_acquire) && AudioLibrary::jackServerGone()) {
    logError(logName_ + " stream left open: its callback did not return after the server went");
    m_stream = nullptr;
    AudioLibrary::noteStreamClosed();
    return;
  }
  AudioLibrary::CallOutcome outcome;
  const PaError error = AudioLibrary::closeStream(m_stream, kDeviceCallBoundMs, outcome);
  if (outcome.left) {
    letStreamGo();
    logError(logName_ + ": Pa_CloseStream did not answer within " +
             std::to_string(kDeviceCallBoundMs / 1000) + " s: the stream is left to it");
    return;
  }
  m_stream = nullptr;
  link_.reset();
  AudioLibrary::noteStreamClosed();
  if (error == paNoError) return;
  // A close on a server that went is expected to fail; the stream is gone all the same.
  if (jackDeviceGone()) {
    logError(logName_ + ": Pa_CloseStream failed (" + std::to_string(error) +
             ") and the device is not there");
    return;
  }
  reportPaError("Pa_CloseStream", error);
}

void AudioDevice::letStreamGo() {
  if (link_) link_->device.store(nullptr, std::memory_order_release);
  m_stream = nullptr;
  AudioLibrary::noteStreamClosed();
}

std::string AudioDevice::statisticsText(uint64_t frames, double seconds) {
  const uint64_t whole = seconds > 0 ? uint64_t(seconds) : 0;
  return std::to_string(frames) + " Samples, " + fixed(seconds) + " sec. (" +
         std::to_string(whole / 3600) + "h" + std::to_string((whole / 60) % 60) + "m" +
         std::to_string(whole % 60) + "s)";
}

bool AudioDevice::onStop() {
  if (!isPlaying()) {
    logError(logName_ + "::onStop() Logic error");
    return false;
  }
  if (m_stream != nullptr) {
    closeStream();
    logInfo(logName_ + " has Stopped!");
    const uint64_t frames = frames_.load();
    logInfo(statisticsText(frames, streamSeconds_));
    logInfo(fixed(streamSeconds_ > 0 ? double(frames) / streamSeconds_ : 0.0) + "Hz");
    frames_.store(0);
    streamSeconds_ = 0.0;
    lastOutputTime_ = 0.0;
  } else {
    logError(logName_ + "::onStop() no m_stream??");
  }
  playing_.store(false);
  return true;
}

void AudioDevice::reportPaError(const std::string& name, PaError code) {
  const std::string rule(79, '-');
  const char* text = Pa_GetErrorText(code);
  logInfo(rule);
  logError(logName_);
  logError(name + ": Error number: " + std::to_string(code) + " message: " + text);
  logInfo(rule);
  std::string message =
      getName() + "\n" + "Portaudio error (" + name + " : " + std::to_string(code) + "): " + text;
  if (message.size() > 511) message.resize(511);
  if (instance_ != nullptr) {
    ContextEvent popup(Modal_Popup, message);
    instance_->pushEvent(Modal_Popup, &popup);
  }
}

void AudioDevice::refreshDevDetails() {
  logInfo(logName_ + "::refreshDevDetails()");
  const PaStreamInfo* info = m_stream ? Pa_GetStreamInfo(m_stream) : nullptr;
  DSPInfo* dsp = getDSPInfo();
  if (info == nullptr || dsp == nullptr) return;
  const double rate = dsp->sampleRate;
  const long block = long(dsp->bufferSize);
  std::string text = "Zimble runs with: " + std::to_string(block) + " samples (" +
                     fixed(double(block) / rate * 1000.0) + " ms) sized blocks\n\n" +
                     "this driver runs with: \n";
  bool perfect = true;
  auto direction = [&](const char* head, double latency, const char* tail) {
    const long samples = long(rate * latency + 0.5);
    const bool match = samples == block;
    perfect = perfect && match;
    text += std::string(head) + std::to_string(samples) + " samples (" + fixed(latency * 1000.0) +
            " ms)" + (match ? " -> match" : " -> compensating") + tail;
  };
  if (kind_ == 2) direction("input: ", info->inputLatency, "\n");
  direction("output:", info->outputLatency, "\n\n");
  text += perfect ? "PERFECT SETTINGS!\n" : "Setting might be improvable\n";
  Parameter* p = getParameter(0);
  if (p == nullptr) return;
  setParameterText(p, text);
  fireParameterUpdate(p, true);
}

int AudioDevice::audioStreamCallback(const void* input, void* output, unsigned long frames,
                                     const PaStreamCallbackTimeInfo* timeInfo,
                                     PaStreamCallbackFlags statusFlags, void* userData) {
  (void)statusFlags;
  return static_cast<AudioDevice*>(userData)->callback(input, output, frames, timeInfo);
}

int AudioDevice::linkedStreamCallback(const void* input, void* output, unsigned long frames,
                                      const PaStreamCallbackTimeInfo* timeInfo,
                                      PaStreamCallbackFlags statusFlags, void* userData) {
  AudioDevice* device = static_cast<StreamLink*>(userData)->device.load(std::memory_order_acquire);
  return device != nullptr
             ? audioStreamCallback(input, output, frames, timeInfo, statusFlags, device)
             : paAbort;
}

int AudioDevice::callback(const void* input, void* output, unsigned long frames,
                          const PaStreamCallbackTimeInfo* timeInfo) {
  ProcessingThreadScope processing;
  struct InCallback {
    std::atomic<bool>& flag;
    explicit InCallback(std::atomic<bool>& f) : flag(f) { flag.store(true, std::memory_order_seq_cst); }
    ~InCallback() { flag.store(false, std::memory_order_release); }
  } inCallback{inCallback_};
  callbacks_.fetch_add(1, std::memory_order_relaxed);
  const double outTime = timeInfo ? timeInfo->outputBufferDacTime : 0.0;
  DSPInfo* dsp = getDSPInfo();
  if (firstCallback_.load(std::memory_order_acquire)) {
    logInfo(logName_ + " in its first callback");
    const auto now = uint32_t(std::time(nullptr));
    std::srand(now);
    seedRandom(now);
    DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
    pool->syncThreadPriority();
    pool->setTiming(dsp->sampleRate, double(dsp->bufferSize), int(dsp->framesPerBlock));
    firstCallback_.store(false, std::memory_order_release);
    firstCallbackSemaphore_->post();
  } else {
    frames_.fetch_add(frames, std::memory_order_relaxed);
    streamSeconds_ += outTime - lastOutputTime_;
  }
  lastOutputTime_ = outTime;
  // The report is built and shown on the GUI thread: its text and the update it fires are no
  // work for the stream's thread.
  if (reportPending_.exchange(false, std::memory_order_acq_rel))
    postModuleCommand(*this, kLatencyReportCommand, "");
  if (crashed_.load(std::memory_order_acquire)) return paAbort;
  callIn_ = static_cast<const float* const*>(input);
  callOut_ = static_cast<float* const*>(output);
  callFrames_ = uint32_t(frames);
  callOutputTime_ = outTime;
  if (callFrames_ != bufferFrames_ || instance_ == nullptr) {
    // Not a block the board can process: the device still gets silence.
    writeSilence();
    return paContinue;
  }
  const StreamResult result = DeviceManager::instance()->runStreamCycle(instance_, *this, crashed_);
  return result == StreamResult::Abort ? paAbort : paContinue;
}

void AudioDevice::readInputs() {
  const uint32_t n = callFrames_;
  for (uint32_t i = 0; i < inputCount_; ++i) {
    double* buffer = inputBuffers_[i];
    if (i < streamInputs_ && callIn_ != nullptr) {
      const float* source = callIn_[i];
      for (uint32_t k = 0; k < n; ++k) buffer[k] = double(source[k]);
    } else {
      std::memset(buffer, 0, n * sizeof(double));
    }
    std::memcpy(m_sampleOut[i], buffer, n * sizeof(double));
  }
}

void AudioDevice::writeOutputs(uint64_t stamp) {
  const uint32_t n = callFrames_;
  // The kernel clears whole groups of four: only for a block of whole groups in aligned buffers.
  const bool vectorClear = getDSPInfo()->vectorAvailable && (n % 4) == 0;
  for (uint32_t j = 0; j < outputCount_; ++j) {
    double* mix = outputMix_[j];
    if (vectorClear && aligned32(mix)) {
      clearDoubleVector(mix, n);
    } else {
      std::memset(mix, 0, n * sizeof(double));
    }
    gatherDeviceInput(j, stamp, mix);
    if (j < streamOutputs_ && callOut_ != nullptr) {
      float* target = callOut_[j];
      for (uint32_t k = 0; k < n; ++k) target[k] = float(mix[k]);
    }
  }
}

void AudioDevice::writeSilence() {
  if (callOut_ == nullptr) return;
  for (uint32_t j = 0; j < streamOutputs_; ++j)
    std::memset(callOut_[j], 0, callFrames_ * sizeof(float));
}

float AudioDevice::streamLoad() { return m_stream ? float(Pa_GetStreamCpuLoad(m_stream)) : 0.0f; }

uint32_t AudioDevice::gatherDeviceInput(uint32_t channel, uint64_t stamp, double* buffer) {
  const uint32_t n = getDSPInfo()->bufferSize;
  gatherSampleInput(*this, channel, stamp, buffer, n, getDSPInfo()->vectorAvailable,
                    deferredConnections_);
  return n;
}

}  // namespace korvane
