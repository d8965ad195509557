/*
 * Lets another program's audio thread drive a board through a bridge server. onPlay creates the
 * server on the GUI thread and waits for a first block; from then on the server thread enters
 * block() through serverCallback. block() checks the format, points the channel pointers into the
 * block's section and hands itself to the device manager's stream cycle, for which readInputs,
 * writeOutputs and writeSilence move the data. The two threads signal each other through atomic
 * flags and the serverEnded_ semaphore, which clientDead posts when the server thread is done. A
 * stopped or unusable block still gets an answer, namely silence and an event count of zero.
 */
#include "devices/other_device.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "devices/bridge_settings.h"
#include "devices/device_inputs.h"
#include "engine/zimble_instance.h"
#include "model/worker_pool.h"
#include "runtime/log.h"
#include "runtime/params_folder.h"
#include "runtime/processing_thread.h"
#include "runtime/random.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

// Not owned: install just swaps the pointer, so a prompt must stay alive for as long as it is
// installed.
std::atomic<BridgeWaitPrompt*> gPrompt{nullptr};

// The result serves for differences and deadlines, as in the load measurement of block() and the
// time-out of onPlay.
double secondsNow() {
  double t = 0.0;
  getTimeSeconds(t);
  return t;
}

// Lets through channel messages with 7-bit data. Status 0x90 with data 60 and 100 passes; 0xF8
// (clock) and 0xF0 (system exclusive) do not, nor does a data byte of 0x80 or more.
bool validShortMessage(const bridge::BridgeMIDIEvent& e) {
  return e.status >= 0x80 && e.status < 0xF0 && e.data1 < 0x80 && e.data2 < 0x80;
}

// Stable by offset without the temporary buffer std::stable_sort would allocate.
void sortByOffset(std::vector<MIDIEvent>& events) {
  // An insertion sort: a list that is already in order costs one comparison per event, and an
  // empty or single-event list skips the loop.
  for (size_t i = 1; i < events.size(); ++i) {
    const MIDIEvent e = events[i];
    size_t j = i;
    // The strict comparison keeps events with equal offsets in arrival order, so a note-off
    // followed by a note-on at the same frame is not swapped. Offsets 5, 3, 5 become 3, 5, 5 with
    // the two fives in their old order.
    while (j > 0 && events[j - 1].offset > e.offset) {
      events[j] = events[j - 1];
      --j;
    }
    events[j] = e;
  }
}

std::string padded(const char* name) {
  std::string text = std::string("data->") + name;
  // Lines the values up in column 28 of the log text. "data->audioInNum:" has 17 characters and
  // gets 11 spaces; "data->midiStreamOutNumEvents" fills the 28 exactly and gets none.
  if (text.size() < 28) text.append(28 - text.size(), ' ');
  return text;
}

}  // namespace

// Installing null takes the prompt away again; onPlay then falls back to its timed wait.
void BridgeWaitPrompt::install(BridgeWaitPrompt* prompt) { gPrompt.store(prompt); }
BridgeWaitPrompt* BridgeWaitPrompt::installed() { return gPrompt.load(); }

OtherDevice::OtherDevice(const std::string& typeId, int entryIndex, int inputs, int outputs,
                         int kind, const std::string& typeName, bool leader)
    : typeName_(typeName), leader_(leader), entryIndex_(entryIndex), kind_(kind) {
  (void)outputs;
  setTypeId(typeId);
  const bridge::BridgeSettings settings = bridge::readBridgeSettings();
  // A negative count must become 0 before the cast, since -1 would turn into 4294967295 ports.
  audioOutputs_ = uint32_t(inputs < 0 ? 0 : inputs);
  channels_ = uint32_t(settings.channels);
  // Types other than "ReWire" get a single MIDI port whatever the settings say. readInputs drops
  // events for buses at or above this number.
  midiPorts_ = typeName_ == "ReWire" ? uint32_t(settings.midiPorts) : 1u;
  logName_ = "OtherDevice: " + typeId;
  logInfo("OtherDevice: " + typeId + " id:" + std::to_string(entryIndex) +
          " leader:" + std::to_string(leader ? 1 : 0) + " ins:" + std::to_string(audioOutputs_) +
          " outs:" + std::to_string(channels_) + " allocated!");
  logInfo("sizeof shared:" + std::to_string(bridge::kSectionSize));
  logInfo("mixed mode");
  setTypeName(typeName_);
  setPortCounts(PortKind::Sample, channels_, audioOutputs_);
  setPortCounts(PortKind::MIDI, midiPorts_, midiPorts_);
  // Of the flags already set, MIDI learn and offline survive; the others are cleared.
  setFlags((getFlags() & (kFlagMIDILearn | kFlagOffline)) | kFlagSyncSource);
  setEditorKind(2);
  setOwnSyncSource(this);
  setOwner(this);
  // Reserved on the GUI thread so that the server thread need not allocate while it gathers a
  // normal block's events.
  gathered_.reserve(bridge::kMaxMIDIEvents);
  deferredConnections_.reserve(16);
  DeviceManager* dm = DeviceManager::instance();
  cpuThreshold_ = dm->getCpuOverloadThreshold();
  serverEnded_ = new Semaphore("OtherDevice", 0, 1);
}

OtherDevice::~OtherDevice() {
  logInfo("OtherDevice::~OtherDevice() in");
  // The idle check goes first because it can stop and restart the bridge, which must not happen
  // during teardown.
  idle_.detach();
  // A read waiting on a library that sends nothing any more returns now.
  kvn_ah_server_shutdown(server_);
  if (isPlaying()) onStop();
  freeServer();
  for (uint32_t k = 0; k < midiPorts_; ++k) midiOutput(k).clear();
  // init handed this pointer to the manager, which would otherwise keep a source that no longer
  // exists.
  if (sources_ != nullptr) sources_->removeSource(this);
  setOwnSyncSource(nullptr);
  DeviceManager* dm = DeviceManager::instance();
  if (acquisitions_ > 0) {
    // The normal release goes by context. When the instance's record is already gone, the entry is
    // marked available by hand so that it can be claimed again.
    if (dm->getRecord(getContext()) != nullptr) {
      dm->releaseOtherDevice(getContext(), entryIndex_);
    } else if (OtherDeviceEntry* entry = dm->getOtherDevice(entryIndex_)) {
      entry->available = 1;
      entry->device = nullptr;
    }
    acquisitions_ = 0;
  } else if (InstanceRecord* rec = dm->getRecord(getContext())) {
    // Made but never put on the board: the claim goes back.
    if (rec->usesOtherDevice && rec->otherDeviceIndex == entryIndex_) {
      rec->usesOtherDevice = false;
      rec->usesDevice = false;
    }
  }
  if (OtherDeviceEntry* entry = dm->getOtherDevice(entryIndex_)) {
    if (entry->device == this) entry->device = nullptr;
  }
  // clientDead posts this semaphore from the server thread, so it has to outlive the server freed
  // above.
  delete serverEnded_;
  ::operator delete[](scratch_, std::align_val_t(32));
  logInfo("OtherDevice::~OtherDevice() out");
}

bool OtherDevice::init(ZimbleContext* context, DSPInfo* dsp) {
  if (!Zimble::init(context, dsp)) return false;
  // Null when the context is not a ZimbleInstance. Blocks are then answered with silence, and a
  // stop that times out shows no popup.
  instance_ = dynamic_cast<ZimbleInstance*>(context);
  // This capacity is also the limit in readInputs, which drops events rather than grow a list.
  // Without the reserve the capacity could be 0 and no incoming MIDI would get through.
  for (uint32_t k = 0; k < midiPorts_; ++k) midiOutput(k).reserve(bridge::kMaxMIDIEvents);
  if (OtherDeviceEntry* entry = DeviceManager::instance()->getOtherDevice(entryIndex_)) {
    postRename(entry->name);
  }
  // The null check keeps a repeated init from adding the same source twice.
  if (sources_ == nullptr && context != nullptr) {
    sources_ = context->getSyncSourceManager();
    if (sources_ != nullptr) sources_->addSource(this);
  }
  idle_.attach(context);
  allocateScratch();
  return true;
}

void OtherDevice::allocateScratch() {
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  // Multiplying a processing time by this gives the load as a fraction of the block. At 48000 Hz
  // and 512 frames it is 93.75, so 5.33 ms of work is a load of about 0.5. It is computed before
  // the early return below because the rate can change while the block size stays.
  inverseBlockDuration_ = dsp->bufferSize > 0 ? dsp->sampleRate / double(dsp->bufferSize) : 0.0;
  if (scratch_ != nullptr && scratchFrames_ == dsp->bufferSize) return;
  ::operator delete[](scratch_, std::align_val_t(32));
  scratchFrames_ = dsp->bufferSize;
  // Rounds up to a multiple of 32: 65 frames need 520 bytes and get 544, while 100 frames need
  // exactly 800 and stay there.
  const size_t bytes = (size_t(scratchFrames_) * sizeof(double) + 31) & ~size_t(31);
  // Zero frames still get 32 bytes, so scratch_ is never null after this. The alignment given here
  // must match the one in both deletes.
  scratch_ = static_cast<double*>(::operator new[](bytes == 0 ? 32 : bytes, std::align_val_t(32)));
  std::memset(scratch_, 0, bytes == 0 ? 32 : bytes);
}

void OtherDevice::dspSettingsChanged() { allocateScratch(); }

void OtherDevice::getMIDIOutput(PortDescriptor* port, int64_t stamp,
                                std::vector<MIDIEvent>& out) {
  (void)stamp;
  // A null port reads the first MIDI port.
  const uint32_t p = port != nullptr ? uint32_t(port->kindIndex) : 0;
  if (p >= midiPorts_) return;
  const std::vector<MIDIEvent>& events = midiOutput(p);
  // A caller may pass our own list as the destination; inserting a vector's range into itself is
  // undefined behaviour.
  if (&events == &out) return;
  // Appends, so events the caller has already collected from elsewhere stay in the list.
  out.insert(out.end(), events.begin(), events.end());
}

void OtherDevice::waitMIDIOutput(PortDescriptor* port, int64_t stamp,
                                 std::vector<MIDIEvent>& out) {
  // There is nothing to wait for: process() is empty, and the lists are filled by readInputs.
  getMIDIOutput(port, stamp, out);
}

void OtherDevice::pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
                       std::vector<MIDIEvent>* midiOut, float** magnitudeOut,
                       float** frequencyOut) {
  (void)sampleOut, (void)magnitudeOut, (void)frequencyOut;
  if (midiOut != nullptr && isEnabled()) getMIDIOutput(port, stamp, *midiOut);
}

void OtherDevice::pullEvents(PortDescriptor* port, int64_t stamp, double* valueOut,
                             std::vector<MIDIEvent>* midiOut,
                             std::vector<DiscreteEvent>* discreteOut) {
  (void)valueOut, (void)discreteOut;
  if (midiOut != nullptr && isEnabled()) getMIDIOutput(port, stamp, *midiOut);
}

void OtherDevice::acquire() {
  DeviceManager* dm = DeviceManager::instance();
  dm->acquireOtherDevice(getContext(), entryIndex_, this);
  ++acquisitions_;
  logInfo("OtherDevice: " + getName() + " is acquired");
  // A device put on a board that is already playing starts at once; if the bridge does not come
  // up, the timer drives the board instead.
  if (instance_ != nullptr && dm->isPlaying(instance_, false)) {
    if (!onPlay()) dm->driveByTimer(instance_);
  } else {
    playing_.store(false);
  }
}

void OtherDevice::release() {
  // The bridge is stopped before the claim is given back, while the entry still belongs to this
  // device.
  if (isPlaying()) onStop();
  if (acquisitions_ > 0) {
    DeviceManager::instance()->releaseOtherDevice(getContext(), entryIndex_);
    --acquisitions_;
  }
  logInfo("OtherDevice: " + getName() + " is released");
}

bool OtherDevice::onPlay() {
  if (isServerRunning()) {
    logError("OtherDevice: onPlay and SERVER RUNNING???? &&&&&&&&&&&&&&&&&&&&&&&&&&&&");
    return false;
  }
  // A server whose thread ended by itself (the library went) is joined and freed first.
  freeServer();
  // Takes out posts left by an earlier server. A stale one would make killServer believe that the
  // new server's thread had already ended.
  while (serverEnded_->tryWait()) {
  }
  logInfo("OtherDevice: " + getName() + ", has received Play command...");
  // These flags are set before the server exists, because its thread may call block() as soon as
  // it is attached.
  firstCallback_.store(true, std::memory_order_release);
  firstBlockSeen_.store(false, std::memory_order_release);
  stop_.store(false, std::memory_order_release);
  smoothedLoad_ = 0.0;
  logInfo("OtherDevice::onPlay() creating server port");
  playFailure_.clear();
  server_ = kvn_ah_server_create();
  if (kvn_ah_server_attach(server_, &OtherDevice::serverCallback, &OtherDevice::clientDead, this) !=
      0) {
    logError("OtherDevice::onPlay() the bridge server did not start");
    // Copied before freeServer, which gives up the object holding the text.
    playFailure_ = server_->refusal;
    freeServer();
    playing_.store(false);
    return false;
  }
  logInfo("OtherDevice::onPlay() waiting on stream start");
  const std::string text =
      "Waiting for " + typeName_ + " mixer application to start audio processing...";
  if (BridgeWaitPrompt* prompt = BridgeWaitPrompt::installed()) {
    // Ends with the first block, also when the library has gone again since.
    prompt->waitFor("Zimble ReWire Device", text, &firstBlockSeen_);
  } else {
    // No window to wait in: the first block, or the time-out.
    const double until = secondsNow() + kFirstBlockTimeoutMs * 0.001;
    while (!firstBlockSeen_.load(std::memory_order_acquire) && secondsNow() < until) {
      // Doubles as the 10 ms pause between two looks at the flag and as the check for a thread
      // that ended early.
      if (serverEnded_->waitTimeout(10)) {
        serverEnded_->post();  // the thread ended: killServer below takes the unit
        break;
      }
    }
  }
  // Reached with the flag false after a cancel, a time-out or the end of the server thread; in
  // each case the server is taken down so that a later onPlay starts afresh.
  if (!isServerRunning()) {
    logInfo("onPlay() waitDialog cancel hit!");
    killServer();
  }
  const bool running = isServerRunning();
  logInfo("onPlay() waitdone m_serverRunning:" + std::to_string(running ? 1 : 0));
  // Until this store block() answers with silence, so blocks that arrive during the wait do not
  // run the board.
  playing_.store(running, std::memory_order_release);
  return running;
}

bool OtherDevice::onStop() {
  if (!isPlaying()) {
    logError("OtherDevice::onStop() and !m_playing????");
    return false;
  }
  // Every block from now on is silent for the mixer.
  stop_.store(true, std::memory_order_release);
  // After a time-out playing_ stays true and the server is kept, so onStop can be called again to
  // retry; stop_ keeps the output silent meanwhile.
  if (!killServer()) return false;
  logInfo("OtherDevice: " + getName() + " has Stopped!");
  playing_.store(false, std::memory_order_release);
  return true;
}

uint64_t OtherDevice::serverBlocks() const {
  return server_ != nullptr ? server_->blocks.load(std::memory_order_acquire) : 0;
}

uint64_t OtherDevice::serverReadsBegun() const {
  return server_ != nullptr ? server_->reads.load(std::memory_order_acquire) : 0;
}

std::string OtherDevice::stopTimeoutText() const {
  return "Timed out waiting for " + typeName_ +
         " mixer application!\nTry stopping processing a bit later";
}

bool OtherDevice::killServer() {
  if (server_ == nullptr) return true;
  logInfo("OtherDevice::killServer() destroying server port");
  kvn_ah_server_destroy(server_);
  logInfo("OtherDevice::killServer() waiting on server death");
  // Waits for the post from clientDead. The server is freed here after that post; on a time-out it
  // is left in place, because its thread may still be using it.
  if (serverEnded_->waitTimeout(kStopTimeoutMs)) {
    logInfo("OtherDevice::killServer() stream stopped!");
    freeServer();
    return true;
  }
  std::string text = stopTimeoutText();
  logError("stopReq TIMEOUT!!");
  if (text.size() > 511) text.resize(511);
  if (instance_ != nullptr) {
    ContextEvent popup(Modal_Popup, text);
    instance_->pushEvent(Modal_Popup, &popup);
  }
  return false;
}

void OtherDevice::freeServer() {
  if (server_ == nullptr) return;
  kvn_ah_server_free(server_);
  // Clearing the pointer makes a second call harmless, as when the destructor calls this after
  // onStop has already done so.
  server_ = nullptr;
}

void OtherDevice::onNonGuiIdle() {
  const int64_t now = currentParamsFileTime();
  // A time of 0 never triggers a restart. The new time is stored below, so one change of the file
  // restarts the bridge once.
  if (now != 0 && now != paramsFileTime()) {
    logInfo("OtherDevice::idle params file changed!!*******************");
    resetRequested_ = true;
    setParamsFileTime(now);
  }
  if (!resetRequested_) return;
  logInfo("OtherDevice::idle reset detected!");
  if (isPlaying()) {
    onStop();
    onPlay();
    logInfo("OtherDevice::idle reset done!");
  }
  resetRequested_ = false;
}

// ---- server thread ---------------------------------------------------------------------------

void OtherDevice::clientDead(void* user) {
  auto* self = static_cast<OtherDevice*>(user);
  logInfo("OtherDevice::client_dead");
  // Must come before the post: onPlay wakes on the semaphore and then reads this flag to decide
  // whether to take the server down.
  self->serverRunning_.store(false, std::memory_order_release);
  // The pointers lead into the server's section; writeOutputs and writeSilence skip null ones.
  std::memset(self->channelPointers_, 0, sizeof self->channelPointers_);
  self->serverEnded_->post();
}

void OtherDevice::serverCallback(bridge::BridgeSection* section, void* user) {
  ProcessingThreadScope processing;
  static_cast<OtherDevice*>(user)->block(section);
}

void OtherDevice::firstBlock(bridge::BridgeSection* section) {
  logInfo("OtherDevice in its first callback");
  // Whole seconds, so two starts within the same second get the same seed.
  const auto now = uint32_t(std::time(nullptr));
  std::srand(now);
  seedRandom(now);
  logInfo("Testing random numbers: " + std::to_string(random01()) + " " +
          std::to_string(random01()) + " " + std::to_string(random01()) + " " +
          std::to_string(random01()));
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  pool->syncThreadPriority();
  if (DSPInfo* dsp = getDSPInfo())
    pool->setTiming(dsp->sampleRate, double(dsp->bufferSize), int(dsp->framesPerBlock));
  logInfo("shared info:");
  char address[64];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(section));
  logInfo(std::string("start addr:                 ") + address);
  const struct {
    const char* name;
    int32_t value;
  } fields[] = {
      {"audioInNum:", section->audioInNum},
      {"buffSizeClient", section->buffSizeClient},
      {"sampleRateClient", section->sampleRateClient},
      {"midiStreamInNumEvents", section->midiStreamInNumEvents},
      {"directBufferMatch", section->directBufferMatch},
      {"audioOutNum", section->audioOutNum},
      {"buffSizeServer", section->buffSizeServer},
      {"sampleRateServer", section->sampleRateServer},
      {"midiStreamOutNumEvents", section->midiStreamOutNumEvents},
  };
  for (const auto& f : fields) logInfo(padded(f.name) + std::to_string(f.value));
  // Cleared last; onPlay sets it again, so this setup runs once per start.
  firstCallback_.store(false, std::memory_order_release);
}

void OtherDevice::skip(bridge::BridgeSection* section) {
  section_ = section;
  // An unusable size becomes 0 frames, so writeSilence clears no samples and cannot run past a
  // buffer, yet still resets the event count.
  frames_ = bridge::validBlockSize(section->buffSizeClient) ? section->buffSizeClient : 0;
  for (uint32_t c = 0; c < channels_ && c < uint32_t(bridge::kMaxChannels); ++c)
    channelPointers_[c] = bridge::channelBuffer(section, int32_t(channels_), frames_, int32_t(c));
  writeSilence();
}

void OtherDevice::block(bridge::BridgeSection* section) {
  if (firstCallback_.load(std::memory_order_acquire)) firstBlock(section);
  // Set even for blocks that are then skipped, since onPlay waits for this while playing_ is still
  // false. It comes before firstBlockSeen_, so a waiter that sees the first block also sees a
  // running server.
  serverRunning_.store(true, std::memory_order_release);
  firstBlockSeen_.store(true, std::memory_order_release);
  if (!isPlaying() || isStopped()) {
    skip(section);
    return;
  }
  const int32_t frames = section->buffSizeClient;
  const int32_t rate = section->sampleRateClient;
  DSPInfo* dsp = getDSPInfo();
  if (!bridge::validBlockSize(frames) || !bridge::validSampleRate(rate) || dsp == nullptr) {
    // Nothing this program can run: no DSP change, silence until the next start.
    logErrorf("OtherDevice: the mixer's block size %d or sample rate %d cannot be used", frames,
              rate);
    // stop_ stays set until the next onPlay, so later blocks leave at the check above and the
    // error is not logged for each of them.
    stop_.store(true, std::memory_order_release);
    skip(section);
    return;
  }
  // Both sides must agree exactly: a client block of 512 frames on a board set to 256 is not run
  // but reported as a DSP_Change. The match also guarantees that the frames fit scratch_, which is
  // sized from the DSP's block size.
  if (uint32_t(frames) != dsp->bufferSize || double(rate) != dsp->sampleRate) {
    logErrorf("dsp mismatch!! client: %d,%d zimble: %u,%d", frames, rate, dsp->bufferSize,
              int(dsp->sampleRate));
    ContextEvent change(DSP_Change);
    change.sampleRate = rate;
    change.blockSize = frames;
    if (instance_ != nullptr) instance_->pushEvent(DSP_Change, &change);
    stop_.store(true, std::memory_order_release);
    skip(section);
    return;
  }
  DeviceManager* dm = DeviceManager::instance();
  if (instance_ == nullptr || !dm->isPlaying(instance_, false)) {
    logError("OtherDevice innerCallback after stop!!!");
    skip(section);
    return;
  }
  section_ = section;
  frames_ = frames;
  for (uint32_t c = 0; c < channels_ && c < uint32_t(bridge::kMaxChannels); ++c)
    channelPointers_[c] = bridge::channelBuffer(section, int32_t(channels_), frames, int32_t(c));
  // Works on a private copy, so what validate corrects or checks is what the cycle later reads,
  // whatever happens in the section.
  std::memcpy(static_cast<void*>(&transport_), &section->transport, sizeof transport_);
  transport_.validate(uint32_t(frames), double(rate), "OtherDevice");
  const double start = secondsNow();
  dm->runStreamCycle(instance_, *this, stop_);
  const double load = (secondsNow() - start) * inverseBlockDuration_;
  // A running average in which a new block weighs about 5 percent. From 0, a load of 0.5 gives
  // 0.025 after one block, and a steady 0.5 settles just below 0.5.
  smoothedLoad_ = smoothedLoad_ * 0.95 + load * 0.049999;
}

void OtherDevice::readInputs() {
  bridge::BridgeSection* section = section_;
  for (uint32_t k = 0; k < midiPorts_; ++k) midiOutput(k).clear();
  const int32_t count = bridge::clampEventCount(section->midiStreamInNumEvents);
  for (int32_t i = 0; i < count; ++i) {
    const bridge::BridgeMIDIEvent& e = section->midiIn[i];
    // Read as signed, so a bus byte of 255 becomes -1 and is dropped with the other buses outside
    // the port range.
    const int32_t bus = int8_t(e.bus);
    if (bus < 0 || uint32_t(bus) >= midiPorts_ || !validShortMessage(e)) continue;
    MIDIEvent m = MIDIEvent::make(e.status, e.data1, e.data2, bridge::clampOffset(e.offset, frames_));
    // Carried along unchanged; writeOutputs puts the tag back into the value field on the way out.
    m.tag = e.value;
    std::vector<MIDIEvent>& out = midiOutput(uint32_t(bus));
    // A full list drops the event instead of allocating on the audio path.
    if (out.size() < out.capacity()) out.push_back(m);
  }
  for (uint32_t k = 0; k < midiPorts_; ++k) sortByOffset(midiOutput(k));
}

void OtherDevice::writeOutputs(uint64_t stamp) {
  bridge::BridgeSection* section = section_;
  const uint32_t n = uint32_t(frames_);
  const bool vector = getDSPInfo()->vectorAvailable;
  for (uint32_t c = 0; c < channels_; ++c) {
    // Cleared per channel, so an unconnected channel comes out silent instead of repeating the one
    // before it.
    std::memset(scratch_, 0, n * sizeof(double));
    gatherSampleInput(*this, c, stamp, scratch_, n, vector, deferredConnections_);
    float* target = c < uint32_t(bridge::kMaxChannels) ? channelPointers_[c] : nullptr;
    if (target == nullptr) continue;
    for (uint32_t k = 0; k < n; ++k) target[k] = float(scratch_[k]);
  }
  // Runs on across the ports, which share one event list in the section. When it is full the lower
  // ports have had their place first, and the rest is dropped.
  int32_t count = 0;
  for (uint32_t k = 0; k < midiPorts_; ++k) {
    gathered_.clear();
    gatherMIDIInput(*this, k, stamp, gathered_, deferredConnections_);
    // Sorts within one port only: port 0 with offsets 0 and 100 followed by port 1 with 50 leaves
    // the section's list as 0, 100, 50, told apart by bus.
    sortByOffset(gathered_);
    for (const MIDIEvent& e : gathered_) {
      if (count >= bridge::kMaxMIDIEvents) break;
      bridge::BridgeMIDIEvent& out = section->midiOut[count++];
      out.status = e.status;
      out.data1 = e.data1;
      out.data2 = e.data2;
      out.bus = uint8_t(k);
      out.offset = bridge::clampOffset(e.offset, frames_);
      out.value = e.tag;
    }
  }
  section->midiStreamOutNumEvents = count;
}

void OtherDevice::writeSilence() {
  bridge::BridgeSection* section = section_;
  // No block has set the section yet, so there is nowhere to write.
  if (section == nullptr) return;
  for (uint32_t c = 0; c < channels_ && c < uint32_t(bridge::kMaxChannels); ++c) {
    if (channelPointers_[c] != nullptr)
      std::memset(channelPointers_[c], 0, size_t(frames_) * sizeof(float));
  }
  // Without this the count of an earlier block could remain and its events be taken as new ones.
  section->midiStreamOutNumEvents = 0;
}

}  // namespace korvane
