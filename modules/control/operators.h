#pragma once
// Stateless value operators: arithmetic on two values, comparison and boolean logic giving 1
// or 0, the logic gate that picks one of two further inputs by such a test, the clipper and the
// wave folder.

#include <atomic>
#include <cstdint>

#include "modules/control/control_value.h"

namespace korvane {

// Arithmetic operators of the binary operator, by choice index.
enum BinaryOp : int32_t {
  kOpAdd = 0,
  kOpSubtract,
  kOpMultiply,
  kOpDivide,
  kOpModulo,
  kOpPower,
  kOpMin,
  kOpMax,
  kOpLoudest,
  kOpQuietest,
  kOpAtan2,
  kBinaryOpCount
};

// The audio-rate result of an arithmetic operator ("/" by 0 gives 1, "ATAN2" with a zero side
// gives 0); an unknown index gives 0.
double binaryOperation(int32_t op, double a, double b);
// The discrete result: false where the operator emits nothing ("/" by 0, "ATAN2" with a zero
// side).
bool discreteBinaryOperation(int32_t op, double a, double b, double& result);
// The comparison or logic test of a logic operator (0 "<" ... 11 "XNOR"); false for an unknown
// index.
bool logicTest(int32_t op, double a, double b);
// The clipper's rule: below lo (or not a number) gives lo, at or above hi gives hi.
inline double clipValue(double x, double lo, double hi) {
  if (!(x >= lo)) return lo;
  return x < hi ? x : hi;
}
// The wave folder's fold of x between lo and hi, rescaled when asked.
double foldValue(double x, double lo, double hi, bool rescale);

class BinaryOperator : public ControlValueZimble {
 public:
  explicit BinaryOperator(int discrete = 0);
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  int32_t operatorIndex() const { return op_.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> op_{0};
  std::atomic<bool> clip_{false};
};

// The shared part of the two logic kinds: the "Operator" choice of the twelve tests, cached,
// and the rename to the test's symbol when it changes alone.
class LogicChoiceZimble : public ControlValueZimble {
 public:
  void parameterChanged(int32_t id, Parameter* parameter) override;
  int32_t operatorIndex() const { return op_.load(std::memory_order_relaxed); }

 protected:
  LogicChoiceZimble(std::string_view word, const char* typeName, bool discrete, uint32_t inputs);

 private:
  std::atomic<int32_t> op_{0};
};

class BinaryLogicOperator : public LogicChoiceZimble {
 public:
  explicit BinaryLogicOperator(int discrete = 0);
  void describePorts() override;
  void process() override;
  void processOneValue() override;
};

// Audio rate only: output the true-value input where the test of the first two holds, else the
// false-value input.
class LogicGate : public LogicChoiceZimble {
 public:
  LogicGate();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
};

class Clip;

// Builds the clip's own editor panel (installed by the editor panels at start-up); without it
// the clip shows the generic parameter editor.
using ClipEditorFactory = ContainedGUI* (*)(Clip* module, void* parentWindow);
void setClipEditorFactory(ClipEditorFactory factory);

class Clip : public ControlValueZimble {
 public:
  explicit Clip(int discrete = 0);
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

 private:
  std::atomic<double> lo_{0.0};
  std::atomic<double> hi_{0.0};
};

// Audio rate only.
class WaveFolder : public ControlValueZimble {
 public:
  WaveFolder();
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  std::atomic<bool> rescale_{true};
};

}  // namespace korvane
