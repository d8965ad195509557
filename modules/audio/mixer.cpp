/*
 * Parameter reactions copy each value into relaxed atomics and ask the ramp to restart; at the
 * next block beginRamp turns those copies into gain targets. mixPanned then renders the ramped
 * samples, the steady remainder and the meters, in that order. Subclasses supply the pan law
 * through panGains, which reads the stored angle and writes pan targets into the same ramp. Strip
 * names live in a map mirrored into attributes, from which postLoad rebuilds them. A rename
 * arriving by OSC is posted as a module command in the form executeCommand parses.
 */
#include "modules/audio/mixer.h"

#include <algorithm>
#include <cstdlib>

#include "model/gui_timer.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/zimble_commands.h"
#include "model/zimble_editor.h"
#include "modules/audio/angles.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr double kMaxVolume = 3.1622776601683795;  // +10 dB

constexpr const char* kStripNameKey = "StripName";
// The zero-based strip index follows in decimal, so MIXER_setStripName_3 renames the fourth strip;
// the new name travels as the command's argument.
constexpr const char* kSetStripNameCommand = "MIXER_setStripName_";
constexpr const char* kRefreshAllCommand = "UI_CONTAINED_MIXERGUI_StripNames_Refresh_All";
constexpr const char* kRefreshOneCommand = "UI_CONTAINED_MIXERGUI_StripNames_Refresh_";
constexpr const char* kStripNameOSC = "strip_name_set";

std::atomic<MixerEditorFactory> gEditorFactory{nullptr};

// The parameter stays inserted and keeps its id, so the four-ids-per-strip layout holds for mixers
// without pan, solo or main volume too.
void hide(Parameter* p) {
  p->setExposed(false);
  p->setSecondExposed(false);
}

}  // namespace

void setMixerEditorFactory(MixerEditorFactory factory) { gEditorFactory.store(factory); }

Mixer::Mixer(uint32_t strips, uint32_t channels, bool hasSolo, bool hasPan, bool hasMainVolume)
    : strips_(static_cast<uint16_t>(strips)),
      channels_(static_cast<uint16_t>(channels)),
      ramp_(static_cast<uint16_t>(strips) + 1),
      hasSolo_(hasSolo),
      hasPan_(hasPan),
      hasMainVolume_(hasMainVolume) {
  // Four slots per strip plus the main volume: 8 strips give 33 slots, with the main volume at
  // index 32. Both copy arrays are indexed directly by parameter id.
  const uint32_t count = 4 * strips_ + 1;
  valueCopy_ = std::make_unique<std::atomic<float>[]>(count);
  switchCopy_ = std::make_unique<std::atomic<int32_t>[]>(count);
  panAngle_ = std::make_unique<std::atomic<double>[]>(strips_ == 0 ? 1 : strips_);
  // The copies start at zero, not at the parameter defaults; readParameter brings in the real
  // values.
  for (uint32_t i = 0; i < count; ++i) {
    valueCopy_[i].store(0.0f, std::memory_order_relaxed);
    switchCopy_[i].store(0, std::memory_order_relaxed);
  }
  for (uint32_t k = 0; k < strips_; ++k) panAngle_[k].store(kQuarterPi, std::memory_order_relaxed);

  // The subclass constructors set the port counts again with their own number of outputs.
  setPortCounts(PortKind::Sample, strips_ * channels_, 0);
  for (uint32_t k = 0; k < strips_; ++k) {
    const std::string number = uintToString(k + 1);
    // For k = 2 the ids are 8 to 11, while the visible names count from one and say "Channel 3".
    const int32_t base = static_cast<int32_t>(4 * k);
    Parameter* pan =
        insertParameter(new Parameter(this, base, "Pan Channel " + number, kQuarterPi, 1, true, "",
                                      3, 0.0, kHalfPi, 0.01, kScalingLinear, ""));
    if (!hasPan_) hide(pan);
    insertParameter(
        new Parameter(this, base + 1, "Mute Channel " + number, false, 2, true, kScalingLinear));
    Parameter* solo = insertParameter(
        new Parameter(this, base + 2, "Solo Channel " + number, false, 2, true, kScalingLinear));
    if (!hasSolo_) hide(solo);
    insertParameter(new Parameter(this, base + 3, "Volume Channel " + number, 1.0, 1, true, "dB", 3,
                                  0.0, kMaxVolume, 0.01, kScalingGain, ""));
  }
  Parameter* main =
      insertParameter(new Parameter(this, mainVolumeId(), "Main Volume", 1.0, 1, true, "dB", 3, 0.0,
                                    kMaxVolume, 0.01, kScalingGain, ""));
  if (!hasMainVolume_) hide(main);
}

Mixer::~Mixer() { editorClosed(); }

// Also fixes how many outputs mixPanned writes. With 8 strips and 5 factors the ramp holds 8 + 1 +
// 40 = 49 values, and panIndex(0, 0) is 9. It must run before any setPanTarget call, since
// panIndex depends on the count.
void Mixer::setPanFactorsPerStrip(uint32_t count) {
  panFactors_ = count;
  ramp_.resize(static_cast<size_t>(strips_) + 1 + static_cast<size_t>(strips_) * count);
}

// ---- parameters ----

void Mixer::readParameter(int32_t id, Parameter* parameter) {
  // Each parameter is read both as float and as integer, so volumes can be taken from valueCopy_
  // and switches from switchCopy_ under one id. The id is not range-checked here; parameterChanged
  // does that.
  if (parameter == nullptr) return;
  float value = 0.0f;
  int32_t number = 0;
  parameter->getValue(value);
  parameter->getValue(number);
  valueCopy_[id].store(value, std::memory_order_relaxed);
  switchCopy_[id].store(number, std::memory_order_relaxed);
}

void Mixer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const int32_t last = mainVolumeId();
  // Tested before the range check below, because this id stands for the whole set and not for one
  // slot.
  if (id == kParamAll) {
    for (int32_t i = 0; i <= last; ++i) readParameter(i, getParameter(i));
    // Pan angles in full precision (the float copy would put cos(π/4) off by 1.5e-8).
    for (uint32_t k = 0; k < strips_; ++k) {
      // The float copy is only the fallback for a missing parameter; getValue overwrites it with
      // the double.
      double angle = valueCopy_[4 * k].load(std::memory_order_relaxed);
      if (Parameter* pan = getParameter(static_cast<int32_t>(4 * k))) pan->getValue(angle);
      // The angle has to be stored before panGains runs, because the subclasses read it back
      // through panAngle.
      panAngle_[k].store(angle, std::memory_order_relaxed);
      panGains(k);
    }
    // Requested last, once copies and pan targets are written; an earlier request could let a
    // block start ramping toward old values.
    ramp_.requestRestart();
    return;
  }
  if (id < 0 || id > last) return;
  if (parameter == nullptr) parameter = getParameter(id);
  readParameter(id, parameter);
  // The main volume id is a multiple of four as well: with 8 strips, 32 / 4 = 8 fails the strip
  // test, so it never reaches panAngle_.
  if (id % 4 == 0 && static_cast<uint32_t>(id / 4) < strips_ && parameter != nullptr) {
    double angle = 0.0;
    parameter->getValue(angle);
    panAngle_[id / 4].store(angle, std::memory_order_relaxed);
    panGains(static_cast<uint32_t>(id / 4));
  }
  ramp_.requestRestart();
}

bool Mixer::anySolo() const {
  for (uint32_t k = 0; k < strips_; ++k) {
    if (switchCopy_[4 * k + 2].load(std::memory_order_relaxed) != 0) return true;
  }
  return false;
}

// While a solo is active the mute switch is not consulted: a strip at volume 0.8 that is both
// muted and soloed gets 0.8, and an unsoloed one gets 0. Without a solo, mute alone decides
// between 0 and the volume.
double Mixer::stripTarget(uint32_t strip, bool soloActive) const {
  const double volume = valueCopy_[4 * strip + 3].load(std::memory_order_relaxed);
  if (soloActive) {
    return switchCopy_[4 * strip + 2].load(std::memory_order_relaxed) != 0 ? volume : 0.0;
  }
  return switchCopy_[4 * strip + 1].load(std::memory_order_relaxed) != 0 ? 0.0 : volume;
}

// The callback fills only slots 0 to N. Pan targets are written separately by setPanTarget. The
// caller renders the returned number of samples, calls advance for them and then endBlock.
uint32_t Mixer::beginRamp(uint32_t blockSize) {
  return ramp_.beginBlock(blockSize, [this](double* targets) {
    // Solo only counts where the kind has it (a hidden solo switched on by a link or a preset
    // changes nothing).
    const bool solo = hasSolo_ && anySolo();
    for (uint32_t k = 0; k < strips_; ++k) targets[k] = stripTarget(k, solo);
    targets[strips_] = valueCopy_[4 * strips_].load(std::memory_order_relaxed);
  });
}

void Mixer::formatValue(Parameter* parameter, std::string& out) {
  if (parameter != nullptr) {
    const int32_t id = parameter->getId();
    if (id >= 0 && id % 4 == 0 && static_cast<uint32_t>(id / 4) < strips_) {
      double value = 0.0;
      parameter->getValue(value);
      panText(value, out);
      return;
    }
  }
  Zimble::formatValue(parameter, out);
}

// ---- lifecycle ----

void Mixer::initialize() {
  for (LevelMeter& m : meters_) m = LevelMeter{};
  ramp_.reset();
  if (DSPInfo* dsp = getDSPInfo()) ramp_.setLengthFor(dsp->sampleRate);
}

// Only the ramp length depends on the settings here; the meters are handed the rate and buffer
// size at every update.
void Mixer::dspSettingsChanged() {
  if (DSPInfo* dsp = getDSPInfo()) ramp_.setLengthFor(dsp->sampleRate);
}

void Mixer::updateMeters(uint32_t outputs) {
  // Metering costs a pass over every output, so it is skipped when no editor frame would show it.
  if (!metersForced_ && getEditorFrame() == nullptr) return;
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  for (uint32_t o = 0; o < outputs && o < kMaxMeters; ++o) {
    meters_[o].update(sampleOutput(o), dsp->bufferSize, dsp->sampleRate, dsp->bufferDuration);
  }
}

// The array needs room for one entry per output, up to kMaxMeters. The loop does not stop at the
// first new reading, so every meter is taken in each call.
bool Mixer::getMeterReadings(MeterReading* readings) {
  bool any = false;
  const uint32_t outputs = portCount(kSideOutput, PortKind::Sample);
  for (uint32_t o = 0; o < outputs && o < kMaxMeters; ++o) {
    MeterReading& r = readings[o];
    if (meters_[o].takeReading(r.clip, r.level, r.hold, r.peakSample)) any = true;
  }
  return any;
}

void Mixer::mixPanned() {
  DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp->bufferSize;
  const uint32_t outputs = panFactors_ < kMaxMeters ? panFactors_ : kMaxMeters;
  double* out[kMaxMeters];
  for (uint32_t o = 0; o < outputs; ++o) out[o] = sampleOutput(o);
  // A mono strip feeds its single input to every output; for stereo, strip 3 and output 1 read
  // input 3 * 2 + 1 = 7.
  auto input = [this](uint32_t strip, uint32_t output) {
    return sampleInput(strip * channels_ + (channels_ > 1 ? output % channels_ : 0));
  };

  // Strip 0 is what overwrites the old output contents, so without strips the buffers must be
  // cleared explicitly.
  if (strips_ == 0) {
    for (uint32_t o = 0; o < outputs; ++o) std::fill(out[o], out[o] + block, 0.0);
    return;
  }
  const uint32_t ramped = beginRamp(block);
  if (ramped > 0) {
    // Strip by strip, each walking its own factors through the same additions the ramp makes,
    // so the sums come out as a sample-by-sample pass over the strips would give them.
    const double* current = ramp_.currents();
    for (uint32_t k = 0; k < strips_; ++k) {
      const double g0 = current[k];
      const double gStep = ramp_.increment(k);
      for (uint32_t o = 0; o < outputs; ++o) {
        const double* x = input(k, o);
        double* y = out[o];
        double p = current[panIndex(k, o)];
        const double pStep = ramp_.increment(panIndex(k, o));
        double g = g0;
        // The first strip assigns and the later ones add, which saves a separate clearing pass.
        // The grouping (p * x) * g matters for rounding, so keep it the same in both loops.
        if (k == 0) {
          for (uint32_t s = 0; s < ramped; ++s, p += pStep, g += gStep) y[s] = (p * x[s]) * g;
        } else {
          for (uint32_t s = 0; s < ramped; ++s, p += pStep, g += gStep) y[s] += (p * x[s]) * g;
        }
      }
    }
    // The main gain can only be applied after all strips are summed, and every output gets the
    // same m at a given sample.
    double m = current[strips_];
    const double mStep = ramp_.increment(strips_);
    for (uint32_t s = 0; s < ramped; ++s, m += mStep) {
      for (uint32_t o = 0; o < outputs; ++o) out[o][s] = m * out[o][s];
    }
    // The loops above walked local copies; this moves the ramp's own factors on by the same number
    // of samples, which the steady part below relies on.
    ramp_.advance(ramped);
  }
  ramp_.endBlock();
  if (ramped >= block) return updateMeters(outputs);

  // Steady factors for the rest of the block.
  const uint32_t n = block - ramped;
  // One flag covers all strips and outputs, so a single unaligned buffer turns the vector path
  // off. It is also off after a partial ramp, because starting at an offset can break the
  // alignment tested here: 3 samples shift a double pointer by 24 bytes.
  bool vector = ramped == 0 && vectorPathAllowed(dsp, block, {});
  for (uint32_t o = 0; vector && o < outputs; ++o) vector = isAligned32(out[o]);
  for (uint32_t i = 0; vector && i < strips_ * channels_; ++i) vector = isAligned32(sampleInput(i));
  const double* current = ramp_.currents();
  for (uint32_t k = 0; k < strips_; ++k) {
    for (uint32_t o = 0; o < outputs; ++o) {
      // The k != 0 argument plays the same role as the split loops above: strip 0 overwrites, the
      // others accumulate.
      panAccumulate(input(k, o) + ramped, out[o] + ramped, current[panIndex(k, o)], current[k], n,
                    k != 0, vector);
    }
  }
  for (uint32_t o = 0; o < outputs; ++o) scaleInPlace(out[o] + ramped, current[strips_], n, vector);
  updateMeters(outputs);
}

// ---- strip names ----

void Mixer::applyStripName(uint32_t strip, const std::string& name) {
  for (uint32_t c = 0; c < channels_; ++c) setPortName(kSideInput, strip * channels_ + c, name);
}

void Mixer::setStripName(uint32_t strip, const std::string& name) {
  if (strip >= strips_) return;
  names_[strip] = name;
  // The named value follows at once, so a later rebuild of the names from the named values
  // (the first getStripName on a fresh mixer runs postLoad) keeps a name given before it.
  setAttribute(kStripNameKey + uintToString(strip), name);
  applyStripName(strip, name);
}

void Mixer::describePorts() {
  // Defaults go first so that user names override them; the reverse order would wipe the user
  // names.
  defaultPortNames();
  for (const auto& [strip, name] : names_) applyStripName(strip, name);
}

bool Mixer::getStripName(uint32_t strip, std::string& out) {
  // Names are restored lazily, so an editor asking before any load still sees what the attributes
  // hold.
  if (!namesRestored_) postLoad();
  auto it = names_.find(strip);
  out = it != names_.end() ? it->second : "Strip " + uintToString(strip + 1);
  return true;
}

void Mixer::preSave() {
  for (const auto& [strip, name] : names_) setAttribute(kStripNameKey + uintToString(strip), name);
}

void Mixer::postLoad() {
  Zimble::postLoad();
  // The rebuild runs once; recallPreset clears the flag to allow another.
  if (namesRestored_) return;
  // Clearing the map first makes describePorts put plain defaults on the ports, so a strip without
  // a stored name does not keep its previous one.
  names_.clear();
  describePorts();
  for (uint32_t k = 0; k < strips_; ++k) {
    const std::string key = kStripNameKey + uintToString(k);
    if (hasAttribute(key)) setStripName(k, getAttribute(key));
  }
  namesRestored_ = true;
}

int32_t Mixer::updateCurrentPreset() {
  // Names must be in the attributes before the base class updates the preset.
  preSave();
  return Zimble::updateCurrentPreset();
}

void Mixer::recallPreset(int32_t index) {
  Zimble::recallPreset(index);
  // Without this reset postLoad would return early and keep the names from before the recall.
  namesRestored_ = false;
  postLoad();
  if (ZimbleContext* context = getContext()) {
    ContextEvent event(kEventModuleCommand, getUID(), kRefreshAllCommand, "");
    context->pushEvent(kEventModuleCommand, &event);
  }
}

// ---- editor ----

ContainedGUI* Mixer::createContainedGUI(void* parentWindow) {
  // Loaded once into a local, so the null test and the call use the same pointer.
  MixerEditorFactory factory = gEditorFactory.load();
  if (factory == nullptr) return Zimble::createContainedGUI(parentWindow);
  // Takes the previous panel's listener off the context before editorIdle_ is overwritten and its
  // pointer lost.
  editorClosed();
  GuiIdleListener* idle = nullptr;
  ContainedGUI* panel =
      factory(this, parentWindow, strips_, portCount(kSideOutput, PortKind::Sample), &idle);
  if (panel != nullptr && idle != nullptr && getContext() != nullptr) {
    getContext()->addGuiIdleListener(idle);
    editorIdle_ = idle;
  }
  return panel;
}

void Mixer::closeGUI() {
  editorClosed();
  Zimble::closeGUI();
}

// Clearing the pointer makes repeated calls harmless, which matters because closeGUI,
// createContainedGUI and the destructor all come through here.
void Mixer::editorClosed() {
  if (editorIdle_ != nullptr && getContext() != nullptr) {
    getContext()->removeGuiIdleListener(editorIdle_);
  }
  editorIdle_ = nullptr;
}

// ---- commands ----

bool Mixer::executeCommand(const std::string& command, const std::string& argument) {
  const bool handled = Zimble::executeCommand(command, argument);
  const size_t prefix = std::char_traits<char>::length(kSetStripNameCommand);
  if (command.size() > prefix - 1 && command.compare(0, prefix, kSetStripNameCommand) == 0) {
    const char* digits = command.c_str() + prefix;
    char* end = nullptr;
    const long index = std::strtol(digits, &end, 10);
    if (index >= 0 && static_cast<unsigned long>(index) < strips_) {
      setStripName(static_cast<uint32_t>(index), argument);
    }
    // A matching command counts as handled even if its index is out of range and nothing was
    // renamed.
    return true;
  }
  return handled;
}

void Mixer::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.push_back(kStripNameOSC);
}

bool Mixer::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name != kStripNameOSC) return false;
  out = "Set the name for an input strip:\n strip number: [int] name: [string]";
  return true;
}

void Mixer::executeOSCCommand(const std::string& address,
                              const std::vector<OSCCommandArgument>& arguments) {
  std::vector<std::string> parts;
  splitString(address, "/", parts);
  // Only the last address segment selects the command, whatever path precedes it.
  if (parts.empty() || parts.back() != kStripNameOSC) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  if (arguments.size() != 2 || arguments[0].kind != OSCCommandArgument::kInt ||
      arguments[1].kind != OSCCommandArgument::kString) {
    return;
  }
  const int32_t strip = arguments[0].intValue;
  if (strip < 0 || static_cast<uint32_t>(strip) >= strips_) return;
  ZimbleContext* context = getContext();
  if (context == nullptr) return;
  const std::string number = intToString(strip);
  // Posted rather than calling setStripName directly, since names belong to the GUI thread. For
  // strip 2 the events end in setStripName_2 and Refresh_2, and the rename is pushed first so that
  // the refresh finds the new name.
  ContextEvent rename(kEventModuleCommand, getUID(), kSetStripNameCommand + number,
                      arguments[1].stringValue);
  context->pushEvent(kEventModuleCommand, &rename);
  ContextEvent refresh(kEventModuleCommand, getUID(), kRefreshOneCommand + number, "");
  context->pushEvent(kEventModuleCommand, &refresh);
}

}  // namespace korvane
