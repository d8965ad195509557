// What runs for a received message: parameter methods, module-command and listener methods,
// and messages that matched nothing.

#include <cmath>

#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/parameter_source.h"
#include "model/zimble_commands.h"
#include "osc/osc_decoding.h"
#include "osc/osc_server.h"

namespace korvane {
namespace {

constexpr double kChangeEpsilon = 1e-5;
constexpr int32_t kControlFileSelector = 7;

bool isFileParameter(const Parameter& p) {
  return !p.isChoice() && (p.getControlType() == kControlFileSelector || p.hasAttribute("isFilename"));
}

double currentDouble(const Parameter& p) {
  double value = 0.0;
  p.getValue(value);
  return value;
}

// The decibel curves: v in dB; below -9999 sets 0, up to the curve's top sets 10^(v/20).
void setDecibels(Parameter& p, ParameterSource& owner, double v) {
  const double current = currentDouble(p);
  const double currentDb = current > 0.0 ? 20.0 * std::log10(current) : -9999.0;
  if (std::fabs(currentDb - v) <= kChangeEpsilon) return;
  const int32_t scaling = p.getScaling();
  if (v < -9999.0) {
    owner.setParameterFloat(&p, 0.0f);
  } else if ((scaling == kScalingGain && v <= 10.0) || (scaling == kScalingGainAlt && v <= 100.0)) {
    owner.setParameterDouble(&p, std::pow(10.0, v * 0.05));
  } else {
    return;
  }
  owner.fireParameterUpdateFrom(&p);
}

// Plain values: inside the user range; a trigger is set every time, others only on a change.
template <class Set>
void setPlain(Parameter& p, ParameterSource& owner, double v, Set set) {
  if (v < p.getRangeMin() || v > p.getRangeMax()) return;
  if (!p.hasStrictThreshold() && std::fabs(v - currentDouble(p)) <= kChangeEpsilon) return;
  set();
  owner.fireParameterUpdateFrom(&p);
}

void setFromText(Parameter& p, ParameterSource& owner, const std::string& text) {
  if (p.isChoice()) {
    const std::vector<std::string> choices = p.getChoices();
    for (size_t k = 0; k < choices.size(); ++k) {
      if (choices[k] != text) continue;
      int32_t current = -1;
      p.getValue(current);
      if (static_cast<int32_t>(k) == current) return;
      owner.setParameterInt(&p, static_cast<int32_t>(k));
      owner.fireParameterUpdateFrom(&p);
      return;
    }
    return;
  }
  std::string value = text;
  if (isFileParameter(p)) {
    std::string resolved;
    if (!checkRemoteFilePath(text, UserPathUse::Read, "OSC parameter " + p.getName(), resolved)) {
      return;
    }
    value = resolved;
  }
  std::string current;
  p.getValue(current);
  if (value == current) return;
  owner.setParameterText(&p, value);
  owner.fireParameterUpdateFrom(&p);
}

}  // namespace

void OSCServer::onParameterMessage(const char* address, void* userData, int count,
                                   const uint8_t* bytes, uint64_t, const OSCSenderRecord* sender) {
  auto* parameter = static_cast<Parameter*>(userData);
  OSCReceivedArgument arg;
  if (!parseFirstOSCArgument(count, bytes, arg)) {
    logIncomingOSCMessage(address, sender, nullptr, true, false);
    return;
  }
  logIncomingOSCMessage(address, sender, &arg, false, false);
  if (parameter == nullptr || parameter->getSource() == nullptr) return;
  Parameter& p = *parameter;
  ParameterSource& owner = *p.getSource();
  const OSCServer* server = dispatching();
  switch (arg.kind) {
    case OSCReceivedArgument::kFloat: {
      const float f = arg.floatValue;
      if (!std::isfinite(f)) return;
      if (server != nullptr && server->isNormalizeParameterValuesIn()) {
        double value = 0.0;
        if (!p.fromNormalized(std::clamp(static_cast<double>(f), 0.0, 1.0), value)) return;
        owner.setParameterDouble(&p, value);
        owner.fireParameterUpdateFrom(&p);
      } else if (isGainScaling(p.getScaling())) {
        setDecibels(p, owner, f);
      } else {
        setPlain(p, owner, f, [&] { owner.setParameterFloat(&p, f); });
      }
      return;
    }
    case OSCReceivedArgument::kInt: {
      const int32_t i = arg.intValue;
      if (isGainScaling(p.getScaling())) {
        setDecibels(p, owner, i);
      } else {
        setPlain(p, owner, i, [&] { owner.setParameterInt(&p, i); });
      }
      return;
    }
    default:
      setFromText(p, owner, arg.stringValue);
      return;
  }
}

void OSCServer::onCallbackMessage(const char* address, void* userData, int count,
                                  const uint8_t* bytes, uint64_t, const OSCSenderRecord* sender) {
  std::vector<OSCReceivedArgument> args;
  parseOSCArguments(count, bytes, args);
  if (OSCMonitor::exists() && OSCMonitor::instance()->isEnabled()) {
    std::string line = incomingLineStart(address, sender);
    for (const OSCReceivedArgument& a : args) appendOSCArgumentText(line, a);
    OSCMonitor::instance()->addIncoming(line);
  }
  if (auto* callback = static_cast<OSCCallback*>(userData)) {
    callback->executeOSCCommand(address != nullptr ? address : "", args);
  }
}

void OSCServer::onUnmatchedMessage(const char* address, void*, int count, const uint8_t* bytes,
                                   uint64_t, const OSCSenderRecord* sender) {
  if (!OSCMonitor::exists() || !OSCMonitor::instance()->isEnabled()) return;
  std::vector<OSCReceivedArgument> args;
  parseOSCArguments(count, bytes, args);
  std::string line = incomingLineStart(address, sender);
  for (const OSCReceivedArgument& a : args) appendOSCArgumentText(line, a);
  OSCMonitor::instance()->addNonProcessed(line);
}

}  // namespace korvane
