#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "model/zimble_commands.h"
#include "modules/utility/osc_formats.h"
#include "modules/utility/osc_modules.h"
#include "osc/osc_client.h"
#include "runtime/command_names.h"
#include "runtime/log.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

const std::vector<std::string> kCreatorTypeChoices = {
    "Float from input",
    "Int from input",
    "String",
    "Format string with float input",
    "Format string with int input",
    "Indexed String"};

constexpr int32_t kCreatorAddress = 0;
constexpr int32_t kCreatorForceInt = 1;

enum CreatorType : int32_t {
  kFloatFromInput = 0,
  kIntFromInput = 1,
  kFixedText = 2,
  kFloatFormat = 3,
  kIntFormat = 4,
  kIndexedText = 5,
};

// A real value truncated toward zero into an int32 (out of range: 0).
int32_t truncatedInt(double value) {
  const double t = std::trunc(value);
  return t >= double(INT_MIN) && t <= double(INT_MAX) ? int32_t(t) : 0;
}

}  // namespace

OSCCreator::OSCCreator(unsigned channels, int discrete, bool second)
    : channels_(std::clamp(channels, 1u, 128u)), discrete_(discrete != 0), second_(second) {
  setTypeId(osc_modules::typeId("OSCCreator", second, discrete_, channels_));
  setTypeName("OSC Creator");
  setName("OSC Creator");
  setFlags(getFlags() & ~kFlagRandomize);
  setPortCounts(discrete_ ? PortKind::Discrete : PortKind::Sample, channels_ + 1, 0);
  Parameter* address = insertParameter(new Parameter(
      this, kCreatorAddress, "OSC Address", std::string(), 4, true, "", kScalingLinear));
  address->setAttribute("useLargeTextBox400", "1");
  if (!second) {
    insertParameter(new Parameter(this, kCreatorForceInt, "Force int parameters", false, 2, true,
                                  kScalingLinear));
  } else {
    for (uint32_t n = 1; n <= std::min(channels_, 32u); ++n) {
      const std::string number = uintToString(n);
      auto* type = insertParameter(new Parameter(this, int32_t(2 * n - 1),
                                                 "OSC Parameter " + number + " Type", 0.0, 3,
                                                 true, "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
      type->addChoices(kCreatorTypeChoices);
      type->setDisplayName("OSC Param " + number + " Type");
      auto* value = insertParameter(new Parameter(this, int32_t(2 * n),
                                                  "OSC Parameter " + number + " Value",
                                                  std::string(), 4, true, "", kScalingLinear));
      value->setDisplayName("OSC Param " + number + " Value");
      value->setAttribute("useLargeTextBox", "1");
    }
    texts_.reset(new char[kTextBytes * std::min(channels_, 32u)]());
  }
  arguments_.reserve(channels_);
  heldKind_.assign(channels_ + 1, DiscreteEvent::kEmpty);
  heldValue_.assign(channels_ + 1, 0.0);
  cursor_.assign(channels_ + 1, 0);
}

OSCCreator::~OSCCreator() { registration_.detach(); }

void OSCCreator::describePorts() {
  for (uint32_t c = 0; c < channels_; ++c)
    setPortName(kSideInput, c, "Parameter " + uintToString(c + 1));
  setPortName(kSideInput, channels_, "Trigger to send message");
}

void OSCCreator::initialize() { registration_.attach(*this); }

void OSCCreator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id >= 0) publishSettings(id);
}

// The whole settings from the parameters, published for the next tick.
void OSCCreator::publishSettings(int32_t changedId) {
  auto next = std::make_unique<Settings>();
  std::string text;
  if (Parameter* p = getParameter(kCreatorAddress)) p->getValue(text);
  next->valid = !text.empty();
  next->address = text.empty() || text[0] == '/' ? text : "/" + text;
  if (!second_) {
    bool on = false;
    if (Parameter* p = getParameter(kCreatorForceInt)) p->getValue(on);
    next->forceInt = on;
  } else {
    const uint32_t count = std::min(channels_, 32u);
    next->channels.resize(count);
    for (uint32_t c = 0; c < count; ++c) {
      Channel& ch = next->channels[c];
      int32_t type = 0;
      if (Parameter* p = getParameter(int32_t(2 * c + 1))) p->getValue(type);
      ch.type = std::clamp(type, 0, 5);
      if (Parameter* p = getParameter(int32_t(2 * c + 2))) p->getValue(ch.text);
      if (ch.type == kFloatFormat || ch.type == kIntFormat) {
        const OSCNumberKind kind =
            ch.type == kFloatFormat ? OSCNumberKind::Float : OSCNumberKind::Int;
        ch.formatAccepted = isAcceptedPrintFormat(ch.text, kind);
        const bool touched = changedId == kParamAll || (changedId - 1) / 2 == int32_t(c);
        if (!ch.formatAccepted && touched && changedId != 0 && !ch.text.empty()) {
          logError("OSC Creator " + getName() + ": the format \"" + ch.text +
                   "\" of OSC Parameter " + uintToString(c + 1) +
                   " is refused (one conversion of the channel's kind); the number is sent as "
                   "text");
        }
      } else if (ch.type == kIndexedText) {
        std::string trimmed;
        trimString(ch.text, trimmed);
        splitString(trimmed, ";", ch.list);
      }
    }
  }
  settings_.publish(std::move(next));
}

void OSCCreator::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  appendCommandNames(second_ ? CommandTable(kOSCCreator2Commands) : CommandTable(kOSCCreatorCommands),
                     out);
}

bool OSCCreator::getOSCCommandHelp(const std::string& name, std::string& out) {
  return Zimble::getOSCCommandHelp(name, out) ||
         findCommandHelp(second_ ? CommandTable(kOSCCreator2Commands)
                                 : CommandTable(kOSCCreatorCommands),
                         name, out);
}

void OSCCreator::executeOSCCommand(const std::string& address,
                                   const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  if (lastAddressComponent(address, name) && name == kCmdAddressSet) {
    osc_modules::setAddressParameter(*this, arguments);
    return;
  }
  if (second_ && name == kCmdOscParameterSet && arguments.size() >= 2 &&
      arguments[0].kind == OSCCommandArgument::kInt && arguments[0].intValue >= 1 &&
      uint32_t(arguments[0].intValue) <= std::min(channels_, 32u)) {
    if (Parameter* p = getParameter(2 * arguments[0].intValue)) {
      const OSCCommandArgument& value = arguments[1];
      std::string text;
      p->getValue(text);
      if (value.kind == OSCCommandArgument::kString) {
        text = value.stringValue;
      } else if (value.kind == OSCCommandArgument::kInt) {
        text = intToString(value.intValue);
      } else if (value.kind == OSCCommandArgument::kFloat) {
        formatDouble(text, value.floatValue, true);
      }
      setParameterText(p, text);
      fireParameterUpdate(p, true);
    }
  }
  Zimble::executeOSCCommand(address, arguments);
}

void OSCCreator::tick(uint64_t stamp, bool isPre) {
  if (isPre) return;
  const Settings* settings = settings_.current();
  if (settings == nullptr || getMode() != kModeProcessing) return;
  bool any = false;
  for (uint32_t i = 0; i <= channels_ && !any; ++i) any = isPortConnected(kSideInput, i);
  if (!any) return;
  runCycle(int64_t(stamp), true);
  if (discrete_) {
    tickDiscrete(*settings);
  } else {
    tickAudio(*settings);
  }
}

bool OSCCreator::argumentFor(const Settings& settings, uint32_t c, bool has, double value,
                             OSCArgument& out) {
  if (!second_) {
    if (!has) return false;
    out = settings.forceInt ? OSCArgument::ofInt(truncatedInt(value))
                            : OSCArgument::ofFloat(static_cast<float>(value));
    return true;
  }
  if (c >= settings.channels.size()) return false;
  const Channel& ch = settings.channels[c];
  if (!has && ch.type != kFixedText) return false;
  char* buffer = &texts_[size_t(c) * kTextBytes];
  switch (ch.type) {
    case kFloatFromInput:
      out = OSCArgument::ofFloat(static_cast<float>(value));
      return true;
    case kIntFromInput:
      out = OSCArgument::ofInt(truncatedInt(value));
      return true;
    case kFixedText:
      out = OSCArgument::ofText(ch.text);
      return true;
    case kFloatFormat:
    case kIntFormat: {
      const size_t length =
          printNumber(buffer, kTextBytes, ch.text, ch.formatAccepted,
                      ch.type == kFloatFormat ? OSCNumberKind::Float : OSCNumberKind::Int, value);
      out = OSCArgument::ofText(std::string_view(buffer, length));
      return true;
    }
    default: {
      const uint32_t index = static_cast<uint32_t>(truncatedInt(value));
      if (index >= ch.list.size()) return false;
      out = OSCArgument::ofText(ch.list[index]);
      return true;
    }
  }
}

void OSCCreator::send(const Settings& settings, size_t count) {
  if (!settings.valid || !OSCClient::exists()) return;
  OSCClient::instance()->sendMessage(getUID(), settings.address, arguments_.data(), count);
}

void OSCCreator::tickAudio(const Settings& settings) {
  if (!isPortConnected(kSideInput, channels_)) return;
  const uint32_t frames = uint32_t(getDSPInfo()->bufferSize);
  const double* trigger = sampleInput(channels_);
  for (uint32_t k = 0; k < frames; ++k) {
    if (trigger[k] != 1.0) continue;
    arguments_.clear();
    for (uint32_t c = 0; c < channels_; ++c) {
      const bool connected = isPortConnected(kSideInput, c);
      OSCArgument a;
      if (argumentFor(settings, c, connected, connected ? sampleInput(c)[k] : 0.0, a))
        arguments_.push_back(a);
    }
    send(settings, arguments_.size());
  }
}

// The inputs' events merged by offset: per offset (and per repeated event at one offset) every
// input's event there is held first, then a trigger event there sends.
void OSCCreator::tickDiscrete(const Settings& settings) {
  std::fill(cursor_.begin(), cursor_.end(), 0u);
  for (;;) {
    int32_t offset = INT_MAX;
    for (uint32_t i = 0; i <= channels_; ++i) {
      const std::vector<DiscreteEvent>& in = discreteInput(i);
      if (cursor_[i] < in.size()) offset = std::min(offset, in[cursor_[i]].offset);
    }
    if (offset == INT_MAX) return;
    bool fire = false;
    for (uint32_t i = 0; i <= channels_; ++i) {
      const std::vector<DiscreteEvent>& in = discreteInput(i);
      if (cursor_[i] >= in.size() || in[cursor_[i]].offset != offset) continue;
      const DiscreteEvent& e = in[cursor_[i]++];
      if (i == channels_) {
        fire = std::trunc(e.value) == 1.0;
      } else {
        heldKind_[i] = e.kind;
        heldValue_[i] = e.value;
      }
    }
    if (!fire) continue;
    arguments_.clear();
    for (uint32_t c = 0; c < channels_; ++c) {
      const bool has = isPortConnected(kSideInput, c) &&
                       (second_ ? heldKind_[c] != DiscreteEvent::kEmpty
                                : heldKind_[c] == DiscreteEvent::kReal);
      OSCArgument a;
      if (argumentFor(settings, c, has, heldValue_[c], a)) arguments_.push_back(a);
    }
    send(settings, arguments_.size());
  }
}

}  // namespace korvane
