#include "modules/midigen/khid_to_midi.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "model/block_split.h"
#include "model/control_types.h"
#include "model/parameter_range.h"
#include "modules/midi/midi_name_text.h"
#include "runtime/log.h"

namespace korvane {

namespace {

constexpr int32_t kHIDControlTrigger = 6;
constexpr const char* kHIDDeviceTypeKey = "deviceType";
constexpr const char* kHIDMouseText = "Mouse";
constexpr const char* kHIDKeyboardText = "Keyboard";

std::mutex& hidDesktopMutex() {
  static std::mutex m;
  return m;
}

HIDToMIDIDesktop& hidDesktop() {
  static HIDToMIDIDesktop d;
  return d;
}

void hidShowInformation(const std::string& text) {
  std::function<void(const std::string&)> show;
  {
    std::lock_guard<std::mutex> hold(hidDesktopMutex());
    show = hidDesktop().showInformation;
  }
  if (show) {
    show(text);
  } else {
    logInfo(text);
  }
}

bool hidPutOnClipboard(const std::string& text) {
  std::function<bool(const std::string&)> put;
  {
    std::lock_guard<std::mutex> hold(hidDesktopMutex());
    put = hidDesktop().setClipboardText;
  }
  return put && put(text);
}

// The text a device type is saved as; empty for the types the board does not record.
const char* hidDeviceTypeText(int32_t type) {
  if (type == KHIDDevice::kMouse) return kHIDMouseText;
  if (type == KHIDDevice::kKeyboard) return kHIDKeyboardText;
  return "";
}

// One line of the mapping text per element; axes beyond the parameter slots send nothing.
void appendHIDMappingLine(std::string& out, uint32_t offset, const KHIDElement& e, bool pitchBend) {
  const char* mode = e.absolute ? "(abs)" : "(rel)";
  std::string line;
  if (e.kind == KHIDElement::kButton) {
    line =
        midiNameText("%04lX %-16.16s NOTE:%s\n", long(offset), e.name.c_str(),
                     e.number >= 0 && e.number < 128 ? midiNoteName(uint32_t(e.number)) : "WRAP");
  } else if (e.kind == KHIDElement::kAxis) {
    if (e.number < 0 || e.number >= KHIDToMIDI::kAxisSlots) {
      line = midiNameText("%04lX %-16.16s NONE\n", long(offset), e.name.c_str());
    } else if (e.number == 0 && pitchBend) {
      line = midiNameText("%04lX %-16.16s Pitch Bend%s\n", long(offset), e.name.c_str(), mode);
    } else {
      line = midiNameText("%04lX %-16.16s CC:%2ld%s\n", long(offset), e.name.c_str(),
                          long(e.number), mode);
    }
  }
  out += line;
}

// An absolute position v of 0..maximum scaled to 0..top, truncated.
int32_t hidScaledPosition(int32_t v, int32_t maximum, int32_t top) {
  const double x = std::trunc(double(v) / double(maximum) * double(top));
  return int32_t(std::clamp(x, 0.0, double(top)));
}

Parameter* hidMirrorParameter(Zimble* module, int32_t id, const std::string& name) {
  auto* p =
      new Parameter(module, id, name, 0.0, 0, true, "", 3, 0.0, 1.0, 0.01, kScalingLinear, "");
  p->setSaveable(false);
  return p;
}

}  // namespace

void installHIDToMIDIDesktop(HIDToMIDIDesktop d) {
  std::lock_guard<std::mutex> hold(hidDesktopMutex());
  hidDesktop() = std::move(d);
}

KHIDToMIDI::KHIDToMIDI() {
  setTypeId("com.korvane.KHIDToMIDI");
  setTypeName("HID Data Extractor (MIDI)");
  setName("HID Data Extractor (MIDI)");
  setPortCounts(PortKind::MIDI, 0, 1);

  // The first module brings the layer up.
  KHIDManager* manager = KHIDManager::instance();
  if (manager != nullptr && !manager->isInitialized() && manager->init()) manager->start();
  if (manager == nullptr || !manager->isInitialized()) hidShowInformation(kNoLayerText);

  std::vector<std::string> choices{"None"};
  if (manager != nullptr && manager->isInitialized()) {
    for (const std::shared_ptr<KHIDDevice>& d : manager->getDevices())
      choices.push_back(d != nullptr ? d->getName() : std::string());
  }
  deviceParameter_ =
      insertParameter(new Parameter(this, kDeviceId, "HID Device", 0.0, kControlChoice, true, "", 0,
                                    0.0, double(choices.size() - 1), 1.0, kScalingLinear, ""));
  deviceParameter_->addChoices(choices);
  pitchBendParameter_ = insertParameter(new Parameter(this, kPitchBendId, "Axis1->PitchBend", true,
                                                      kControlToggle, true, kScalingLinear));
  mappingParameter_ = insertParameter(new Parameter(this, kMappingId, "Fixed MIDI Mapping",
                                                    std::string(kNoDeviceText), kControlTextArea,
                                                    false, "", kScalingLinear));
  mappingParameter_->setSaveable(false);
  mappingParameter_->setAttribute("textAreaScrollviewNeeded", "1");
  mappingParameter_->setAttribute("textAreaReadOnly", "1");
  mappingParameter_->setAttribute("textAreaMonospace", "1");
  for (int32_t n = 0; n < kAxisSlots; ++n) {
    axisParameters_[size_t(n)] =
        insertParameter(hidMirrorParameter(this, kFirstAxisId + n, "Axis" + std::to_string(n + 1)));
  }
  for (int32_t n = 0; n < kButtonSlots; ++n) {
    buttonParameters_[size_t(n)] = insertParameter(
        hidMirrorParameter(this, kFirstButtonId + n, "Button" + std::to_string(n + 1)));
  }
  triggersParameter_ = insertParameter(new Parameter(this, kTriggersId, "Buttons Are Triggers",
                                                     false, kControlToggle, true, kScalingLinear));
  insertParameter(new Parameter(this, kCopyId, "Copy to clipboard", false, kHIDControlTrigger, true,
                                kScalingLinear));
}

KHIDToMIDI::~KHIDToMIDI() {
  if (listenedManager_ != nullptr) listenedManager_->removeListener(this);
  idle_.detach();
  releaseDevice();
}

bool KHIDToMIDI::layerReady() const {
  KHIDManager* manager = KHIDManager::instance();
  return manager != nullptr && manager->isInitialized();
}

bool KHIDToMIDI::init(ZimbleContext* context, DSPInfo* dsp) {
  KHIDManager* manager = KHIDManager::instance();
  if (manager != nullptr && listenedManager_ == nullptr) {
    manager->addListener(this);
    listenedManager_ = manager;
  }
  // The ports exist also when the layer is missing, so cables to a disabled module still fit.
  if (!Zimble::init(context, dsp)) return false;
  if (!layerReady()) {
    logError("KHIDToMIDI::init() HID failure, returning false!");
    return false;
  }
  idle_.attach(context);
  return true;
}

void KHIDToMIDI::initialize() {
  // At most one event per sample of a block, so processing never grows the output.
  midiOutput(0).reserve(size_t(getDSPInfo()->bufferSize));
}

void KHIDToMIDI::dspSettingsChanged() { initialize(); }

void KHIDToMIDI::setRunning(bool on) {
  producerMutex_.lock();
  running_ = on;
  queue_.clear();
  producerMutex_.unlock();
}

void KHIDToMIDI::start() {
  Zimble::start();
  setRunning(true);
  logInfo("KHIDToMIDI::start()");
}

void KHIDToMIDI::stop() {
  Zimble::stop();
  setRunning(false);
  logInfo("KHIDToMIDI::stop()");
}

void KHIDToMIDI::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == kDeviceId || id == kPitchBendId || id == kTriggersId) {
    applyDevice(id != kDeviceId);
  } else if (id == kCopyId) {
    std::string text;
    mappingParameter_->getValue(text);
    if (!hidPutOnClipboard(text))
      logError("KHIDToMIDI: the mapping could not be put on the clipboard");
  }
}

void KHIDToMIDI::releaseDevice() {
  if (chosen_ != nullptr) chosen_->removeListener(this);
  chosen_.reset();
}

void KHIDToMIDI::applyDevice(bool checkSavedType) {
  bool on = true;
  pitchBendParameter_->getValue(on);
  pitchBend_.store(on, std::memory_order_relaxed);
  on = false;
  triggersParameter_->getValue(on);
  triggers_.store(on, std::memory_order_relaxed);
  if (!layerReady()) return;
  int32_t d = 0;
  deviceParameter_->getValue(d);
  releaseDevice();
  if (d == 0) {
    setParameterText(mappingParameter_, kNoDeviceText);
    fireParameterUpdate(mappingParameter_, true);
    return;
  }
  const KHIDDeviceList devices = KHIDManager::instance()->getDevices();
  if (d >= 1 && size_t(d) <= devices.size() && devices[size_t(d - 1)] != nullptr) {
    const std::shared_ptr<KHIDDevice>& device = devices[size_t(d - 1)];
    const std::string saved =
        hasAttribute(kHIDDeviceTypeKey) ? getAttribute(kHIDDeviceTypeKey) : "";
    const bool mismatch =
        (saved == kHIDKeyboardText && device->getType() != KHIDDevice::kKeyboard) ||
        (saved == kHIDMouseText && device->getType() != KHIDDevice::kMouse);
    if (!checkSavedType || !mismatch) {
      choose(device, !checkSavedType);
      return;
    }
    logInfo("The saved device index doesn't map to the same type, treat as no longer there.");
  }
  fallBack(devices);
}

void KHIDToMIDI::fallBack(const KHIDDeviceList& devices) {
  logInfo("This device is no longer there");
  if (!hasAttribute(kHIDDeviceTypeKey)) return;
  const std::string saved = getAttribute(kHIDDeviceTypeKey);
  int32_t wanted = -1;
  if (saved == kHIDMouseText) wanted = KHIDDevice::kMouse;
  if (saved == kHIDKeyboardText) wanted = KHIDDevice::kKeyboard;
  if (wanted < 0) return;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i] != nullptr && devices[i]->getType() == wanted) {
      logInfo("Found an equivalent device");
      setParameterInt(deviceParameter_, int32_t(i + 1));
      fireParameterUpdate(deviceParameter_, true);
      return;
    }
  }
  logInfo("Didn't find any equivalent device");
}

void KHIDToMIDI::choose(const std::shared_ptr<KHIDDevice>& device, bool fromUser) {
  chosen_ = device;
  // A choice of the user also becomes the kind of device that re-applications look for, so
  // that a board loaded with a mouse still lets the user pick a joystick.
  if (fromUser) setAttribute(kHIDDeviceTypeKey, hidDeviceTypeText(device->getType()));
  const bool pitchBend = pitchBend_.load(std::memory_order_relaxed);
  std::string text;
  for (const auto& [offset, element] : device->elements())
    appendHIDMappingLine(text, offset, element, pitchBend);
  setParameterText(mappingParameter_, text);
  fireParameterUpdate(mappingParameter_, true);
  logInfo(text);
  namesPending_ = true;
  device->addListener(this);
}

void KHIDToMIDI::refreshDeviceChoices() {
  std::vector<std::string> choices{"None"};
  if (layerReady()) {
    for (const std::shared_ptr<KHIDDevice>& d : KHIDManager::instance()->getDevices())
      choices.push_back(d != nullptr ? d->getName() : std::string());
  }
  deviceParameter_->clearChoices();
  deviceParameter_->addChoices(choices);
  resetParameterChoices(deviceParameter_);
}

void KHIDToMIDI::devicesChanged() {
  refreshDeviceChoices();
  applyDevice(true);
}

void KHIDToMIDI::preSave() {
  Zimble::preSave();
  if (chosen_ != nullptr) {
    const char* text = hidDeviceTypeText(chosen_->getType());
    if (*text != '\0') setAttribute(kHIDDeviceTypeKey, text);
  }
}

void KHIDToMIDI::onNonGuiIdle() {
  queue_.topUp();
  if (!namesPending_) return;
  std::array<bool, kAxisSlots> axisNamed{};
  std::array<bool, kButtonSlots> buttonNamed{};
  if (chosen_ != nullptr) {
    for (const auto& [offset, e] : chosen_->elements()) {
      (void)offset;
      if (e.number < 0) continue;
      if (e.kind == KHIDElement::kAxis && e.number < kAxisSlots) {
        axisParameters_[size_t(e.number)]->setName(e.name);
        axisNamed[size_t(e.number)] = true;
      } else if (e.kind == KHIDElement::kButton && e.number < kButtonSlots) {
        buttonParameters_[size_t(e.number)]->setName(e.name);
        buttonNamed[size_t(e.number)] = true;
      }
    }
  }
  for (int32_t n = 0; n < kAxisSlots; ++n) {
    if (!axisNamed[size_t(n)]) axisParameters_[size_t(n)]->setName("Axis" + std::to_string(n + 1));
  }
  for (int32_t n = 0; n < kButtonSlots; ++n) {
    if (!buttonNamed[size_t(n)])
      buttonParameters_[size_t(n)]->setName("Button" + std::to_string(n + 1));
  }
  namesPending_ = false;
}

void KHIDToMIDI::elementUpdated(const KHIDElement& element, uint32_t timeStamp, int32_t value) {
  const int32_t n = element.number;
  const int32_t m = element.maximum;
  if (n < 0) return;
  if (element.kind == KHIDElement::kAxis) {
    // Axes beyond the parameter slots have no parameter and no controller memory: ignored.
    if (n >= kAxisSlots) return;
    Parameter* p = axisParameters_[size_t(n)];
    if (element.absolute) {
      if (value > m || m <= 0) return;
      setParameterFloat(p, std::max(0.0f, float(value) / float(m)));
      fireParameterUpdate(p, true);
    } else if (value > 0) {
      p->increment(value);
      fireIncrement(p, value);
    } else if (value < 0) {
      p->decrement(-value);
      fireDecrement(p, -value);
    }
  } else if (element.kind == KHIDElement::kButton) {
    if (n < kButtonSlots) {
      Parameter* p = buttonParameters_[size_t(n)];
      const float x = m != 0 ? float(value) / float(m) : 0.0f;
      if (x != 0.0f) {
        setParameterFloat(p, x);
        fireParameterUpdate(p, true);
      } else if (!triggers_.load(std::memory_order_relaxed)) {
        setParameterFloat(p, 0.0f);
        fireParameterUpdate(p, true);
      }
    }
  } else {
    return;
  }
  HIDRecord record;
  record.kind = element.kind;
  record.number = n;
  record.maximum = m;
  record.absolute = element.absolute;
  record.timeStamp = timeStamp;
  record.value = value;
  producerMutex_.lock();
  if (running_ && !queue_.push(record)) {
    const uint64_t lost = dropped_.fetch_add(1, std::memory_order_relaxed) + 1;
    logErrorf("KHIDToMIDI: no memory for a HID record, %llu dropped", (unsigned long long)lost);
  }
  producerMutex_.unlock();
}

bool KHIDToMIDI::translate(const HIDRecord& r, MIDIEvent& out) {
  const int32_t v = r.value;
  const int32_t m = r.maximum;
  if (r.kind == KHIDElement::kButton) {
    // Buttons from 128 on (keys) wrap into the note range.
    const uint8_t note = uint8_t(r.number & 0x7F);
    if (v == m) {
      out = MIDIEvent::make(0x90, note, 127, 0);
      return true;
    }
    if (triggers_.load(std::memory_order_relaxed)) return false;
    out = MIDIEvent::make(0x80, note, 0, 0);
    return true;
  }
  if (r.kind != KHIDElement::kAxis || r.number >= kAxisSlots) return false;
  if (r.absolute && m <= 0) return false;
  if (r.number == 0 && pitchBend_.load(std::memory_order_relaxed)) {
    int32_t bend = 0;
    if (r.absolute) {
      bend = hidScaledPosition(v, m, 16383);
    } else {
      bend = int32_t(std::clamp<int64_t>(int64_t(lastPitchBend_) + v, 0, 16383));
      if (bend == lastPitchBend_) return false;
      lastPitchBend_ = uint16_t(bend);
    }
    uint8_t lsb = 0, msb = 0;
    splitMIDI14Bit(uint16_t(bend), lsb, msb);
    out = MIDIEvent::make(0xE0, lsb, msb, 0);
    return true;
  }
  const uint8_t controller = uint8_t(r.number);
  if (r.absolute) {
    out = MIDIEvent::make(0xB0, controller, uint8_t(hidScaledPosition(v, m, 127)), 0);
    return true;
  }
  uint8_t& last = lastController_[controller];
  const auto next = uint8_t(std::clamp<int64_t>(int64_t(last) + v, 0, 127));
  if (next == last) return false;
  last = next;
  out = MIDIEvent::make(0xB0, controller, next, 0);
  return true;
}

void KHIDToMIDI::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  const int32_t n = int32_t(getDSPInfo()->bufferSize);
  HIDRecord* chain = queue_.takeAll();
  int32_t k = 0;
  for (HIDRecord* r = chain; r != nullptr; r = r->next, ++k) {
    if (k >= n) {
      logError("KHIDToMIDI::process() too many events!!!");
      continue;
    }
    MIDIEvent e;
    if (translate(*r, e)) {
      e.offset = k;
      out.push_back(e);
    }
  }
  queue_.recycle(chain);
}

}  // namespace korvane
