/*
 * Presents another parameter, the target, as if it were this one, so that reads, range changes,
 * choices and attributes act on the target itself. The target sits in an atomic pointer; while it
 * is null the parameter is disarmed, the forwarded calls fall back to this object's own base
 * state, and the value setters return false. Value writes take a longer path than reads: they go
 * to the target's source, which sets the value and then fires the update or step. Construction,
 * retargeting and destruction keep the target's source informed of who stands for the target, so a
 * change of target must unregister from the old one before the pointer moves.
 */
#include "model/virtual_parameter.h"

#include <cmath>

#include "model/parameter_source.h"

namespace korvane {

// Takes value kind, control type and name from the target. With a null target the kind and control
// type keep their initial values and nothing is registered.
VirtualParameter::VirtualParameter(ParameterSource* src, int32_t parameterId, Parameter* standFor)
    : Parameter(src, parameterId, std::string(), false, 0, true, kScalingLinear) {
  target.store(standFor);
  if (standFor != nullptr) {
    valueKind = standFor->getValueKind();
    ownControlType = standFor->getControlType();
  }
  // Has to follow the store above, because registration finds the target through getTarget().
  registerWithTarget();
  if (standFor != nullptr) setName(standFor->getName());
}

// Here the caller chooses the name and control type, so they may differ from the target's; only
// the value kind is still taken from it.
VirtualParameter::VirtualParameter(ParameterSource* src, int32_t parameterId, Parameter* standFor,
                                   const std::string& parameterName, int32_t control)
    : Parameter(src, parameterId, std::string(), false, control, true, kScalingLinear),
      ownControlType(control) {
  target.store(standFor);
  if (standFor != nullptr) valueKind = standFor->getValueKind();
  storeName(parameterName);
  registerWithTarget();
}

// Enters this object in the target's source under the target's id, not under its own. A null
// target, or a target without a source, leaves nothing registered.
void VirtualParameter::registerWithTarget() {
  Parameter* t = getTarget();
  if (t == nullptr || t->getSource() == nullptr) return;
  ParameterSource* s = t->getSource();
  const int32_t targetId = t->getId();
  s->addLink(targetId, this);
  s->addVirtualParameter(targetId, this);
  // Listens for choice changes only when the target's list can change. unregisterFromTarget()
  // tests the same attribute again, so its presence must not change in between, or the two calls
  // no longer pair up.
  if (t->hasAttribute("isDynamicChoice")) s->addChoiceListener(targetId, this);
}

// Undoes registerWithTarget() for the current target. It reads the id, source and attributes from
// the target, so the target must still be alive, or the pointer already null, when this runs.
void VirtualParameter::unregisterFromTarget() {
  Parameter* t = getTarget();
  if (t == nullptr || t->getSource() == nullptr) return;
  ParameterSource* s = t->getSource();
  const int32_t targetId = t->getId();
  if (t->hasAttribute("isDynamicChoice")) s->removeChoiceListener(targetId, this);
  s->removeLink(targetId, this);
  s->removeVirtualParameter(targetId, this);
}

// The source holds raw pointers to this object, so they have to be withdrawn before it goes.
VirtualParameter::~VirtualParameter() { unregisterFromTarget(); }

// Moves the registration to another parameter, or disarms this one when given null. The name and
// control type stay as they were, and after null the stored value kind stays that of the last
// target. Passing the present target changes nothing.
void VirtualParameter::retarget(Parameter* parameter) {
  if (parameter == getTarget()) return;
  unregisterFromTarget();
  // The release order lets a thread that loads the pointer with acquire see the new target's
  // earlier writes. The old target is already unregistered here, since afterwards getTarget() no
  // longer leads to it.
  target.store(parameter, std::memory_order_release);
  if (parameter != nullptr) valueKind = parameter->getValueKind();
  registerWithTarget();
}

// Calls the target's operation, or this parameter's own one when disarmed.
#define FORWARD(call)               \
  if (Parameter* t = getTarget()) { \
    return t->call;                 \
  }                                 \
  return Parameter::call

// Each forwarded call loads the target once and uses that one pointer for both the null test and
// the call, so a retarget in between cannot turn it null. The fallback names the base class
// explicitly, which avoids calling this override again without end.
int32_t VirtualParameter::getValueKind() const { FORWARD(getValueKind()); }
// Not forwarded: the control shown for this parameter may differ from the target's.
int32_t VirtualParameter::getControlType() const { return ownControlType; }
bool VirtualParameter::isExposed() const { FORWARD(isExposed()); }
bool VirtualParameter::isEnabled() const { FORWARD(isEnabled()); }
void VirtualParameter::setEnabled(bool on) { FORWARD(setEnabled(on)); }
// Stays false even when the target is saveable, and setSaveable() ignores its argument, so neither
// call reaches the target.
bool VirtualParameter::isSaveable() const { return false; }
void VirtualParameter::setSaveable(bool) {}
bool VirtualParameter::isSecondExposed() const { FORWARD(isSecondExposed()); }

bool VirtualParameter::getValue(bool& out) const { FORWARD(getValue(out)); }
bool VirtualParameter::getValue(std::string& out) const { FORWARD(getValue(out)); }
bool VirtualParameter::getValue(double& out) const { FORWARD(getValue(out)); }
bool VirtualParameter::getValue(float& out) const { FORWARD(getValue(out)); }
bool VirtualParameter::getValue(int32_t& out) const { FORWARD(getValue(out)); }
std::string VirtualParameter::getText() const { FORWARD(getText()); }
bool VirtualParameter::formatValue(std::string& out) const { FORWARD(formatValue(out)); }
bool VirtualParameter::formatPresetValue(const PresetEntry& entry, std::string& out) const {
  FORWARD(formatPresetValue(entry, out));
}
bool VirtualParameter::setValueToBasic(PresetEntry& entry, const std::string& text) const {
  FORWARD(setValueToBasic(entry, text));
}
bool VirtualParameter::reservedQuery1() const { FORWARD(reservedQuery1()); }
bool VirtualParameter::reservedQuery2() const { FORWARD(reservedQuery2()); }

// Uses the target's range and scaling, so a position means the same on both parameters.
bool VirtualParameter::fromNormalized(double position, double& out) const {
  FORWARD(fromNormalized(position, out));
}
double VirtualParameter::toNormalized(double value) const { FORWARD(toNormalized(value)); }
double VirtualParameter::getNormalized() const { FORWARD(getNormalized()); }
int32_t VirtualParameter::getPrecision() const { FORWARD(getPrecision()); }
double VirtualParameter::getMin() const { FORWARD(getMin()); }
double VirtualParameter::getMax() const { FORWARD(getMax()); }
double VirtualParameter::getStep() const { FORWARD(getStep()); }
double VirtualParameter::getRangeMin() const { FORWARD(getRangeMin()); }
double VirtualParameter::getRangeMax() const { FORWARD(getRangeMax()); }
// Range setters change the target itself, and so what its other users see, not a private range of
// this parameter.
bool VirtualParameter::setRangeMin(double value) { FORWARD(setRangeMin(value)); }
bool VirtualParameter::setRangeMax(double value) { FORWARD(setRangeMax(value)); }

std::vector<std::string> VirtualParameter::getChoices() const { FORWARD(getChoices()); }
void VirtualParameter::addChoices(const std::vector<std::string>& list) {
  FORWARD(addChoices(list));
}
bool VirtualParameter::addChoice(const std::string& choice) { FORWARD(addChoice(choice)); }
bool VirtualParameter::insertChoice(const std::string& before, const std::string& choice) {
  FORWARD(insertChoice(before, choice));
}
bool VirtualParameter::removeChoice(const std::string& choice) { FORWARD(removeChoice(choice)); }
bool VirtualParameter::removeChoiceAt(uint32_t index) { FORWARD(removeChoiceAt(index)); }
void VirtualParameter::setChoiceText(const std::string& text, uint32_t index) {
  FORWARD(setChoiceText(text, index));
}
void VirtualParameter::clearChoices() { FORWARD(clearChoices()); }

void VirtualParameter::copyRangeFrom(const Parameter* other, bool withValue) {
  FORWARD(copyRangeFrom(other, withValue));
}
// Goes straight to the target even when withValue is set, without the source call and update that
// setValue() makes.
void VirtualParameter::applyPresetEntry(const PresetEntry& entry, bool withValue) {
  FORWARD(applyPresetEntry(entry, withValue));
}
void VirtualParameter::storePresetEntry(PresetEntry& entry, bool withValue) const {
  FORWARD(storePresetEntry(entry, withValue));
}
std::string VirtualParameter::getUnit() const { FORWARD(getUnit()); }
int32_t VirtualParameter::getScaling() const { FORWARD(getScaling()); }
void VirtualParameter::setLocked(bool on) { FORWARD(setLocked(on)); }
bool VirtualParameter::isLocked() const { FORWARD(isLocked()); }
void VirtualParameter::setMutateAmount(double amount) { FORWARD(setMutateAmount(amount)); }
double VirtualParameter::getMutateAmount() const { FORWARD(getMutateAmount()); }
bool VirtualParameter::hasStrictThreshold() const { FORWARD(hasStrictThreshold()); }
void VirtualParameter::setExposed(bool on) { FORWARD(setExposed(on)); }
double VirtualParameter::getDefaultMin() const { FORWARD(getDefaultMin()); }
double VirtualParameter::getDefaultMax() const { FORWARD(getDefaultMax()); }
double VirtualParameter::getSecondAmount() const { FORWARD(getSecondAmount()); }
std::string VirtualParameter::getDefaultText() const { FORWARD(getDefaultText()); }
void VirtualParameter::setMax(double value) { FORWARD(setMax(value)); }
bool VirtualParameter::setMin(double value) { FORWARD(setMin(value)); }
bool VirtualParameter::isChoice() const { FORWARD(isChoice()); }
bool VirtualParameter::hasAttribute(const std::string& key) const { FORWARD(hasAttribute(key)); }
bool VirtualParameter::getAttribute(const std::string& key, std::string& out) const {
  FORWARD(getAttribute(key, out));
}
void VirtualParameter::setAttribute(const std::string& key, const std::string& value) {
  FORWARD(setAttribute(key, value));
}
void VirtualParameter::copyAttributesTo(std::map<std::string, std::string>& map) const {
  FORWARD(copyAttributesTo(map));
}
void* VirtualParameter::getUserPointer(const std::string& key) const {
  FORWARD(getUserPointer(key));
}
void VirtualParameter::setUserPointer(const std::string& key, void* pointer) {
  FORWARD(setUserPointer(key, pointer));
}
void VirtualParameter::copyUserPointersTo(std::map<std::string, void*>& map) const {
  FORWARD(copyUserPointersTo(map));
}
// Lets the target work out the new value from its own step; setIncrementedValue() is the form for
// a value already worked out.
bool VirtualParameter::increment(int32_t steps) { FORWARD(increment(steps)); }
bool VirtualParameter::decrement(int32_t steps) { FORWARD(decrement(steps)); }

#undef FORWARD

// ---------------------------------------------------------------- writes

namespace {

// Sets the target through its source and fires it there: an update with
// notifySelf, or, given stepFire, a step. False when disarmed or not set.
template <class T>
bool setThroughSource(Parameter* t, bool (ParameterSource::*setter)(Parameter*, T), T value,
                      void (ParameterSource::*stepFire)(Parameter*, int32_t) = nullptr,
                      int32_t steps = 0) {
  // A null target and a target without a source both end up as a null s, so one test covers them.
  ParameterSource* s = t != nullptr ? t->getSource() : nullptr;
  if (s == nullptr || !(s->*setter)(t, value)) return false;
  // The step notice replaces the ordinary update, so one write fires one or the other, not both.
  if (stepFire != nullptr) {
    (s->*stepFire)(t, steps);
  } else {
    s->fireParameterUpdate(t, true);
  }
  return true;
}

}  // namespace

bool VirtualParameter::setValue(double value) {
  return setThroughSource(getTarget(), &ParameterSource::setParameterDouble, value);
}

bool VirtualParameter::setValue(float value) {
  return setThroughSource(getTarget(), &ParameterSource::setParameterFloat, value);
}

bool VirtualParameter::setValue(bool value) {
  return setThroughSource(getTarget(), &ParameterSource::setParameterBool, value);
}

// The template argument is spelled out because deduction would find const std::string& from the
// setter but std::string from the value, and fail to compile.
bool VirtualParameter::setValue(const std::string& value) {
  return setThroughSource<const std::string&>(getTarget(), &ParameterSource::setParameterText,
                                              value);
}

bool VirtualParameter::setValue(int32_t value) {
  return setThroughSource(getTarget(), &ParameterSource::setParameterInt, value);
}

// The value is the finished result and is set as given; steps is only passed on to the listeners
// through fireIncrement.
bool VirtualParameter::setIncrementedValue(double value, int32_t steps) {
  return setThroughSource(getTarget(), &ParameterSource::setParameterDouble, value,
                          &ParameterSource::fireIncrement, steps);
}

// Passes steps on with its sign unchanged; the direction is told by firing fireDecrement.
bool VirtualParameter::setDecrementedValue(double value, int32_t steps) {
  return setThroughSource(getTarget(), &ParameterSource::setParameterDouble, value,
                          &ParameterSource::fireDecrement, steps);
}

// Makes the target follow another parameter. Numbers are carried over by normalized position,
// texts and switches by content. With linear scaling, 5 in a range of 0 to 10 is position 0.5 and
// becomes 100 in a range of 0 to 200. A value that is already there, or close enough, is not
// written and fires no update.
void VirtualParameter::setValueFrom(const Parameter* other) {
  if (other == nullptr || other == this) return;
  Parameter* t = getTarget();
  if (t == nullptr || t->getSource() == nullptr) return;
  // Where the other's position lands on the target.
  auto mapped = [&]() {
    double v = 0.0;
    // A failed conversion gives the value 0.0 in the target's units, not the position 0.
    if (!t->fromNormalized(other->getNormalized(), v)) v = 0.0;
    return v;
  };
  // Selects by the kind stored at construction or by retarget(), not by asking the target again.
  switch (valueKind) {
    case kParameterReal: {
      double current = 0.0;
      t->getValue(current);
      const double v = mapped();
      const double d = std::fabs(v - current);
      // Gain scalings accept much smaller changes: going from 0.000002 to 0.000005 differs by
      // 3e-6, which is skipped on other scalings but written on a gain. A not-a-number difference
      // fails both tests, so nothing is written.
      if (d > 1e-5 || (isGainScaling(t->getScaling()) && d > 1e-7)) {
        setThroughSource(t, &ParameterSource::setParameterDouble, v);
      }
      return;
    }
    case kParameterText: {
      // A choice driven by a parameter that is not text follows its position, since that
      // parameter's text need not match an entry of the list. Two text parameters compare and copy
      // strings below.
      if (t->isChoice() && other->getValueKind() != kParameterText) {
        double current = 0.0;
        t->getValue(current);
        const double v = mapped();
        if (std::fabs(v - current) > 1e-5)
          setThroughSource(t, &ParameterSource::setParameterDouble, v);
        return;
      }
      std::string mine;
      std::string theirs;
      t->getValue(mine);
      other->getValue(theirs);
      if (mine != theirs)
        setThroughSource<const std::string&>(t, &ParameterSource::setParameterText, theirs);
      return;
    }
    // Compares the two states directly, without positions or a tolerance.
    case kParameterBool: {
      bool mine = false;
      bool theirs = false;
      t->getValue(mine);
      other->getValue(theirs);
      if (mine != theirs) setThroughSource(t, &ParameterSource::setParameterBool, theirs);
      return;
    }
    case kParameterInt: {
      int32_t current = 0;
      t->getValue(current);
      // Rounds before comparing, so small moves of the other parameter fire nothing: on a linear
      // range of 0 to 10, position 0.52 gives 5.2, hence 5, and a target already at 5 is left
      // alone.
      const int32_t v = roundToInt(mapped());
      if (v != current) setThroughSource(t, &ParameterSource::setParameterInt, v);
      return;
    }
  }
}

}  // namespace korvane
