#include "modules/midigen/midi_note_converters.h"

#include <algorithm>
#include <cfloat>

#include "model/control_types.h"
#include "model/parameter_range.h"
#include "model/zimble_commands.h"
#include "modules/control/indexed_value_list.h"
#include "modules/midigen/midigen_events.h"
#include "runtime/processing_thread.h"
#include "runtime/static_tables.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr double kOneOver127 = 0.007874015748031496;

// A note-on whose velocity (7 bits) is not 0.
bool isSoundingNoteOn(const MIDIEvent& e) {
  return (e.status & 0xF0) == 0x90 && (e.data2 & 0x7F) != 0;
}

// A value parameter: no control in the generic editor, not saved with the board.
Parameter* unsavedValue(Zimble* module, int32_t id, const char* name, uint16_t precision,
                        double max) {
  auto* p = new Parameter(module, id, name, 0.0, 0, true, "", precision, 0.0, max, 0.01,
                          kScalingLinear, "");
  p->setSaveable(false);
  return p;
}

// The switch at id, read from the given parameter when the change names it.
bool switchValue(Zimble& module, int32_t id, Parameter* given) {
  Parameter* p = given != nullptr ? given : module.getParameter(id);
  bool on = false;
  if (p != nullptr) p->getValue(on);
  return on;
}

}  // namespace

// ---------------------------------------------------------------- Note Number To Param

MIDINoteNumberToParam::MIDINoteNumberToParam(bool passthrough)
    : MIDIToParamsModule(passthrough, "com.korvane.MIDINoteNumberToParam", "Note Number To Param") {
  insertParameter(new Parameter(this, kResetId, "Reset to 0 when no note on", false, kControlToggle,
                                true, kScalingLinear));
  value_ = insertParameter(unsavedValue(this, kValueId, "Value", 3, 1.0));
}

void MIDINoteNumberToParam::parameterChanged(int32_t id, Parameter* parameter) {
  MIDIToParamsModule::parameterChanged(id, parameter);
  if (id == kParamAll || id == kResetId)
    reset_.store(switchValue(*this, kResetId, id == kResetId ? parameter : nullptr),
                 std::memory_order_relaxed);
}

void MIDINoteNumberToParam::convert(const std::vector<MIDIEvent>& events) {
  const bool reset = reset_.load(std::memory_order_relaxed);
  for (const MIDIEvent& e : events) {
    if (!isNoteMessage(e.status)) continue;
    if (isSoundingNoteOn(e)) {
      setAndFire(value_, (e.data1 & 0x7F) * kOneOver127);
    } else if (reset) {
      setAndFire(value_, 0.0);  // every release, even while other notes are held
    }
  }
}

// ---------------------------------------------------------------- Note Velocity To Params

MIDINoteVelocityToParams::MIDINoteVelocityToParams(bool passthrough)
    : MIDIToParamsModule(passthrough, "com.korvane.MIDINoteVelocityToParams",
                         "Note Velocity To Params") {
  initStaticTables();  // the note names (built once; normally at start-up)
  insertParameter(new Parameter(this, kResetId, "Reset to 0 on Note Off Message", false,
                                kControlToggle, true, kScalingLinear));
  char name[32];
  for (int32_t n = 0; n < 128; ++n) {
    formatString(name, sizeof name, "Note_%03d %s", n, noteNames[size_t(n)].data());
    notes_[size_t(n)] = insertParameter(unsavedValue(this, n + 1, name, 0, 1.0));
  }
}

void MIDINoteVelocityToParams::parameterChanged(int32_t id, Parameter* parameter) {
  MIDIToParamsModule::parameterChanged(id, parameter);
  if (id == kParamAll || id == kResetId)
    reset_.store(switchValue(*this, kResetId, id == kResetId ? parameter : nullptr),
                 std::memory_order_relaxed);
}

void MIDINoteVelocityToParams::convert(const std::vector<MIDIEvent>& events) {
  const bool reset = reset_.load(std::memory_order_relaxed);
  for (const MIDIEvent& e : events) {
    if (!isNoteMessage(e.status)) continue;
    const int32_t k = e.data1 & 0x7F;
    const int32_t v = (e.status & 0xF0) == 0x80 ? 0 : e.data2 & 0x7F;
    if (v > 0) recordLearnedId(k + 1);  // only while learning is armed
    if (v > 0 || reset) setAndFire(notes_[size_t(k)], v * kOneOver127);
  }
}

// ---------------------------------------------------------------- Program Change To Param

MIDIPCToParam::MIDIPCToParam(bool passthrough)
    : MIDIToParamsModule(passthrough, "com.korvane.MIDIPCToParam", "Program Change To Param") {
  setEditorKind(2);
  value_ = insertParameter(unsavedValue(this, 0, "Value", 3, 127.0));
}

void MIDIPCToParam::convert(const std::vector<MIDIEvent>& events) {
  for (const MIDIEvent& e : events) {
    if ((e.status & 0xF0) != 0xC0) continue;
    setParameterInt(value_, e.data1 & 0x7F);
    fireParameterUpdate(value_, true);
  }
}

// ---------------------------------------------------------------- Note On To Value List

namespace {
std::atomic<MIDINoteOnToValueListEditorFactory> valueListEditor{nullptr};
}  // namespace

void setMIDINoteOnToValueListEditorFactory(MIDINoteOnToValueListEditorFactory factory) {
  valueListEditor.store(factory, std::memory_order_release);
}

ContainedGUI* MIDINoteOnToValueList::createContainedGUI(void* parentWindow) {
  if (MIDINoteOnToValueListEditorFactory make = valueListEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

MIDINoteOnToValueList::MIDINoteOnToValueList(bool passthrough)
    : MIDIToParamsModule(passthrough, "com.korvane.MIDINoteOnToValueList",
                         "Note On To Value List") {
  setFlags(getFlags() | kFlagPresets);  // presets stay on for this kind
  setPortCounts(PortKind::Sample, 1, 0);
  values_.reserve(32);
  modulation_ =
      insertParameter(new Parameter(this, kModulationId, "Modulation", 0.0, 0, true, "", 3,
                                    -double(FLT_MAX), double(FLT_MAX), 0.01, kScalingLinear, ""));
  modulation_->setRangeMin(0.0);
  modulation_->setRangeMax(1.0);
  modulation_->setDefaultRange(0.0, 1.0);
  text_ = insertParameter(new Parameter(this, kValuesId, "Values", std::string(), kControlTextArea,
                                        false, "", kScalingLinear));
  text_->setExposed(true);
  text_->setSecondExposed(true);
}

void MIDINoteOnToValueList::initialize() {
  MIDIToParamsModule::initialize();
  orderInputs();
}

void MIDINoteOnToValueList::dspSettingsChanged() {
  MIDIToParamsModule::dspSettingsChanged();
  orderInputs();
}

// The base builds the Sample input before the MIDI input. The records move with their kind,
// index and name; each position keeps its port number and its cable count, since cables and the
// counts carried over a DSP reset belong to the position (the layout the board saw).
void MIDINoteOnToValueList::orderInputs() {
  std::vector<PortDescriptor>& ports = getPorts(kSideInput);
  std::vector<int32_t> counts;
  counts.reserve(ports.size());
  for (const PortDescriptor& p : ports) counts.push_back(p.connectionCount);
  std::stable_partition(ports.begin(), ports.end(),
                        [](const PortDescriptor& p) { return p.kind == PortKind::MIDI; });
  for (size_t i = 0; i < ports.size(); ++i) {
    ports[i].portNumber = int32_t(i);
    ports[i].connectionCount = counts[i];
  }
}

void MIDINoteOnToValueList::describePorts() {
  std::vector<PortDescriptor>& ports = getPorts(kSideInput);
  for (size_t i = 0; i < ports.size(); ++i)
    if (ports[i].kind == PortKind::Sample)
      setPortName(kSideInput, uint32_t(i), "Input Trigger for reset");
}

void MIDINoteOnToValueList::stop() {
  MIDIToParamsModule::stop();
  position_.store(0, std::memory_order_relaxed);
}

// Runs with a cable on either input (the trigger alone resets).
void MIDINoteOnToValueList::tick(uint64_t stamp, bool isPre) {
  if (isPre || passthrough_ || getMode() != kModeProcessing) return;
  bool cabled = false;
  for (const PortDescriptor& p : getPorts(kSideInput)) cabled = cabled || p.connectionCount > 0;
  if (!cabled) return;
  runCycle(int64_t(stamp), true);
  convert(midiInput(0));
}

std::vector<double> MIDINoteOnToValueList::values() {
  MutexLocker lock(lock_);
  return values_;
}

void MIDINoteOnToValueList::parameterChanged(int32_t id, Parameter* parameter) {
  MIDIToParamsModule::parameterChanged(id, parameter);
  if (id != kParamAll && id != kValuesId) return;
  // Rebuilding waits for the list lock, parses and allocates: not on a processing thread (a
  // link from a module that fires while processing), where the GUI thread does it.
  if (onProcessingThread() && getContext() != nullptr) {
    postModuleCommand(*this, kRebuildCommand, "");
    return;
  }
  rebuildList();
}

bool MIDINoteOnToValueList::executeCommand(const std::string& command,
                                           const std::string& argument) {
  if (MIDIToParamsModule::executeCommand(command, argument)) return true;
  if (command != kRebuildCommand) return false;
  rebuildList();
  return true;
}

// Every part between ";" that is a number as a whole, in order; the rest are skipped.
void MIDINoteOnToValueList::rebuildList() {
  std::string text;
  text_->getValue(text);
  std::vector<double> parsed;
  parseValueList(text, parsed);
  size_t n = 0;
  {
    MutexLocker lock(lock_);
    values_.swap(parsed);
    n = values_.size();
  }
  if (position_.load(std::memory_order_relaxed) >= int64_t(n))
    position_.store(0, std::memory_order_relaxed);
}

double MIDINoteOnToValueList::clamped(double x) const {
  const double lo = modulation_->getRangeMin(), hi = modulation_->getRangeMax();
  if (x > hi) return hi;
  if (x < lo) return lo;
  return x;
}

void MIDINoteOnToValueList::send(double x) { setAndFire(modulation_, clamped(x)); }

void MIDINoteOnToValueList::convert(const std::vector<MIDIEvent>& events) {
  const int32_t block = int32_t(getDSPInfo()->bufferSize);
  const double* trigger = sampleInput(0);
  // The first trigger sample of the block; an event at offset o begins with a reset when one
  // lies at 0..o.
  int32_t firstTrigger = block;
  for (int32_t i = 0; i < block; ++i) {
    if (trigger[i] == 1.0) {
      firstTrigger = i;
      break;
    }
  }
  if (!events.empty() && lock_.tryLock()) {
    const int64_t n = int64_t(values_.size());
    int64_t p = position_.load(std::memory_order_relaxed);
    for (const MIDIEvent& e : events) {
      if (e.offset >= 0 && firstTrigger <= e.offset) {
        p = 0;
        if (n > 0) send(values_[0]);
      }
      if (!isSoundingNoteOn(e)) continue;
      if (n > 0) {
        p = p + 1 < n ? p + 1 : 0;
        send(values_[size_t(p)]);
      } else {
        p = 0;
        send(modulation_->getRangeMin());
      }
    }
    position_.store(p, std::memory_order_relaxed);
    lock_.unlock();
    return;
  }
  // No MIDI, or the list busy (the block's note-ons are not counted then).
  if (firstTrigger == block) return;
  position_.store(0, std::memory_order_relaxed);
  if (!lock_.tryLock()) return;
  if (!values_.empty()) send(values_[0]);
  lock_.unlock();
}

void MIDINoteOnToValueList::listOSCCommands(std::vector<std::string>& out) {
  MIDIToParamsModule::listOSCCommands(out);
  out.push_back(kSetCommand);
}

bool MIDINoteOnToValueList::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (MIDIToParamsModule::getOSCCommandHelp(name, out)) return true;
  if (name != kSetCommand) return false;
  out = "Set the value list :\n[string]";
  return true;
}

void MIDINoteOnToValueList::executeOSCCommand(const std::string& address,
                                              const std::vector<OSCCommandArgument>& arguments) {
  std::vector<std::string> parts;
  splitString(address, "/", parts);
  if (parts.empty() || parts.back() != kSetCommand) {
    MIDIToParamsModule::executeOSCCommand(address, arguments);
    return;
  }
  const bool text = !arguments.empty() && arguments[0].kind == OSCCommandArgument::kString;
  setParameterText(text_, text ? arguments[0].stringValue : std::string());
  fireParameterUpdate(text_, true);
}

}  // namespace korvane
