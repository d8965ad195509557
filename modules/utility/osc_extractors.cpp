#include <algorithm>
#include <cstring>

#include "model/parameter_lock.h"
#include "model/zimble_commands.h"
#include "modules/utility/osc_formats.h"
#include "modules/utility/osc_modules.h"
#include "osc/osc_server.h"
#include "runtime/command_names.h"
#include "runtime/log.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

const std::vector<std::string> kExtractorTypeChoices = {
    "As is", "Format string with float output", "Format string with int output",
    "Index from string list"};

constexpr int32_t kExtractorAddress = 0;
constexpr int32_t kExtractorForceDistinct = 1;

}  // namespace

// ---- shared by the OSC modules ----

namespace osc_modules {

std::string typeId(const char* family, bool second, bool discrete, unsigned channels) {
  std::string id = discrete ? "com.korvane.discrete." : "com.korvane.";
  id += family;
  if (second) id += "2";
  if (channels != 8) id += "_" + uintToString(channels);
  return id;
}

bool setAddressParameter(Zimble& module, const std::vector<OSCCommandArgument>& arguments) {
  if (arguments.empty() || arguments[0].kind != OSCCommandArgument::kString) return false;
  Parameter* p = module.getParameter(0);
  if (p == nullptr) return false;
  module.setParameterText(p, arguments[0].stringValue);
  module.fireParameterUpdate(p, true);
  return true;
}

OSCServerBinding* server() { return OSCServer::exists() ? OSCServer::instance() : nullptr; }

}  // namespace osc_modules

// ---- OSCRecordRing ----

OSCRecordRing::OSCRecordRing(uint32_t width)
    : width_(width), values_(new double[size_t(width) * kRecords]()) {
  for (size_t i = 0; i < kRecords; ++i) free_.push(static_cast<uint16_t>(i));
}

double* OSCRecordRing::claim(uint16_t& index) {
  if (!free_.pop(index)) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return nullptr;
  }
  double* record = &values_[size_t(index) * width_];
  std::fill(record, record + width_, 0.0);
  return record;
}

void OSCRecordRing::commit(uint16_t index, int32_t count) {
  counts_[index] = count;
  queued_.push(index);  // never full: only the kRecords indices circulate
}

bool OSCRecordRing::take(uint16_t& index) { return queued_.pop(index); }

void OSCRecordRing::giveBack(uint16_t index) { free_.push(index); }

// ---- OSCExtractor ----

OSCExtractor::OSCExtractor(unsigned channels, int discrete, bool second)
    : channels_(std::clamp(channels, 1u, 128u)),
      discrete_(discrete != 0),
      ring_(std::clamp(channels, 1u, 128u)) {
  setTypeId(osc_modules::typeId("OSCExtractor", second, discrete_, channels_));
  setTypeName("OSC Extractor");
  setName("OSC Extractor");
  setFlags(getFlags() & ~kFlagRandomize);
  setPortCounts(discrete_ ? PortKind::Discrete : PortKind::Sample, 0, channels_ + 1);
  Parameter* address = insertParameter(
      new Parameter(this, kExtractorAddress, "OSC Address", std::string(), 4, true, "",
                    kScalingLinear));
  address->setAttribute("useLargeTextBox400", "1");
  if (!discrete_) {
    insertParameter(new Parameter(this, kExtractorForceDistinct, "Force distinct triggers", false,
                                  2, true, kScalingLinear));
  }
  if (!second) return;
  for (uint32_t n = 1; n <= std::min(channels_, 32u); ++n) {
    const std::string number = uintToString(n);
    auto* type = insertParameter(new Parameter(this, int32_t(2 * n),
                                               "OSC Parameter " + number + " Type", 0.0, 3, true,
                                               "", 0, 0.0, 3.0, 1.0, kScalingLinear, ""));
    type->addChoices(kExtractorTypeChoices);
    type->setDisplayName("OSC Param " + number + " Type");
    auto* value = insertParameter(new Parameter(this, int32_t(2 * n + 1),
                                                "OSC Parameter " + number + " Value",
                                                std::string(), 4, true, "", kScalingLinear));
    value->setDisplayName("OSC Param " + number + " Value");
    value->setAttribute("useLargeTextBox", "1");
  }
}

OSCExtractor::~OSCExtractor() {
  idle_.detach();
  std::string stored;
  {
    MutexLocker hold(lock_);
    stored = stored_;
  }
  // After the removal no dispatch reaches this module: the server calls under its tree lock.
  if (!stored.empty()) {
    if (OSCServerBinding* server = osc_modules::server())
      server->removeAddressCallback(stored, this);
  }
}

void OSCExtractor::describePorts() {
  for (uint32_t c = 0; c < channels_; ++c)
    setPortName(kSideOutput, c, "Parameter " + uintToString(c + 1));
  setPortName(kSideOutput, channels_, "Trigger on message received");
}

void OSCExtractor::initialize() {
  idle_.attach(getContext());
  std::fill(std::begin(held_), std::end(held_), 0.0);
  refresh_ = true;
  if (discrete_) {
    for (uint32_t o = 0; o <= channels_; ++o) discreteOutput(o).reserve(32);
  }
}

void OSCExtractor::start() {
  Zimble::start();
  refreshRequested_.store(true, std::memory_order_release);
}

bool OSCExtractor::executeCommand(const std::string& command, const std::string& argument) {
  if (command == kSetAddressCommand) {
    // Posted from the GUI thread the command runs at once, inside the parameter change.
    if (ParameterLock::heldByCaller()) {
      addressPending_.store(true, std::memory_order_release);
    } else {
      applyAddress();
    }
    return true;
  }
  return Zimble::executeCommand(command, argument);
}

void OSCExtractor::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // The address is applied on the GUI thread, whatever thread changed it.
  if (id == kExtractorAddress || id == kParamAll) postModuleCommand(*this, kSetAddressCommand, "");
  if (!discrete_ && (id == kExtractorForceDistinct || id == kParamAll)) {
    bool on = false;
    if (Parameter* p = getParameter(kExtractorForceDistinct)) p->getValue(on);
    forceDistinct_.store(on, std::memory_order_relaxed);
  }
  if (id == kParamAll || id >= 2) settingsChanged(id);
}

void OSCExtractor::applyAddress() {
  std::string text;
  if (Parameter* p = getParameter(kExtractorAddress)) p->getValue(text);
  std::string stored;
  {
    MutexLocker hold(lock_);
    stored = stored_;
  }
  OSCServerBinding* server = osc_modules::server();
  if (!stored.empty() && stored != text && server != nullptr)
    server->removeAddressCallback(stored, this);
  if (text.empty()) {
    MutexLocker hold(lock_);
    stored_.clear();
    data_.clear();
    return;
  }
  if (text == stored) return;
  const std::string next = text[0] == '/' ? text.substr(1) : text;
  {
    MutexLocker hold(lock_);
    stored_ = next;
    data_ = "/" + next;
  }
  resetHeld_.store(true, std::memory_order_release);
  // The tree lock is taken after "OSCE" is released: dispatch holds it while it takes "OSCE".
  if (server != nullptr) listenAt(*server, next);
}

// The tree keeps every pair it is given: one listening pair per address, however often the
// address space is built.
void OSCExtractor::listenAt(OSCServerBinding& server, const std::string& address) {
  server.removeAddressCallback(address, this);
  server.addAddressCallback(address, this);
}

void OSCExtractor::onNonGuiIdle() {
  if (addressPending_.exchange(false, std::memory_order_acq_rel)) applyAddress();
}

std::string OSCExtractor::dataAddress() {
  MutexLocker hold(lock_);
  return data_;
}

void OSCExtractor::addOSCAddresses() {
  std::string stored;
  {
    MutexLocker hold(lock_);
    stored = stored_;
  }
  if (stored.empty()) return;
  if (OSCServerBinding* server = osc_modules::server()) listenAt(*server, stored);
}

void OSCExtractor::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  appendCommandNames(kOSCExtractorCommands, out);
}

bool OSCExtractor::getOSCCommandHelp(const std::string& name, std::string& out) {
  return Zimble::getOSCCommandHelp(name, out) ||
         findCommandHelp(kOSCExtractorCommands, name, out);
}

void OSCExtractor::executeOSCCommand(const std::string& address,
                                     const std::vector<OSCCommandArgument>& arguments) {
  bool data = false;
  {
    MutexLocker hold(lock_);
    data = !data_.empty() && address == data_;
  }
  if (!data) {
    std::string name;
    if (lastAddressComponent(address, name) && name == kCmdAddressSet) {
      osc_modules::setAddressParameter(*this, arguments);
      return;
    }
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  uint16_t index = 0;
  double* record = ring_.claim(index);
  if (record == nullptr) {
    dropLog_.error("OSC Extractor " + getName() + ": message to " + address +
                   " dropped, " + uintToString(OSCRecordRing::kRecords) +
                   " messages are waiting already");
    return;
  }
  ring_.commit(index, convert(arguments, record));
}

int32_t OSCExtractor::convert(const std::vector<OSCCommandArgument>& arguments, double* values) {
  uint32_t c = 0;
  for (const OSCCommandArgument& a : arguments) {
    if (c >= channels_) break;
    if (a.kind == OSCCommandArgument::kInt) {
      values[c++] = a.intValue;
    } else if (a.kind == OSCCommandArgument::kFloat) {
      values[c++] = a.floatValue;
    }
  }
  return int32_t(c);
}

void OSCExtractor::process() {
  if (resetHeld_.exchange(false, std::memory_order_acq_rel)) {
    std::fill(std::begin(held_), std::end(held_), 0.0);
    refresh_ = true;
  }
  if (refreshRequested_.exchange(false, std::memory_order_acq_rel)) refresh_ = true;
  if (discrete_) {
    processDiscrete();
  } else {
    processAudio();
  }
}

void OSCExtractor::processAudio() {
  const uint32_t frames = uint32_t(getDSPInfo()->bufferSize);
  double* trigger = sampleOutput(channels_);
  uint16_t index = 0;
  if (inHand_ < 0 && ring_.take(index)) inHand_ = index;
  if (inHand_ < 0 && !pendingZero_) {
    if (refresh_) {
      for (uint32_t c = 0; c < channels_; ++c) std::fill(sampleOutput(c), sampleOutput(c) + frames, held_[c]);
      std::fill(trigger, trigger + frames, 0.0);
      refresh_ = false;
    }
    return;
  }
  const bool distinct = forceDistinct_.load(std::memory_order_relaxed);
  for (uint32_t k = 0; k < frames; ++k) {
    double fired = 0.0;
    if (pendingZero_) {
      pendingZero_ = false;
    } else {
      if (inHand_ < 0 && ring_.take(index)) inHand_ = index;
      if (inHand_ >= 0) {
        const double* record = ring_.values(uint16_t(inHand_));
        std::copy(record, record + channels_, held_);
        ring_.giveBack(uint16_t(inHand_));
        inHand_ = -1;
        pendingZero_ = distinct;
        fired = 1.0;
      }
    }
    for (uint32_t c = 0; c < channels_; ++c) sampleOutput(c)[k] = held_[c];
    trigger[k] = fired;
  }
  if (inHand_ < 0 && ring_.take(index)) inHand_ = index;
  // All applied: the next quiet block rewrites the held values and a zero trigger once.
  refresh_ = inHand_ < 0;
}

void OSCExtractor::processDiscrete() {
  const int32_t frames = getDSPInfo()->bufferSize;
  uint16_t index = 0;
  for (int32_t i = 0; ring_.take(index); ++i) {
    const int32_t offset = std::min(i, frames - 1);
    const int32_t count = ring_.count(index);
    const double* record = ring_.values(index);
    for (int32_t c = 0; c < count; ++c)
      discreteOutput(uint32_t(c)).push_back(DiscreteEvent::makeReal(offset, record[c]));
    if (count > 0) discreteOutput(channels_).push_back(DiscreteEvent::makeReal(offset, 1.0));
    ring_.giveBack(index);
  }
}

// ---- OSCExtractor2 ----

OSCExtractor2::Channel OSCExtractor2::channelSettings(uint32_t c) {
  MutexLocker hold(lock_);
  if (!settings_ || c >= settings_->size()) return {};
  return (*settings_)[c];
}

void OSCExtractor2::settingsChanged(int32_t id) {
  const uint32_t count = std::min(channels(), 32u);
  auto next = std::make_shared<std::vector<Channel>>(count);
  for (uint32_t c = 0; c < count; ++c) {
    Channel& ch = (*next)[c];
    int32_t type = 0;
    if (Parameter* p = getParameter(int32_t(2 * c + 2))) p->getValue(type);
    ch.type = std::clamp(type, 0, 3);
    if (Parameter* p = getParameter(int32_t(2 * c + 3))) p->getValue(ch.text);
    if (ch.type == 1 || ch.type == 2) {
      const OSCNumberKind kind = ch.type == 1 ? OSCNumberKind::Float : OSCNumberKind::Int;
      ch.formatAccepted = isAcceptedScanFormat(ch.text, kind);
      const bool touched = id == kParamAll || (id - 2) / 2 == int32_t(c);
      if (!ch.formatAccepted && touched && !ch.text.empty()) {
        logError("OSC Extractor " + getName() + ": the format \"" + ch.text + "\" of OSC Parameter " +
                 uintToString(c + 1) + " is refused (literal text around one " +
                 (ch.type == 1 ? "%f, %e or %g" : "%d or %i") + "); the channel gives 0");
      }
    } else if (ch.type == 3) {
      std::string trimmed;
      trimString(ch.text, trimmed);
      splitString(trimmed, ";", ch.list);
    }
  }
  MutexLocker hold(lock_);
  settings_ = std::move(next);
}

int32_t OSCExtractor2::convert(const std::vector<OSCCommandArgument>& arguments, double* values) {
  std::shared_ptr<const std::vector<Channel>> settings;
  {
    MutexLocker hold(lock_);
    settings = settings_;
  }
  const uint32_t count = std::min<uint32_t>(channels(), uint32_t(arguments.size()));
  for (uint32_t c = 0; c < count; ++c) {
    const OSCCommandArgument& a = arguments[c];
    const Channel* ch = settings && c < settings->size() ? &(*settings)[c] : nullptr;
    const int32_t type = ch != nullptr ? ch->type : 0;
    const bool text = a.kind == OSCCommandArgument::kString;
    switch (type) {
      case 0:
        values[c] = a.kind == OSCCommandArgument::kInt     ? double(a.intValue)
                    : a.kind == OSCCommandArgument::kFloat ? double(a.floatValue)
                                                           : 0.0;
        break;
      case 1:
      case 2:
        values[c] = text && ch->formatAccepted
                        ? scanNumber(a.stringValue, ch->text,
                                     type == 1 ? OSCNumberKind::Float : OSCNumberKind::Int)
                        : 0.0;
        break;
      default: {
        if (!text) {
          values[c] = 0.0;
          break;
        }
        auto found = std::find(ch->list.begin(), ch->list.end(), a.stringValue);
        values[c] = found == ch->list.end() ? -1.0 : double(found - ch->list.begin());
        break;
      }
    }
  }
  return int32_t(count);
}

}  // namespace korvane
