// The host callback every VST 2.x plug-in receives, with the answers of a module that holds the
// plug-in (attached) and of a plug-in being loaded or probed (not attached); the MIDI the plug-in
// sends, its channel and latency changes, the time information and the file selector.

#include <wx/thread.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "hosts/common/plugin_values.h"
#include "hosts/vst2/zimble_vst.h"
#include "hosts/vst2/vst2_editor_gui.h"
#include "model/parameter_pool.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "widgets/contained_gui.h"
#include "widgets/file_selector.h"

namespace korvane {

namespace {

// Log names of the host opcodes 0 to 49 ("audioMaster" shortened to "aM").
constexpr const char* kHostOpcodeLogNames[vst2::kNumAudioMasterOpcodes] = {
    "aMAutomate", "aMVersion", "aMCurrentId", "aMIdle", "aMPinConnected", "", "aMWantMidi",
    "aMGetTime", "aMProcessEvents", "aMSetTime", "aMTempoAt", "aMGetNumAutomatableParameters",
    "aMGetParameterQuantization", "aMIOChanged", "aMNeedIdle", "aMSizeWindow",
    "aMGetSampleRate", "aMGetBlockSize", "aMGetInputLatency", "aMGetOutputLatency",
    "aMGetPreviousPlug", "aMGetNextPlug", "aMWillReplaceOrAccumulate",
    "aMGetCurrentProcessLevel", "aMGetAutomationState", "aMOfflineStart", "aMOfflineRead",
    "aMOfflineWrite", "aMOfflineGetCurrentPass", "aMOfflineGetCurrentMetaPass",
    "aMSetOutputSampleRate", "aMGetSpeakerArrangement", "aMGetVendorString",
    "aMGetProductString", "aMGetVendorVersion", "aMVendorSpecific", "aMSetIcon", "aMCanDo",
    "aMGetLanguage", "aMOpenWindow", "aMCloseWindow", "aMGetDirectory", "aMUpdateDisplay",
    "aMBeginEdit", "aMEndEdit", "aMOpenFileSelector", "aMCloseFileSelector", "aMEditFile",
    "aMGetChunkFile", "aMGetInputSpeakerArrangement"};

// A plug-in's question is compared with these texts whole and case-sensitively, so "sendvstevents"
// is answered 0 like any text that is not listed.
constexpr const char* kHostCapabilities[] = {
    "sendVstEvents",          "sendVstMidiEvent",       "sendVstMidiEventWithPorts",
    "sendVstTimeInfo",        "receiveVstEvents",       "receiveVstMidiEvent",
    "receiveVstMidiEventWithPorts", "receiveVstTimeInfo", "reportConnectionChanges",
    "acceptIOChanges",        "sizeWindow",             "supplyIdle",
    "openFileSelector",       "closeFileSelector",      "shellCategory"};

// Handled apart from the list above because asking it has an effect: a loaded module switches its
// pin answers over. The "=true" belongs to the text that must match.
constexpr char kDynamicPinsText[] = "AudioMulch.dynamicAudioMasterPinConnected=true";
// The callback's index is a signed 32-bit number, in which this pattern reads as -559038737; the
// comparison therefore casts the index to unsigned first.
constexpr uint32_t kParameterListIndex = 0xdeadbeef;

// What the host allocated for one file selector record, freed by its close.
struct HostAllocation {
  // Set when returnPath was null and the host allocated it; stays false when the plug-in brought
  // its own buffer, which the host must not free.
  bool path = false;
  // Set when the array returnMultiplePaths and each string in it came from the host.
  bool paths = false;
};
// Guards the table below. It is process-wide rather than a member because a selector can also be
// opened for a plug-in that has no module yet.
std::mutex& selectorLock() {
  static std::mutex m;
  return m;
}
// Keyed by the address of the plug-in's record, so the close has to come with the same record as
// the open. A record without an entry has nothing freed.
std::map<const vst2::VstFileSelect*, HostAllocation>& selectorAllocations() {
  static std::map<const vst2::VstFileSelect*, HostAllocation> table;
  return table;
}

vst2::VstIntPtr hostCanDo(ZimbleVST* module, const char* text) {
  if (text == nullptr) return 0;
  for (const char* capability : kHostCapabilities)
    if (std::strcmp(text, capability) == 0) return 1;
  if (std::strcmp(text, kDynamicPinsText) == 0) {
    // The switch is a member of the module, so a plug-in that asks while it is still being loaded
    // or probed gets 0.
    if (module == nullptr) {
      logError("ERROR AudioMulch.dynamicAMPinConnected=true asked when plugin is NOT yet init");
      return 0;
    }
    return module->enableDynamicPins() ? 1 : 0;
  }
  return 0;
}

// Clears the whole destination and copies at most bytes - 1 characters, so the text always ends in
// a zero. Callers pass the size of their literal: "Zimble" writes 7 bytes, and a plug-in's buffer
// needs no more room than that.
void writeText(void* ptr, const char* text, size_t bytes) {
  if (ptr == nullptr) return;
  std::memset(ptr, 0, bytes);
  std::memcpy(ptr, text, std::min(std::strlen(text), bytes - 1));
}

}  // namespace

// Only sets the flag that pinConnected reads. The result is always true, which hostCanDo turns
// into the answer 1.
bool ZimbleVST::enableDynamicPins() {
  dynamicPins = true;
  logInfo("VST: " + getTypeName() +
          " asked for the dynamic pin connection answers: the workaround is activated");
  return true;
}

// Static, since the plug-in gets a plain function pointer. The module is found through the
// effect's resvd1 field; with no effect or a zero there, the call counts as not attached and is
// answered from the pending path and id or from fixed defaults. Cases that do more than answer
// must check attached before using module.
vst2::VstIntPtr ZimbleVST::audioMaster(vst2::AEffect* effect, vst2::VstInt32 opcode,
                                       vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                       float opt) {
  ZimbleVST* module = effect != nullptr && effect->resvd1 != 0
                          ? reinterpret_cast<ZimbleVST*>(effect->resvd1)
                          : nullptr;
  // Logged ahead of the switch, so unknown opcodes and calls without a module show up too. The
  // canDo text has no known length and is appended to the string instead of going through the
  // 200-byte buffer.
  if (pluginDebug()) {
    const char* name = opcode >= 0 && opcode < vst2::kNumAudioMasterOpcodes
                           ? kHostOpcodeLogNames[opcode]
                           : "";
    std::string line = module != nullptr ? "*" + module->getTypeName() + "*" : "HOSTNOTREADY";
    char text[200];
    std::snprintf(text, sizeof(text), " opcode:%d *%s* ", int(opcode), name);
    line += text;
    if (opcode == vst2::audioMasterCanDo && ptr != nullptr)
      line += std::string(" *") + static_cast<const char*>(ptr) + "*";
    std::snprintf(text, sizeof(text), " index:%d value:%" PRIdPTR " opt:%f", int(index), value,
                  double(opt));
    line += text;
    logInfo(line);
  }
  const bool attached = module != nullptr;
  switch (opcode) {
    case vst2::audioMasterAutomate:
      if (attached) module->automate(index, opt);
      return 0;
    case vst2::audioMasterVersion:
      return vst2::kVstVersion;
    // A shell library holds several plug-ins and asks this from its entry function to learn which
    // one to create. No module is attached at that point, so the pending id is the answer.
    case vst2::audioMasterCurrentId:
      return attached ? module->currentUniqueId() : pendingId();
    case vst2::audioMasterIdle:
      // The GUI idle list runs windows: only a call on the GUI thread runs it.
      if (attached && module->instance != nullptr && module->instance->isGuiThread())
        module->instance->dispatchGuiIdle();
      return 1;
    case vst2::audioMasterPinConnected:
      return attached ? module->pinConnected(index, value) : 0;
    case vst2::audioMasterGetTime:
      return attached ? reinterpret_cast<vst2::VstIntPtr>(module->getTimeInfo()) : 0;
    case vst2::audioMasterProcessEvents:
      return attached && module->receiveEvents(static_cast<const vst2::VstEvents*>(ptr)) ? 1 : 0;
    case vst2::audioMasterIOChanged:
      return attached ? module->ioChanged() : 0;
    case vst2::audioMasterSizeWindow:
      if (attached) module->sizeEditorWindow(index, static_cast<int32_t>(value));
      return attached ? 1 : 0;
    // The module's rate once it has its DSP settings; until then a fixed 44100 keeps the plug-in
    // from computing with zero.
    case vst2::audioMasterGetSampleRate:
      if (attached && module->getDSPInfo() != nullptr)
        return static_cast<vst2::VstIntPtr>(module->getDSPInfo()->sampleRate);
      return 44100;
    // These three questions share one answer, the block size in samples, or 256 before the DSP
    // settings are there.
    case vst2::audioMasterGetBlockSize:
    case vst2::audioMasterGetInputLatency:
    case vst2::audioMasterGetOutputLatency:
      if (attached && module->getDSPInfo() != nullptr) return module->getDSPInfo()->bufferSize;
      return 256;
    case vst2::audioMasterGetCurrentProcessLevel:
      if (attached && module->instance != nullptr && module->instance->isOffline())
        return vst2::kVstProcessLevelOffline;
      return vst2::kVstProcessLevelRealtime;
    case vst2::audioMasterGetAutomationState:
      return 1;
    case vst2::audioMasterGetVendorString:
      writeText(ptr, kVST2HostVendor, sizeof(kVST2HostVendor));
      return 1;
    case vst2::audioMasterGetProductString:
      writeText(ptr, kVST2HostProduct, sizeof(kVST2HostProduct));
      return 1;
    case vst2::audioMasterGetVendorVersion:
      return 1;
    case vst2::audioMasterVendorSpecific:
      if (attached && static_cast<uint32_t>(index) == kParameterListIndex && value == 0 &&
          ptr != nullptr) {
        module->parameterListChanged(static_cast<const int32_t*>(ptr));
        return 1;
      }
      return 0;
    case vst2::audioMasterCanDo:
      return hostCanDo(module, static_cast<const char*>(ptr));
    case vst2::audioMasterGetLanguage:
      return 1;
    // Returns a pointer into a living string, not a copy; it holds only as long as that string is
    // neither changed nor destroyed.
    case vst2::audioMasterGetDirectory:
      return reinterpret_cast<vst2::VstIntPtr>(attached ? module->libraryPath.c_str()
                                                        : pendingPath().c_str());
    case vst2::audioMasterUpdateDisplay:
      if (!attached) return 0;
      // Only a flag, because this can arrive on any thread. onGuiIdle does the reading, and
      // several requests between two ticks become one refresh.
      module->refreshPending = true;
      return 1;
    case vst2::audioMasterOpenFileSelector:
      if (ptr == nullptr) return 0;
      if (attached) return module->openFileSelector(static_cast<vst2::VstFileSelect*>(ptr)) ? 1 : 0;
      return openFileSelectorFor(nullptr, static_cast<vst2::VstFileSelect*>(ptr)) ? 1 : 0;
    case vst2::audioMasterCloseFileSelector:
      closeFileSelector(static_cast<vst2::VstFileSelect*>(ptr));
      return 1;
    // Opcodes inside the table without a case, such as audioMasterBeginEdit, are answered 0
    // silently; only numbers outside 0 to 49 are logged.
    default:
      if (opcode < 0 || opcode >= vst2::kNumAudioMasterOpcodes)
        logError("VST Opcode unknown:" + std::to_string(opcode));
      return 0;
  }
}

void ZimbleVST::automate(int32_t index, float value) {
  Parameter* parameter = getParameter(index);
  // Negative ids belong to the module's built-in parameters, such as kParamSendNotesOff at -10000;
  // a plug-in's index must never reach those.
  if (index < 0) return;
  // Stays true when the parameter could not be looked up: with no old value to compare, the change
  // counts as an edit.
  bool moved = true;
  if (parameter != nullptr) {
    // A value the parameter holds already is no edit of the board.
    moved = movesBoardValue(parameter, double(value));
    // Must follow the comparison, which needs the value held before this call.
    setParameterFloat(parameter, value);
    fireParameterUpdate(parameter, false);
  } else if (onProcessingThread() && index < numParams) {
    // From the plug-in's process call the lookup fails while another thread holds the parameter
    // lock. The plug-in may change its parameter list at any time, so no pointer is kept: the
    // next idle tick reads every value back from the plug-in, as after audioMasterUpdateDisplay.
    refreshPending = true;
  } else {
    // An index without a parameter, outside the case above, is dropped entirely: no edit is
    // recorded and MIDI learn is not told.
    return;
  }
  if (moved) {
    // The plug-in's own edit: its state is the one to save.
    lastState.release();
    context()->pushEvent(1, nullptr);
  }
  // MIDI learn: the window learns of the touch on its next idle tick.
  if (touchWanted.load(std::memory_order_acquire))
    touchedByPlugin.store(index, std::memory_order_release);
}

int32_t ZimbleVST::currentUniqueId() {
  if (!hasAttribute("uniqueID")) return 0;
  // Going through uint32_t keeps all 32 bits, so an id stored as "4294967295" and one stored as
  // "-1" both come back as -1.
  return static_cast<int32_t>(
      static_cast<uint32_t>(std::strtoul(getAttribute("uniqueID").c_str(), nullptr, 10)));
}

// value 0 asks about an input and 1 about an output. The answer is inverted as VST 2 defines it: 0
// means connected, 1 means not connected.
int32_t ZimbleVST::pinConnected(int32_t index, vst2::VstIntPtr value) {
  // Cached channel counts take precedence over the dynamic answers and ignore cables: with 2
  // inputs, pins 0 and 1 are connected and pin 2 is not.
  if (ioFromCache) {
    if (value == 0) return index >= 0 && index < static_cast<int32_t>(audioInputs) ? 0 : 1;
    if (value == 1) return index >= 0 && index < static_cast<int32_t>(pluginOutputs) ? 0 : 1;
    return 1;
  }
  if (dynamicPins && initialized.load()) {
    if (value == 1 || value == 0) {
      const bool output = value == 1;
      const uint32_t limit = output ? pluginOutputs : audioInputs;
      if (index < 0 || index >= static_cast<int32_t>(limit)) {
        reportOnce("SHOULD NOT ASK FOR idx:" + std::to_string(index) +
                       " val :" + std::to_string(value),
                   true);
        return 0;
      }
      // Cables are counted per port, so the plug-in's audio channel index is first translated into
      // a port number of that side.
      const uint32_t port = output ? portOfOutput(static_cast<uint32_t>(index))
                                   : portOfInput(static_cast<uint32_t>(index));
      const std::vector<PortDescriptor>& ports = getPorts(output ? kSideOutput : kSideInput);
      if (port >= ports.size()) return 0;
      return ports[port].connectionCount < 1 ? 1 : 0;
    }
    return 0;
  }
  // Without dynamic answers each pin is reported connected, whatever cables the board has.
  return 0;
}

// Makes the module a sync follower after set-up. Setting canReceiveTimeInfo also ends the special
// path in getTimeInfo, which from then on just hands out the record.
void ZimbleVST::becomeSyncable() {
  setFlags(getFlags() | kFlagSyncFollower);
  canReceiveTimeInfo.store(true);
  if (hasFlags(kFlagSyncSource | kFlagSyncFollower)) {
    setOwnSyncSource(this);
    setOwner(this);
  }
}

// Returns the module's one shared record, not a snapshot; the pointer is null while no record
// exists.
vst2::VstTimeInfo* ZimbleVST::getTimeInfo() {
  bool expected = false;
  // The exchange lets exactly one caller through, even if two plug-in threads ask together, so the
  // events below are pushed once per module.
  if (!canReceiveTimeInfo.load() && syncRequested.compare_exchange_strong(expected, true)) {
    reportOnce("wants vstTimeInfo, but no cando(receiveVstTimeInfo)", true);
    becomeSyncable();
    context()->pushEvent(0, nullptr);
    ContextEvent command(12, getUID(), "ZIM_syncable_state_change", "");
    context()->pushEvent(12, &command);
  }
  return timeInfo;
}

bool ZimbleVST::receiveEvents(const vst2::VstEvents* incoming) {
  if (!canSendMidiEvent) {
    reportOnce("is sending MIDI data even if it said it can't.", true);
    return false;
  }
  if (incoming == nullptr) return true;
  DSPInfo* dsp = getDSPInfo();
  // Without DSP settings the block counts as one frame, which puts each event at offset 0.
  const int32_t block = dsp != nullptr ? static_cast<int32_t>(dsp->bufferSize) : 1;
  MutexLocker lock(midiOutLock);
  for (int32_t i = 0; i < incoming->numEvents; ++i) {
    const vst2::VstEvent* e = incoming->events[i];
    // Only short MIDI messages are queued; SysEx and other event types are skipped without a
    // report.
    if (e == nullptr || e->type != vst2::kVstMidiType) continue;
    // The queue holds one block's events: a plug-in thread that sends faster than the blocks
    // take them loses the rest instead of growing the queue without end.
    if (midiOutQueue.size() >= size_t(kVST2MaxEvents)) {
      reportOnce("is sending more MIDI events than a block can take; the rest are dropped.",
                 true);
      break;
    }
    const auto* m = reinterpret_cast<const vst2::VstMidiEvent*>(e);
    // The offset is clamped into the block, so the event is kept and only its timing moves: in a
    // block of 256, -5 becomes 0 and 300 becomes 255.
    int32_t offset = m->deltaFrames;
    if (offset < 0) {
      offset = 0;
      reportOnce("is trying to send MIDI events before the current buffer.", true);
    } else if (offset >= block) {
      offset = block - 1;
      reportOnce("is trying to send MIDI events outside of the current buffer.", true);
    }
    MIDIEvent out;
    // midiData holds plain chars, which are signed on many platforms: the note-on status 0x90
    // would read as -112 without the cast.
    out.status = static_cast<uint8_t>(m->midiData[0]);
    out.data1 = static_cast<uint8_t>(m->midiData[1]);
    out.data2 = static_cast<uint8_t>(m->midiData[2]);
    out.data3 = static_cast<uint8_t>(m->midiData[3]);
    out.offset = offset;
    // The tag carries the event's detune. Plain char is unsigned on some platforms, so the
    // explicit signed char keeps -50 from becoming 206.
    out.tag = static_cast<float>(static_cast<signed char>(m->detune));
    midiOutQueue.push_back(out);
  }
  return true;
}

// Needs a non-null effect. The old counts come from the caller, the new ones from the effect as
// the plug-in has just set them.
void ZimbleVST::requestIOChange(int32_t oldIn, int32_t oldOut) {
  portChange.request(*this, oldIn, oldOut, effect->numInputs, effect->numOutputs);
}

// Looks at latency first, then tail size, then channel counts. The ports are not touched here; a
// change that needs new ones is handed to requestIOChange.
int32_t ZimbleVST::ioChanged() {
  if (effect == nullptr) return 0;
  const float newLatency = static_cast<float>(effect->initialDelay);
  // A latency change ends the call with 1, before tail and channels are compared.
  if (newLatency != latency) {
    logInfo(getName() + " IOChanged with latency: " + std::to_string(effect->initialDelay));
    const float old = latency;
    latency = newLatency;
    // Ports change only when latency first appears and no latency output exists yet, that is, when
    // the sample outputs equal the plug-in's own. From 0 to 64 with 2 outputs asks for a rebuild;
    // 64 to 128 or 64 to 0 only stores the number.
    if (old == 0.0f && newLatency != 0.0f &&
        portCount(kSideOutput, PortKind::Sample) == pluginOutputs) {
      if (ready.load()) {
        requestIOChange(static_cast<int32_t>(audioInputs), static_cast<int32_t>(pluginOutputs));
      } else {
        logInfo("latency changed before we're ready!");
      }
    }
    return 1;
  }
  const int32_t t = static_cast<int32_t>(dispatch(vst2::effGetTailSize));
  // An answer of 1 means "no tail" in VST 2 and is not stored, nor is any answer while the held
  // size is 0. A new tail size alone does not count as an IO change.
  if (t != tailSize && t != 1 && tailSize != 0) {
    logInfo(getName() + " IOChanged with tailSize: " + std::to_string(t));
    tailSize = t;
  }
  const bool changed = effect->numInputs != static_cast<int32_t>(audioInputs) ||
                       effect->numOutputs != static_cast<int32_t>(pluginOutputs);
  if (ready.load()) {
    // With equal counts the plug-in may still have renamed its pins, so the port names are read
    // again.
    if (!changed) {
      namePorts();
      return 0;
    }
    if (vendorName == kVST2OwnPluginVendor) return 0;
    logInfo(getName() + " Number of input channels changed old:" + std::to_string(audioInputs) +
            " new:" + std::to_string(effect->numInputs));
    logInfo(getName() + " Number of output channels changed old:" +
            std::to_string(pluginOutputs) + " new:" + std::to_string(effect->numOutputs));
    requestIOChange(static_cast<int32_t>(audioInputs), static_cast<int32_t>(pluginOutputs));
    return 1;
  }
  if (changed) logError(getName() + " iochanged with diff i/o called before being ready!");
  return 0;
}

// Rebuilds the whole set of sample ports and buffers from the effect's current counts, with one
// more output when there is latency. Old channels and buffers go first, then the counts are set,
// and the new ones are made from them.
void ZimbleVST::addLatencyOutput() {
  if (effect == nullptr || !initialized.load()) return;
  destroyChannels();
  freeConversionBuffers();
  // A negative count from the plug-in becomes 0; cast directly, -1 would turn into 4294967295
  // channels.
  audioInputs = static_cast<uint32_t>(std::max(effect->numInputs, 0));
  pluginOutputs = static_cast<uint32_t>(std::max(effect->numOutputs, 0));
  uint32_t outputs = pluginOutputs;
  // The extra port is counted only in the local number. With 2 plug-in outputs and latency there
  // are 3 sample outputs, while pluginOutputs stays 2; ioChanged relies on that difference.
  if (latency > 0.0f) {
    logInfo(getName() + " adding an extra output for latency");
    ++outputs;
  }
  setPortCounts(PortKind::Sample, audioInputs, outputs);
  createChannels();
  makeConversionBuffers();
  // Audio indices start at 0, so pluginOutputs is the index of the first output after the
  // plug-in's own, the latency one.
  if (pluginOutputs < outputs)
    setPortName(kSideOutput, portOfOutput(pluginOutputs), kLatencyOutputName);
  namePorts();
}

// The variant for a module with cables: the same rebuild runs inside a helper that keeps them, and
// only afterwards does the module leave the state the request put it in.
void ZimbleVST::applyIOChange() {
  PluginPortChange::rebuildKeepingCables(*this, [this] { addLatencyOutput(); });
  finishIOChange();
}

void ZimbleVST::finishIOChange() { portChange.finish(*this); }

void ZimbleVST::onGuiIdle(double elapsedMs) {
  (void)elapsedMs;
  // Taking the index also clears it, listener or not, so a later listener gets no old touch. Only
  // the last one survives: if the plug-in moves 3 and then 7 between ticks, the window hears of 7.
  const int32_t touched = touchedByPlugin.exchange(-1, std::memory_order_acq_rel);
  if (touched >= 0 && touchListener != nullptr) {
    if (Parameter* p = getParameter(touched)) touchListener->parameterTouched(p);
  }
  // Linux editors draw and read their X events on these ticks.
  if (initialized.load() && effect != nullptr && editorWindow != nullptr && editorOpen &&
      editorWindow->isShown())
    dispatch(vst2::effEditIdle);
  if (!initialized.load() || effect == nullptr || !refreshPending) return;
  // Cleared before the reading starts: a request that comes in during it sets the flag again and
  // gets its own pass on the next tick.
  refreshPending = false;
  const int32_t program = static_cast<int32_t>(dispatch(vst2::effGetProgram));
  if (Parameter* number = getParameter(kParamPresetNumber)) {
    int32_t current = 0;
    number->getValue(current);
    // The preset number is written only when the plug-in really is on another program, so an
    // ordinary refresh does not announce a program change.
    if (current != program) {
      number->setValue(program);
      fireParameterUpdate(number, true);
    }
  }
  for (int32_t i = 0; i < numParams; ++i) {
    Parameter* p = getParameter(i);
    if (p == nullptr) continue;
    // VST 2 allows only a few characters for a parameter name, but many plug-ins write more, hence
    // the roomy buffer; its last byte is zeroed after the call.
    char name[128] = {};
    dispatch(vst2::effGetParamName, i, 0, name);
    name[127] = 0;
    if (p->getName() != name) p->setName(name);
    // The plug-in is the source here, and the mirrored parameter takes its value. This is also how
    // a change arrives that automate could only flag.
    setParameterFloat(p, getPluginParameter(i));
    fireParameterUpdate(p, false);
  }
}

// ---- file selector ----

bool ZimbleVST::openFileSelector(vst2::VstFileSelect* select) {
  return openFileSelectorFor(this, select);
}

// module may be null, for a plug-in still being loaded; it is used only for reporting. True means
// a path was written to the record, false that the dialog was cancelled or never shown.
bool ZimbleVST::openFileSelectorFor(ZimbleVST* module, vst2::VstFileSelect* select) {
  // The dialogs are modal windows of the GUI thread; a plug-in's own thread gets no dialog.
  if (!wxThread::IsMain()) {
    // Without a module there is no per-module report list, so this message appears once per
    // process.
    static std::atomic<bool> reported{false};
    if (module != nullptr) {
      module->reportOnce("asked for a file selector off the GUI thread; none is shown", true);
    } else if (!reported.exchange(true)) {
      logInfo("VST: a file selector was asked for off the GUI thread; none is shown");
    }
    return false;
  }
  std::vector<std::string> chosen;
  // The title is a fixed array the plug-in filled, possibly to its last byte; the zero goes in
  // before it is read as a string.
  select->title[sizeof(select->title) - 1] = 0;
  const std::string title = select->title;
  std::string folder;
  // Only an existing folder is used as the starting point; a file path or a missing folder leaves
  // it empty.
  if (select->initialPath != nullptr && isDirectory(select->initialPath))
    folder = select->initialPath;
  std::vector<std::string> filters;
  for (int32_t i = 0; i < select->nbFileTypes && select->fileTypes != nullptr; ++i) {
    // dosType has 8 bytes, so at most 7 characters of an extension count. The zero is written into
    // the plug-in's own record.
    select->fileTypes[i].dosType[7] = 0;
    filters.emplace_back(select->fileTypes[i].dosType);
  }
  std::string one;
  switch (select->command) {
    case vst2::kVstDirectorySelect:
      browseForFolder(one, title, nullptr, folder);
      break;
    case vst2::kVstMultipleFilesLoad:
      selectFiles(chosen, title, filters, folder, nullptr, true);
      break;
    case vst2::kVstFileLoad:
      // A single filter or none fits the simple dialog, which fills one; two or more need the
      // dialog that takes a list, here limited to one file by its last argument.
      if (filters.size() < 2) {
        selectFile(one, title, filters.empty() ? "" : filters[0], folder, "", true, nullptr);
      } else {
        selectFiles(chosen, title, filters, folder, nullptr, false);
      }
      break;
    case vst2::kVstFileSave:
      if (filters.size() < 2) {
        selectFile(one, title, filters.empty() ? "" : filters[0], folder, "", false, nullptr);
      } else {
        selectSaveFile(one, title, filters, folder, "", nullptr, nullptr);
      }
      break;
    default:
      return false;
  }
  // Some dialogs fill one and others chosen; from here on chosen holds the result of either.
  if (!one.empty()) chosen.insert(chosen.begin(), one);
  if (chosen.empty()) return false;
  // Locked only after the modal dialog has closed, so other selectors do not wait for the user.
  std::lock_guard<std::mutex> lock(selectorLock());
  // The entry is made even if the plug-in supplied its own buffer; both flags then stay false, and
  // the close just removes it.
  HostAllocation& allocation = selectorAllocations()[select];
  if (select->command == vst2::kVstMultipleFilesLoad) {
    // Allocated with calloc to match the free in closeFileSelector. The extra zeroed byte of each
    // string is its terminator.
    select->returnMultiplePaths = static_cast<char**>(std::calloc(chosen.size(), sizeof(char*)));
    for (size_t i = 0; i < chosen.size(); ++i) {
      select->returnMultiplePaths[i] = static_cast<char*>(std::calloc(chosen[i].size() + 1, 1));
      std::memcpy(select->returnMultiplePaths[i], chosen[i].data(), chosen[i].size());
    }
    select->nbReturnPath = static_cast<vst2::VstInt32>(chosen.size());
    allocation.paths = true;
    return true;
  }
  const std::string& path = chosen.front();
  size_t length = path.size();
  if (select->returnPath == nullptr) {
    select->returnPath = static_cast<char*>(std::calloc(length + 1, 1));
    allocation.path = true;
  } else {
    // One byte is kept for the terminator: with sizeReturnPath 16, a path of 20 characters is cut
    // to 15. A size of 0 or less counts as 1 and gives an empty text.
    const size_t room = select->sizeReturnPath > 0 ? size_t(select->sizeReturnPath) : 1;
    length = std::min(length, room - 1);
  }
  std::memcpy(select->returnPath, path.data(), length);
  select->returnPath[length] = 0;
  select->nbReturnPath = 1;
  // On return this field holds the length without the terminator, no longer the size of the
  // buffer.
  select->sizeReturnPath = static_cast<vst2::VstInt32>(length);
  return true;
}

void ZimbleVST::closeFileSelector(vst2::VstFileSelect* select) {
  if (select == nullptr) return;
  HostAllocation allocation;
  {
    std::lock_guard<std::mutex> lock(selectorLock());
    auto it = selectorAllocations().find(select);
    if (it == selectorAllocations().end()) return;
    allocation = it->second;
    // Removed under the lock before anything is freed, so a second close of the same record finds
    // no entry and returns.
    selectorAllocations().erase(it);
  }
  if (allocation.paths && select->returnMultiplePaths != nullptr) {
    // Relies on nbReturnPath still holding the count written at the open.
    for (int32_t i = 0; i < select->nbReturnPath; ++i) std::free(select->returnMultiplePaths[i]);
    std::free(select->returnMultiplePaths);
    select->returnMultiplePaths = nullptr;
  } else if (allocation.path && select->returnPath != nullptr) {
    std::free(select->returnPath);
    // Back to null, so that another open with this record allocates again instead of taking the
    // freed pointer for a buffer of the plug-in.
    select->returnPath = nullptr;
  }
}

}  // namespace korvane
