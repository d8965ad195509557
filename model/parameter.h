#pragma once
// One named, typed value of a module or other parameter source.
//
// A parameter holds its value in one of four kinds (real, text, bool, int),
// the metadata editors and board files need, a hard range, a user range and
// a default range, and the scaling curve from a normalized position onto the
// user range. It never notifies anybody: telling the owner, following links
// and sending OSC is the job of its ParameterSource. The source owns it;
// links, the pool, virtual parameters and editors keep plain pointers.
//
// Threads: the real, int and bool values, the ranges and the flags are
// atomics, read and written by any thread without a lock (relaxed: each is
// one value on its own). Text values, choice lists, attributes and user
// pointers are guarded by "PPMutex" (model/parameter_lock.h). On a processing
// thread that finds the lock busy, a write of a text parameter is handed off
// and replayed later, and a read that needs the lock answers false and leaves
// its output as it was. The choice index of a text parameter is mirrored in
// an atomic, so processing threads read choice parameters as numbers without
// the lock.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/named_object.h"
#include "model/parameter_range.h"

namespace korvane {

class ParameterSource;
class Zimble;
struct ParameterChange;

enum ParameterKind : int32_t {
  kParameterReal = 0,
  kParameterText = 1,
  kParameterBool = 2,
  kParameterInt = 3,
};

// Control types read by randomize and mutate; the others belong to editors.
inline constexpr int32_t kControlTrigger = 6;
inline constexpr int32_t kControlNoRandom = 8;

// One stored parameter of a preset; which value field counts follows the
// parameter's kind.
struct PresetEntry {
  bool boolValue = false;
  std::string textValue;
  int32_t intValue = 0;
  double realValue = 0.0;
  double rangeMin = 0.0;
  bool rangeMinChanged = false;
  double rangeMax = 0.0;
  bool rangeMaxChanged = false;
  double mutateAmount = 0.0;
  bool locked = false;
  bool saveable = false;
};

class Parameter : public NamedObject {
 public:
  // Text parameter: the value and default text are `text`; all ranges 0; locked.
  Parameter(ParameterSource* source, int32_t id, const std::string& name, const std::string& text,
            int32_t controlType, bool exposed, const std::string& unit, int32_t scaling);
  // Real parameter over [min, max]; an empty defaultText is the value's number text.
  Parameter(ParameterSource* source, int32_t id, const std::string& name, double value,
            int32_t controlType, bool exposed, const std::string& unit, uint16_t precision,
            double min, double max, double step, int32_t scaling, const std::string& defaultText);
  // Int parameter over [min, max], step 1.
  Parameter(ParameterSource* source, int32_t id, const std::string& name, int32_t value,
            int32_t controlType, bool exposed, const std::string& unit, int32_t min, int32_t max,
            int32_t scaling);
  // Bool parameter over [0, 1], step 1.
  Parameter(ParameterSource* source, int32_t id, const std::string& name, bool value,
            int32_t controlType, bool exposed, int32_t scaling);
  ~Parameter() override;

  Parameter(const Parameter&) = delete;
  Parameter& operator=(const Parameter&) = delete;

  virtual int32_t getValueKind() const;
  virtual int32_t getControlType() const;
  virtual bool isExposed() const;
  virtual bool isEnabled() const;
  virtual void setEnabled(bool enabled);
  virtual bool isSaveable() const;
  virtual void setSaveable(bool saveable);
  virtual bool isSecondExposed() const;
  virtual void setSecondExposed(bool exposed);

  // Reading in a requested type. True for the four kinds; false and `out`
  // unchanged where a conversion cannot be done (see the class comment for
  // processing threads).
  virtual bool getValue(bool& out) const;
  virtual bool getValue(std::string& out) const;
  virtual bool getValue(double& out) const;
  virtual bool getValue(float& out) const;
  virtual bool getValue(int32_t& out) const;
  // A copy of the text value field, whatever the kind.
  virtual std::string getText() const;
  // Storage text ("3.0", "abc", "1", "42") as written into files.
  virtual bool formatValue(std::string& out) const;
  virtual bool formatPresetValue(const PresetEntry& entry, std::string& out) const;

  // Setting, converted to the kind; nothing is clamped, nobody is told.
  virtual bool setValue(double value);
  virtual bool setValue(float value);
  virtual bool setValue(bool value);
  virtual bool setValue(const std::string& value);
  bool setValue(const char* value) { return setValue(std::string(value)); }
  virtual bool setValue(int32_t value);
  virtual bool setIncrementedValue(double value, int32_t steps);
  virtual bool setDecrementedValue(double value, int32_t steps);
  // Parses a text into the entry's field of this kind.
  virtual bool setValueToBasic(PresetEntry& entry, const std::string& text) const;
  virtual bool reservedQuery1() const { return false; }
  virtual bool reservedQuery2() const { return false; }

  // Ranges and positions (parameter_range.cpp).
  virtual bool fromNormalized(double position, double& out) const;
  virtual double toNormalized(double value) const;
  virtual double getNormalized() const;
  virtual int32_t getPrecision() const;
  virtual double getMin() const;
  virtual double getMax() const;
  virtual double getStep() const;
  virtual double getRangeMin() const;
  virtual double getRangeMax() const;
  virtual bool setRangeMin(double value);
  virtual bool setRangeMax(double value);

  // Choices. A copy of the list; the edits answer false when not done.
  virtual std::vector<std::string> getChoices() const;
  virtual void addChoices(const std::vector<std::string>& choices);
  virtual bool addChoice(const std::string& choice);
  virtual bool insertChoice(const std::string& before, const std::string& choice);
  virtual bool removeChoice(const std::string& choice);
  virtual bool removeChoiceAt(uint32_t index);
  virtual void setChoiceText(const std::string& text, uint32_t index);
  virtual void clearChoices();

  virtual int32_t getId() const;
  virtual bool hasSameValue(const Parameter* other) const;
  virtual void setValueFrom(const Parameter* other);
  virtual void copyRangeFrom(const Parameter* other, bool withValue);
  virtual void applyPresetEntry(const PresetEntry& entry, bool withValue);
  virtual void storePresetEntry(PresetEntry& entry, bool withValue) const;
  virtual std::string getUnit() const;
  virtual int32_t getScaling() const;
  virtual void setLocked(bool locked);
  virtual bool isLocked() const;
  virtual void setMutateAmount(double amount);
  virtual double getMutateAmount() const;
  virtual void setStrictThreshold(bool strict);
  virtual bool hasStrictThreshold() const;
  virtual void setExposed(bool exposed);
  virtual void setDefaultRange(double min, double max);
  virtual double getDefaultMin() const;
  virtual double getDefaultMax() const;
  virtual double getSecondAmount() const;
  virtual std::string getDefaultText() const;
  virtual void setDefaultText(const std::string& text);
  virtual void setMax(double value);
  virtual bool setMin(double value);
  virtual bool isChoice() const;
  // For senders that must not copy (processing threads): the stored text of a text parameter, and
  // the choice text at index; valid while the caller holds "PPMutex" (ParameterLock), null when
  // it does not or the index is out of range.
  const std::string* storedTextRef() const;
  const std::string* choiceTextRef(size_t index) const;
  virtual bool hasAttribute(const std::string& key) const;
  virtual bool getAttribute(const std::string& key, std::string& out) const;
  virtual void setAttribute(const std::string& key, const std::string& value);
  virtual void copyAttributesTo(std::map<std::string, std::string>& target) const;
  virtual void* getUserPointer(const std::string& key) const;
  virtual void setUserPointer(const std::string& key, void* pointer);
  virtual void copyUserPointersTo(std::map<std::string, void*>& target) const;
  virtual bool increment(int32_t steps);
  virtual bool decrement(int32_t steps);

  ParameterSource* getSource() const { return source; }
  Zimble* getOwnerZimble() const { return owner; }
  // The display name when set, else the name.
  std::string getDisplayName() const;
  void setDisplayName(const std::string& text);
  void setStep(double value) { step.store(value, std::memory_order_relaxed); }

  // How real numbers become integers: nearest with ties to even when on,
  // truncation toward zero when off. Read once, at the first construction of
  // a parameter, from "Parameter.useRoundBehavior" (default 1).
  static bool roundBehaviourEnabled();
  // Fixes the behaviour for this process instead of reading the setting
  // (tests and tools).
  static void setRoundBehaviourEnabled(bool enabled);
  // A real number as a 32-bit integer under the round behaviour; not-a-number
  // and values outside the int range give the lowest int.
  static int32_t roundToInt(double value);

 protected:
  // Replays a change handed off by a processing thread (text writes).
  friend void replayParameterChange(const ParameterChange& change);
  friend bool deferParameterChange(const ParameterChange& change);
  friend size_t drainParameterChanges();

  // Text-kind writes under the lock (the caller holds it).
  void storeTextLocked(const std::string& text);
  void storeChoiceLocked(size_t index);
  void updateChoiceIndexLocked();
  bool deferTextChange(int op, double real, int32_t number, bool flag, const std::string* text);

  bool stepBy(int32_t steps, bool up);
  double realFromNormalizedOwn(double position, bool& ok) const;
  double ownNormalized() const;
  double ownNormalizedOf(double value) const;

  const int32_t id;
  ParameterSource* const source;
  std::atomic<bool> boolValue{false};
  std::string textValue;  // guarded
  std::atomic<int32_t> intValue{0};
  std::atomic<double> realValue{0.0};
  int32_t controlType = 0;
  std::atomic<bool> exposed{false};
  std::atomic<bool> secondExposed{false};
  std::atomic<bool> enabled{true};
  std::atomic<bool> saveable{true};
  std::string unit;
  uint16_t precision = 0;
  std::atomic<double> hardMin{0.0};
  std::atomic<double> hardMax{0.0};
  std::atomic<double> step{0.0};
  std::atomic<double> rangeMin{0.0};
  std::atomic<double> rangeMax{0.0};
  std::atomic<double> defaultMin{0.0};
  std::atomic<double> defaultMax{0.0};
  std::atomic<double> mutateAmount{0.0};
  double secondAmount = 0.0;
  int32_t valueKind;  // fixed at construction
  int32_t scaling = 0;
  std::vector<std::string> choices;  // guarded
  std::atomic<bool> locked{false};
  std::atomic<bool> strictThreshold{false};
  std::atomic<bool> choiceFlag{false};
  // Text kind: index of the text among the choices (-1 when none), and the
  // number of choices; kept with every change of either, under the lock.
  std::atomic<int32_t> choiceIndex{-1};
  std::atomic<int32_t> choiceCount{0};
  std::string defaultText;                        // guarded
  std::map<std::string, std::string> attributes;  // guarded
  std::map<std::string, void*> userPointers;      // guarded
  Zimble* const owner;
  std::string displayName;  // guarded
  // Fires of this parameter waiting in the hand-off queue (one bit per kind).
  std::atomic<uint8_t> queuedFires{0};
};

}  // namespace korvane
