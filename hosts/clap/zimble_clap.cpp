/*
 * Takes a plug-in from its library file to a running module and back again. init runs load, and a
 * failure at any point ends in releasePlugin, which gives back just what was taken so far.
 * startPlugin and stopPlugin move the plug-in between inactive, active and processing; start,
 * stop, restarts and the offline switch all go through them with lock_ held. The port spans read
 * during load fix the layout of the audio buffers, and latencyOutput_ fixes where the latency
 * output stands among the module's outputs.
 */
#include "hosts/clap/zimble_clap.h"

#include <cstdlib>
#include <cstring>

#include "engine/zimble_instance.h"
#include "hosts/clap/host/clap_dll_cache.h"
#include "hosts/clap/window/clap_gui.h"
#include "model/hosted_plugin.h"
#include "model/parameter_pool.h"
#include "runtime/files.h"
#include "runtime/log.h"

namespace korvane {

using namespace clap;

namespace {

constexpr uint32_t kSyncableFlag = 2;
constexpr uint32_t kPresetsFlag = 32;
constexpr char kLatencyOutputName[] = "Latency in samples";

const char* const kDialectNames[4] = {"CLAP_NOTE_DIALECT_CLAP", "CLAP_NOTE_DIALECT_MIDI",
                                      "CLAP_NOTE_DIALECT_MIDI_MPE", "CLAP_NOTE_DIALECT_MIDI2"};
// Runs parallel to kDialectNames: the bit at index d belongs to the name at index d.
const uint32_t kDialectBits[4] = {CLAP_NOTE_DIALECT_CLAP, CLAP_NOTE_DIALECT_MIDI,
                                  CLAP_NOTE_DIALECT_MIDI_MPE, CLAP_NOTE_DIALECT_MIDI2};

// The name fields are fixed-size arrays, so the search for the terminator stops at the field's end
// and a completely filled field is still read correctly.
std::string fixedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

ZimbleCLAP::ZimbleCLAP(const std::string& pluginId, const std::string& displayName,
                       const std::string& vendor, const std::string& libraryPath,
                       const std::string& typeId)
    : pluginId_(pluginId), libraryPath_(libraryPath), vendor_(vendor), displayName_(displayName) {
  setTypeId(typeId);
  setTypeName(displayName);
  setHostedPluginFile(this, libraryPath_);
  setEditorKind(1);
  // Clears one bit and sets the other, leaving the rest alone: flags of 33 become (33 & ~32) | 2 =
  // 3.
  setFlags((getFlags() & ~kPresetsFlag) | kSyncableFlag);
  setEnabled(false);
  mainThreadId_ = currentThreadId();
}

// With known counts, load insists on an audio port configuration that has exactly these main
// channel counts; without them it takes the plug-in's ports as they stand.
void ZimbleCLAP::setCachedPortCounts(int32_t ins, int32_t outs) {
  if (ins == -1 || outs == -1) {
    configurationKnown_ = false;
    return;
  }
  cachedIns_ = ins;
  cachedOuts_ = outs;
  configurationKnown_ = true;
}

ZimbleContext* ZimbleCLAP::context() {
  static NullZimbleContext none;
  ZimbleContext* c = getContext();
  return c != nullptr ? c : &none;
}

int32_t ZimbleCLAP::moduleParameterId(clap_id id) const {
  auto it = clapToModule_.find(id);
  return it == clapToModule_.end() ? -1 : it->second;
}

// ---------------------------------------------------------------- init

bool ZimbleCLAP::init(ZimbleContext* ctx, DSPInfo* dsp) {
  logInfo("attempting to load : " + displayName_);
  setContext(ctx);
  // Null when the context is not a ZimbleInstance; addLatencyOutput then works without the graph
  // lock.
  instance_ = dynamic_cast<ZimbleInstance*>(ctx);
  Zimble::resetDSPInfo(dsp);
  bool loaded = false;
  // load runs the library's own code, such as its factory and the plug-in's init, so a throw from
  // there is turned into an ordinary failed load.
  try {
    loaded = load();
  } catch (...) {
    logError("loading exception for " + libraryPath_);
    loaded = false;
  }
  // Whatever failed gives back what it had taken; the module stays disabled.
  if (!loaded) releasePlugin();
  return loaded;
}

bool ZimbleCLAP::load() {
  if (!fileExists(libraryPath_)) {
    ContextEvent box(5,
                     "Plugin found in CLAP cache but not on disk!\nPlease rescan your plugins "
                     "and retry!");
    context()->pushEvent(5, &box);
    setPortCounts(PortKind::Magnitude, 0, 0);
    setPortCounts(PortKind::Frequency, 0, 0);
    setEditorKind(2);
    createChannels();
    return false;
  }
  library_ = CLAPDLLCache::instance()->load(libraryPath_);
  // Set before the result is checked, so releasePlugin pairs every load call with a release,
  // including one that returned null.
  libraryHeld_ = true;
  if (!library_) {
    logError("loading failed for " + libraryPath_);
    return false;
  }
  const clap_plugin_factory* factory = CLAPDLLCache::pluginFactory(library_);
  if (!factory || !factory->create_plugin) {
    logError(displayName_ + ": the CLAP library has no plug-in factory");
    return false;
  }

  // The plug-in is given the address of record_->host and may use it for as long as it lives. The
  // record therefore exists before create_plugin and is reset only after the plug-in is destroyed.
  record_ = std::make_unique<CLAPHostRecord>();
  initHost();
  const clap_plugin* plugin = factory->create_plugin(factory, &record_->host, pluginId_.c_str());
  if (!plugin) {
    logError(displayName_ + ": the CLAP factory made no plug-in " + pluginId_);
    return false;
  }
  if (!plugin->init(plugin)) {
    logError(displayName_ + ": the CLAP plug-in's init failed");
    // record_->plugin is not set yet, so releasePlugin would not find this plug-in; it has to be
    // destroyed here.
    plugin->destroy(plugin);
    return false;
  }
  // From here on releasePlugin destroys the plug-in. pluginExtension also depends on this pointer
  // and returns null before it is set, so no extension can be read earlier.
  record_->plugin = plugin;
  // An entry for one of the plug-in's audio-port configurations: the plug-in takes it before
  // its ports are read (it is not active yet); without a matching one the module stays off.
  if (configurationKnown_ && !selectConfiguration()) return false;

  // Audio ports.
  std::vector<std::string> inNames, outNames;
  bool all64 = true;
  collectAudioPorts(true, inNames, inputPorts_, all64);
  collectAudioPorts(false, outNames, outputPorts_, all64);
  // all64 starts out true and is only ever cleared by a port, so a plug-in without any audio ports
  // would pass as 64-bit; the second test keeps it at float32.
  use64Bit_ = all64 && !(inputPorts_.empty() && outputPorts_.empty());
  logInfo(getName() + (use64Bit_ ? " processes float64" : " processes float32"));

  // Note ports.
  std::vector<std::string> midiInNames, midiOutNames;
  if (const auto* notes = pluginExtension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS)) {
    const uint32_t ins = notes->count(plugin, true);
    for (uint32_t i = 0; i < ins; ++i) {
      clap_note_port_info info{};
      notes->get(plugin, i, true, &info);
      midiInNames.push_back(fixedText(info.name, sizeof info.name));
      // The dialects are a bit mask, so each bit is tested by itself: a port with the CLAP and
      // MIDI bits set logs two lines.
      for (int d = 0; d < 4; ++d) {
        if (info.supported_dialects & kDialectBits[d])
          logInfo(getName() + " supports " + kDialectNames[d]);
      }
      for (int d = 0; d < 4; ++d) {
        if (info.preferred_dialect & kDialectBits[d])
          logInfo(getName() + " prefers " + kDialectNames[d]);
      }
      // Entry i holds the preferred dialect of note input i; note outputs are not recorded.
      notePortDialects_.push_back(info.preferred_dialect);
    }
    const uint32_t outs = notes->count(plugin, false);
    for (uint32_t i = 0; i < outs; ++i) {
      clap_note_port_info info{};
      notes->get(plugin, i, false, &info);
      midiOutNames.push_back(fixedText(info.name, sizeof info.name));
    }
  }

  // Latency.
  latencyOutput_ = uint32_t(outNames.size());
  uint32_t audioOuts = latencyOutput_;
  if (const auto* lat = pluginExtension<clap_plugin_latency>(CLAP_EXT_LATENCY)) {
    const uint32_t samples = lat->get(plugin);
    if (samples > 0) {
      latency_ = double(samples);
      logInfo(getName() + " latency : " + std::to_string(samples));
      ++audioOuts;
    }
  }

  setPortCounts(PortKind::Sample, uint32_t(inNames.size()), audioOuts);
  setPortCounts(PortKind::MIDI, uint32_t(midiInNames.size()), uint32_t(midiOutNames.size()));
  if (!createChannels()) return false;
  const uint32_t inCount = portCount(kSideInput, PortKind::Sample);
  for (size_t k = 0; k < inNames.size(); ++k) setPortName(kSideInput, uint32_t(k), inNames[k]);
  for (size_t k = 0; k < outNames.size(); ++k) setPortName(kSideOutput, uint32_t(k), outNames[k]);
  // Audio ports come first on each side and MIDI ports follow. With two audio inputs, the first
  // note input is port 2; with two audio outputs and a latency output, the first MIDI output is
  // port 3.
  for (size_t k = 0; k < midiInNames.size(); ++k)
    setPortName(kSideInput, inCount + uint32_t(k), midiInNames[k]);
  if (latencyOutput_ < audioOuts) setPortName(kSideOutput, latencyOutput_, kLatencyOutputName);
  for (size_t k = 0; k < midiOutNames.size(); ++k)
    setPortName(kSideOutput, audioOuts + uint32_t(k), midiOutNames[k]);

  allocateBuffers();
  gathered_.reserve(kCLAPEventCapacity);
  order_.reserve(kCLAPEventCapacity);
  inNotes_.reserve(kCLAPEventCapacity);
  inMIDI_.reserve(kCLAPEventCapacity);
  inParams_.reserve(kCLAPEventCapacity);

  record_->params = pluginExtension<clap_plugin_params>(CLAP_EXT_PARAMS);
  createPluginParameters(false, false);
  // Values a board gave before the parameters existed (their texts too: else a board loses them).
  // A saved state of the plug-in carries its values exactly: those wait for postLoad, which
  // restores them only when the plug-in did not load the state.
  if (holdsSavedState()) {
    // The test picks what has to wait: ids from 0 up belong to the plug-in, while the negative ids
    // of built-in parameters are applied now.
    applyLateParametersDeferring(*this, [](int32_t id) { return id >= 0; });
  } else {
    applyLateParameters(*this, true);
  }

  context()->addGuiIdleListener(this);
  idleRegistered_ = true;
  setPortRebuild(this, this);
  // Comes last because dspSettingsChanged and addLatencyOutput do nothing while the module is
  // disabled, which keeps them away from half-built ports and buffers.
  setEnabled(true);
  return true;
}

bool ZimbleCLAP::selectConfiguration() {
  const clap_plugin* plugin = record_->plugin;
  const auto* configs = pluginExtension<clap_plugin_audio_ports_config>(CLAP_EXT_AUDIO_PORTS_CONFIG);
  // A missing extension or a null function in it counts as zero configurations, which ends in the
  // error after the loop.
  const uint32_t count = configs && configs->count && configs->get ? configs->count(plugin) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    clap_audio_ports_config c{};
    if (!configs->get(plugin, i, &c)) continue;
    // A missing main port counts as 0 channels, so an instrument with no input and a stereo output
    // matches cached counts of 0 and 2.
    const int64_t ins = c.has_main_input ? int64_t(c.main_input_channel_count) : 0;
    const int64_t outs = c.has_main_output ? int64_t(c.main_output_channel_count) : 0;
    if (ins != cachedIns_ || outs != cachedOuts_) continue;
    const std::string name = fixedText(c.name, sizeof c.name);
    // The first configuration with matching counts decides. If the plug-in refuses it, loading
    // fails without trying a later one with the same counts.
    if (configs->select && configs->select(plugin, c.id)) {
      logInfo(getName() + " selects audio port configuration " + name);
      return true;
    }
    logError(getName() + " refused audio port configuration " + name);
    return false;
  }
  logError(getName() + " has no audio port configuration with " + std::to_string(cachedIns_) +
           " ins and " + std::to_string(cachedOuts_) + " outs");
  return false;
}

// Makes one module port per channel but one span per plug-in port. A stereo port followed by a
// mono one gives three names and the spans {0, 2} and {2, 1}. Without the extension nothing is
// added and all64 keeps its value.
void ZimbleCLAP::collectAudioPorts(bool input, std::vector<std::string>& names,
                                   std::vector<PortSpan>& spans, bool& all64) {
  const auto* ports = pluginExtension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
  if (!ports) return;
  const clap_plugin* plugin = record_->plugin;
  const uint32_t count = ports->count(plugin, input);
  for (uint32_t i = 0; i < count; ++i) {
    clap_audio_port_info info{};
    ports->get(plugin, i, input, &info);
    const std::string name = fixedText(info.name, sizeof info.name);
    spans.push_back({uint32_t(names.size()), info.channel_count});
    for (uint32_t c = 0; c < info.channel_count; ++c) names.push_back(name);
    const bool wide = (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) != 0;
    if (!wide) all64 = false;
    logInfo(getName() + (input ? " input port " : " output port ") + std::to_string(i) +
            (wide ? " supports float64" : " supports float32"));
  }
}

// ---------------------------------------------------------------- buffers

void ZimbleCLAP::allocateBuffers() {
  DSPInfo* dsp = getDSPInfo();
  bufferFrames_ = dsp ? dsp->bufferSize : 256;
  const size_t sample = use64Bit_ ? sizeof(double) : sizeof(float);
  const auto make = [&](const std::vector<PortSpan>& spans, std::vector<clap_audio_buffer>& out) {
    out.assign(spans.size(), clap_audio_buffer{});
    for (size_t p = 0; p < spans.size(); ++p) {
      clap_audio_buffer& b = out[p];
      const uint32_t channels = spans[p].channels;
      b.channel_count = channels;
      // The channel pointers first, then the channels, in one 32-byte-aligned block.
      const size_t header = (channels * sizeof(void*) + 31) / 32 * 32;
      const size_t bytes = header + size_t(channels) * ((bufferFrames_ * sample + 31) / 32 * 32);
      // aligned_alloc wants a size that is a multiple of the alignment, and the minimum of 32
      // keeps a port with no channels from asking for zero bytes.
      void* block = std::aligned_alloc(32, std::max<size_t>(32, (bytes + 31) / 32 * 32));
      std::memset(block, 0, bytes);
      // channelBlocks_ owns the memory; the clap_audio_buffer entries merely point into it, which
      // is why freeBuffers clears all three vectors together.
      channelBlocks_.push_back(block);
      auto* base = static_cast<uint8_t*>(block);
      auto** pointers = reinterpret_cast<void**>(base);
      for (uint32_t c = 0; c < channels; ++c)
        pointers[c] = base + header + c * ((bufferFrames_ * sample + 31) / 32 * 32);
      // One pointer table serves either format. The member not set here stays null from the value
      // initialisation above.
      if (use64Bit_) {
        b.data64 = reinterpret_cast<double**>(pointers);
      } else {
        b.data32 = reinterpret_cast<float**>(pointers);
      }
    }
  };
  make(inputPorts_, inputBuffers_);
  make(outputPorts_, outputBuffers_);
}

void ZimbleCLAP::freeBuffers() {
  for (void* block : channelBlocks_) std::free(block);
  channelBlocks_.clear();
  inputBuffers_.clear();
  outputBuffers_.clear();
}

void ZimbleCLAP::dspSettingsChanged() {
  if (!isEnabled()) return;
  // Processing reads these blocks under the same lock, so none of them is freed in the middle of a
  // block.
  MutexLocker hold(lock_);
  freeBuffers();
  allocateBuffers();
}

// ---------------------------------------------------------------- start, stop, restart

bool ZimbleCLAP::startPlugin(double sampleRate, uint32_t blockSize) {
  // The result says whether the plug-in is active, not whether it processes: an already active one
  // gives true at once, and a missing one gives false.
  const clap_plugin* p = record_ ? record_->plugin : nullptr;
  if (!p || active_) return active_;
  bool activated = false;
  // The plug-in may tell its latency while it activates.
  activating_ = true;
  // Two failures are kept apart: returned is false when the call itself did not complete, while
  // activated is false when the plug-in completed it but refused. The refusal is not a fault the
  // guard sees, so it is logged and bypassed below. blockSize is passed as both the smallest and
  // the largest frame count.
  const bool returned =
      faults_.run("activate", [&] { activated = p->activate(p, sampleRate, blockSize, blockSize); });
  activating_ = false;
  if (!returned) return false;
  if (!activated) {
    logError(getName() + " activate failed: the plug-in stays inactive");
    faults_.bypass(failedBypassText("activate"));
    return false;
  }
  active_ = true;
  // CLAP counts start_processing and stop_processing as audio-thread calls. The flag marks this
  // thread as being in that role just for the length of the call.
  audioContext_.store(true);
  bool started = false;
  faults_.run("start_processing", [&] { started = p->start_processing(p); });
  processing_ = started;
  audioContext_.store(false);
  if (!processing_) logError(getName() + " start_processing failed");
  // Still true when start_processing failed: the plug-in is then active without processing, and
  // stopPlugin skips stop_processing but deactivates it.
  return true;
}

// Undoes startPlugin in reverse order, taking only the steps that were reached, so a second call
// does nothing. processing_ and active_ are cleared even when the plug-in's call fails.
void ZimbleCLAP::stopPlugin() {
  const clap_plugin* p = record_ ? record_->plugin : nullptr;
  if (!p) return;
  // A plug-in that throws here is taken as stopped: it is not called again as if processing.
  if (processing_) {
    audioContext_.store(true);
    if (faults_.run("stop_processing", [&] { p->stop_processing(p); }))
      faults_.run("reset", [&] { p->reset(p); });
    audioContext_.store(false);
    processing_ = false;
  }
  if (active_) {
    faults_.run("deactivate", [&] { p->deactivate(p); });
    active_ = false;
  }
}

void ZimbleCLAP::start() {
  Zimble::start();
  if (!record_ || !record_->plugin) return;
  // A new start gives a plug-in that earlier refused activation during the idle tick another
  // chance.
  exchangeRefused_ = false;
  DSPInfo* dsp = getDSPInfo();
  {
    MutexLocker hold(lock_);
    startPlugin(dsp ? dsp->sampleRate : 44100.0, dsp ? dsp->bufferSize : 256);
  }
  // An activation can change latency and tail, so both are looked at again afterwards, once the
  // block above has let go of the lock.
  latencyChanged();
  tailChanged();
}

void ZimbleCLAP::stop() {
  Zimble::stop();
  MutexLocker hold(lock_);
  stopPlugin();
}

void ZimbleCLAP::restartNow() {
  {
    MutexLocker hold(lock_);
    // An inactive plug-in takes the change at its next activation.
    if (!active_) return;
    stopPlugin();
    DSPInfo* dsp = getDSPInfo();
    startPlugin(dsp ? dsp->sampleRate : 44100.0, dsp ? dsp->bufferSize : 256);
  }
  latencyChanged();
  tailChanged();
}

void ZimbleCLAP::addLatencyOutput() {
  const uint32_t audioOuts = portCount(kSideOutput, PortKind::Sample);
  // latencyOutput_ below the count means the output already exists, so asking again changes
  // nothing. With latencyOutput_ at 2, two audio outputs get a third and three are left alone.
  if (latencyOutput_ < audioOuts || !isEnabled()) return;
  // No block runs while the ports are made again: the graph lock ends the board's cycles, the
  // module lock this module's process and flush.
  const bool graphHeld = instance_ != nullptr && instance_->lockGraph();
  {
    MutexLocker hold(lock_);
    std::vector<std::string> inNames, outNames;
    // The names are copied before createChannels makes the ports again and are put back
    // afterwards.
    for (const PortDescriptor& p : getPorts(kSideInput)) inNames.push_back(p.name);
    for (const PortDescriptor& p : getPorts(kSideOutput)) outNames.push_back(p.name);
    logInfo(getName() + " adding an extra output for latency");
    setPortCounts(PortKind::Sample, portCount(kSideInput, PortKind::Sample), audioOuts + 1);
    createChannels();
    for (size_t k = 0; k < inNames.size(); ++k) setPortName(kSideInput, uint32_t(k), inNames[k]);
    // The new output goes in between the audio and MIDI outputs, so later ports move up by one.
    // With two audio outputs and one MIDI output, names 0 and 1 stay, name 2 goes to port 3, and
    // port 2 becomes the latency output.
    for (size_t k = 0; k < outNames.size(); ++k)
      setPortName(kSideOutput, uint32_t(k < audioOuts ? k : k + 1), outNames[k]);
    setPortName(kSideOutput, latencyOutput_, kLatencyOutputName);
  }
  if (graphHeld) instance_->unlockGraph();
}

void ZimbleCLAP::rebuildPorts() {
  addLatencyOutput();
  // Runs even when addLatencyOutput found nothing to add, so the port change is finished in either
  // case.
  portChange_.finish(*this);
}

void ZimbleCLAP::rebuildPortsAndCables() {
  PluginPortChange::rebuildKeepingCables(*this, [this] { addLatencyOutput(); });
  portChange_.finish(*this);
}

void ZimbleCLAP::offlineChanged(bool) {
  const auto* render = pluginExtension<clap_plugin_render>(CLAP_EXT_RENDER);
  DSPInfo* dsp = getDSPInfo();
  // The state is read from the DSP info rather than from the argument, and only the value 1 counts
  // as offline; without DSP info the module counts as online.
  const bool offline = dsp && dsp->offline.load() == 1;
  if (render && offline != lastOffline_) {
    MutexLocker hold(lock_);
    // The render mode is switched while the plug-in is stopped, and it is started again only if it
    // was active before. A non-null render also means that record_->plugin is set, since
    // pluginExtension needs it.
    const bool wasActive = active_;
    stopPlugin();
    render->set(record_->plugin, offline ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME);
    if (wasActive) startPlugin(dsp->sampleRate, dsp->bufferSize);
  }
  // Stored even when the plug-in has no render extension, so the next call compares with the
  // current state.
  lastOffline_ = offline;
}

void ZimbleCLAP::setName(const std::string& name) {
  // The base goes first because the window title is taken from getName().
  Zimble::setName(name);
  if (window_ != nullptr) window_->setTitleFromModule(getName());
}

void ZimbleCLAP::channelConnectionChanged(int side, uint32_t port, bool disconnected) {
  Zimble::channelConnectionChanged(side, port, disconnected);
  if (side != kSideOutput) return;
  if (!disconnected) {
    outputsConnected_.store(true);
    return;
  }
  // Losing one cable does not mean the outputs are free: the rest are searched and the flag stays
  // true if any is still connected. A new cable needs no search.
  bool any = false;
  for (uint32_t k = 0; k < getPorts(kSideOutput).size() && !any; ++k)
    any = isPortConnected(kSideOutput, k);
  outputsConnected_.store(any);
}

// ---------------------------------------------------------------- release and destruction

void ZimbleCLAP::releasePlugin() {
  // Each step checks its own flag or pointer, so this can run after a failed load and again from
  // the destructor. The work unit and idle listener go first, since both lead to calls on the
  // plug-in that is about to end.
  if (unitEverQueued_) DSPWorkerThreadPool::instance()->removeWorkUnit(this);
  if (idleRegistered_) {
    context()->removeGuiIdleListener(this);
    idleRegistered_ = false;
  }
  // The window first: its end destroys the plug-in's gui.
  if (window_ != nullptr) closeGUI();
  if (record_ && record_->plugin) {
    {
      MutexLocker hold(lock_);
      stopPlugin();
    }
    // Timers and watched descriptors are taken off the run loop while the plug-in still exists;
    // otherwise one could fire into a destroyed plug-in.
    removeRunLoopSources();
    const clap_plugin* p = record_->plugin;
    destroyPluginGui();
    faults_.runTold("could not be ended", [&] { p->destroy(p); });
    record_->plugin = nullptr;
  }
  record_.reset();
  // The library goes last because the plug-in's code, its destroy function included, lives in it.
  if (libraryHeld_) {
    CLAPDLLCache::instance()->release(libraryPath_);
    libraryHeld_ = false;
    library_ = nullptr;
  }
}

ZimbleCLAP::~ZimbleCLAP() {
  // Withdraws the module as its own port rebuilder first, before the parts that a rebuild would
  // use are taken down.
  setPortRebuild(this, nullptr);
  setHostedPluginFile(this, "");
  logInfo(getName() + " dtor in");
  if (parametersCreated_) ParameterPool::instance()->removeZimble(this, false);
  releasePlugin();
  // Waits until releasePlugin has ended the plug-in, which was handed pointers into these blocks.
  freeBuffers();
  logInfo(getName() + " dtor out");
}

}  // namespace korvane
