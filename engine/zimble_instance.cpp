/*
 * Sets up, serves and tears down the engine state of one instance: DSP settings, clock, FFT
 * objects, graph lock, idle lists and document. init settles the settings, builds the objects from
 * them, registers the instance with the device manager and the host GUI timer, and opens a board
 * last. In between, the methods mostly forward to those objects or to the root module, and do
 * nothing when the pointer is null. The destructor first stops playback and unregisters, then
 * deletes what init made. Modules handed over through holdDetachedModule belong to the instance
 * until they are released, and die with it.
 */
#include "engine/zimble_instance.h"

#include <algorithm>

#include "engine/clock.h"
#include "engine/device_manager.h"
#include "engine/engine_services.h"
#include "engine/zimble_document.h"
#include "model/dsp_info.h"
#include "model/fft.h"
#include "model/parameter.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// "<what> 0x<address><suffix>" as the instance's lifecycle lines have it.
void logAddressLine(const char* what, const void* address, const char* suffix) {
  // The width of uintptr_t depends on the platform, while %llx takes an unsigned long long, hence
  // the cast.
  logInfof("%s 0x%llx%s", what,
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)), suffix);
}

}  // namespace

ZimbleInstance::ZimbleInstance() = default;

// Each setting goes through up to four layers, the later winning: built-in default, registry, the
// shell's ini override, argument. With 512 in the registry, 1024 in the ini and a blockSize of 256
// the block is 256; with a blockSize of -1 it is 1024.
void ZimbleInstance::init(int sampleRate, int blockSize, const std::string& path,
                          bool openDefault) {
  logAddressLine("ZimbleInstance::init()", this, " in");
  // isGuiThread compares against this id, so init has to run on the GUI thread.
  guiThreadId_ = currentThreadId();

  int fftSize = DSP_FFTSizeDefault;
  int fftOverlap = DSP_FFTOverlapDefault;
  int higherPrecision = DSP_FFTHigherPrecisionDefault;
  int rate = DSP_sampleRateDefault;
  int block = DSP_bufferSizeDefault;
  readRegistryInt(settingsRoot, DSP_FFTSize, fftSize);
  readRegistryInt(settingsRoot, DSP_FFTOverlap, fftOverlap);
  readRegistryInt(settingsRoot, DSP_FFTHigherPrecision, higherPrecision);
  readRegistryInt(settingsRoot, DSP_sampleRate, rate);
  readRegistryInt(settingsRoot, DSP_bufferSize, block);

  // The shell must be set before init for its overrides to count. The higher precision setting has
  // no entry in the table and comes from the registry or its default alone.
  if (shell_ != nullptr) {
    struct Override {
      const char* key;
      const char* line;
      int* value;
    };
    const Override overrides[] = {
        {iniSampleRate, "instance override sample rate : ", &rate},
        {iniBufferSize, "instance override buffer size : ", &block},
        {iniFFTSize, "instance override FFT size : ", &fftSize},
        {iniFFTOverlap, "instance override FFT overlap : ", &fftOverlap},
    };
    for (const Override& o : overrides) {
      int value = 0;
      // A key the shell does not report leaves the registry value as it is.
      if (shell_->getIniOverrideInt(o.key, value)) {
        *o.value = value;
        logInfof("%s%d", o.line, value);
      }
    }
  }
  // Only -1 means "not given"; other values are taken as they are, negative ones included.
  if (sampleRate != -1) rate = sampleRate;
  if (blockSize != -1) block = blockSize;

  Clock::installFactory();
  // Block size and overlap become unsigned here, so negatives are clamped first: a block of -5
  // gives 0, where a bare cast would give 4294967291.
  dspInfo_ = new DSPInfo(rate, uint32_t(block < 0 ? 0 : block), fftSize,
                         uint32_t(fftOverlap < 0 ? 0 : fftOverlap), higherPrecision, false);
  // Picks up a setOffline call made before there was a DSPInfo to tell.
  dspInfo_->offline.store(offline_.load() ? 1 : 0);
  // Sized from the fields of DSPInfo and not from the locals above, so that FFTSync and FFTReal
  // agree with what the modules read there.
  fftSync_ = new FFTSync(int32_t(dspInfo_->fftSize), int32_t(dspInfo_->fftOverlap),
                         int32_t(dspInfo_->bufferSize));
  fft_ = new FFTReal(int32_t(dspInfo_->fftSize));
  if (services_ != nullptr) {
    services_->setReWireAudioInfo(int(dspInfo_->sampleRateInt), int(dspInfo_->bufferSize));
  }

  char name[64];
  // The address in the name tells the locks of several live instances apart.
  formatString(name, sizeof name, "Graph%p", static_cast<void*>(this));
  graphLock_ = new Mutex(name);
  formatString(name, sizeof name, "EventQAdd%p", static_cast<void*>(this));
  eventLock_ = new Mutex(name);
  loading_.store(false);

  syncSources_ = new SyncSourceManager();
  guiIdle_ = new GuiIdleListenerList(60.0);
  nonGuiIdle_ = new NonGuiIdleListenerList();
  clock_ = new Clock();
  // FFTSync is driven by the clock's post listeners; the destructor takes it out again before
  // either of the two is deleted.
  clock_->addPostClockListener(fftSync_);

  DeviceManager::instance()->addInstance(this);
  HostGUITimer* timer = HostGUITimer::instance();
  timer->addListener(this);
  timer->addNonGuiIdleListener(this);
  registered_ = true;

  // Comes last because opening a board needs the locks, lists, clock and DSP settings made above.
  // A path wins over openDefault; with neither, no board is opened here.
  document_ = new ZimbleDocument(this);
  if (!path.empty()) {
    document_->open(path, nullptr);
  } else if (openDefault) {
    document_->openDefault();
  }

  logAddressLine("ZimbleInstance::init()", this, " out");
}

ZimbleInstance::~ZimbleInstance() {
  logAddressLine("ZimbleInstance::dtor()", this, " in");
  // The device manager may be gone already at shutdown; its records went with it.
  if (registered_ && !DeviceManager::exists()) registered_ = false;
  // Playback is asked to stop before anything it might use is taken apart.
  if (registered_) {
    DeviceManager* dm = DeviceManager::instance();
    if (dm->isPlaying(this, true)) dm->playStopRequest(this, false);
  }
  // The window is closed while the document and the modules it may show still exist.
  if (shell_ != nullptr && shell_->hasMainWindow()) {
    logError("oh oh! closing plugin before closing UI!");
    shell_->closeMainWindow();
  }
  if (registered_ && HostGUITimer::exists()) {
    HostGUITimer* timer = HostGUITimer::instance();
    timer->removeListener(this);
    timer->removeNonGuiIdleListener(this);
  }
  // Modules still held here have no other owner. They go while the clock, the listener lists and
  // the document are still there to be called.
  for (Zimble* module : detached_) delete module;
  detached_.clear();
  delete document_;
  document_ = nullptr;
  if (clock_ != nullptr) clock_->removePostClockListener(fftSync_);
  if (registered_) DeviceManager::instance()->removeInstance(this);
  registered_ = false;
  logAddressLine("ZimbleInstance::dtor()", this, " out");

  delete graphLock_;
  delete eventLock_;
  sharedQueue_.clear();
  privateQueue_.clear();
  delete dspInfo_;
  delete clock_;
  delete syncSources_;
  delete nonGuiIdle_;
  delete guiIdle_;
  delete fft_;
  delete fftSync_;
}

// ---- context ---------------------------------------------------------------------------------

void ZimbleInstance::addGuiIdleListener(GuiIdleListener* listener) {
  if (guiIdle_) guiIdle_->addListener(listener);
}
void ZimbleInstance::removeGuiIdleListener(GuiIdleListener* listener) {
  // The plain remove methods drop the result; the Checked forms tell whether the listener was
  // registered, and give false when the list does not exist.
  removeGuiIdleListenerChecked(listener);
}
bool ZimbleInstance::removeGuiIdleListenerChecked(GuiIdleListener* listener) {
  return guiIdle_ && guiIdle_->removeListener(listener) != 0;
}
void ZimbleInstance::addNonGuiIdleListener(NonGuiIdleListener* listener) {
  if (nonGuiIdle_) nonGuiIdle_->add(listener);
}
void ZimbleInstance::removeNonGuiIdleListener(NonGuiIdleListener* listener) {
  removeNonGuiIdleListenerChecked(listener);
}
bool ZimbleInstance::removeNonGuiIdleListenerChecked(NonGuiIdleListener* listener) {
  return nonGuiIdle_ && nonGuiIdle_->remove(listener);
}
void ZimbleInstance::addFFTSyncListener(FFTSyncListener* listener) {
  if (fftSync_) fftSync_->addListener(listener);
}
void ZimbleInstance::removeFFTSyncListener(FFTSyncListener* listener) {
  removeFFTSyncListenerChecked(listener);
}
bool ZimbleInstance::removeFFTSyncListenerChecked(FFTSyncListener* listener) {
  return fftSync_ && fftSync_->removeListener(listener);
}
void ZimbleInstance::addPreClockListener(ClockListener* listener) {
  if (clock_) clock_->addPreClockListener(listener);
}
void ZimbleInstance::removePreClockListener(ClockListener* listener) {
  removePreClockListenerChecked(listener);
}
bool ZimbleInstance::removePreClockListenerChecked(ClockListener* listener) {
  return clock_ && clock_->removePreClockListener(listener);
}
void ZimbleInstance::addPostClockListener(ClockListener* listener) {
  if (clock_) clock_->addPostClockListener(listener);
}
void ZimbleInstance::removePostClockListener(ClockListener* listener) {
  removePostClockListenerChecked(listener);
}
bool ZimbleInstance::removePostClockListenerChecked(ClockListener* listener) {
  return clock_ && clock_->removePostClockListener(listener);
}

// ---- graph lock ------------------------------------------------------------------------------

bool ZimbleInstance::tryLockGraph() { return graphLock_ != nullptr && graphLock_->tryLock(); }
// False also when there is no lock yet. Call unlockGraph only after a true result from this or
// tryLockGraph.
bool ZimbleInstance::lockGraph() { return graphLock_ != nullptr && graphLock_->lock(); }
void ZimbleInstance::unlockGraph() {
  if (graphLock_ != nullptr) graphLock_->unlock();
}

// ---- state -----------------------------------------------------------------------------------

void ZimbleInstance::setOffline(bool offline) {
  logAddressLine("ZimbleInstance::setOffline()", this, offline ? " on" : " off");
  // Both flags are stored before the modules are told, so a module that reads them in
  // offlineChanged sees the new state.
  offline_.store(offline);
  if (dspInfo_ != nullptr) dspInfo_->offline.store(offline ? 1 : 0);
  if (rootModule_ != nullptr) rootModule_->offlineChanged(offline);
}

void ZimbleInstance::start() {
  logAddressLine("ZimbleInstance::start()", this, " in");
  if (rootModule_ != nullptr) rootModule_->start();
  logAddressLine("ZimbleInstance::start()", this, " out");
}

void ZimbleInstance::stop() {
  logAddressLine("ZimbleInstance::stop()", this, " in");
  if (rootModule_ != nullptr) rootModule_->stop();
  logAddressLine("ZimbleInstance::stop()", this, " out");
}

void ZimbleInstance::setLoading(bool loading) {
  loading_.store(loading);
  // Only the end of loading pushes the event, and the flag is already false by then. init clears
  // the flag directly and so pushes nothing.
  if (!loading) pushEvent(Dirty_Board, nullptr);
}

void ZimbleInstance::tickPre(uint64_t stamp) {
  if (clock_) clock_->tickPre(stamp);
}
void ZimbleInstance::tickPost(uint64_t stamp) {
  if (clock_) clock_->tickPost(stamp);
}

void ZimbleInstance::dispatchGuiIdle() {
  if (guiIdle_) guiIdle_->tick();
}
void ZimbleInstance::dispatchNonGuiIdle() {
  if (nonGuiIdle_) nonGuiIdle_->dispatch();
}

bool ZimbleInstance::isGuiThread() const { return currentThreadId() == guiThreadId_; }

// Opens the editors through parameter -8 of each module: the value is set to true first, then the
// update is fired. Null entries and modules without that parameter are skipped.
void ZimbleInstance::openModuleUIs(const std::vector<Zimble*>& modules) {
  for (Zimble* module : modules) {
    if (module == nullptr) continue;
    Parameter* openUI = module->getParameter(-8);
    if (openUI == nullptr) continue;
    module->setParameterBool(openUI, true);
    module->fireParameterUpdate(openUI, true);
  }
}

// Takes ownership. A module already held is not added twice, since the destructor deletes each
// entry and would delete it a second time.
void ZimbleInstance::holdDetachedModule(Zimble* module) {
  if (module == nullptr) return;
  if (std::find(detached_.begin(), detached_.end(), module) == detached_.end()) {
    detached_.push_back(module);
  }
}

// Hands ownership back to the caller without deleting the module; one that is not held is ignored.
void ZimbleInstance::releaseDetachedModule(Zimble* module) {
  auto it = std::find(detached_.begin(), detached_.end(), module);
  if (it != detached_.end()) detached_.erase(it);
}

}  // namespace korvane
