/*
 * Gives control modules their shared groundwork: identity and ports that follow the rate form,
 * shortcuts for making and reading parameters, and a table of OSC commands. A derived constructor
 * passes its form and port counts up, then adds parameters and commands. Incoming OSC calls are
 * matched against that table by name and checked for argument kind before the handler runs. The
 * remembered events are sized on init and again whenever the engine settings are reset.
 */
#include "modules/control/control_value.h"

#include "model/zimble_commands.h"

namespace korvane {

// Drops the fraction toward zero and clamps at the limits: 3.9 gives 3, -3.9 gives -3, 1e10 gives
// 2147483647. The checks are needed because casting not-a-number or an out-of-range double to an
// integer is undefined in C++.
int32_t truncToInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int64_t truncToInt64(double value) {
  if (!(value == value)) return 0;
  // This literal is not representable as a double and rounds up to 2^63, one past the largest
  // int64_t, so the comparison must include equality to keep 2^63 out of the cast.
  if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

// "Change" gives "com.korvane.Change" at audio rate and "com.korvane.discrete.Change" in discrete
// form, so the two forms have distinct ids.
std::string ControlValueZimble::typeIdFor(std::string_view word, bool discrete) {
  std::string id = discrete ? "com.korvane.discrete." : "com.korvane.";
  id.append(word);
  return id;
}

ControlValueZimble::ControlValueZimble(std::string_view word, const char* typeName, bool discrete,
                                       uint32_t inputs, uint32_t outputs)
    : discrete_(discrete) {
  setTypeId(typeIdFor(word, discrete));
  setTypeName(typeName);
  setName(typeName);
  setPortCounts(discrete ? PortKind::Discrete : PortKind::Sample, inputs, outputs);
  if (discrete) {
    clearFlags(kFlagCombined);
  } else {
    setFlags(getFlags() | kFlagCombined);
  }
}

void ControlValueZimble::resetLastEvents() {
  // One blank event per discrete input; audio-rate modules keep the list empty.
  lastEvents_.assign(discrete_ ? portCount(kSideInput, PortKind::Discrete) : 0, DiscreteEvent());
}

bool ControlValueZimble::init(ZimbleContext* context, DSPInfo* dsp) {
  if (!Zimble::init(context, dsp)) return false;
  resetLastEvents();
  return true;
}

bool ControlValueZimble::resetDSPInfo(DSPInfo* dsp) {
  // Rebuilt before the kind hears of the new settings.
  lastEvents_.clear();
  const bool ok = Zimble::resetDSPInfo(dsp);
  // Runs whether or not the base call succeeded, so the list regains its full size in both cases.
  // It is empty while the base call runs.
  resetLastEvents();
  return ok;
}

// ---- parameters ----

Parameter* ControlValueZimble::addChoice(int32_t id, const char* name, int32_t value,
                                         std::initializer_list<const char*> choices) {
  // The highest value is the last index, so four choices span 0 to 3. The empty case is separate
  // because size() - 1 is unsigned and would wrap to a huge number.
  const double last = choices.size() > 0 ? double(choices.size() - 1) : 0.0;
  Parameter* p = insertParameter(new Parameter(this, id, name, double(value), kControlChoice, true,
                                               "", 0, 0.0, last, 1.0, kScalingLinear, ""));
  p->addChoices(std::vector<std::string>(choices.begin(), choices.end()));
  return p;
}

Parameter* ControlValueZimble::addSwitch(int32_t id, const char* name, bool value) {
  return insertParameter(
      new Parameter(this, id, name, value, kControlToggle, true, kScalingLinear));
}

void ControlValueZimble::addShuffleParameters(int32_t shuffleId, int32_t versionId,
                                              int32_t valuesId) {
  Parameter* shuffle = insertParameter(
      new Parameter(this, shuffleId, "Shuffle", false, kControlTrigger, true, kScalingLinear));
  shuffle->setSaveable(false);
  shuffle->setStrictThreshold(true);
  Parameter* version =
      insertParameter(new Parameter(this, versionId, "Shuffled version", std::string(),
                                    kControlTextArea, false, "", kScalingLinear));
  version->setSecondExposed(true);
  version->setEnabled(false);
  version->setAttribute("textAreaReadOnly", "1");
  // kAcceptAlways lets the handler run without an argument, hence its null check. A missing or
  // non-string argument sets an empty list.
  addOSCCommand("value_list_set", "Set the value list :\n[string]", kAcceptAlways,
                [this, valuesId](const OSCCommandArgument* a) {
                  const bool text = a != nullptr && a->kind == OSCCommandArgument::kString;
                  setAndFireText(valuesId, text ? a->stringValue : std::string());
                });
}

Parameter* ControlValueZimble::addUnboundedReal(int32_t id, const char* name, double value,
                                                uint16_t precision, double userMin, double userMax,
                                                double step, int32_t controlType) {
  // The parameter itself is created with limits of plus and minus kFloatRangeMax; userMin and
  // userMax go only into the default and current range set afterwards.
  Parameter* p =
      insertParameter(new Parameter(this, id, name, value, controlType, true, "", precision,
                                    -kFloatRangeMax, kFloatRangeMax, step, kScalingLinear, ""));
  p->setDefaultRange(userMin, userMax);
  p->setRangeMin(userMin);
  p->setRangeMax(userMax);
  return p;
}

// An id without a parameter reads as 0; the real, switch and text readers below likewise return
// 0.0, false and an empty string.
int32_t ControlValueZimble::intParameter(int32_t id) {
  int32_t v = 0;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

double ControlValueZimble::realParameter(int32_t id) {
  double v = 0.0;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

bool ControlValueZimble::boolParameter(int32_t id) {
  bool v = false;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

std::string ControlValueZimble::textParameter(int32_t id) {
  std::string v;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

void ControlValueZimble::setAndFire(int32_t id, double value) {
  Parameter* p = getParameter(id);
  if (p == nullptr) return;
  setParameterDouble(p, value);
  fireParameterUpdate(p, true);
}

void ControlValueZimble::setAndFireInt(int32_t id, int32_t value) {
  Parameter* p = getParameter(id);
  if (p == nullptr) return;
  setParameterInt(p, value);
  fireParameterUpdate(p, true);
}

void ControlValueZimble::setAndFireText(int32_t id, const std::string& text) {
  Parameter* p = getParameter(id);
  if (p == nullptr) return;
  setParameterText(p, text);
  fireParameterUpdate(p, true);
}

// ---- OSC ----

void ControlValueZimble::addOSCCommand(const char* name, const char* help, uint32_t accept,
                                       OSCHandler handler) {
  commands_.push_back({name, help, accept, std::move(handler)});
}

void ControlValueZimble::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  for (const OSCCommand& c : commands_) out.emplace_back(c.name);
}

bool ControlValueZimble::getOSCCommandHelp(const std::string& name, std::string& out) {
  // The base class is asked first here, so its help text wins for a shared name, whereas
  // executeOSCCommand tries this module's own commands first.
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  for (const OSCCommand& c : commands_) {
    if (name == c.name) {
      out = c.help;
      return true;
    }
  }
  return false;
}

void ControlValueZimble::executeOSCCommand(const std::string& address,
                                           const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  if (lastAddressComponent(address, name)) {
    for (const OSCCommand& c : commands_) {
      if (name != c.name) continue;
      const OSCCommandArgument* first = arguments.empty() ? nullptr : &arguments.front();
      if (c.accept != kAcceptAlways) {
        // The kind becomes a bit position, so it must lie in 0 to 31 for the shift to be defined.
        // Kind 2, for example, tests bit value 4 of the mask.
        if (first == nullptr || first->kind < 0 || first->kind > 31) return;
        if ((c.accept & (1u << uint32_t(first->kind))) == 0) return;
      }
      c.handler(first);
      // A matched name ends the search, and a refused argument above does too; the base class sees
      // just the names this table does not hold.
      return;
    }
  }
  Zimble::executeOSCCommand(address, arguments);
}

}  // namespace korvane
