#include "model/parameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "model/parameter_lock.h"
#include "model/parameter_source.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// The round behaviour: 0 not decided yet, 1 on, 2 off.
std::atomic<int> roundState{0};
std::mutex roundMutex;

void decideRoundBehaviour() {
  if (roundState.load(std::memory_order_acquire) != 0) return;
  std::lock_guard<std::mutex> guard(roundMutex);
  if (roundState.load(std::memory_order_relaxed) != 0) return;
  int stored = Parameter_useRoundBehaviorDefault;
  readRegistryInt(settingsRoot, Parameter_useRoundBehavior, stored);
  const bool on = stored == 1;
  if (on) logInfo("Parameter round behaviour enabled");
  roundState.store(on ? 1 : 2, std::memory_order_release);
}

// Optional blanks, optional sign, decimal digits; stops at anything else.
int32_t parseInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint32_t value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10u + static_cast<uint32_t>(text[i++] - '0');
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

std::string numberText(double value) {
  std::string out;
  formatDouble(out, value, false);
  return out;
}

// "1" or "0" (written a character at a time: GCC 12 warns falsely about
// assigning short literals here).
void setFlagText(std::string& out, bool on) {
  out.clear();
  out.push_back(on ? '1' : '0');
}

// The bound of the strict threshold: 0.9999 as a single-precision constant.
constexpr float kStrictBoundF = 0.9999f;
constexpr double kStrictBound = static_cast<double>(kStrictBoundF);

}  // namespace

bool Parameter::roundBehaviourEnabled() {
  decideRoundBehaviour();
  return roundState.load(std::memory_order_acquire) == 1;
}

void Parameter::setRoundBehaviourEnabled(bool on) {
  std::lock_guard<std::mutex> guard(roundMutex);
  roundState.store(on ? 1 : 2, std::memory_order_release);
}

int32_t Parameter::roundToInt(double value) {
  const double r = roundBehaviourEnabled() ? std::nearbyint(value) : std::trunc(value);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

// ---------------------------------------------------------------- construction

Parameter::Parameter(ParameterSource* src, int32_t parameterId, const std::string& parameterName,
                     const std::string& text, int32_t control, bool isExposedFlag,
                     const std::string& unitText, int32_t scalingId)
    : NamedObject(parameterName),
      id(parameterId),
      source(src),
      controlType(control),
      unit(unitText),
      valueKind(kParameterText),
      scaling(scalingId),
      defaultText(text),
      owner(src != nullptr ? src->asZimble() : nullptr) {
  decideRoundBehaviour();
  textValue = text;
  exposed.store(isExposedFlag);
  secondExposed.store(isExposedFlag);
  locked.store(true);
}

Parameter::Parameter(ParameterSource* src, int32_t parameterId, const std::string& parameterName,
                     double value, int32_t control, bool isExposedFlag, const std::string& unitText,
                     uint16_t digits, double min, double max, double stepSize, int32_t scalingId,
                     const std::string& defaultValueText)
    : NamedObject(parameterName),
      id(parameterId),
      source(src),
      controlType(control),
      unit(unitText),
      precision(digits),
      secondAmount(0.1),
      valueKind(kParameterReal),
      scaling(scalingId),
      defaultText(defaultValueText.empty() ? numberText(value) : defaultValueText),
      owner(src != nullptr ? src->asZimble() : nullptr) {
  decideRoundBehaviour();
  realValue.store(value);
  exposed.store(isExposedFlag);
  secondExposed.store(isExposedFlag);
  hardMin.store(min);
  hardMax.store(max);
  step.store(stepSize);
  rangeMin.store(min);
  rangeMax.store(max);
  defaultMin.store(min);
  defaultMax.store(max);
  mutateAmount.store(0.1);
}

Parameter::Parameter(ParameterSource* src, int32_t parameterId, const std::string& parameterName,
                     int32_t value, int32_t control, bool isExposedFlag,
                     const std::string& unitText, int32_t min, int32_t max, int32_t scalingId)
    : NamedObject(parameterName),
      id(parameterId),
      source(src),
      controlType(control),
      unit(unitText),
      secondAmount(0.1),
      valueKind(kParameterInt),
      scaling(scalingId),
      defaultText(intToString(value)),
      owner(src != nullptr ? src->asZimble() : nullptr) {
  decideRoundBehaviour();
  intValue.store(value);
  exposed.store(isExposedFlag);
  secondExposed.store(isExposedFlag);
  hardMin.store(min);
  hardMax.store(max);
  step.store(1.0);
  rangeMin.store(min);
  rangeMax.store(max);
  defaultMin.store(min);
  defaultMax.store(max);
  mutateAmount.store(0.1);
}

Parameter::Parameter(ParameterSource* src, int32_t parameterId, const std::string& parameterName,
                     bool value, int32_t control, bool isExposedFlag, int32_t scalingId)
    : NamedObject(parameterName),
      id(parameterId),
      source(src),
      controlType(control),
      secondAmount(0.1),
      valueKind(kParameterBool),
      scaling(scalingId),
      defaultText(value ? "1" : "0"),
      owner(src != nullptr ? src->asZimble() : nullptr) {
  decideRoundBehaviour();
  boolValue.store(value);
  exposed.store(isExposedFlag);
  secondExposed.store(isExposedFlag);
  hardMin.store(0.0);
  hardMax.store(1.0);
  step.store(1.0);
  rangeMin.store(0.0);
  rangeMax.store(1.0);
  defaultMin.store(0.0);
  defaultMax.store(1.0);
  mutateAmount.store(0.1);
}

Parameter::~Parameter() = default;

// ---------------------------------------------------------------- flags

int32_t Parameter::getValueKind() const { return valueKind; }
int32_t Parameter::getControlType() const { return controlType; }
bool Parameter::isExposed() const { return exposed.load(std::memory_order_relaxed); }
bool Parameter::isEnabled() const { return enabled.load(std::memory_order_relaxed); }
void Parameter::setEnabled(bool on) { enabled.store(on, std::memory_order_relaxed); }
bool Parameter::isSaveable() const { return saveable.load(std::memory_order_relaxed); }
void Parameter::setSaveable(bool on) { saveable.store(on, std::memory_order_relaxed); }
bool Parameter::isSecondExposed() const { return secondExposed.load(std::memory_order_relaxed); }
void Parameter::setSecondExposed(bool on) { secondExposed.store(on, std::memory_order_relaxed); }
void Parameter::setExposed(bool on) { exposed.store(on, std::memory_order_relaxed); }
int32_t Parameter::getId() const { return id; }
std::string Parameter::getUnit() const { return unit; }
int32_t Parameter::getScaling() const { return scaling; }
void Parameter::setLocked(bool on) { locked.store(on, std::memory_order_relaxed); }
bool Parameter::isLocked() const { return locked.load(std::memory_order_relaxed); }
void Parameter::setMutateAmount(double amount) {
  mutateAmount.store(amount, std::memory_order_relaxed);
}
double Parameter::getMutateAmount() const { return mutateAmount.load(std::memory_order_relaxed); }
void Parameter::setStrictThreshold(bool on) {
  strictThreshold.store(on, std::memory_order_relaxed);
}
bool Parameter::hasStrictThreshold() const {
  return strictThreshold.load(std::memory_order_relaxed);
}
double Parameter::getSecondAmount() const { return secondAmount; }
bool Parameter::isChoice() const { return choiceFlag.load(std::memory_order_relaxed); }

const std::string* Parameter::storedTextRef() const {
  return ParameterLock::heldByCaller() ? &textValue : nullptr;
}

const std::string* Parameter::choiceTextRef(size_t index) const {
  return ParameterLock::heldByCaller() && index < choices.size() ? &choices[index] : nullptr;
}

std::string Parameter::getDefaultText() const {
  ParameterLock lock;
  return lock.held() ? defaultText : std::string();
}

void Parameter::setDefaultText(const std::string& text) {
  ParameterLock lock;
  if (lock.held()) defaultText = text;
}

std::string Parameter::getDisplayName() const {
  ParameterLock lock;
  if (lock.held() && !displayName.empty()) return displayName;
  return getName();
}

void Parameter::setDisplayName(const std::string& text) {
  ParameterLock lock;
  if (lock.held()) displayName = text;
}

// ---------------------------------------------------------------- text storage

void Parameter::updateChoiceIndexLocked() {
  int32_t index = -1;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i] == textValue) {
      index = static_cast<int32_t>(i);
      break;
    }
  }
  choiceCount.store(static_cast<int32_t>(choices.size()), std::memory_order_relaxed);
  choiceIndex.store(index, std::memory_order_relaxed);
}

void Parameter::storeTextLocked(const std::string& text) {
  textValue = text;
  updateChoiceIndexLocked();
}

void Parameter::storeChoiceLocked(size_t index) {
  textValue = choices[index];
  choiceIndex.store(static_cast<int32_t>(index), std::memory_order_relaxed);
  // An earlier equal choice is the one the index names.
  updateChoiceIndexLocked();
}

bool Parameter::deferTextChange(int op, double real, int32_t number, bool flag,
                                const std::string* text) {
  ParameterChange change;
  change.op = static_cast<ParameterChange::Op>(op);
  change.real = real;
  change.number = number;
  change.flag = flag;
  change.parameter = this;
  change.source = source;
  if (text != nullptr) {
    const size_t n = std::min(text->size(), ParameterChange::kTextCapacity - 1);
    std::memcpy(change.text, text->data(), n);
    change.text[n] = '\0';
    if (n < text->size()) {
      reportParameterError("Parameter::setValue.str text cut on a processing thread");
    }
  }
  deferParameterChange(change);
  return true;
}

// ---------------------------------------------------------------- reading

bool Parameter::getValue(bool& out) const {
  switch (valueKind) {
    case kParameterReal:
      out = !(realValue.load(std::memory_order_relaxed) < 0.5);
      return true;
    case kParameterText: {
      ParameterLock lock;
      if (!lock.held()) return false;
      out = !(textValue == "0" || textValue == "false");
      return true;
    }
    case kParameterBool:
      out = boolValue.load(std::memory_order_relaxed);
      return true;
    case kParameterInt:
      out = intValue.load(std::memory_order_relaxed) != 0;
      return true;
  }
  return false;
}

bool Parameter::getValue(int32_t& out) const {
  switch (valueKind) {
    case kParameterReal:
      out = roundToInt(realValue.load(std::memory_order_relaxed));
      return true;
    case kParameterText: {
      if (isChoice()) {
        const int32_t index = choiceIndex.load(std::memory_order_relaxed);
        if (index >= 0) out = index;
        return true;
      }
      ParameterLock lock;
      if (!lock.held()) return false;
      out = parseInt(textValue);
      return true;
    }
    case kParameterBool:
      out = boolValue.load(std::memory_order_relaxed) ? 1 : 0;
      return true;
    case kParameterInt:
      out = intValue.load(std::memory_order_relaxed);
      return true;
  }
  return false;
}

bool Parameter::getValue(double& out) const {
  switch (valueKind) {
    case kParameterReal:
      out = realValue.load(std::memory_order_relaxed);
      return true;
    case kParameterText: {
      if (isChoice()) {
        const int32_t index = choiceIndex.load(std::memory_order_relaxed);
        if (index >= 0) out = index;
        return true;
      }
      ParameterLock lock;
      if (!lock.held()) return false;
      double parsed = 0.0;
      if (KStringToDouble(textValue, parsed)) {
        out = parsed;
      } else {
        char line[200];
        formatString(line, sizeof line, "Parameter(%d)::getValue KStringToDouble error:%s", id,
                     textValue.c_str());
        reportParameterError(line);
      }
      return true;
    }
    case kParameterBool:
      out = boolValue.load(std::memory_order_relaxed) ? 1.0 : 0.0;
      return true;
    case kParameterInt:
      out = intValue.load(std::memory_order_relaxed);
      return true;
  }
  return false;
}

bool Parameter::getValue(float& out) const {
  double wide = out;
  if (!getValue(wide)) return false;
  out = static_cast<float>(wide);
  return true;
}

bool Parameter::getValue(std::string& out) const {
  switch (valueKind) {
    case kParameterReal: {
      const double value = realValue.load(std::memory_order_relaxed);
      if (precision != 0) {
        formatDouble(out, value, false);
        return true;
      }
      const int32_t index = roundToInt(value);
      if (isChoice() && value >= 0) {
        ParameterLock lock;
        if (!lock.held()) return false;
        if (index >= 0 && static_cast<size_t>(index) < choices.size()) {
          out = choices[static_cast<size_t>(index)];
          return true;
        }
      }
      out = intToString(index);
      return true;
    }
    case kParameterText: {
      ParameterLock lock;
      if (!lock.held()) return false;
      out = textValue;
      return true;
    }
    case kParameterBool:
      setFlagText(out, boolValue.load(std::memory_order_relaxed));
      return true;
    case kParameterInt: {
      const int32_t value = intValue.load(std::memory_order_relaxed);
      if (isChoice() && value >= 0) {
        ParameterLock lock;
        if (!lock.held()) return false;
        if (static_cast<size_t>(value) < choices.size()) {
          out = choices[static_cast<size_t>(value)];
          return true;
        }
      }
      out = intToString(value);
      return true;
    }
  }
  return false;
}

std::string Parameter::getText() const {
  ParameterLock lock;
  return lock.held() ? textValue : std::string();
}

bool Parameter::formatValue(std::string& out) const {
  switch (valueKind) {
    case kParameterReal:
      formatDouble(out, realValue.load(std::memory_order_relaxed), true);
      return true;
    case kParameterText: {
      ParameterLock lock;
      if (!lock.held()) return false;
      out = textValue;
      return true;
    }
    case kParameterBool:
      setFlagText(out, boolValue.load(std::memory_order_relaxed));
      return true;
    case kParameterInt:
      out = intToString(intValue.load(std::memory_order_relaxed));
      return true;
  }
  return false;
}

bool Parameter::formatPresetValue(const PresetEntry& entry, std::string& out) const {
  switch (valueKind) {
    case kParameterReal:
      formatDouble(out, entry.realValue, true);
      return true;
    case kParameterText:
      out = entry.textValue;
      return true;
    case kParameterBool:
      setFlagText(out, entry.boolValue);
      return true;
    case kParameterInt:
      out = intToString(entry.intValue);
      return true;
  }
  return false;
}

bool Parameter::setValueToBasic(PresetEntry& entry, const std::string& text) const {
  switch (valueKind) {
    case kParameterReal: {
      double parsed = 0.0;
      if (KStringToDouble(text, parsed)) {
        entry.realValue = parsed;
      } else {
        reportParameterError("Parameter::setValueToBasic KStringToDouble error");
      }
      return true;
    }
    case kParameterText:
      entry.textValue = text;
      return true;
    case kParameterBool:
      if (text == "true" || text == "1") entry.boolValue = true;
      if (text == "false" || text == "0") entry.boolValue = false;
      return true;
    case kParameterInt:
      entry.intValue = parseInt(text);
      return true;
  }
  return false;
}

// ---------------------------------------------------------------- setting

bool Parameter::setValue(double x) {
  switch (valueKind) {
    case kParameterReal:
      realValue.store(x, std::memory_order_relaxed);
      return true;
    case kParameterText: {
      ParameterLock lock;
      if (!lock.held()) {
        return deferTextChange(static_cast<int>(ParameterChange::Op::SetDouble), x, 0, false,
                               nullptr);
      }
      if (isChoice()) {
        const int32_t i = roundToInt(x);
        if (i >= 0 && static_cast<size_t>(i) < choices.size()) {
          storeChoiceLocked(static_cast<size_t>(i));
        }
      } else {
        storeTextLocked(numberText(x));
      }
      return true;
    }
    case kParameterBool:
      boolValue.store(strictThreshold.load(std::memory_order_relaxed) ? x > kStrictBound : x > 0.5,
                      std::memory_order_relaxed);
      return true;
    case kParameterInt:
      intValue.store(roundToInt(x), std::memory_order_relaxed);
      return true;
  }
  return false;
}

bool Parameter::setValue(float x) {
  if (valueKind == kParameterBool) {
    boolValue.store(strictThreshold.load(std::memory_order_relaxed) ? x > kStrictBoundF : x > 0.5f,
                    std::memory_order_relaxed);
    return true;
  }
  return Parameter::setValue(static_cast<double>(x));
}

bool Parameter::setValue(int32_t v) {
  switch (valueKind) {
    case kParameterReal:
      realValue.store(v, std::memory_order_relaxed);
      return true;
    case kParameterText: {
      ParameterLock lock;
      if (!lock.held()) {
        return deferTextChange(static_cast<int>(ParameterChange::Op::SetInt), 0.0, v, false,
                               nullptr);
      }
      if (isChoice()) {
        if (v >= 0 && static_cast<size_t>(v) < choices.size()) {
          storeChoiceLocked(static_cast<size_t>(v));
        }
      } else {
        storeTextLocked(intToString(v));
      }
      return true;
    }
    case kParameterBool:
      boolValue.store(v != 0, std::memory_order_relaxed);
      return true;
    case kParameterInt:
      intValue.store(v, std::memory_order_relaxed);
      return true;
  }
  return false;
}

bool Parameter::setValue(bool b) {
  switch (valueKind) {
    case kParameterReal:
      realValue.store(b ? 1.0 : 0.0, std::memory_order_relaxed);
      return true;
    case kParameterText: {
      ParameterLock lock;
      if (!lock.held()) {
        return deferTextChange(static_cast<int>(ParameterChange::Op::SetBool), 0.0, 0, b, nullptr);
      }
      if (isChoice()) {
        // true selects the first choice, false the last.
        if (!choices.empty()) storeChoiceLocked(b ? 0 : choices.size() - 1);
      } else {
        storeTextLocked(b ? "1" : "0");
      }
      return true;
    }
    case kParameterBool:
      boolValue.store(b, std::memory_order_relaxed);
      return true;
    case kParameterInt:
      intValue.store(b ? 1 : 0, std::memory_order_relaxed);
      return true;
  }
  return false;
}

bool Parameter::setValue(const std::string& t) {
  switch (valueKind) {
    case kParameterReal: {
      double parsed = 0.0;
      if (KStringToDouble(t, parsed)) {
        realValue.store(parsed, std::memory_order_relaxed);
      } else {
        reportParameterError("Parameter::setValue.str KStringToDouble error");
      }
      return true;
    }
    case kParameterText: {
      ParameterLock lock;
      if (!lock.held()) {
        return deferTextChange(static_cast<int>(ParameterChange::Op::SetText), 0.0, 0, false, &t);
      }
      if (!isChoice()) {
        storeTextLocked(t);
        return true;
      }
      for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == t) {
          storeChoiceLocked(i);
          return true;
        }
      }
      char line[200];
      formatString(line, sizeof line, "Parameter::setValue.str choice isn't there: %s", t.c_str());
      reportParameterError(line);
      return true;
    }
    case kParameterBool:
      if (t == "true" || t == "1") boolValue.store(true, std::memory_order_relaxed);
      if (t == "false" || t == "0") boolValue.store(false, std::memory_order_relaxed);
      return true;
    case kParameterInt:
      intValue.store(parseInt(t), std::memory_order_relaxed);
      return true;
  }
  return false;
}

bool Parameter::setIncrementedValue(double value, int32_t) { return setValue(value); }
bool Parameter::setDecrementedValue(double value, int32_t) { return setValue(value); }

bool Parameter::hasSameValue(const Parameter* other) const {
  if (other == nullptr || other->getId() != id || other->getValueKind() != valueKind) return false;
  switch (valueKind) {
    case kParameterReal: {
      double theirs = 0.0;
      other->getValue(theirs);
      const double mine = realValue.load(std::memory_order_relaxed);
      return theirs == mine || std::isnan(theirs) || std::isnan(mine);
    }
    case kParameterText: {
      std::string theirs;
      other->getValue(theirs);
      ParameterLock lock;
      return lock.held() && theirs == textValue;
    }
    case kParameterBool: {
      bool theirs = false;
      other->getValue(theirs);
      return theirs == boolValue.load(std::memory_order_relaxed);
    }
    case kParameterInt: {
      int32_t theirs = 0;
      other->getValue(theirs);
      return theirs == intValue.load(std::memory_order_relaxed);
    }
  }
  return false;
}

// ---------------------------------------------------------------- choices

std::vector<std::string> Parameter::getChoices() const {
  ParameterLock lock;
  return lock.held() ? choices : std::vector<std::string>();
}

void Parameter::addChoices(const std::vector<std::string>& list) {
  ParameterLock lock;
  if (!lock.held()) return;
  choices.insert(choices.end(), list.begin(), list.end());
  updateChoiceIndexLocked();
  if (list.empty()) {
    choiceFlag.store(false, std::memory_order_relaxed);
    setMax(0);
  } else {
    choiceFlag.store(true, std::memory_order_relaxed);
    setMax(static_cast<double>(choices.size()) - 1 + getMin());
  }
}

bool Parameter::addChoice(const std::string& choice) {
  ParameterLock lock;
  if (!lock.held()) return false;
  choices.push_back(choice);
  updateChoiceIndexLocked();
  setMax(static_cast<double>(choices.size()) - 1);
  choiceFlag.store(true, std::memory_order_relaxed);
  return true;
}

bool Parameter::insertChoice(const std::string& before, const std::string& choice) {
  ParameterLock lock;
  if (!lock.held()) return false;
  if (before.empty()) {
    choices.push_back(choice);
  } else {
    auto it = std::find(choices.begin(), choices.end(), before);
    if (it == choices.end()) return false;
    choices.insert(it, choice);
  }
  updateChoiceIndexLocked();
  setMax(static_cast<double>(choices.size()) - 1);
  return true;
}

namespace {
// After a removal: the range follows the number of choices.
void afterRemoval(Parameter& p, size_t remaining, std::atomic<bool>& choiceFlag) {
  if (remaining == 0) {
    p.setMax(0);
    choiceFlag.store(false, std::memory_order_relaxed);
  } else {
    p.setMax(static_cast<double>(remaining) - 1);
  }
}
}  // namespace

bool Parameter::removeChoice(const std::string& choice) {
  ParameterLock lock;
  if (!lock.held()) return false;
  auto it = std::find(choices.begin(), choices.end(), choice);
  if (it == choices.end()) return false;
  choices.erase(it);
  updateChoiceIndexLocked();
  afterRemoval(*this, choices.size(), choiceFlag);
  return true;
}

bool Parameter::removeChoiceAt(uint32_t index) {
  ParameterLock lock;
  if (!lock.held() || index >= choices.size()) return false;
  choices.erase(choices.begin() + index);
  updateChoiceIndexLocked();
  afterRemoval(*this, choices.size(), choiceFlag);
  return true;
}

void Parameter::setChoiceText(const std::string& text, uint32_t index) {
  ParameterLock lock;
  if (!lock.held() || index >= choices.size()) return;
  choices[index] = text;
  updateChoiceIndexLocked();
}

void Parameter::clearChoices() {
  ParameterLock lock;
  if (!lock.held()) return;
  choices.clear();
  updateChoiceIndexLocked();
  choiceFlag.store(false, std::memory_order_relaxed);
  setMax(0);
}

// ---------------------------------------------------------------- attributes

bool Parameter::hasAttribute(const std::string& key) const {
  ParameterLock lock;
  return lock.held() && attributes.count(key) != 0;
}

bool Parameter::getAttribute(const std::string& key, std::string& out) const {
  ParameterLock lock;
  if (!lock.held()) return false;
  auto it = attributes.find(key);
  if (it == attributes.end()) return false;
  out = it->second;
  return true;
}

void Parameter::setAttribute(const std::string& key, const std::string& value) {
  ParameterLock lock;
  if (lock.held()) attributes[key] = value;
}

void Parameter::copyAttributesTo(std::map<std::string, std::string>& target) const {
  ParameterLock lock;
  if (!lock.held()) return;
  for (const auto& [key, value] : attributes) target.emplace(key, value);
}

void* Parameter::getUserPointer(const std::string& key) const {
  ParameterLock lock;
  if (!lock.held()) return nullptr;
  auto it = userPointers.find(key);
  return it == userPointers.end() ? nullptr : it->second;
}

void Parameter::setUserPointer(const std::string& key, void* pointer) {
  ParameterLock lock;
  if (lock.held()) userPointers[key] = pointer;
}

void Parameter::copyUserPointersTo(std::map<std::string, void*>& target) const {
  ParameterLock lock;
  if (!lock.held()) return;
  for (const auto& [key, pointer] : userPointers) target.emplace(key, pointer);
}

// ---------------------------------------------------------------- presets

void Parameter::storePresetEntry(PresetEntry& entry, bool withValue) const {
  const double userMin = rangeMin.load(std::memory_order_relaxed);
  const double userMax = rangeMax.load(std::memory_order_relaxed);
  entry.rangeMin = userMin;
  entry.rangeMinChanged = userMin != defaultMin.load(std::memory_order_relaxed);
  entry.rangeMax = userMax;
  entry.rangeMaxChanged = userMax != defaultMax.load(std::memory_order_relaxed);
  entry.locked = isLocked();
  entry.mutateAmount = getMutateAmount();
  if (Parameter::hasAttribute("isMutableSaveable")) entry.saveable = isSaveable();
  if (!withValue) return;
  switch (valueKind) {
    case kParameterReal:
      entry.realValue = realValue.load(std::memory_order_relaxed);
      break;
    case kParameterText: {
      ParameterLock lock;
      if (lock.held()) entry.textValue = textValue;
      break;
    }
    case kParameterBool:
      entry.boolValue = boolValue.load(std::memory_order_relaxed);
      break;
    case kParameterInt:
      entry.intValue = intValue.load(std::memory_order_relaxed);
      break;
  }
}

void Parameter::applyPresetEntry(const PresetEntry& entry, bool withValue) {
  rangeMin.store(entry.rangeMinChanged ? entry.rangeMin : defaultMin.load(),
                 std::memory_order_relaxed);
  rangeMax.store(entry.rangeMaxChanged ? entry.rangeMax : defaultMax.load(),
                 std::memory_order_relaxed);
  locked.store(entry.locked, std::memory_order_relaxed);
  mutateAmount.store(entry.mutateAmount, std::memory_order_relaxed);
  if (!withValue) return;
  switch (valueKind) {
    case kParameterReal:
      realValue.store(entry.realValue, std::memory_order_relaxed);
      break;
    case kParameterText: {
      ParameterLock lock;
      if (lock.held()) {
        storeTextLocked(entry.textValue);
      } else {
        deferTextChange(static_cast<int>(ParameterChange::Op::SetText), 0.0, 0, false,
                        &entry.textValue);
      }
      break;
    }
    case kParameterBool:
      boolValue.store(entry.boolValue, std::memory_order_relaxed);
      break;
    case kParameterInt:
      intValue.store(entry.intValue, std::memory_order_relaxed);
      break;
  }
}

}  // namespace korvane
