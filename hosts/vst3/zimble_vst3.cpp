/*
 * Loads a VST3 plug-in, mirrors its buses and parameters as ports and parameters of a board
 * module, and runs it one block per cycle. Values cross threads through an array of atomic slots
 * with one waiting list for the processor and one for the controller: process() or the GUI idle
 * tick drains the first, the idle tick the second. m_processLock covers the life cycle calls, the
 * process buffers and the input changes; process() only tries it, so the audio thread does not
 * wait. The plug-in climbs from set up to active to processing through activate() and bringUp(),
 * and takeDown() goes back in reverse. The destructor undoes load() for whatever part of it was
 * reached.
 */
#include "hosts/vst3/zimble_vst3.h"

#include <algorithm>
#include <set>

#include "engine/device_manager.h"
#include "engine/zimble_instance.h"
#include "hosts/common/plugin_scan.h"
#include "hosts/common/plugin_values.h"
#include "hosts/vst3/abi/vst3_fuid.h"
#include "hosts/vst3/abi/vst3_streams.h"
#include "hosts/vst3/host/vst3_dll_cache.h"
#include "hosts/vst3/host/vst3_speakers.h"
#include "hosts/vst3/window/vst3_gui.h"
#include "model/hosted_plugin.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/zimble_commands.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/timebase.h"

namespace korvane {

using namespace vst3;

namespace {

constexpr uint32_t kSyncableFlag = 2;
constexpr char kLatencyOutput[] = "Latency in samples";
// getLatencySamples answers this (the Windows kNotImplemented) from plug-ins built for it;
// 3 is a real latency here.
constexpr uint32_t kLatencyNotImplemented = 0x80004001u;

std::string code(tresult r) { return std::to_string(r); }

// Turns UTF-16 text into UTF-8, stopping at a zero or after the given size, since a full 128-unit
// field may lack a terminator. The letter 0xE9 takes the two-byte branch: 0xC0 | 3 gives 0xC3 and
// 0x80 | 0x29 gives 0xA9.
std::string narrow(const TChar* text, size_t size) {
  std::string out;
  for (size_t i = 0; i < size && text[i]; ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The mask with the n lowest speaker bits.
SpeakerArrangement lowestBits(int n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

}  // namespace

// Records the identity and leaves the library alone until init(). The module stays disabled until
// load() is nearly done, which makes process(), parameterChanged() and dspSettingsChanged() return
// early in the meantime.
ZimbleVST3::ZimbleVST3(const std::string& classId, const std::string& pluginName,
                       const std::string& vendor, const std::string& modulePath,
                       const std::string& typeId)
    : m_classId(classId), m_modulePath(modulePath), m_vendor(vendor), m_pluginName(pluginName) {
  setTypeId(typeId);
  setTypeName(pluginName);
  setHostedPluginFile(this, m_modulePath);
  setEditorKind(1);
  setFlags(getFlags() | kSyncableFlag | kFlagPresets);
  setEnabled(false);
  // process() compares the size of these vectors with their capacity before it appends an event,
  // so the audio thread drops events beyond the reserve instead of allocating.
  m_noteEvents.reserve(256);
  m_heldNoteOffs.reserve(256);
}

// A count of -1 on either side withdraws the whole request. load() reads the request once, before
// it lists the buses, so a call after loading has no effect on a plug-in already configured.
void ZimbleVST3::setChannelRequest(int32_t ins, int32_t outs) {
  if (ins == -1 || outs == -1) {
    m_hasChannelRequest = false;
    return;
  }
  m_requestedIns = ins;
  m_requestedOuts = outs;
  m_hasChannelRequest = true;
}

ZimbleContext* ZimbleVST3::context() {
  static NullZimbleContext none;
  ZimbleContext* c = getContext();
  return c != nullptr ? c : &none;
}

// Each base of the handler can sit at its own address, so every interface needs its own cast
// before it becomes a void pointer. The run loop is a separate object. An unknown id clears the
// result and answers kNoInterface.
tresult VST3ComponentHandler::queryInterface(const TUID iid, void** obj) {
  if (iid::FUnknown.matches(iid) || iid::IComponentHandler.matches(iid)) {
    *obj = static_cast<IComponentHandler*>(this);
  } else if (iid::IComponentHandler2.matches(iid)) {
    *obj = static_cast<IComponentHandler2*>(this);
  } else if (iid::IUnitHandler.matches(iid)) {
    *obj = static_cast<IUnitHandler*>(this);
  } else if (iid::IPlugFrame.matches(iid)) {
    *obj = static_cast<IPlugFrame*>(this);
  } else if (iid::IRunLoop.matches(iid)) {
    *obj = static_cast<IRunLoop*>(&runLoop_);
  } else {
    *obj = nullptr;
    return kNoInterface;
  }
  return kResultOk;
}

// Without DSP settings it falls back to blocks of 256 at 44100 Hz. prepareProcessData() allocates
// with the same fallback of 256; the two must agree, or the plug-in would be promised more samples
// than its buffers hold.
ProcessSetup ZimbleVST3::processSetup(bool offline, bool only32) const {
  DSPInfo* dsp = getDSPInfo();
  ProcessSetup setup{};
  setup.processMode = offline ? kOffline : kRealtime;
  setup.symbolicSampleSize = only32 ? kSample32 : kSample64;
  setup.maxSamplesPerBlock = dsp ? int32(dsp->bufferSize) : 256;
  setup.sampleRate = dsp ? double(dsp->sampleRate) : 44100.0;
  return setup;
}

// ---------------------------------------------------------------- init

bool ZimbleVST3::init(ZimbleContext* ctx, DSPInfo* dsp) {
  logInfo("attempting to load : " + m_pluginName);
  setContext(ctx);
  // Null when the context is not a board instance; fillProcessContext() tests it before asking for
  // a cycle stamp.
  m_instance = dynamic_cast<ZimbleInstance*>(ctx);
  Zimble::resetDSPInfo(dsp);
  // Plug-in code runs throughout load(), and an exception from it ends here as a failed load.
  // Whatever was acquired by then stays in the members, and the destructor gives it back.
  try {
    return load();
  } catch (const std::exception& e) {
    logError("VST3: " + m_pluginName + " failed while loading: " + e.what());
  } catch (...) {
    logError("VST3: " + m_pluginName + " failed while loading with an unknown exception");
  }
  return false;
}

// Failures end in two ways. Until the component exists, the factory and the library are given back
// on the spot. Afterwards the code leaves through commonExit(false), and the destructor terminates
// and releases what the members still hold. A new step must keep the members and their flags true
// to what was really done, because the destructor goes by them.
bool ZimbleVST3::load() {
  if (!fileExists(pluginLibraryPath(m_modulePath))) {
    ContextEvent box(5,
                     "Plugin found in VST3 cache but not on disk!\nPlease rescan your plugins "
                     "and retry!");
    context()->pushEvent(5, &box);
    setEditorKind(2);
    createChannels();
    return false;
  }
  VST3DLLCache* cache = VST3DLLCache::instance();
  bool initFailed = false;
  try {
    m_library = cache->load(m_modulePath, initFailed);
  } catch (...) {
    logError("loading exception for " + m_modulePath);
    return false;
  }
  if (!m_library) {
    logError("loading failed for " + m_modulePath);
    return false;
  }
  // Tells the destructor that one hold on the cached library is outstanding. Each early exit that
  // releases the library clears it again, so the same hold is not given back twice.
  m_libraryHeld = true;
  if (initFailed) {
    logError("loading error for " + m_modulePath);
    cache->release(m_modulePath, true);
    m_libraryHeld = false;
    m_library = nullptr;
    return false;
  }
  auto getFactory =
      reinterpret_cast<GetFactoryProc>(VST3DLLCache::symbol(m_library, "GetPluginFactory"));
  if (!getFactory) logError("no plugin factory!");
  m_factory = getFactory ? getFactory() : nullptr;
  if (!m_factory) {
    cache->release(m_modulePath, false);
    m_libraryHeld = false;
    m_library = nullptr;
    return false;
  }

  // 5. The component.
  ClassId cid{};
  fuidFromRegistryString(m_classId, cid);
  void* object = nullptr;
  const tresult created = m_factory->createInstance(cid.data(), iid::IComponent.data(), &object);
  // The output pointer counts only together with kResultOk; a plug-in that reports a failure but
  // wrote a pointer is treated as having made no component.
  m_component = created == kResultOk ? static_cast<IComponent*>(object) : nullptr;
  if (!m_component) {
    logError("failed to create component instance : " + code(created));
    m_factory->release();
    m_factory = nullptr;
    cache->release(m_modulePath, false);
    m_libraryHeld = false;
    m_library = nullptr;
    return false;
  }

  // 6. Waves components are terminated only in some versions.
  if (m_vendor == "Waves") {
    if (auto* factory2 = queryAs<IPluginFactory2>(m_factory, iid::IPluginFactory2)) {
      for (int32 i = 0; i < factory2->countClasses(); ++i) {
        PClassInfo2 info{};
        if (factory2->getClassInfo2(i, &info) != kResultOk) continue;
        if (fuidToRegistryString(info.cid) != m_classId) continue;
        // The fixed-size field may be filled to the end without a terminator, so its length is
        // bounded by the size of the array.
        const std::string version(info.version, strnlen(info.version, sizeof info.version));
        m_wavesTerminate = version.find("9.3") != std::string::npos ||
                           version.find("11.0") != std::string::npos ||
                           m_pluginName.find("NX") != std::string::npos ||
                           m_pluginName.find("Nx") != std::string::npos;
        break;
      }
      factory2->release();
    }
  }

  // 7. The processor.
  void* processor = nullptr;
  const tresult queried = m_component->queryInterface(iid::IAudioProcessor.data(), &processor);
  m_audioProcessor = static_cast<IAudioProcessor*>(processor);
  // A refused query ends the load. An answer of kResultOk with a null pointer is logged but goes
  // on without a processor, which is why later steps and process() test m_audioProcessor.
  if (queried != kResultOk || !m_audioProcessor) {
    logError("failed to get an audioprocessor for " + m_pluginName + " : " + code(queried));
    if (queried != kResultOk) {
      logError("Failed to create instance of " + m_pluginName);
      return commonExit(false);
    }
  }

  // 8. The component's initialize.
  if (const tresult r = m_component->initialize(VST3Host::instance()->context()); r != kResultOk) {
    logError("component failed to initialize! : " + code(r));
    if (m_audioProcessor) m_audioProcessor->release();
    m_audioProcessor = nullptr;
    m_component->release();
    m_component = nullptr;
    return commonExit(false);
  }
  m_componentInitialized = true;

  // 9. The controller.
  void* controller = nullptr;
  // A plug-in may be one object that is component and controller at once. It was initialized as
  // the component already, so it is not initialized again, and m_controllerInitialized stays unset
  // so that the destructor terminates it once, as the component.
  if (m_component->queryInterface(iid::IEditController.data(), &controller) == kResultOk &&
      controller) {
    m_controller = static_cast<IEditController*>(controller);
    logInfo(m_pluginName + " Controller is component");
    m_controllerIsComponent = true;
  } else {
    TUID controllerId{};
    // When the component names no controller class the load goes on without one, and
    // createParameters() then makes no parameters. A class that is named but cannot be created
    // ends the load.
    if (m_component->getControllerClassId(controllerId) == kResultOk) {
      void* made = nullptr;
      if (m_factory->createInstance(controllerId, iid::IEditController.data(), &made) !=
              kResultOk ||
          !made) {
        return commonExit(false);
      }
      m_controller = static_cast<IEditController*>(made);
      if (const tresult r = m_controller->initialize(VST3Host::instance()->context());
          r != kResultOk) {
        logError("controller failed to initialize! : " + code(r));
        m_controller->release();
        m_controller = nullptr;
        return commonExit(false);
      }
      m_controllerInitialized = true;
    }
  }
  if (m_controller) {
    // From here on the controller can call back into the module, before any parameter or value
    // slot exists; performEdit() and queueForProcessor() cope with both missing.
    if (const tresult r = m_controller->setComponentHandler(&m_handler); r != kResultOk) {
      logError("setComponentHandler failed: " + code(r));
      return commonExit(false);
    }
  }

  // 10. Mapping and units.
  logInfo("VST3 loaded " + m_pluginName + " by " + m_vendor);
  m_midiMapping = queryAs<IMidiMapping>(m_controller, iid::IMidiMapping);
  m_unitInfo = queryAs<IUnitInfo>(m_controller, iid::IUnitInfo);

  // 11-16. Buses.
  const int32 inputBuses = m_component->getBusCount(kAudio, kInput);
  const int32 outputBuses = m_component->getBusCount(kAudio, kOutput);
  // Must come before the buses are collected: an accepted arrangement changes the channel counts,
  // and those decide how many ports the module gets.
  if (m_hasChannelRequest && m_audioProcessor) requestBusConfiguration(inputBuses, outputBuses);
  std::vector<std::string> audioInNames, audioOutNames, midiInNames, midiOutNames;
  collectAudioBuses(kInput, audioInNames, m_audioInBuses);
  collectAudioBuses(kOutput, audioOutNames, m_audioOutBuses);
  collectEventBuses(kInput, midiInNames);
  collectEventBuses(kOutput, midiOutNames);
  // The index just behind the last audio channel: two stereo output buses take ports 0 to 3 and
  // leave 4. The port exists only if the latency read below is not 0; later code compares this
  // index with the number of audio outputs to find out.
  m_latencyPort = uint32_t(audioOutNames.size());

  // 18. Zynaptiq's plug-ins want their arrangements handed back.
  if (m_vendor == "Zynaptiq" && !m_hasChannelRequest && inputBuses > 1 && m_audioProcessor) {
    std::vector<SpeakerArrangement> ins(static_cast<size_t>(inputBuses));
    std::vector<SpeakerArrangement> outs(static_cast<size_t>(outputBuses));
    for (int32 i = 0; i < inputBuses; ++i)
      m_audioProcessor->getBusArrangement(kInput, i, ins[size_t(i)]);
    for (int32 i = 0; i < outputBuses; ++i)
      m_audioProcessor->getBusArrangement(kOutput, i, outs[size_t(i)]);
    m_audioProcessor->setBusArrangements(ins.data(), inputBuses, outs.data(), outputBuses);
  }

  // 19. Sample size, asked before the first set-up: a processor that refuses 64-bit samples
  // is set up for, and given, 32-bit ones.
  if (m_audioProcessor && m_audioProcessor->canProcessSampleSize(kSample64) != kResultOk) {
    logInfo(m_pluginName + " cannot process 64-bit samples: it processes 32-bit samples");
    m_only32Bit = true;
    if (m_audioProcessor->canProcessSampleSize(kSample32) != kResultOk)
      logError("cannot process sample32!");
  }

  // Processing set-up and latency, read while active after a set-up that succeeded.
  DSPInfo* dsp = getDSPInfo();
  m_offline = dsp && dsp->offline.load() != 0;
  uint32_t audioOutputs = uint32_t(audioOutNames.size());
  if (m_audioProcessor) {
    {
      // activate() and takeDown() expect the caller to hold this lock.
      MutexLocker hold(m_processLock);
      activate(false);
      const uint32 latency = m_audioProcessor->getLatencySamples();
      if (latency == kLatencyNotImplemented) {
        logError("getLatencySamples() returns kNotImplemented");
        m_latencySamples = 0;
      } else if (latency != 0) {
        // Both copies are kept: m_latencySamples is what start() compares a new reading with, and
        // m_latencyValue is the one process() reads for the output port.
        m_latencySamples = latency;
        m_latencyValue = double(latency);
        logInfo(m_pluginName + " adding an extra output for latency");
        ++audioOutputs;
      }
      takeDown(false);
    }
  }

  // 20. Ports.
  setPortCounts(PortKind::Sample, uint32_t(audioInNames.size()), audioOutputs);
  setPortCounts(PortKind::MIDI, uint32_t(midiInNames.size()), uint32_t(midiOutNames.size()));
  if (!createChannels()) return commonExit(false);
  for (size_t p = 0; p < audioInNames.size(); ++p)
    setPortName(kSideInput, uint32_t(p), audioInNames[p]);
  for (size_t i = 0; i < midiInNames.size(); ++i)
    setPortName(kSideInput, uint32_t(audioInNames.size() + i), midiInNames[i]);
  for (size_t p = 0; p < audioOutNames.size(); ++p)
    setPortName(kSideOutput, uint32_t(p), audioOutNames[p]);
  if (m_latencyPort < audioOutputs) setPortName(kSideOutput, m_latencyPort, kLatencyOutput);
  // Port names count through all outputs of the module, audio first. With two audio channels and a
  // latency output, audioOutputs is 3 and the first MIDI output is named at index 3.
  for (size_t i = 0; i < midiOutNames.size(); ++i)
    setPortName(kSideOutput, uint32_t(audioOutputs + i), midiOutNames[i]);

  // 21. Connection.
  auto* processorPoint = queryAs<IConnectionPoint>(m_audioProcessor, iid::IConnectionPoint);
  auto* controllerPoint = queryAs<IConnectionPoint>(m_controller, iid::IConnectionPoint);
  // The two halves are joined only if both offer a connection point, and in both directions. The
  // pointers are released right after, since the destructor queries them again to disconnect.
  if (processorPoint && controllerPoint) {
    if (const tresult r = processorPoint->connect(controllerPoint); r != kResultOk)
      logError("connect1 failed: " + code(r));
    if (const tresult r = controllerPoint->connect(processorPoint); r != kResultOk)
      logError("connect2 failed: " + code(r));
  }
  if (processorPoint) processorPoint->release();
  if (controllerPoint) controllerPoint->release();

  // 22. The component's state to the controller.
  if (m_controller) {
    // The controller starts with its own defaults, so the component's state is passed on to bring
    // them together. Writing leaves the stream at its end; without the seek back to 0 the
    // controller would read nothing. The final release() gives up the reference from creation.
    auto* stream = new MemoryStream;
    const tresult got = m_component->getState(stream);
    if (got == kResultOk) {
      stream->seek(0, kIBSeekSet, nullptr);
      const tresult set = m_controller->setComponentState(stream);
      // Controllers that keep nothing of the component's state refuse it: no fault.
      if (set != kResultOk && set != kNotImplemented)
        logInfo(m_pluginName + " setComponentState failed: " + code(set));
    } else if (got != kNotImplemented) {
      logError(m_pluginName + " getState failed: " + code(got));
    }
    stream->release();
  }

  // 24. Process data; 25. parameters, then loaded.
  prepareProcessData();
  const auto programParams = createParameters();
  readMidiMapping(uint32_t(midiInNames.size()));
  listPresets();
  mapProgramChanges(uint32_t(midiInNames.size()), programParams);
  setEnabled(true);
  // Values a board gave before the parameters existed. A saved state of the plug-in carries its
  // values exactly: those (and the preset choice, which would reload a program) wait for
  // postLoad, which restores them only when no state reached the component.
  if (holdsSavedState()) {
    applyLateParametersDeferring(*this,
                                 [](int32_t id) { return id >= 0 || id == kParamPresetNumber; });
  } else {
    applyLateParameters(*this, true);
  }
  return commonExit(true);
}

// Both a finished load and a late failure pass through here. The factory is no longer needed once
// the objects are made. The idle listener is registered on failure too, and m_idleRegistered lets
// the destructor remove it without regard to the enabled flag.
bool ZimbleVST3::commonExit(bool loaded) {
  logInfo("m_ccToParam count : " + std::to_string(m_ccToParam.size()));
  logInfo("m_pbToParam count : " + std::to_string(m_pbToParam.size()));
  logInfo("m_cpToParam count : " + std::to_string(m_cpToParam.size()));
  logInfo("m_pcToParam count : " + std::to_string(m_pcToParam.size()));
  if (m_factory) {
    m_factory->release();
    m_factory = nullptr;
  }
  context()->addGuiIdleListener(this);
  m_idleRegistered = true;
  // A plug-in that did not load is no working module: the board disables it.
  return loaded;
}

void ZimbleVST3::collectAudioBuses(BusDirection dir, std::vector<std::string>& names,
                                   std::map<int32_t, std::pair<uint32_t, uint32_t>>& buses) {
  // One port is made per channel, all carrying the bus name, and the map keeps the first port and
  // the channel count of a bus. A stereo main bus and a mono side chain give {0: (0, 2)}, {1: (2,
  // 1)} and three names. process() uses the map to find the port behind a channel.
  const bool input = dir == kInput;
  const int32 count = m_component->getBusCount(kAudio, dir);
  for (int32 i = 0; i < count; ++i) {
    BusInfo bus{};
    if (const tresult r = m_component->getBusInfo(kAudio, dir, i, bus); r != kResultOk) {
      logError(std::string(input ? "error while querying input audio bus "
                                 : "error while querying output audio bus ") +
               std::to_string(i) + ": " + code(r));
      continue;
    }
    const std::string name = narrow(bus.name, 128);
    // A negative count becomes 0 before the conversion; as an unsigned number it would turn into
    // billions of ports.
    const uint32_t channels = uint32_t(std::max(bus.channelCount, 0));
    buses[i] = {uint32_t(names.size()), channels};
    for (uint32_t c = 0; c < channels; ++c) names.push_back(name);
    logInfo(std::string(bus.busType == kMain
                            ? (input ? "audio main input bus : " : "audio main output bus : ")
                            : (input ? "audio aux input bus : " : "audio aux output bus : ")) +
            std::to_string(i) + " " + name + " has " + std::to_string(bus.channelCount) +
            " channels");
    if (!(bus.flags & kDefaultActive)) logInfo("and is inactive by default");
    // Buses that are inactive by default are switched on too, since they get ports like the
    // others.
    if (const tresult r = m_component->activateBus(kAudio, dir, i, true); r != kResultOk)
      logError("activateBus failed: " + code(r));
  }
}

void ZimbleVST3::collectEventBuses(BusDirection dir, std::vector<std::string>& names) {
  // A bus that cannot be queried still gets a name. The MIDI port number doubles as the event bus
  // index in process(), so leaving one out would shift every later bus by one.
  const bool input = dir == kInput;
  const int32 count = m_component->getBusCount(kEvent, dir);
  for (int32 i = 0; i < count; ++i) {
    BusInfo bus{};
    if (const tresult r = m_component->getBusInfo(kEvent, dir, i, bus); r != kResultOk) {
      logError(std::string(input ? "error while querying input event bus "
                                 : "error while querying output event bus ") +
               std::to_string(i) + " : " + code(r));
      names.push_back(input ? "MIDI In" : "MIDI Out");
      continue;
    }
    const std::string name = narrow(bus.name, 128);
    names.push_back(name);
    logInfo(std::string(bus.busType == kMain
                            ? (input ? "event main input bus : " : "event main output bus : ")
                            : (input ? "event aux input bus : " : "event aux output bus : ")) +
            std::to_string(i) + " " + name + " has " + std::to_string(bus.channelCount) +
            " channels");
    if (!(bus.flags & kDefaultActive)) logInfo("and is inactive by default");
    if (const tresult r = m_component->activateBus(kEvent, dir, i, true); r != kResultOk)
      logError("activateBus failed: " + code(r));
    logInfo(std::string(input ? "event input bus " : "event output bus ") + std::to_string(i) +
            " channel count: " + std::to_string(bus.channelCount));
  }
}

// ---------------------------------------------------------------- bus configuration request

bool ZimbleVST3::attemptArrangement(int32 inputBuses, int32 outputBuses, SpeakerArrangement in,
                                    SpeakerArrangement out, bool& inputsAccepted,
                                    bool& outputsAccepted) {
  // Gives all inputs one arrangement and all outputs another, then reads them back. What the
  // plug-in reports afterwards decides, not the result of the set call. With no buses on a side
  // the loop does not run, and that side counts as accepted.
  std::vector<SpeakerArrangement> ins(size_t(inputBuses), in), outs(size_t(outputBuses), out);
  m_audioProcessor->setBusArrangements(ins.data(), inputBuses, outs.data(), outputBuses);
  ++m_busSearch.attempts;
  inputsAccepted = outputsAccepted = true;
  for (int32 i = 0; i < inputBuses; ++i) {
    SpeakerArrangement got = 0;
    m_audioProcessor->getBusArrangement(kInput, i, got);
    inputsAccepted = inputsAccepted && got == in;
  }
  for (int32 i = 0; i < outputBuses; ++i) {
    SpeakerArrangement got = 0;
    m_audioProcessor->getBusArrangement(kOutput, i, got);
    outputsAccepted = outputsAccepted && got == out;
  }
  return inputsAccepted && outputsAccepted;
}

// Looks for an arrangement pair with the requested channel counts that the plug-in takes over
// unchanged. It tries candidates from the end of the standard table towards its start and learns
// from each refusal, so that it need not go through all combinations. It ends at the first
// accepted pair or when no new pair is left.
void ZimbleVST3::requestBusConfiguration(int32 inputBuses, int32 outputBuses) {
  const int ins = m_requestedIns;
  const int outs = m_requestedOuts;
  const auto large = [](int n) { return n == 32 || n == 48 || n == 64; };
  // For these counts a single attempt is made with the lowest bits set, 32 channels giving
  // 0xFFFFFFFF, and the answer is not examined. The buses collected afterwards show what the
  // plug-in settled on.
  if ((ins == 0 || large(ins)) && large(outs)) {
    std::vector<SpeakerArrangement> inList(size_t(inputBuses), lowestBits(ins));
    std::vector<SpeakerArrangement> outList(size_t(outputBuses), lowestBits(outs));
    m_audioProcessor->setBusArrangements(inList.data(), inputBuses, outList.data(), outputBuses);
    ++m_busSearch.attempts;
    return;
  }
  std::vector<SpeakerArrangement> a, b;
  for (const SpeakerArrangementEntry& e : kStandardArrangements) {
    if (speakerCount(e.mask) == ins) a.push_back(e.mask);
    if (speakerCount(e.mask) == outs) b.push_back(e.mask);
  }
  using Pair = std::pair<SpeakerArrangement, SpeakerArrangement>;
  // Refusals are remembered at three levels: an input arrangement, an output arrangement, or just
  // the combination of the two. The set of tried pairs is what guarantees that the loop ends.
  std::set<SpeakerArrangement> rejectedIns, rejectedOuts;
  std::set<Pair> rejectedPairs, tried;
  SpeakerArrangement in = 0, out = 0;
  // Picks the last usable entry. With none left it leaves the value as it was, so the same pair
  // comes up again, the insert into the tried set fails, and the search stops.
  const auto lastOf = [](const std::vector<SpeakerArrangement>& list, auto usable,
                         SpeakerArrangement& value) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      if (usable(*it)) {
        value = *it;
        return true;
      }
    }
    return false;
  };
  while (true) {
    if (ins > 0 && outs > 0) {
      // Pairs the latest usable input with an output not yet refused beside it. If no output is
      // left for that input, the input is passed over for this round only and the next one is
      // considered. The round ends with a pair or when the inputs run out.
      std::set<SpeakerArrangement> passed;
      while (true) {
        const bool freshIn = lastOf(
            a, [&](SpeakerArrangement x) { return !rejectedIns.count(x) && !passed.count(x); }, in);
        const bool gotOut = lastOf(
            b,
            [&](SpeakerArrangement x) {
              return !rejectedOuts.count(x) && !rejectedPairs.count({in, x});
            },
            out);
        if (gotOut || !freshIn) break;
        passed.insert(in);
      }
    } else if (ins > 0) {
      lastOf(
          a, [&](SpeakerArrangement x) { return !rejectedIns.count(x); }, in);
    } else if (outs > 0) {
      lastOf(
          b, [&](SpeakerArrangement x) { return !rejectedOuts.count(x); }, out);
    }
    // Every candidate tried: the plug-in keeps the arrangements it reports.
    if (!tried.insert({in, out}).second) return;
    bool inputsAccepted = false, outputsAccepted = false;
    if (attemptArrangement(inputBuses, outputBuses, in, out, inputsAccepted, outputsAccepted)) {
      m_busSearch.accepted = true;
      return;
    }
    // If one side was accepted, the other side's arrangement is at fault and is dropped for good.
    // If both were refused, only the pair is: after (A2, B2) fails on both sides, (A2, B1) is
    // still tried. Without input buses the input side counts as accepted by default, so the output
    // is the one to drop.
    if (inputBuses > 0) {
      if (inputsAccepted) {
        rejectedOuts.insert(out);
      } else if (outputsAccepted) {
        rejectedIns.insert(in);
      } else {
        rejectedPairs.insert({in, out});
      }
    } else {
      rejectedOuts.insert(out);
    }
  }
}

// ---------------------------------------------------------------- process data

void ZimbleVST3::prepareProcessData() {
  // Allocates zeroed buffers for one block and points the process data at the module's queues and
  // event lists. Existing buffers are not freed here, so freeProcessData() has to run first when
  // settings change. The sample size chosen in load() decides which of the two buffer pointers is
  // used, in process() as well.
  DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp ? dsp->bufferSize : 256;
  m_processData.processMode = m_offline ? kOffline : kRealtime;
  m_processData.symbolicSampleSize = m_only32Bit ? kSample32 : kSample64;
  m_processData.numSamples = int32(block);
  m_processData.numInputs = int32(m_audioInBuses.size());
  m_processData.numOutputs = int32(m_audioOutBuses.size());
  const auto makeBuses = [this,
                          block](const std::map<int32_t, std::pair<uint32_t, uint32_t>>& buses) {
    auto* list = new AudioBusBuffers[buses.size()]();
    size_t k = 0;
    for (const auto& [index, bus] : buses) {
      AudioBusBuffers& b = list[k++];
      b.numChannels = int32(bus.second);
      b.silenceFlags = 0;
      if (m_only32Bit) {
        b.channelBuffers32 = new Sample32*[bus.second];
        for (uint32_t c = 0; c < bus.second; ++c) b.channelBuffers32[c] = new Sample32[block]();
      } else {
        b.channelBuffers64 = new Sample64*[bus.second];
        for (uint32_t c = 0; c < bus.second; ++c) b.channelBuffers64[c] = new Sample64[block]();
      }
    }
    return list;
  };
  m_processData.inputs = makeBuses(m_audioInBuses);
  m_processData.outputs = makeBuses(m_audioOutBuses);
  // The plug-in keeps working on these same member objects; process() fills them before the call
  // and empties them after it, so the pointers need setting only with the buffers.
  m_processData.inputParameterChanges = &m_inputChanges;
  m_processData.outputParameterChanges = &m_outputChanges;
  m_processData.inputEvents = &m_inputEvents;
  m_processData.outputEvents = &m_outputEvents;
  m_processData.processContext = &m_processContext;
}

// Walks the arrays by the counts stored in the process data itself, so it frees what was allocated
// even if the bus maps or the block size are different by now. m_only32Bit must not change between
// allocation and this call.
void ZimbleVST3::freeProcessData() {
  const auto freeBuses = [this](AudioBusBuffers* list, int32 count) {
    if (!list) return;
    for (int32 k = 0; k < count; ++k) {
      AudioBusBuffers& b = list[k];
      for (int32 c = 0; c < b.numChannels; ++c) {
        if (m_only32Bit) {
          delete[] b.channelBuffers32[c];
        } else {
          delete[] b.channelBuffers64[c];
        }
      }
      if (m_only32Bit) {
        delete[] b.channelBuffers32;
      } else {
        delete[] b.channelBuffers64;
      }
    }
    delete[] list;
  };
  freeBuses(m_processData.inputs, m_processData.numInputs);
  freeBuses(m_processData.outputs, m_processData.numOutputs);
  // Nulling the lists makes a second call harmless, as an absent list is skipped.
  m_processData.inputs = m_processData.outputs = nullptr;
}

// ---------------------------------------------------------------- parameters

std::map<int32_t, std::pair<int32_t, std::string>> ZimbleVST3::unitsOfController() const {
  // Maps a unit id to its parent's id and its own name. Units that cannot be read are left out,
  // and a repeated id keeps its first entry. Without unit information the map is empty, and
  // parameter names stay plain titles.
  std::map<int32_t, std::pair<int32_t, std::string>> units;
  if (!m_unitInfo) return units;
  for (int32 i = 0; i < m_unitInfo->getUnitCount(); ++i) {
    UnitInfo unit{};
    if (m_unitInfo->getUnitInfo(i, unit) != kResultOk) continue;
    units.emplace(unit.id, std::make_pair(unit.parentUnitId, narrow(unit.name, 128)));
  }
  return units;
}

std::string ZimbleVST3::parameterName(
    const ParameterInfo& info,
    const std::map<int32_t, std::pair<int32_t, std::string>>& units) const {
  // Puts the names of the enclosing units in front of the title. "Cutoff" in unit "Filter", whose
  // parent is "Synth" directly below the root, becomes "Synth - Filter - Cutoff". The ids 0 and -1
  // end the climb without adding a name, and so does an unknown unit.
  std::string name = narrow(info.title, 128);
  int32_t unit = info.unitId;
  // Up the unit chain to the root; a chain that loops ends after as many steps as units.
  for (size_t steps = 0; unit != 0 && unit != -1 && steps <= units.size(); ++steps) {
    const auto it = units.find(unit);
    if (it == units.end()) break;
    name = it->second.second + " - " + name;
    unit = it->second.first;
  }
  return name;
}

// Makes a module parameter for every entry the controller can describe and gives its id a slot for
// passing values between threads. The returned pairs hold the id and unit of each program change
// parameter, for mapProgramChanges().
std::vector<std::pair<ParamID, int32>> ZimbleVST3::createParameters() {
  std::vector<std::pair<ParamID, int32>> programParams;
  if (!m_controller) return programParams;
  const int32 count = m_controller->getParameterCount();
  const auto units = unitsOfController();
  logInfo(std::to_string(count) + " parameters");
  int32 automatableReadOnly = 0;
  for (int32 i = 0; i < count; ++i) {
    ParameterInfo info{};
    if (const tresult r = m_controller->getParameterInfo(i, info); r != kResultOk) {
      logError("error while trying to get parameter info " + std::to_string(i) + " : " + code(r));
      continue;
    }
    // Meters and other outputs are often flagged both: they are read-only here.
    if ((info.flags & kCanAutomate) && (info.flags & kIsReadOnly)) ++automatableReadOnly;
    const double value = m_controller->getParamNormalized(info.id);
    // A stepped parameter moves by one part of its 0 to 1 range: 4 steps give 0.25. A step count
    // of 0 means continuous and gets 0.001.
    const double step = info.stepCount >= 1 ? 1.0 / info.stepCount : 0.001;
    auto* p = new Parameter(this, int32_t(info.id), parameterName(info, units), value, 1, true,
                            narrow(info.units, 128), 3, 0.0, 1.0, step, kScalingLinear, "");
    const bool readOnly = (info.flags & kIsReadOnly) != 0;
    const bool exposed = (info.flags & kCanAutomate) != 0 && !readOnly;
    p->setExposed(exposed);
    p->setSecondExposed(exposed);
    // A read-only value is the plug-in's to give: the board neither keeps nor restores it.
    if (readOnly) {
      p->setSaveable(false);
      m_readOnlyParams.insert(info.id);
    }
    Parameter* stored = insertParameter(p);
    // The pool lists the parameters that can be linked and addressed: the exposed ones.
    if (stored->isExposed()) ParameterPool::instance()->addParameter(stored);
    // Slots are numbered without gaps in order of first appearance. An id that is listed twice
    // keeps its first slot, so m_slotIds and m_slotOfId remain exact inverses of each other.
    if (m_slotOfId.emplace(info.id, uint32_t(m_slotIds.size())).second)
      m_slotIds.push_back(info.id);
    if (info.flags & kIsProgramChange) {
      logInfo("param " + std::to_string(info.id) + " is program change, step count is " +
              std::to_string(info.stepCount));
      programParams.emplace_back(info.id, info.unitId);
      // The root unit's first program parameter with a step count other than 0 is the one
      // presetChosen() drives. One with 0 steps may be replaced by a later one, since a program
      // number could not be divided by its count.
      if (info.unitId == 0 && m_programChangeSteps == 0) {
        m_programChangeParam = info.id;
        m_programChangeSteps = info.stepCount;
      }
    }
  }
  if (automatableReadOnly > 0)
    logInfo(m_pluginName + ": " + std::to_string(automatableReadOnly) +
            " parameters flagged automatable and read-only are kept read-only");
  // Room for a change of every parameter in one cycle without allocating.
  m_inputChanges.setQueueCount(count);
  m_outputChanges.setQueueCount(count);
  // The array is made once the number of ids is known and stays at that size, because other
  // threads reach into it by index. Until then the pointer is null, which the draining methods
  // test.
  m_valueSlots = std::make_unique<ValueSlot[]>(m_slotIds.size());
  return programParams;
}

// Collects the plug-in's own programs first and preset files after them, then makes the preset
// parameter choose among them. A program carries its number and no file; a file carries -1 as its
// number, and presetChosen() tells them apart by that.
void ZimbleVST3::listPresets() {
  std::vector<Preset> presets;
  if (m_unitInfo) {
    const int32 lists = m_unitInfo->getProgramListCount();
    logInfo("there are " + std::to_string(lists) + " program lists");
    ProgramListID chosen = 0;
    if (lists > 0 && m_vendor != "iZotope, Inc.") {
      UnitInfo root{};
      // Normally the list belonging to the first unit is offered; if that unit cannot be read, -1
      // is compared with the list ids instead. For the vendor named above the choice stays at list
      // id 0. The other lists are only logged.
      chosen = m_unitInfo->getUnitInfo(0, root) == kResultOk ? root.programListId : -1;
    }
    for (int32 l = 0; l < lists; ++l) {
      ProgramListInfo list{};
      if (m_unitInfo->getProgramListInfo(l, list) != kResultOk) continue;
      logInfo("program list : " + std::to_string(list.id) + " has " +
              std::to_string(list.programCount) + " programs ");
      for (int32 j = 0; j < list.programCount; ++j) {
        String128 text{};
        m_unitInfo->getProgramName(list.id, j, text);
        const std::string name = narrow(text, 128);
        logInfo("program " + std::to_string(j) + " is " + name);
        if (list.id == chosen) presets.push_back({j, name, "", name});
      }
    }
    std::vector<std::string> files;
    listPresetFiles(files);
    std::vector<std::string> folders;
    for (int kind = 0; kind < 3; ++kind) {
      std::string folder;
      if (presetsFolder(kind, folder, false)) folders.push_back(folder);
    }
    for (const std::string& file : files) {
      std::string name;
      fileNameOf(name, file, true);
      // The menu label: the path below the preset folder holding it.
      std::string label = name;
      for (const std::string& folder : folders) {
        // The slash in the comparison keeps "/p/Synth" from matching a file in "/p/Synth2". For
        // the folder "/p/Synth", the file "/p/Synth/Bass/Deep.vstpreset" gets the label
        // "Bass/Deep". A file below none of the folders keeps its plain name.
        if (file.rfind(folder + "/", 0) != 0) continue;
        label = file.substr(folder.size() + 1);
        label.resize(label.size() - std::string(".vstpreset").size());
        break;
      }
      presets.push_back({-1, name, file, label});
    }
  }
  publishPresets(std::move(presets));
  const std::vector<Preset>& listed = this->presets();
  Parameter* number = getParameter(kParamPresetNumber);
  if (number == nullptr) return;
  // An empty list hides the parameter and leaves here, because size() - 1 below would wrap around.
  // With 5 presets the maximum becomes 4.
  if (listed.empty()) {
    number->setExposed(false);
    number->setSecondExposed(false);
    return;
  }
  number->setExposed(true);
  number->setSecondExposed(true);
  number->setMax(double(listed.size() - 1));
  std::vector<std::string> names;
  for (const Preset& preset : listed) names.push_back(preset.name);
  number->clearChoices();
  number->addChoices(names);
}

void ZimbleVST3::presetChosen(Parameter* number) {
  int32_t p = 0;
  number->getValue(p);
  const std::vector<Preset>& listed = presets();
  if (p < 0 || size_t(p) >= listed.size()) return;
  const Preset& preset = listed[size_t(p)];
  if (preset.program == -1) {
    // Files are read on the GUI thread, where the board runs the posted command.
    postModuleCommand(*this, "VST3_LoadPreset", preset.file);
  } else if (m_programChangeSteps > 0) {
    // A program is chosen by its normalized position: program 64 with 127 steps becomes 64/127,
    // about 0.504. Without a usable program parameter the choice has no effect on the plug-in.
    handOver(m_programChangeParam, double(preset.program) / double(m_programChangeSteps));
  }
}

// Leaves one value for both the processor and the controller, without a lock. The value is stored
// before the flag is raised, and the reader lowers the flag before it reads, so a newer value is
// either read at once or raises the flag again. A raised flag means that the index is waiting
// already, so quick changes take one place in the list. Ids without a slot are ignored.
void ZimbleVST3::handOver(ParamID id, double value) {
  auto slot = m_slotOfId.find(id);
  if (slot == m_slotOfId.end()) return;
  const uint32_t i = slot->second;
  m_valueSlots[i].value.store(value);
  m_valueSlots[i].controllerValue.store(value);
  if (!m_valueSlots[i].toProcessor.exchange(true) && !m_toProcessor.indexes.push(i))
    m_toProcessor.overflow.store(true);
  if (!m_valueSlots[i].toController.exchange(true) && !m_toController.indexes.push(i))
    m_toController.overflow.store(true);
}

void ZimbleVST3::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // Any thread: the open window shows a built-in parameter's change at its next idle tick.
  if (id < 0 && id > -static_cast<int32_t>(ChangedParameterFlags::kNegativeIds))
    m_windowChanges.mark(id);
  // While the module is disabled, during loading above all, the base class has stored the value
  // but the plug-in gets nothing; load() applies the late values itself.
  if (parameter == nullptr || !isEnabled()) return;
  // The user's value or preset makes the plug-in's own state the one to save.
  if ((id >= 0 || id == kParamPresetNumber) && isUsersEdit(parameter)) m_lastState.release();
  if (id == kParamPresetNumber) {
    presetChosen(parameter);
    return;
  }
  // Plug-in ids of 2^31 and above are negative here: left alone like the built-in ones.
  double value = 0;
  if (id < 0 || m_readOnlyParams.count(ParamID(id)) != 0 || !parameter->getValue(value)) return;
  handOver(ParamID(id), value);
}

// True for parameters whose value comes from elsewhere: MIDI controllers the plug-in maps, or the
// plug-in itself for read-only ones.
bool ZimbleVST3::keepsFromGenerating(const Parameter& parameter) const {
  const ParamID id = ParamID(parameter.getId());
  return m_midiMappedParams.count(id) != 0 || m_readOnlyParams.count(id) != 0;
}

// The processor's half of handOver(), for values that came from the controller and need not go
// back to it. The slot array is tested as well, since a controller may edit while load() is still
// building the parameters.
void ZimbleVST3::queueForProcessor(ParamID id, double value) {
  auto slot = m_slotOfId.find(id);
  if (slot == m_slotOfId.end() || !m_valueSlots) return;
  const uint32_t i = slot->second;
  m_valueSlots[i].value.store(value);
  if (!m_valueSlots[i].toProcessor.exchange(true) && !m_toProcessor.indexes.push(i))
    m_toProcessor.overflow.store(true);
}

// ---------------------------------------------------------------- the plug-in's edits

tresult VST3ComponentHandler::performEdit(ParamID id, ParamValue value) {
  module_.performEdit(id, value);
  return kResultOk;
}

tresult VST3ComponentHandler::endEdit(ParamID) {
  // The board hears of a change at the end of a gesture rather than at each performEdit(), so
  // dragging a knob through a hundred values sends one event.
  module_.markModified();
  return kResultOk;
}

tresult VST3ComponentHandler::setDirty(TBool state) {
  if (state) module_.markModified();
  return kResultOk;
}

tresult VST3ComponentHandler::requestOpenEditor(FIDString) {
  logInfo("requestOpenEditor");
  return kResultOk;
}

tresult VST3ComponentHandler::notifyProgramListChange(ProgramListID, int32) {
  logInfo("notifyProgramListChange");
  return kResultOk;
}

tresult VST3ComponentHandler::restartComponent(int32 flags) {
  module_.restartComponent(flags);
  return kResultOk;
}

void ZimbleVST3::markModified() {
  // The plug-in's own edit: its state is the one to save.
  m_lastState.release();
  context()->pushEvent(1, nullptr);
}

// Takes a value the controller already has: it is stored in the parameter, announced to listeners,
// and queued for the processor alone. Read-only values are shown but not queued. An id without a
// parameter can still be queued if it has a slot.
void ZimbleVST3::performEdit(ParamID id, double value) {
  if (Parameter* p = getParameter(int32_t(id))) {
    // While the window learns, the parameter the user moves in the plug-in's editor is the one.
    if (m_parameterUpdateCallback != nullptr) m_parameterUpdateCallback->parameterTouched(p);
    // Stored without the module's own change handling: the controller made the value.
    Zimble::setParameterDouble(p, value);
    fireParameterUpdate(p, false);
  }
  if (m_readOnlyParams.count(id) == 0) queueForProcessor(id, value);
}

// Acts on changed values, changed latency and changed titles; the remaining flags tested here are
// only logged. Several flags may come in one call, and each is handled on its own.
void ZimbleVST3::restartComponent(int32 flags) {
  const std::string name = getName();
  if (flags & kMidiCCAssignmentChanged) logError(name + " kMidiCCAssignmentChanged");
  if (flags & kReloadComponent) logError(name + " kReloadComponent");
  if (flags & kIoChanged) logError(name + " kIoChanged");
  if ((flags & kParamValuesChanged) && m_controller) {
    std::vector<Parameter*> parameters;
    collectAllParameters(parameters);
    // Sorting by id makes the updates go out in a fixed order, whatever order the parameters were
    // collected in.
    std::sort(parameters.begin(), parameters.end(),
              [](Parameter* a, Parameter* b) { return a->getId() < b->getId(); });
    // Values the parameters hold already, and read-only ones, are no edit of the board.
    bool moved = false;
    for (Parameter* p : parameters) {
      double now = 0;
      if (p->getId() < 0 || !p->getValue(now)) continue;
      double v = now;
      // A controller that throws ends the loop, as the rest of its values would come from the same
      // failing object. Updates made up to that point stay.
      if (!m_faults.run("getParamNormalized",
                        [&] { v = m_controller->getParamNormalized(ParamID(p->getId())); }))
        break;
      if (v == now) continue;
      if (movesBoardValue(p, v)) moved = true;
      Zimble::setParameterDouble(p, v);
      fireParameterUpdate(p, false);
    }
    // All changes of one restart count as a single edit, and only if at least one of them moves a
    // value of the board.
    if (moved) markModified();
  }
  if ((flags & kLatencyChanged) && m_audioProcessor) {
    const uint32 latency = m_audioProcessor->getLatencySamples();
    m_latencySamples = latency;
    m_latencyValue.store(double(latency));
    logInfo(name + " kLatencyChanged to " + std::to_string(latency));
  }
  if ((flags & kParamTitlesChanged) && m_controller) {
    const auto units = unitsOfController();
    const int32 count = m_controller->getParameterCount();
    for (int32 k = 0; k < count; ++k) {
      ParameterInfo info{};
      if (m_controller->getParameterInfo(k, info) != kResultOk) continue;
      Parameter* p = getParameter(int32_t(info.id));
      if (p == nullptr) continue;
      p->setName(parameterName(info, units));
      // Whether a parameter is read-only was settled at load and is not taken from the new flags.
      // The exposed state and the pool change together below, so that the pool goes on listing
      // exactly the exposed parameters.
      const bool automatable =
          (info.flags & kCanAutomate) != 0 && m_readOnlyParams.count(info.id) == 0;
      if (p->isExposed() && !automatable) {
        p->setExposed(false);
        ParameterPool::instance()->removeParameter(p);
      } else if (!p->isExposed() && automatable) {
        p->setExposed(true);
        ParameterPool::instance()->addParameter(p);
      }
      const double step = info.stepCount >= 1 ? 1.0 / info.stepCount : 0.001;
      if (p->getStep() != step) p->setStep(step);
    }
  }
  if (flags & kNoteExpressionChanged) logError(name + " kNoteExpressionChanged");
  if (flags & kIoTitlesChanged) logError(name + " kIoTitlesChanged");
  if (flags & kRoutingInfoChanged) logError(name + " kRoutingInfoChanged");
}

// Hands each waiting value to the given function and leaves the list empty. It serves both
// directions; the member pointers pick the flag and the value that belong to one of them. An index
// whose flag is already down is skipped, so a value is not delivered twice.
template <class Give>
void ZimbleVST3::drainValues(WaitingValues& waiting, std::atomic<bool> ValueSlot::*flag,
                             std::atomic<double> ValueSlot::*value, Give give) {
  uint32_t i = 0;
  while (waiting.indexes.pop(i)) {
    if ((m_valueSlots[i].*flag).exchange(false)) give(m_slotIds[i], (m_valueSlots[i].*value).load());
  }
  // A full list loses indexes but not values: their flags are still up, so one pass over all slots
  // finds them. The overflow mark is taken down before the pass, so a push that fails meanwhile
  // marks it again for the next drain.
  if (waiting.overflow.exchange(false)) {
    for (i = 0; i < m_slotIds.size(); ++i) {
      if ((m_valueSlots[i].*flag).exchange(false))
        give(m_slotIds[i], (m_valueSlots[i].*value).load());
    }
  }
}

// Passes what the processor changed during the block on to the controller. Only the last point of
// a queue is kept, and only the controller's value is written, so a board value still waiting for
// the processor in the same slot is not overwritten.
void ZimbleVST3::queueOutputChanges() {
  for (int32 q = 0; q < m_outputChanges.getParameterCount(); ++q) {
    IParamValueQueue* queue = m_outputChanges.getParameterData(q);
    if (queue == nullptr || queue->getPointCount() <= 0) continue;
    int32 offset = 0;
    ParamValue value = 0;
    if (queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk) continue;
    const auto slot = m_slotOfId.find(queue->getParameterId());
    if (slot == m_slotOfId.end() || !m_valueSlots) continue;
    // The latest value wins; the controller gets it at the GUI idle tick.
    const uint32_t i = slot->second;
    m_valueSlots[i].controllerValue.store(value);
    if (!m_valueSlots[i].toController.exchange(true) && !m_toController.indexes.push(i))
      m_toController.overflow.store(true);
  }
}

// Asks the plug-in which parameter each MIDI controller drives, for every channel of every event
// input, and keeps the answers in maps that process() can search without calling the plug-in. Ids
// with no parameter are mapped as well.
void ZimbleVST3::readMidiMapping(uint32_t midiInputs) {
  if (!m_midiMapping || !m_component) return;
  std::set<ParamID> unlisted;
  for (uint32_t bus = 0; bus < midiInputs; ++bus) {
    BusInfo info{};
    if (const tresult r = m_component->getBusInfo(kEvent, kInput, int32(bus), info); r != kResultOk) {
      logError("getBusInfo " + std::to_string(bus) + " failed: " + code(r));
      continue;
    }
    // A channel count of 0 is read as the 16 channels of a MIDI port.
    const uint32_t channels = uint8_t(info.channelCount) == 0 ? 16 : uint8_t(info.channelCount);
    for (uint32_t channel = 0; channel < channels; ++channel) {
      // Controllers 0 to 127, then pitch bend, then channel pressure.
      for (uint32_t number = 0; number < 130; ++number) {
        const CtrlNumber ctrl = CtrlNumber(number < 128 ? number : number == 128 ? uint32_t(kPitchBend) : uint32_t(kAfterTouch));
        ParamID id = 0;
        if (m_midiMapping->getMidiControllerAssignment(int32(bus), int16(channel), ctrl, id) != kResultOk)
          continue;
        const std::string where = " of channel " + std::to_string(channel) + " on bus " + std::to_string(bus);
        if (getParameter(int32_t(id)) == nullptr) {
          logInfo("NEW PARAMETER : " + std::to_string(id) +
                  (number < 128 ? " for CC " + std::to_string(number) : number == 128 ? " for PB" : " for CP") +
                  where);
          unlisted.insert(id);
        }
        auto& map = number < 128 ? m_ccToParam : number == 128 ? m_pbToParam : m_cpToParam;
        // Controller 74 on channel 2 of bus 0 is stored under midiKey(0, 2, 74). Pitch bend and
        // pressure have maps of their own and use 0 as the number; process() must build its keys
        // the same way.
        map.emplace(midiKey(bus, channel, number < 128 ? number : 0), id);
        m_midiMappedParams.insert(id);
      }
    }
  }
  // Mapped ids without a parameter still get their points: room for their queues too.
  if (!unlisted.empty()) {
    m_inputChanges.setQueueCount(m_controller->getParameterCount() + int32(unlisted.size()));
  }
}

// Finds for each MIDI channel the unit it plays and ties program changes on that channel to the
// program parameter of that unit. If a unit has several such parameters, emplace() keeps the
// first.
void ZimbleVST3::mapProgramChanges(uint32_t midiInputs,
                                   const std::vector<std::pair<ParamID, int32>>& programParams) {
  if (!m_unitInfo || programParams.empty()) return;
  for (uint32_t bus = 0; bus < midiInputs; ++bus) {
    for (int32 channel = 0; channel < 16; ++channel) {
      UnitID unit = 0;
      if (m_unitInfo->getUnitByBus(kEvent, kInput, int32(bus), channel, unit) != kResultOk) continue;
      for (const auto& [id, unitId] : programParams) {
        if (unitId == unit) m_pcToParam.emplace(midiKey(bus, uint32_t(channel), 0), id);
      }
    }
  }
}

// Under m_processLock.
void ZimbleVST3::drainToProcessor() {
  if (!m_valueSlots) return;
  // Board values carry no position within the block and are set at offset 0. Points added between
  // cycles stay in m_inputChanges until process() has handed them over and cleared it.
  drainValues(m_toProcessor, &ValueSlot::toProcessor, &ValueSlot::value, [this](ParamID id, double value) {
    int32 index = 0;
    if (IParamValueQueue* queue = m_inputChanges.addParameterData(id, index)) {
      queue->addPoint(0, value, index);
    }
  });
}

void ZimbleVST3::onGuiIdle(double) {
  // A plug-in that does not process gets its values here (the next cycle hands them over).
  {
    // A try is enough: if the audio thread holds the lock, the values stay flagged for a later
    // drain, and the GUI does not wait for a block to finish.
    MutexTryLocker hold(m_processLock);
    if (hold.locked()) drainToProcessor();
  }
  giveValuesToController();
}

// Empties both directions so that older values cannot follow, including points already moved to
// the input changes. That object is shared with process(), hence the lock for the first half; the
// controller's list does not touch it.
void ZimbleVST3::dropWaitingValues() {
  if (!m_valueSlots) return;
  {
    MutexLocker hold(m_processLock);
    drainValues(m_toProcessor, &ValueSlot::toProcessor, &ValueSlot::value, [](ParamID, double) {});
    m_inputChanges.clearChanges();
  }
  drainValues(m_toController, &ValueSlot::toController, &ValueSlot::controllerValue,
              [](ParamID, double) {});
}

void ZimbleVST3::giveValuesToController() {
  if (!m_valueSlots) return;
  drainValues(m_toController, &ValueSlot::toController, &ValueSlot::controllerValue, [this](ParamID id, double value) {
    if (m_controller && !m_faults.leftAlone())
      m_faults.run("setParamNormalized", [&] { m_controller->setParamNormalized(id, value); });
    // The processor's own values (meters among them) are the module's too: what shows it,
    // links, OSC and panels follow them. The value does not go back to the processor.
    if (Parameter* p = getParameter(int32_t(id))) {
      double now = 0;
      // A value that came from the board is in the parameter already, so it goes to the controller
      // without a second update. What gets past this test came from the processor.
      if (p->getValue(now) && now == value) return;
      Zimble::setParameterDouble(p, value);
      fireParameterUpdate(p, false);
    }
  });
}

// ---------------------------------------------------------------- processing

void ZimbleVST3::process() {
  // One cycle: move waiting values and MIDI into the plug-in's input lists, copy the audio in,
  // call the plug-in, copy audio and events out. If the lock is taken, the cycle is silent and
  // keeps just its note-offs.
  if (!isEnabled()) return;
  DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp ? dsp->bufferSize : uint32_t(m_processData.numSamples);
  const uint32_t audioOuts = portCount(kSideOutput, PortKind::Sample);
  const uint32_t midiIns = portCount(kSideInput, PortKind::MIDI);
  const uint32_t midiOuts = portCount(kSideOutput, PortKind::MIDI);
  MutexTryLocker hold(m_processLock);
  if (!hold.locked()) {
    // The offline switch holds the plug-in: silence instead of the last block, and the
    // note-offs of the block wait for the next one.
    for (uint32_t w = 0; w < audioOuts; ++w) std::fill(sampleOutput(w), sampleOutput(w) + n, 0.0);
    for (uint32_t p = 0; p < midiIns; ++p) {
      for (MIDIEvent e : midiInput(p)) {
        // A note-on with velocity 0 counts as a note-off too. Losing one would leave a note
        // sounding. The port is kept in data3, and the offset becomes 0 because the event will
        // belong to the start of a later block.
        const uint8_t s = e.status & 0xF0;
        if ((s == 0x80 || (s == 0x90 && (e.data2 & 0x7F) == 0)) &&
            m_heldNoteOffs.size() < m_heldNoteOffs.capacity()) {
          e.data3 = uint8_t(p);
          e.offset = 0;
          m_heldNoteOffs.push_back(e);
        }
      }
    }
    return;
  }
  // A plug-in that is not processing (its activation failed), or bypassed for a fault, is not
  // called, and the values for it wait; nothing comes out.
  const bool callPlugin = m_audioProcessor && m_processing && !m_faults.leftAlone();
  if (!callPlugin) clearPorts(kSideOutput, PortKind::Sample);
  // A plug-in that is merely suspended keeps its values waiting in the slots. Without a processor
  // nobody will take them, so they are drained here and cleared below, and do not pile up.
  if (callPlugin || !m_audioProcessor) drainToProcessor();
  m_inputEvents.clearEvents();
  m_outputEvents.clearEvents();
  if (callPlugin) {
    fillProcessContext();

    // Audio inputs.
    for (int32 i = 0; i < m_processData.numInputs; ++i) {
      const auto bus = m_audioInBuses.find(i);
      if (bus == m_audioInBuses.end()) continue;
      const auto [first, channels] = bus->second;
      for (uint32_t j = 0; j < channels; ++j) {
        const double* in = sampleInput(first + j);
        // The board's ports hold doubles; a plug-in limited to 32-bit samples gets converted
        // copies in its own buffers. An input port without a buffer is written as silence, or the
        // plug-in would hear the block before again.
        if (m_only32Bit) {
          float* to = m_processData.inputs[i].channelBuffers32[j];
          if (in) {
            for (uint32_t k = 0; k < n; ++k) to[k] = float(in[k]);
          } else {
            std::fill(to, to + n, 0.0f);
          }
        } else if (in) {
          std::copy(in, in + n, m_processData.inputs[i].channelBuffers64[j]);
        } else {
          std::fill(m_processData.inputs[i].channelBuffers64[j],
                    m_processData.inputs[i].channelBuffers64[j] + n, 0.0);
        }
      }
    }

    // Notes: the held note-offs first, then every MIDI input in port order.
    m_noteEvents.clear();
    // Held note-offs have offset 0 and are placed in front. The stable sort below keeps them
    // there, so a key struck again at offset 0 is first released and then sounds, rather than
    // being cut off by its old release.
    m_noteEvents.insert(m_noteEvents.end(), m_heldNoteOffs.begin(), m_heldNoteOffs.end());
    m_heldNoteOffs.clear();
    for (uint32_t p = 0; p < midiIns; ++p) {
      for (MIDIEvent e : midiInput(p)) {
        if (e.status >= 0x80 && e.status <= 0xAF) {
          if (m_noteEvents.size() < m_noteEvents.capacity()) {
            e.data3 = uint8_t(p);
            m_noteEvents.push_back(e);
          }
          continue;
        }
        // Controllers, programs, pressure and pitch bend the plug-in maps become points.
        const uint32_t kind = e.status & 0xF0, channel = e.status & 0x0F;
        const uint32_t d1 = e.data1 & 0x7F, d2 = e.data2 & 0x7F;
        const std::map<uint32_t, ParamID>* map = kind == 0xB0   ? &m_ccToParam
                                                 : kind == 0xC0 ? &m_pcToParam
                                                 : kind == 0xD0 ? &m_cpToParam
                                                 : kind == 0xE0 ? &m_pbToParam
                                                                : nullptr;
        if (map == nullptr) continue;
        // Only controllers are told apart by their number; the other kinds use 0, as they were
        // stored. A message the plug-in does not map is dropped.
        const auto to = map->find(midiKey(p, channel, kind == 0xB0 ? d1 : 0));
        if (to == map->end()) continue;
        // Seven-bit values are divided by 127, so 127 gives 1.0. Pitch bend joins two bytes: the
        // centre, d2 = 64 and d1 = 0, gives 8192 / 16383, just above 0.5.
        const double value = kind == 0xB0   ? d2 / 127.0
                             : kind == 0xE0 ? double(d2 * 128 + d1) / 16383.0
                                            : d1 / 127.0;
        int32 index = 0;
        if (IParamValueQueue* queue = m_inputChanges.addParameterData(to->second, index))
          queue->addPoint(e.offset, value, index);
      }
    }
    // The ports were appended one after another, so their offsets are mixed. The plug-in gets one
    // list in time order, and events at the same offset keep the port order.
    std::stable_sort(m_noteEvents.begin(), m_noteEvents.end(),
                     [](const MIDIEvent& a, const MIDIEvent& b) { return a.offset < b.offset; });
    for (const MIDIEvent& e : m_noteEvents) {
      if (m_inputEvents.getEventCount() >= 256) break;
      Event v{};
      v.busIndex = e.data3;
      v.sampleOffset = e.offset;
      v.flags = 1;  // live
      const int16 channel = int16(e.status & 0x0F);
      const int16 pitch = int16(e.data1 & 0x7F);
      const float amount = float(e.data2 & 0x7F) * 0.007874016f;
      const uint8_t s = e.status & 0xF0;
      // A note-on with velocity 0 reaches the plug-in as a note-off with release velocity 0. The
      // event's tag travels as the tuning in both note types, and process() puts the tuning back
      // into the tag on the way out.
      if (s == 0x80 || (s == 0x90 && (e.data2 & 0x7F) == 0)) {
        v.type = kNoteOffEvent;
        v.noteOff = {channel, pitch, s == 0x80 ? amount : 0.0f, -1, e.tag};
      } else if (s == 0x90) {
        v.type = kNoteOnEvent;
        v.noteOn = {channel, pitch, e.tag, amount, 0, -1};
      } else {
        v.type = kPolyPressureEvent;
        v.polyPressure = {channel, pitch, amount, -1};
      }
      m_inputEvents.addEvent(v);
    }

    // The mode the plug-in was set up for: the board's flag changes before the offline switch
    // sets the plug-in up again.
    m_processData.processMode = m_setup.processMode;
    m_processData.numSamples = int32(n);
    tresult result = kResultOk;
    // A throw and a refused block are handled alike, except for the text given for the bypass. The
    // lists are emptied while the lock is still held, so neither input points nor output events of
    // this block reach a later one.
    PluginThrow thrown;
    const bool returned =
        guardedPluginCall([&] { result = m_audioProcessor->process(m_processData); }, thrown);
    if (!returned || result != kResultOk) {
      // Nothing of the failed block goes out; the module is bypassed from the next cycle on.
      m_inputChanges.clearChanges();
      m_outputChanges.clearChanges();
      m_outputEvents.clearEvents();
      hold.release();
      m_faults.bypass(returned ? failedBypassText("process") : bypassText(thrown), true);
      return;
    }

    // Audio outputs.
    for (int32 i = 0; i < m_processData.numOutputs; ++i) {
      const auto bus = m_audioOutBuses.find(i);
      if (bus == m_audioOutBuses.end()) continue;
      const auto [first, channels] = bus->second;
      // The second condition keeps the copy within the module's audio outputs, whatever the bus
      // map says.
      for (uint32_t j = 0; j < channels && first + j < audioOuts; ++j) {
        double* out = sampleOutput(first + j);
        if (m_only32Bit) {
          const float* from = m_processData.outputs[i].channelBuffers32[j];
          for (uint32_t k = 0; k < n; ++k) out[k] = double(from[k]);
        } else {
          std::copy(m_processData.outputs[i].channelBuffers64[j],
                    m_processData.outputs[i].channelBuffers64[j] + n, out);
        }
      }
    }
  }
  // Cleared only after the plug-in has seen the points, or when there is no processor to see them.
  // For a suspended plug-in they stay for its next block.
  if (callPlugin || !m_audioProcessor) m_inputChanges.clearChanges();
  hold.release();
  queueOutputChanges();
  m_outputChanges.clearChanges();

  // Output events.
  for (int32 i = 0; i < m_outputEvents.getEventCount(); ++i) {
    Event v{};
    m_outputEvents.getEvent(i, v);
    MIDIEvent e;
    // Rounds to the nearest of 128 levels: 0.5 gives 63.5 + 0.5, so 64, and 1.0 gives 127.
    const auto scaled = [](float x) { return uint8_t(int(x * 127.0f + 0.5f) & 0x7F); };
    switch (v.type) {
      case kNoteOnEvent:
        e = MIDIEvent::make(uint8_t(0x90 | (v.noteOn.channel & 0x0F)), uint8_t(v.noteOn.pitch),
                            scaled(v.noteOn.velocity), 0);
        e.tag = v.noteOn.tuning;
        break;
      case kNoteOffEvent:
        e = MIDIEvent::make(uint8_t(0x80 | (v.noteOff.channel & 0x0F)), uint8_t(v.noteOff.pitch),
                            scaled(v.noteOff.velocity), 0);
        e.tag = v.noteOff.tuning;
        break;
      case kPolyPressureEvent:
        e = MIDIEvent::make(uint8_t(0xA0 | (v.polyPressure.channel & 0x0F)),
                            uint8_t(v.polyPressure.pitch), scaled(v.polyPressure.pressure), 0);
        break;
      default:
        continue;
    }
    // An offset past the end is moved to the last sample: 300 in a block of 256 becomes 255.
    // Events for a bus without a MIDI output are dropped.
    e.offset = v.sampleOffset >= int32(n) ? int32(n) - 1 : v.sampleOffset;
    if (v.busIndex >= 0 && uint32_t(v.busIndex) < midiOuts)
      midiOutput(uint32_t(v.busIndex)).push_back(e);
  }
  m_outputEvents.clearEvents();

  // Latency output.
  if (m_latencyPort < audioOuts) {
    double* out = sampleOutput(m_latencyPort);
    const double latency = m_latencyValue.load();
    // The whole block holds one constant, so comparing its first sample shows whether it must be
    // written again. After clearPorts() or a silent cycle the first sample is 0, and the value is
    // restored here.
    if (out[0] != latency) std::fill(out, out + n, latency);
  }
}

// The transport of the followed sync source; without one the board's cycle stamp at 120 beats
// a minute in 4/4 with no musical position.
void ZimbleVST3::fillProcessContext() {
  DSPInfo* dsp = getDSPInfo();
  ProcessContext& c = m_processContext;
  // The state bits tell the plug-in which of the fields below it may use. They are rebuilt for
  // each block, so that playing or looping does not linger after the transport stops.
  c.state = kSystemTimeValid | kTempoValid | kTimeSigValid;
  c.sampleRate = dsp ? double(dsp->sampleRate) : 44100.0;
  const TransportInfo* t = getSyncSource() != nullptr ? getTransport() : nullptr;
  if (t != nullptr) {
    if (t->playing) c.state |= kPlaying | kBarPositionValid;
    if (t->looping) {
      c.state |= kCycleActive | kCycleValid;
      c.cycleStartMusic = t->loopStartPpq;
      c.cycleEndMusic = t->loopEndPpq;
    }
    c.state |= kProjectTimeMusicValid | kClockValid;
    c.projectTimeSamples = TSamples(t->samplePos);
    c.continousTimeSamples = TSamples(t->samplePos);
    c.projectTimeMusic = t->ppqPos;
    c.barPositionMusic = t->barStartPpq;
    c.systemTime = int64(t->systemTimeNs);
    c.tempo = t->tempo;
    c.timeSigNumerator = t->timeSigNumerator;
    c.timeSigDenominator = t->timeSigDenominator;
    c.samplesToNextClock = t->samplesToNextClock;
    return;
  }
  // Only a board instance has a cycle stamp (asking for another context's logs a line).
  c.projectTimeSamples =
      m_instance != nullptr ? TSamples(DeviceManager::instance()->getCycleStamp(m_instance)) : 0;
  double now = 0;
  getTimeSeconds(now);
  // The clock gives seconds, while the field holds nanoseconds: 2.5 becomes 2500000000.
  c.systemTime = int64(now * 1e9);
  c.continousTimeSamples = 0;
  c.projectTimeMusic = c.barPositionMusic = c.cycleStartMusic = c.cycleEndMusic = 0;
  c.tempo = 120.0;
  c.timeSigNumerator = 4;
  c.timeSigDenominator = 4;
  c.samplesToNextClock = 0;
}

// The argument is not used; the flag in the DSP settings decides, and a call that finds no change
// does nothing. A started plug-in is set up again, because the mode is part of its processing
// set-up.
void ZimbleVST3::offlineChanged(bool) {
  DSPInfo* dsp = getDSPInfo();
  const bool offline = dsp && dsp->offline.load() != 0;
  if (offline == m_offline) return;
  logInfo("VST3 " + getName() + " offline changed : " + (offline ? "offline" : "realtime"));
  if (!m_audioProcessor) {
    logError(getName() + " offlineChanged no m_audioProcessor!?!?");
    return;
  }
  if (!m_component) {
    logError(getName() + " offlineChanged no m_component!?!?");
    return;
  }
  {
    // Waits for a running block to finish. Cycles that come while the plug-in is being switched
    // find the lock taken and put out silence.
    MutexLocker hold(m_processLock);
    // A module the board has not started stays inactive: its next start sets it up in the new
    // mode.
    if (m_started) {
      bringUp(true);
    } else {
      m_offline = offline;
    }
  }
}

void ZimbleVST3::dspSettingsChanged() {
  if (!isEnabled()) return;
  // A plug-in still running (the board kept playing) is set up again for new settings.
  {
    // The buffers are replaced under the lock, so process() cannot run on freed memory. The new
    // block size or sample rate then makes activate() see a different set-up and go through it
    // again.
    MutexLocker hold(m_processLock);
    freeProcessData();
    prepareProcessData();
    if (m_started) bringUp(false);
  }
}

// ---------------------------------------------------------------- life cycle

bool ZimbleVST3::activate(bool offlineSwitch) {
  // Brings the plug-in to the active state for the current settings; the caller holds
  // m_processLock. If it is active with the same settings nothing is called. Otherwise it is taken
  // down first, since VST3 allows setupProcessing() only while inactive. Going from blocks of 256
  // to 512 therefore means down, set up, active.
  const std::string prefix = offlineSwitch ? "offlineChanged " : "";
  const std::string& who = offlineSwitch ? m_pluginName : getName();
  DSPInfo* dsp = getDSPInfo();
  m_offline = dsp && dsp->offline.load() != 0;
  const ProcessSetup setup = processSetup(m_offline, m_only32Bit);
  const bool same = m_setUp && setup.processMode == m_setup.processMode &&
                    setup.symbolicSampleSize == m_setup.symbolicSampleSize &&
                    setup.maxSamplesPerBlock == m_setup.maxSamplesPerBlock &&
                    setup.sampleRate == m_setup.sampleRate;
  if (m_active && same) return true;
  takeDown(offlineSwitch);
  if (!same) {
    ProcessSetup asked = setup;
    tresult r = kResultFalse;
    if (!m_faults.run("setupProcessing", [&] { r = m_audioProcessor->setupProcessing(asked); }))
      return false;
    // The settings are recorded even when refused, but m_setUp is then false, so the next attempt
    // does not take them for done and asks the plug-in again.
    m_setUp = r == kResultOk;
    m_setup = setup;
    if (!m_setUp) {
      logError(prefix + "setupProcessing failed " + who + " :" + code(r));
      return false;
    }
  }
  tresult r = kResultFalse;
  if (!m_faults.run("setActive", [&] { r = m_component->setActive(true); })) return false;
  if (r != kResultOk) {
    logError(prefix + "setActive failed " + who + " :" + code(r));
    m_faults.bypass(failedBypassText("setActive"));
    return false;
  }
  m_active = true;
  return true;
}

void ZimbleVST3::bringUp(bool offlineSwitch) {
  // If activate() changed nothing, the plug-in is still processing and is left alone. If it had to
  // take the plug-in down, m_processing is false by now and is raised again below.
  if (!activate(offlineSwitch) || m_processing) return;
  tresult r = kResultFalse;
  if (!m_faults.run("setProcessing", [&] { r = m_audioProcessor->setProcessing(true); })) return;
  // A plug-in that does not implement this call can still process, so kNotImplemented counts as
  // success. Any other refusal leaves m_processing false, and process() then does not call the
  // plug-in.
  m_processing = r == kResultOk || r == kNotImplemented;
  if (!m_processing)
    logError((offlineSwitch ? "offlineChanged setProcessing failed " + m_pluginName
                            : "setProcessing failed " + getName()) +
             " :" + code(r));
}

void ZimbleVST3::takeDown(bool offlineSwitch) {
  const std::string prefix = offlineSwitch ? "offlineChanged " : "";
  const std::string& who = offlineSwitch ? m_pluginName : getName();
  // Processing ends before the plug-in becomes inactive, the reverse of bringUp(). The flags fall
  // before the calls, so a plug-in that throws or refuses is not asked a second time. If neither
  // flag is set, nothing is called, which also covers a module that has no component.
  if (m_processing) {
    m_processing = false;
    tresult r = kResultOk;
    if (m_faults.run("setProcessing", [&] { r = m_audioProcessor->setProcessing(false); }) &&
        r != kResultOk && r != kNotImplemented)
      logError(prefix + "setProcessing(false) failed : " + who);
  }
  if (m_active) {
    m_active = false;
    tresult r = kResultOk;
    if (m_faults.run("setActive", [&] { r = m_component->setActive(false); }) && r != kResultOk) {
      logError(prefix + "setActive(false) failed : " + who);
      m_faults.bypass(failedBypassText("setActive"));
    }
  }
}

// ---------------------------------------------------------------- start, stop, rename

void ZimbleVST3::start() {
  Zimble::start();
  if (!m_audioProcessor) {
    logError(getName() + "no m_audioProcessor!?!?");
    return;
  }
  if (!m_component) {
    logError(getName() + "no m_component!?!?");
    return;
  }
  {
    // offlineChanged() and dspSettingsChanged() read m_started under this lock to decide whether
    // to bring the plug-in up again, so it changes together with the plug-in's state.
    MutexLocker hold(m_processLock);
    m_started = true;
    bringUp(false);
  }
  // Read once more after activation, as the latency may depend on the sample rate and block size
  // just set up.
  const uint32 latency = m_audioProcessor->getLatencySamples();
  if (latency == kLatencyNotImplemented) {
    m_latencySamples = 0;
  } else if (latency != m_latencySamples) {
    logInfo(getName() + " latency changed to " + std::to_string(latency));
    m_latencySamples = latency;
    m_latencyValue = double(latency);
  }
}

void ZimbleVST3::stop() {
  Zimble::stop();
  if (!m_audioProcessor) logError("setProcessing(false) failed : " + getName());
  if (!m_component) logError("setActive(false) failed : " + getName());
  if (!m_audioProcessor || !m_component) return;
  {
    // Waits for the current block, so the plug-in is not deactivated in the middle of process().
    MutexLocker hold(m_processLock);
    m_started = false;
    takeDown(false);
  }
}

void ZimbleVST3::setName(const std::string& name) {
  Zimble::setName(name);
  if (m_editorWindow != nullptr) m_editorWindow->SetTitle(wxString::FromUTF8(name));
}

// ---------------------------------------------------------------- destruction

ZimbleVST3::~ZimbleVST3() {
  // Undoes load() from the outside in: the window, the board's references, processing, the
  // connection, the extra interfaces, the two main objects, and the library at the very end. Each
  // step tests its own pointer or flag, because load() may have stopped anywhere.
  setHostedPluginFile(this, "");
  logInfo(getName() + " dtor in");
  // The view is removed and released, and its window goes, while the controller still lives.
  closeGUI();
  // Whatever the enabled flag: the board must not call a destroyed module, and what the module
  // holds goes back.
  if (m_idleRegistered) context()->removeGuiIdleListener(this);
  if (isEnabled()) ParameterPool::instance()->removeZimble(this, false);
  // A module deleted from a playing board was never stopped: the plug-in ends inactive.
  {
    MutexLocker hold(m_processLock);
    takeDown(false);
  }
  auto* processorPoint = queryAs<IConnectionPoint>(m_audioProcessor, iid::IConnectionPoint);
  auto* controllerPoint = queryAs<IConnectionPoint>(m_controller, iid::IConnectionPoint);
  // Only an enabled module was loaded far enough to be connected. Both sides are told while
  // neither has been terminated.
  if (processorPoint && controllerPoint && isEnabled()) {
    if (const tresult r = processorPoint->disconnect(controllerPoint); r != kResultOk)
      logError("disconnect1 failed with : " + code(r));
    if (const tresult r = controllerPoint->disconnect(processorPoint); r != kResultOk)
      logError("disconnect2 failed with : " + code(r));
  }
  if (processorPoint) processorPoint->release();
  if (controllerPoint) controllerPoint->release();
  if (m_unitInfo) m_unitInfo->release();
  if (m_midiMapping) m_midiMapping->release();
  if (m_audioProcessor) m_audioProcessor->release();
  if (m_controller) {
    // The handler is a member of this module, so the controller must let go of it before the
    // module is gone.
    m_controller->setComponentHandler(nullptr);
    if (m_controllerInitialized) m_controller->terminate();
  }
  // terminate() is due only after a successful initialize(). Both halves are terminated before
  // either main reference is given up.
  if (m_component && m_componentInitialized && (m_vendor != "Waves" || m_wavesTerminate)) {
    m_component->terminate();
  }
  if (m_controller) m_controller->release();
  if (m_component && m_classId != "{ABCDEF01-9182-FAEB-4649-49534D504748}") m_component->release();
  if (m_factory) m_factory->release();
  freeProcessData();
  // The code of all the objects released above lives in this library, so its hold goes after the
  // last call into them.
  if (m_libraryHeld) VST3DLLCache::instance()->release(m_modulePath, false);
  logInfo(getName() + " dtor out");
}

}  // namespace korvane
