// Loading and set-up of a VST 2.x plug-in module, its guarded calls into the plug-in, the
// report-once log and the destruction.

#include "hosts/vst2/zimble_vst.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "engine/zimble_instance.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "hosts/vst2/vst2_editor_gui.h"
#include "hosts/vst2/vst2_generic_gui.h"
#include "model/hosted_plugin.h"
#include "model/parameter_pool.h"
#include "model/sync.h"
#include "platform/library_loader.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

// The path and id of the plug-in being set up are kept outside the module object, since setUp
// publishes them before the library is loaded and before resvd1 can link the plug-in to its
// module.
std::string& pendingPathText() {
  static std::string path;
  return path;
}
std::atomic<int32_t> pendingIdValue{0};
std::atomic<bool> pluginDebugFlag{false};

// The leading decimal digits of a text as an unsigned number (0 for none).
int32_t leadingUnsigned(const std::string& text) {
  // The detour through uint32_t lets ids above 2147483647 wrap into the signed range instead of
  // being refused: "4294967295" becomes -1. strtoul also accepts a minus sign, so a signed id
  // written by std::to_string reads back as itself. Digits stop at the first other character, so
  // "1234abc" gives 1234.
  return static_cast<int32_t>(static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10)));
}

// The channel count is kept even when no layout matches it: 4 channels give the stereo type with
// numChannels 4. Eight channels get the 7.1 type on the output side only; as inputs they too are
// typed stereo.
void setArrangement(vst2::VstSpeakerArrangement& arrangement, int32_t count, bool output) {
  std::memset(&arrangement, 0, sizeof(arrangement));
  if (count == 1) {
    arrangement.type = vst2::kSpeakerArrMono;
  } else if (count == 6) {
    arrangement.type = vst2::kSpeakerArr51;
  } else if (output && count == 8) {
    arrangement.type = vst2::kSpeakerArr71Music;
  } else {
    arrangement.type = vst2::kSpeakerArrStereo;
  }
  arrangement.numChannels = count;
}

}  // namespace

void setVSTStatusSink(VSTStatusSink sink) { setPluginStatusSink(sink); }

void ZimbleVST::setPendingPluginPath(const std::string& path) { pendingPathText() = path; }
void ZimbleVST::clearPendingPlugin() {
  pendingPathText().clear();
  pendingIdValue.store(0);
}
void ZimbleVST::setPendingUniqueId(int32_t id) { pendingIdValue.store(id); }
// Hands out the shared string itself, so a later set or clear changes what the reference reads.
const std::string& ZimbleVST::pendingPath() { return pendingPathText(); }
int32_t ZimbleVST::pendingId() { return pendingIdValue.load(); }
void ZimbleVST::setPluginDebug(bool on) { pluginDebugFlag.store(on); }
bool ZimbleVST::pluginDebug() { return pluginDebugFlag.load(std::memory_order_relaxed); }

// Only records what to load; the plug-in library is not touched until init. The module stays
// disabled until setUp has the plug-in running.
ZimbleVST::ZimbleVST(const std::string& typeId, const std::string& displayName,
                     const std::string& vendor, const std::string& path)
    : libraryPath(path), vendorName(vendor) {
  // Room for a block's worth of the plug-in's MIDI, so taking it never allocates.
  midiOutQueue.reserve(kVST2MaxEvents);
  setTypeId(typeId);
  setTypeName(displayName);
  setHostedPluginFile(this, libraryPath);
  setEnabled(false);
  insertParameter(new Parameter(this, kParamSendNotesOff, "Send Notes Off On Processing Changes",
                                true, 0, false, kScalingLinear));
}

// A count of -1 on either side means no cached configuration. The old counts then stay in place
// but are not used, as setUp asks ioFromCache first.
void ZimbleVST::setCachedChannelCounts(int32_t inputs, int32_t outputs) {
  if (inputs == -1 || outputs == -1) {
    ioFromCache = false;
    return;
  }
  cachedInputs = inputs;
  cachedOutputs = outputs;
  ioFromCache = true;
}

// ---- guarded calls ----

vst2::VstIntPtr ZimbleVST::dispatch(vst2::VstInt32 opcode, vst2::VstInt32 index,
                                    vst2::VstIntPtr value, void* ptr, float opt, bool rethrow) {
  // With no plug-in, or when the plug-in throws, the answer is 0, which callers read as a refusal
  // or an unsupported opcode. With rethrow the plug-in's exception is replaced by a
  // std::runtime_error, so a caller can stop a sequence of calls by catching std::exception.
  if (effect == nullptr || dispatcherProc == nullptr) return 0;
  try {
    return dispatcherProc(effect, opcode, index, value, ptr, opt);
  } catch (...) {
    char text[160];
    std::snprintf(text, sizeof(text), " with %d %" PRIdPTR " %p %f", int(index), value, ptr,
                  double(opt));
    reportOnce(std::string("crashed on ") + vst2::effectOpcodeName(opcode) + text, true);
    if (rethrow) throw std::runtime_error("plug-in call failed");
  }
  return 0;
}

float ZimbleVST::getPluginParameter(int32_t index) {
  if (effect == nullptr || getParameterProc == nullptr) return 0.0f;
  // A plug-in bypassed for a fault is not asked: the module's value stands for its own.
  if (faultHold.leftAlone(*this)) {
    double value = 0.0;
    if (Parameter* p = getParameter(index)) p->getValue(value);
    return static_cast<float>(value);
  }
  try {
    return getParameterProc(effect, index);
  } catch (...) {
    // A throw here goes further than one in dispatch: besides the report it reaches
    // failProcessing, and the caller gets 0.
    reportOnce("crashed on getParameter " + std::to_string(index), true);
    failProcessing(PluginThrow{}, "getParameter");
  }
  return 0.0f;
}

void ZimbleVST::setPluginParameter(int32_t index, float value) {
  // While the plug-in is left alone after a fault the value is dropped without a report; the
  // module's own parameter is not touched here.
  if (effect == nullptr || setParameterProc == nullptr || faultHold.leftAlone(*this)) return;
  try {
    setParameterProc(effect, index, value);
  } catch (...) {
    // The longest float in %f form takes 47 characters (sign, 39 digits, point, 6 decimals), so 64
    // hold it.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    reportOnce("crashed on setParameter " + std::to_string(index) + " for val " + text, true);
    failProcessing(PluginThrow{}, "setParameter");
  }
}

void ZimbleVST::reportOnce(const std::string& text, bool showInStatusBar, bool force) {
  reports.reportOnce("VST: " + getTypeName() + " " + text, showInStatusBar, force);
}

// ---- set-up ----

bool ZimbleVST::negotiateChannels(int32_t& inputs, int32_t& outputs) {
  // Offers the cached channel counts to the plug-in. The two reference arguments are written only
  // on acceptance, so after a refusal they still hold what the caller put in. The input
  // arrangement travels as the integer value and the output arrangement as the pointer.
  vst2::VstSpeakerArrangement in;
  vst2::VstSpeakerArrangement out;
  auto ask = [&]() {
    return dispatch(vst2::effSetSpeakerArrangement, 0, reinterpret_cast<vst2::VstIntPtr>(&in),
                    &out);
  };
  bool ok = false;
  if (effect->numInputs != 0) {
    setArrangement(in, cachedInputs, false);
    setArrangement(out, cachedOutputs, true);
    ok = ask() != 0;
    // After a refusal the surround types are swapped for stereo and asked once more, with
    // numChannels unchanged: 6 outputs go first as 5.1 with 6 channels, then as stereo with 6
    // channels. If neither side had a surround type there is no second question. The first answer
    // may be any non-zero value, the second must be exactly 1.
    if (!ok) {
      bool changed = false;
      if (in.type == vst2::kSpeakerArr51) in.type = vst2::kSpeakerArrStereo, changed = true;
      if (out.type == vst2::kSpeakerArr51 || out.type == vst2::kSpeakerArr71Music) {
        out.type = vst2::kSpeakerArrStereo;
        changed = true;
      }
      ok = changed && ask() == 1;
    }
    if (ok) inputs = cachedInputs;
  } else {
    // A plug-in without inputs gets an empty input arrangement whatever the cache says, and
    // success sets inputs to 0. Only 6 outputs have a stereo retry here; another count, such as 8,
    // is asked once and needs the answer 1.
    std::memset(&in, 0, sizeof(in));
    in.type = vst2::kSpeakerArrEmpty;
    setArrangement(out, cachedOutputs, true);
    if (cachedOutputs == 6) {
      ok = ask() != 0;
      if (!ok) {
        out.type = vst2::kSpeakerArrStereo;
        ok = ask() == 1;
      }
    } else {
      ok = ask() == 1;
    }
    if (ok) inputs = 0;
  }
  if (ok) outputs = cachedOutputs;
  return ok;
}

// Runs setUp inside a catch, so a throw from it ends as a false result. What gets undone then
// depends on whether setUp had already set initialized.
bool ZimbleVST::init(ZimbleContext* context, DSPInfo* dsp) {
  bool ok = false;
  try {
    setContext(context);
    instance = dynamic_cast<ZimbleInstance*>(context);
    // Records the configuration; the ports come once the plug-in's counts are known.
    Zimble::resetDSPInfo(dsp);
    ok = setUp();
  } catch (const std::exception& e) {
    logError("VST: " + getTypeName() + " failed while loading: " + e.what());
  } catch (...) {
    logError("VST: " + getTypeName() + " failed while loading with an unknown exception");
  }
  if (!ok) {
    // Before initialized is set, the plug-in must be closed here, because the destructor closes it
    // only when initialized is true. The link in resvd1 is cut before effClose, and effClose is
    // sent only if effOpen was.
    if (effect != nullptr && !initialized.load()) {
      if (effect->resvd1 == reinterpret_cast<vst2::VstIntPtr>(this)) effect->resvd1 = 0;
      if (opened) dispatch(vst2::effClose);
      effect = nullptr;
    }
    // Comes after effClose, since the plug-in's code lives in the library. When initialized is
    // already true the reference is kept for the destructor.
    if (libraryHeld && !initialized.load()) {
      VSTDLLCache::instance()->PluginLibraryCache::release(libraryPath);
      libraryHeld = false;
    }
    restorePendingAsParameters();
  }
  return ok;
}

// Brings the plug-in up in a fixed order: load and check, open, rate and block size, precision,
// channels, abilities, programs, parameters, ports and buffers, then the listeners. Later steps
// read what earlier ones decided. A false return leaves the remaining clean-up to init or, once
// initialized is set, to the destructor.
bool ZimbleVST::setUp() {
  DSPInfo* dsp = getDSPInfo();
  const double sampleRate = dsp != nullptr ? dsp->sampleRate : 44100.0;
  const uint32_t blockSize = dsp != nullptr ? dsp->bufferSize : 256;
  // The id is zeroed before the new path goes in, so the new path is not paired with the id of the
  // previously loaded plug-in.
  setPendingUniqueId(0);
  setPendingPluginPath(libraryPath);

  if (!fileExists(libraryPath)) {
    if (ZimbleContext* c = getContext()) {
      ContextEvent box(5, "Plugin found in VST cache but not on disk!\nPlease rescan your plugins "
                          "and retry!");
      c->pushEvent(5, &box);
    }
    setPortCounts(PortKind::Magnitude, 0, 0);
    setPortCounts(PortKind::Frequency, 0, 0);
    setEditorKind(2);
    createChannels();
    return false;
  }

  // The type id gives the first guess; a differing "uniqueID" attribute replaces it. The attribute
  // itself is overwritten further down with the id the loaded plug-in reports.
  setPendingUniqueId(leadingUnsigned(getTypeId()));
  if (hasAttribute("uniqueID")) {
    const std::string id = getAttribute("uniqueID");
    if (id != getTypeId()) setPendingUniqueId(leadingUnsigned(id));
  }

  library = VSTDLLCache::instance()->load(libraryPath);
  // Set even when load returned null: init's failure path then gives the reference back.
  libraryHeld = true;
  if (library == nullptr) {
    logError("What kind of a crap file is that? I said a VST plugin!");
    if (ZimbleContext* c = getContext()) {
      ContextEvent box(5, "Please rescan your plugins and retry!");
      c->pushEvent(5, &box);
    }
    return false;
  }
  void* entry = platform::findLibrarySymbol(library, vst2::kEntryName);
  if (entry == nullptr) entry = platform::findLibrarySymbol(library, vst2::kLegacyEntryName);
  if (entry == nullptr) {
    // The flag is cleared together with the release, so init does not release the library a second
    // time.
    VSTDLLCache::instance()->PluginLibraryCache::release(libraryPath);
    libraryHeld = false;
    logError("It's a dll but it's not a VST plugin");
    return false;
  }

  // The plug-in may call audioMaster from inside its entry function. At that moment resvd1 is not
  // yet set, so it cannot lead to this module; the pending path and id are already in place.
  effect = reinterpret_cast<vst2::VSTPluginMainProc>(entry)(&ZimbleVST::audioMaster);
  if (effect != nullptr) {
    effect->resvd1 = reinterpret_cast<vst2::VstIntPtr>(this);
    // The entry points are copied so that one can be switched off by nulling the member, as
    // happens to processDoubleReplacingProc below, without writing to the plug-in's own record.
    dispatcherProc = effect->dispatcher;
    processProc = effect->process;
    setParameterProc = effect->setParameter;
    getParameterProc = effect->getParameter;
    processReplacingProc = effect->processReplacing;
    processDoubleReplacingProc = effect->processDoubleReplacing;
  }
  setAttribute("uniqueID", std::to_string(effect != nullptr ? effect->uniqueID : 0));
  // Kind 1 goes to a plug-in with an editor of its own, 2 to one with neither editor nor
  // parameters or to a failed load, and 0 to one with parameters but no editor.
  if (effect == nullptr) {
    setEditorKind(2);
  } else if ((effect->flags & vst2::effFlagsHasEditor) != 0) {
    setEditorKind(1);
  } else if (effect->numParams < 1) {
    setEditorKind(2);
  } else {
    setEditorKind(0);
  }
  if (effect == nullptr || effect->magic != vst2::kEffectMagic) {
    logError("pEffect is 0 or not the kind we expect");
    if (effect != nullptr) effect->resvd1 = 0;
    // With effect nulled, init sends no effClose to something that is not a valid VST plug-in.
    effect = nullptr;
    VSTDLLCache::instance()->PluginLibraryCache::release(libraryPath);
    libraryHeld = false;
    return false;
  }
  logInfo("VST loaded " + getTypeName() + " by " + vendorName);

  dispatch(vst2::effOpen);
  // Tells init that a failure from here on owes the plug-in an effClose.
  opened = true;
  dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(sampleRate));
  dispatch(vst2::effSetBlockSize, 0, static_cast<vst2::VstIntPtr>(blockSize));

  // Precision.
  const vst2::VstIntPtr precision =
      dispatch(vst2::effSetProcessPrecision, 0, vst2::kVstProcessPrecision64);
  // 64-bit processing needs both the answer 1 and the capability flag. In the other cases the
  // pointer is nulled, and makeConversionBuffers later takes that null as the sign to build 32-bit
  // buffers.
  if (precision == 1 && (effect->flags & vst2::effFlagsCanDoubleReplacing) != 0) {
    char product[512] = {};
    dispatch(vst2::effGetProductString, 0, 0, product);
    // The last byte is forced to zero so that a name filling the whole buffer still ends before it
    // is joined into the settings key.
    product[511] = 0;
    int disabled = 0;
    readRegistryInt(settingsRoot, vendorName + "." + product + ".disablevstdoubleprecision",
                    disabled);
    if (disabled == 1) {
      processDoubleReplacingProc = nullptr;
      logInfo("double precision processing disabled");
    }
  } else if (precision == 1) {
    logInfo("but effFlagsCanDoubleReplacing false");
    processDoubleReplacingProc = nullptr;
  } else {
    processDoubleReplacingProc = nullptr;
  }

  timeInfo = new vst2::VstTimeInfo();
  resetTimeInfo();
  timeInfo->flags = vst2::kVstNanosValid | vst2::kVstTempoValid | vst2::kVstTimeSigValid;
  tempo = 120.0f;

  // Resumed once and suspended again, so the channel negotiation below meets a suspended plug-in.
  setResumed(true);
  setResumed(false);

  // Audio channel configuration.
  int32_t inputs = effect->numInputs;
  int32_t outputs = effect->numOutputs;
  bool configured = false;
  if (ioFromCache) {
    logInfo("uses IO Config");
    configured = negotiateChannels(inputs, outputs);
    if (configured) {
      logInfo("ioConfig successful with " + std::to_string(inputs) + " ins " +
              std::to_string(outputs) + " outs");
    } else {
      logError("ioConfig failed reverting to " + std::to_string(effect->numInputs) + " ins " +
               std::to_string(effect->numOutputs) + " outs");
    }
  }
  // Reached both without a cached configuration and after a refused one; the plug-in's own counts
  // then apply.
  if (!configured) {
    inputs = effect->numInputs;
    outputs = effect->numOutputs;
    logInfo("No io config using " + std::to_string(inputs) + " ins " + std::to_string(outputs) +
            " outs");
  }
  // Negative counts become 0 first; cast directly, -1 would turn into 4294967295 channels.
  audioInputs = static_cast<uint32_t>(inputs < 0 ? 0 : inputs);
  pluginOutputs = static_cast<uint32_t>(outputs < 0 ? 0 : outputs);

  // Channel workarounds for plug-ins that accept an arrangement but use all their channels.
  if ((effect->uniqueID == 0x50743671 && effect->version >= 603) ||
      effect->uniqueID == 0x50743771) {
    // Applies only when the accepted count differs from the plug-in's own, say 2 accepted where
    // numOutputs is 8. The full 8 is kept in workaroundOutputs, so the pointer lists get room for
    // it, while pluginOutputs stays 2.
    if (static_cast<int32_t>(pluginOutputs) != effect->numOutputs) {
      logError("enabling outputs workaround to prevent crash because SetSpeakerArrangement "
               "returns true BUT I STILL NEED MORE OUTPUTS THAN ACCEPTED OTHERWISE I CRASH!!");
      outputsWorkaround = true;
      workaroundOutputs = effect->numOutputs;
    }
  }
  // At most one of the two workarounds is active, with the outputs one going first.
  if (!outputsWorkaround && static_cast<int32_t>(audioInputs) < effect->numInputs &&
      vendorName == "FabFilter") {
    logError("enabling inputs workaround to prevent crash because SetSpeakerArrangement returns "
             "true BUT I STILL NEED MORE INPUTS THAN ACCEPTED OTHERWISE I CRASH!!");
    inputsWorkaround = true;
    workaroundInputs = effect->numInputs;
  }

  tailSize = static_cast<int32_t>(dispatch(vst2::effGetTailSize));
  std::string summary = "VSTPlugin(" + libraryPath + ") name(" + getTypeName() + ") version(" +
                        std::to_string(dispatch(vst2::effGetVendorVersion)) +
                        ") loaded using VST version " +
                        std::to_string(dispatch(vst2::effGetVstVersion)) +
                        " latency: " + std::to_string(effect->initialDelay);
  // In VST 2.x an answer of 1 means no tail, so a length is logged only from 2 up.
  if (tailSize >= 2) summary += " tail size: " + std::to_string(tailSize);
  logInfo(summary);
  latency = static_cast<float>(effect->initialDelay);

  if (getTypeName().find("Absynth 2.") != std::string::npos) {
    logInfo("Enabling makes-me-sick-always-need-to-send-processEvents-even-when-theres-no-event-"
            "for-a-plugin-that-i-wont-name workaround");
    alwaysSendEvents = true;
  }

  numParams = effect->numParams;
  logInfo(" with " + std::to_string(numParams) + " parameters");

  // effCanDo answers 1 for yes, 0 for unknown and -1 for no. Unknown counts as no here, and so
  // does a throw, since dispatch then returns 0.
  auto canDo = [this](const char* text) {
    return dispatch(vst2::effCanDo, 0, 0, const_cast<char*>(text)) > 0;
  };
  canSendEvents = canDo("sendVstEvents");
  canSendMidiEvent = canDo("sendVstMidiEvent");
  canSendMidiEventWithPorts = canDo("sendVstMidiEventWithPorts");
  canSendTimeInfo = canDo("sendVstTimeInfo");
  canReceiveEvents = canDo("receiveVstEvents");
  canReceiveMidiEvent = canDo("receiveVstMidiEvent");
  canReceiveMidiEventWithPorts = canDo("receiveVstMidiEventWithPorts");
  canReceiveTimeInfo.store(canDo("receiveVstTimeInfo"));

  uint32_t midiIn = 0;
  uint32_t midiOut = 0;
  // An instrument gets a MIDI input even if it does not claim to receive MIDI events. The
  // port-aware answers come last because 16 ports replace the single one.
  if (canReceiveMidiEvent || (effect->flags & vst2::effFlagsIsSynth) != 0) midiIn = 1;
  if (canSendMidiEvent) {
    logInfo("CanDo - sendVstMidiEvent");
    midiOut = 1;
  }
  if (canSendMidiEventWithPorts) midiOut = 16;
  if (canReceiveMidiEventWithPorts) midiIn = 16;
  setPortCounts(PortKind::MIDI, midiIn, midiOut);

  if (canSendTimeInfo) {
    if (vendorName == "Native Instruments Software Synthesis GmbH" ||
        vendorName == "Native Instruments GmbH" || vendorName == "Plug and Mix") {
      logInfo("can't really do sendVstTimeInfo so turning it off");
      // Has to be cleared before the flags are set and before the post-clock registration near the
      // end, which reads it again.
      canSendTimeInfo = false;
    } else {
      setFlags(getFlags() | kFlagSyncSource);
      if (SyncSourceManager* manager = context()->getSyncSourceManager()) {
        manager->addSource(this);
        // Stays false without a manager, so the destructor removes only a source that was added.
        sourceRegistered = true;
      }
    }
  }
  if (canReceiveTimeInfo.load()) setFlags(getFlags() | kFlagSyncFollower);
  if (hasFlags(kFlagSyncSource | kFlagSyncFollower)) {
    setOwnSyncSource(this);
    setOwner(this);
  }

  // Done before any saved values are given, because reading the names may step the plug-in through
  // its programs.
  const int32_t programs = collectProgramNames();
  logInfo("Presets: " + std::to_string(programs));
  if (Parameter* number = getParameter(kParamPresetNumber)) {
    if (programs >= 1) {
      number->setExposed(true);
      number->setSecondExposed(true);
      // Program numbers start at 0, so 128 names give a maximum of 127.
      number->setMax(programs - 1);
      presetParameterListed = true;
    } else {
      number->setExposed(false);
      number->setSecondExposed(false);
    }
  }

  // VstEvents ends in a variable-length pointer list, so its size is computed for the full event
  // count. Both blocks come from calloc and must go back through std::free.
  events = static_cast<vst2::VstEvents*>(std::calloc(1, vst2::vstEventsBytes(kVST2MaxEvents)));
  midiEventPool = static_cast<vst2::VstMidiEvent*>(
      std::calloc(kVST2MaxEvents, sizeof(vst2::VstMidiEvent)));
  // From here the destructor, not init, closes the plug-in and releases the library, even if setUp
  // still returns false below.
  initialized.store(true);
  setEnabled(true);

  // A count of 0x7fff (32767) is reported and taken as no parameters at all. Negative counts
  // become 0 as well, which keeps the size_t cast in the reserve below from giving a huge number.
  if (numParams == 0x7fff) {
    reportOnce("doesnt initialize variables and expect it to works?!", true);
    numParams = 0;
  }
  if (numParams < 0) numParams = 0;

  // A saved state of the plug-in carries its values exactly: the board's values then wait for
  // postLoad, which gives them only when no state reached the plug-in.
  if (!holdsSavedState()) givePendingValues();
  createMirroredParameters();
  parametersCreated = true;
  changedForWindow.reserve(static_cast<size_t>(numParams));

  // Settings kept from the board file before the parameters existed.
  for (const auto& [id, v] : userMins)
    if (Parameter* p = getParameter(id)) p->setRangeMin(v);
  for (const auto& [id, v] : userMaxs)
    if (Parameter* p = getParameter(id)) p->setRangeMax(v);
  // The minimums are applied again against the final maximums. When a range of 0 to 1 is to become
  // 2 to 3, the 2 lies above the old maximum on the first pass and below the new one on this pass.
  for (const auto& [id, v] : userMins)
    if (Parameter* p = getParameter(id)) p->setRangeMin(v);
  for (const auto& [id, v] : lockedForRandom)
    if (Parameter* p = getParameter(id)) p->setLocked(v != 0);
  for (const auto& [id, v] : mutationFactors)
    if (Parameter* p = getParameter(id)) p->setMutateAmount(v);
  LateParameters::clear();

  uint32_t audioOutputs = pluginOutputs;
  // The extra port belongs to the module, not to the plug-in: with 2 plug-in outputs and a delay
  // of 64 samples there are 3 Sample outputs, and pluginOutputs stays 2.
  if (latency > 0.0f) {
    logInfo(getName() + " adding an extra output for latency");
    ++audioOutputs;
  }
  setPortCounts(PortKind::Sample, audioInputs, audioOutputs);
  if (!createChannels()) return false;
  // Must follow the precision choice, the channel counts and the workarounds, all of which decide
  // which buffers are made and how large the lists are.
  makeConversionBuffers();
  if (pluginOutputs < audioOutputs) setPortName(kSideOutput, portOfOutput(pluginOutputs),
                                                kLatencyOutputName);
  makeScratch();

  // Set once ports and buffers exist, and before the listeners below can start calling in.
  ready.store(true);
  namePorts();
  // A module that sends time info, or that has no output port at all, registers for the post-clock
  // tick.
  if (canSendTimeInfo || getPorts(kSideOutput).empty()) {
    context()->addPostClockListener(this);
    clockRegistered = true;
  }
  context()->addNonGuiIdleListener(this);
  context()->addGuiIdleListener(this);
  idleRegistered = true;
  setPortRebuild(this, this);
  // Passes the switch's present value through the normal change path, so what depends on it is set
  // without waiting for a first change.
  parameterChanged(kParamSendNotesOff, getParameter(kParamSendNotesOff));
  return true;
}

// Without a context, callers get one shared NullZimbleContext, so its methods can be called with
// no null test.
ZimbleContext* ZimbleVST::context() {
  static NullZimbleContext none;
  ZimbleContext* c = getContext();
  return c != nullptr ? c : &none;
}

// Turns the index of an audio output into its port number on the output side. When none is found
// the result is 0xffffffff, which callers have to expect.
uint32_t ZimbleVST::portOfOutput(uint32_t audioIndex) {
  const int number = findPortNumber(PortKind::Sample, static_cast<int>(audioIndex), false, 0);
  return number < 0 ? 0xffffffffu : static_cast<uint32_t>(number);
}

uint32_t ZimbleVST::portOfInput(uint32_t audioIndex) {
  const int number = findPortNumber(PortKind::Sample, static_cast<int>(audioIndex), true, 0);
  return number < 0 ? 0xffffffffu : static_cast<uint32_t>(number);
}

// Reads the preset names, fills the preset parameter's choices and returns how many names were
// found, which may be fewer than numPrograms. The current program is noted first because the loop
// may switch away from it.
int32_t ZimbleVST::collectProgramNames() {
  const int32_t n = effect->numPrograms;
  int32_t current = -1;
  bool haveCurrent = false;
  if (n >= 1) {
    current = static_cast<int32_t>(dispatch(vst2::effGetProgram));
    haveCurrent = true;
  }
  std::vector<std::string> names;
  for (int32_t i = 0; i < n; ++i) {
    char buffer[128] = {};
    // If the plug-in does not answer the indexed query with 1, it is switched to program i and
    // asked for its current name. A throw there ends the list with the names gathered so far.
    if (dispatch(vst2::effGetProgramNameIndexed, i, 0, buffer) != 1) {
      try {
        dispatch(vst2::effSetProgram, 0, i, nullptr, 0.0f, true);
        dispatch(vst2::effGetProgramName, 0, 0, buffer, 0.0f, true);
      } catch (const std::exception&) {
        break;
      }
    }
    buffer[127] = 0;
    // The first empty name ends the list: "A", "B", "" and "C" give 2 presets.
    if (buffer[0] == 0) break;
    names.emplace_back(buffer);
  }
  if (Parameter* number = getParameter(kParamPresetNumber)) {
    number->clearChoices();
    number->addChoices(names);
    resetParameterChoices(number);
  }
  // Puts back the program that was active before the loop. A throw here leaves this method; during
  // set-up init catches it and the load fails.
  if (haveCurrent && current != -1) dispatch(vst2::effSetProgram, 0, current, nullptr, 0.0f, true);
  return static_cast<int32_t>(names.size());
}

void ZimbleVST::namePorts() {
  if (effect == nullptr) return;
  // Without a cached configuration the counts should still equal the plug-in's own. If they have
  // changed since set-up, the pin indexes no longer match the ports and no names are given.
  if (!ioFromCache) {
    if (effect->numInputs != static_cast<int32_t>(audioInputs)) {
      logError(getName() + " Number of input channels changed?? unsupported! old:" +
               std::to_string(audioInputs) + " new:" + std::to_string(effect->numInputs));
      return;
    }
    if (effect->numOutputs != static_cast<int32_t>(pluginOutputs)) {
      logError(getName() + " Number of output channels changed?? unsupported! old:" +
               std::to_string(pluginOutputs) + " new:" + std::to_string(effect->numOutputs));
      return;
    }
  }
  auto nameOne = [this](int opcode, uint32_t i, int side, uint32_t port) {
    vst2::VstPinProperties pin;
    std::memset(&pin, 0, sizeof(pin));
    // A plug-in that does not answer leaves the port's existing name. The long label is preferred
    // and the short one used when it is empty; both are cut at their last byte so they end.
    if (dispatch(opcode, static_cast<vst2::VstInt32>(i), 0, &pin) == 0) return;
    pin.label[63] = 0;
    pin.shortLabel[7] = 0;
    if (pin.label[0] != 0) {
      setPortName(side, port, pin.label);
    } else if (pin.shortLabel[0] != 0) {
      setPortName(side, port, pin.shortLabel);
    }
  };
  for (uint32_t i = 0; i < audioInputs; ++i)
    nameOne(vst2::effGetInputProperties, i, kSideInput, portOfInput(i));
  // The added latency output lies beyond pluginOutputs, so the plug-in is not asked about it and
  // it keeps its own name.
  for (uint32_t i = 0; i < pluginOutputs; ++i)
    nameOne(vst2::effGetOutputProperties, i, kSideOutput, portOfOutput(i));
}

// ---- buffers ----

void ZimbleVST::makeConversionBuffers() {
  // Must run before inputChannels is recomputed, because freeing walks the old arrays with the old
  // count.
  freeConversionBuffers();
  DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp != nullptr ? dsp->bufferSize : 0;
  // A mono input gets two channel buffers.
  inputChannels = audioInputs == 1 ? 2 : audioInputs;
  if (inputChannels > 0) {
    if (processDoubleReplacingProc != nullptr) {
      inputsDouble = allocBuffer2D(inputChannels, n);
      for (uint32_t c = 0; c < inputChannels && inputsDouble; ++c)
        std::memset(inputsDouble[c], 0, n * sizeof(double));
    } else {
      inputsFloat = new float*[inputChannels];
      for (uint32_t c = 0; c < inputChannels; ++c) inputsFloat[c] = new float[n]();
    }
  }
  // Only 32-bit processing needs output buffers here. Their number is kept in floatOutputChannels
  // for the later freeing, independent of pluginOutputs.
  if (pluginOutputs > 0 && processDoubleReplacingProc == nullptr) {
    outputsFloat = new float*[pluginOutputs];
    for (uint32_t c = 0; c < pluginOutputs; ++c) outputsFloat[c] = new float[n]();
    floatOutputChannels = pluginOutputs;
  }
  bufferFrames = n;
  // Room for every pointer list the processing hands over (at least two: a mono output is
  // given twice).
  const size_t room = std::max<size_t>({2, inputChannels, pluginOutputs,
                                        size_t(std::max(workaroundInputs, 0)),
                                        size_t(std::max(workaroundOutputs, 0))});
  // With 2 inputs, 2 outputs and workaroundOutputs 8, the lists hold 8 entries. They start as null
  // pointers.
  inputPointersDouble.assign(room, nullptr);
  inputPointersFloat.assign(room, nullptr);
  outputPointersDouble.assign(room, nullptr);
  outputPointersFloat.assign(room, nullptr);
}

// Works on whatever was allocated and nulls the pointers, so calling it twice does no harm.
// inputChannels must still be the value used for the allocation.
void ZimbleVST::freeConversionBuffers() {
  if (inputsDouble != nullptr) freeBuffer2D(inputsDouble);
  inputsDouble = nullptr;
  if (inputsFloat != nullptr) {
    for (uint32_t c = 0; c < inputChannels; ++c) delete[] inputsFloat[c];
    delete[] inputsFloat;
  }
  inputsFloat = nullptr;
  if (outputsFloat != nullptr) {
    for (uint32_t c = 0; c < floatOutputChannels; ++c) delete[] outputsFloat[c];
    delete[] outputsFloat;
  }
  outputsFloat = nullptr;
}

void ZimbleVST::makeScratch() {
  freeScratch();
  // Scratch blocks exist only while a workaround is active: one block of 64-bit samples, plus a
  // 32-bit one when the plug-in runs in 32 bits.
  if (!outputsWorkaround && !inputsWorkaround) return;
  DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp != nullptr ? dsp->bufferSize : 0;
  scratchDouble = new double[n]();
  if (processDoubleReplacingProc == nullptr) scratchFloat = new float[n]();
}

void ZimbleVST::freeScratch() {
  delete[] scratchDouble;
  delete[] scratchFloat;
  scratchDouble = nullptr;
  scratchFloat = nullptr;
}

// ---- other module operations ----

void ZimbleVST::setName(const std::string& name) {
  Zimble::setName(name);
  if (genericWindow != nullptr) genericWindow->setTitleFromModule(name);
  if (editorWindow != nullptr) editorWindow->setTitleFromModule(name);
}

bool ZimbleVST::executeCommand(const std::string& command, const std::string& argument) {
  // rfind from position 0 tests for a prefix, so a command with further text after the name
  // matches too. The command counts as handled whatever becomes of the file.
  if (command.rfind(kVSTLoadFxCommand, 0) == 0) {
    loadFxFile(argument);
    return true;
  }
  if (command.rfind(kVSTSaveFxCommand, 0) == 0) {
    saveFx(argument);
    return true;
  }
  return Zimble::executeCommand(command, argument);
}

void ZimbleVST::channelConnectionChanged(int side, uint32_t port, bool disconnected) {
  Zimble::channelConnectionChanged(side, port, disconnected);
  if (side != kSideOutput) return;
  if (!disconnected) {
    outputConnected = true;
    return;
  }
  // One lost connection does not mean the side is free, so all outputs are checked for one still
  // in use. The base call above comes first so that it has dealt with the change before the counts
  // are read.
  bool any = false;
  for (const PortDescriptor& p : getPorts(kSideOutput)) any = any || p.connectionCount > 0;
  outputConnected = any;
}

// ---- destruction ----

ZimbleVST::~ZimbleVST() {
  // Takes the module apart from the outside in: windows, sync source and clock listener go first,
  // then the plug-in is suspended and closed, and the library is released after that. Each
  // registration is undone only if its flag says it was made.
  setHostedPluginFile(this, "");
  logInfo(getName() + " dtor in");
  if (genericWindow != nullptr || editorWindow != nullptr) closeGUI();
  setPortRebuild(this, nullptr);
  if (sourceRegistered) {
    if (SyncSourceManager* manager = context()->getSyncSourceManager()) manager->removeSource(this);
  }
  if (clockRegistered) context()->removePostClockListener(this);
  // False after a failure that init has already cleaned up; effect is then null and must not be
  // touched.
  if (initialized.load()) {
    setResumed(false);
    if (idleRegistered) {
      context()->removeNonGuiIdleListener(this);
      context()->removeGuiIdleListener(this);
    }
    // The links back to this module are cut before effClose, so a host callback made while closing
    // cannot find the dying module through them.
    effect->resvd1 = 0;
    effect->resvd2 = 0;
    ParameterPool::instance()->removeZimble(this, false);
    dispatch(vst2::effClose);
    effect = nullptr;
  }
  // Also covers a set-up that failed after initialized was set, where init left the reference
  // held.
  if (libraryHeld) VSTDLLCache::instance()->PluginLibraryCache::release(libraryPath);
  delete timeInfo;
  std::free(notesOffEvents);
  std::free(midiEventPool);
  std::free(notesOffData);
  std::free(events);
  freeConversionBuffers();
  freeScratch();
  logInfo(getName() + " dtor out");
}

}  // namespace korvane
