#pragma once
// The step data a step editor edits: a row of signed 16-bit steps kept by their owner, and the
// listener the owner tells when they change. GUI thread only.

#include <cstdint>

namespace VSTGUI {

class CZ01StepDataListener {
 public:
  virtual ~CZ01StepDataListener() = default;
  // The steps changed.
  virtual void stepDataChanged() = 0;
};

class CZ01StepData {
 public:
  virtual ~CZ01StepData() = default;
  // Number of steps held.
  virtual uint16_t getNumSteps() = 0;
  // The owner's own range of values; the answer is the high end.
  virtual int32_t getValueRange(int16_t& min, int16_t& max) = 0;
  virtual void setStepValue(uint64_t index, int16_t value) = 0;
  // False when the step has no value.
  virtual bool getStepValue(uint64_t index, int16_t& value) = 0;
  // Adds delta, keeping the result inside the owner's range.
  virtual void incrementStepValue(uint64_t index, int32_t delta) = 0;
  // Puts every step back to the owner's reset pattern.
  virtual void resetSteps() = 0;
  // True when added; a listener already present is not added again.
  virtual bool addStepDataListener(CZ01StepDataListener* listener) = 0;
  // True when it was present.
  virtual bool removeStepDataListener(CZ01StepDataListener* listener) = 0;
};

}  // namespace VSTGUI
