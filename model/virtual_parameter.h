#pragma once
// A parameter that stands for another one (its target) under a different
// source, id and control type: a group publishes member parameters as its
// own through them.
//
// Reads and most writes go to the target; every change it makes to the target
// is fired through the target's source, so the target's owner, links and OSC
// see it as a change of the target. It registers itself as a follower of the
// target, so a change of the target reaches the virtual parameter's own links
// and source; the small thresholds of setValueFrom stop a change from
// bouncing between the two.
//
// When the target is destroyed first, its source disarms the virtual
// parameter: the target becomes null, writes do nothing and reads fall back
// to the virtual parameter's own fields.

#include <atomic>
#include <cstdint>
#include <string>

#include "model/parameter.h"

namespace korvane {

class VirtualParameter : public Parameter {
 public:
  // Named and typed after the target (the name is set through setName, so
  // name-change listeners hear of it).
  VirtualParameter(ParameterSource* source, int32_t id, Parameter* target);
  // With its own name (stored without notification) and control type.
  VirtualParameter(ParameterSource* source, int32_t id, Parameter* target, const std::string& name,
                   int32_t controlType);
  // Undoes the registrations with the target's source, when still armed.
  ~VirtualParameter() override;

  Parameter* getTarget() const { return target.load(std::memory_order_acquire); }
  // Replaces the pointer only; the registrations stay where they are.
  void setTarget(Parameter* parameter) { target.store(parameter, std::memory_order_release); }
  // Stands for another parameter from now on: the registrations move from the old target's
  // source to the new one's. The own id, name, control type, links and source stay.
  void retarget(Parameter* parameter);
  void setControlType(int32_t type) { ownControlType = type; }
  // The target is going away: forget it (its source drops the registrations).
  void disarm() { target.store(nullptr, std::memory_order_release); }

  int32_t getValueKind() const override;
  int32_t getControlType() const override;
  bool isExposed() const override;
  bool isEnabled() const override;
  void setEnabled(bool enabled) override;
  bool isSaveable() const override;
  void setSaveable(bool saveable) override;
  bool isSecondExposed() const override;

  bool getValue(bool& out) const override;
  bool getValue(std::string& out) const override;
  bool getValue(double& out) const override;
  bool getValue(float& out) const override;
  bool getValue(int32_t& out) const override;
  std::string getText() const override;
  bool formatValue(std::string& out) const override;
  bool formatPresetValue(const PresetEntry& entry, std::string& out) const override;

  bool setValue(double value) override;
  bool setValue(float value) override;
  bool setValue(bool value) override;
  bool setValue(const std::string& value) override;
  using Parameter::setValue;
  bool setValue(int32_t value) override;
  bool setIncrementedValue(double value, int32_t steps) override;
  bool setDecrementedValue(double value, int32_t steps) override;
  bool setValueToBasic(PresetEntry& entry, const std::string& text) const override;
  bool reservedQuery1() const override;
  bool reservedQuery2() const override;

  bool fromNormalized(double position, double& out) const override;
  double toNormalized(double value) const override;
  double getNormalized() const override;
  int32_t getPrecision() const override;
  double getMin() const override;
  double getMax() const override;
  double getStep() const override;
  double getRangeMin() const override;
  double getRangeMax() const override;
  bool setRangeMin(double value) override;
  bool setRangeMax(double value) override;

  std::vector<std::string> getChoices() const override;
  void addChoices(const std::vector<std::string>& choices) override;
  bool addChoice(const std::string& choice) override;
  bool insertChoice(const std::string& before, const std::string& choice) override;
  bool removeChoice(const std::string& choice) override;
  bool removeChoiceAt(uint32_t index) override;
  void setChoiceText(const std::string& text, uint32_t index) override;
  void clearChoices() override;

  void setValueFrom(const Parameter* other) override;
  void copyRangeFrom(const Parameter* other, bool withValue) override;
  void applyPresetEntry(const PresetEntry& entry, bool withValue) override;
  void storePresetEntry(PresetEntry& entry, bool withValue) const override;
  std::string getUnit() const override;
  int32_t getScaling() const override;
  void setLocked(bool locked) override;
  bool isLocked() const override;
  void setMutateAmount(double amount) override;
  double getMutateAmount() const override;
  bool hasStrictThreshold() const override;
  void setExposed(bool exposed) override;
  double getDefaultMin() const override;
  double getDefaultMax() const override;
  double getSecondAmount() const override;
  std::string getDefaultText() const override;
  void setMax(double value) override;
  bool setMin(double value) override;
  bool isChoice() const override;
  bool hasAttribute(const std::string& key) const override;
  bool getAttribute(const std::string& key, std::string& out) const override;
  void setAttribute(const std::string& key, const std::string& value) override;
  void copyAttributesTo(std::map<std::string, std::string>& target) const override;
  void* getUserPointer(const std::string& key) const override;
  void setUserPointer(const std::string& key, void* pointer) override;
  void copyUserPointersTo(std::map<std::string, void*>& target) const override;
  bool increment(int32_t steps) override;
  bool decrement(int32_t steps) override;

 private:
  void registerWithTarget();
  void unregisterFromTarget();

  std::atomic<Parameter*> target{nullptr};
  int32_t ownControlType = 0;
};

}  // namespace korvane
