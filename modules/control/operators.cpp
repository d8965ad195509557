/*
 * Computes arithmetic, comparison, logic, clipping and folding on control values. The free
 * functions hold the rule for a single pair or sample, and the module classes apply it to audio
 * blocks, to single values or to discrete events. Parameter changes are cached in relaxed atomics,
 * and a processing call loads each one once, so a whole block runs with one setting.
 * BinaryOperator repeats the simple formulas in its block kernels, so a change to binaryOperation
 * must be made there as well.
 */
#include "modules/control/operators.h"

#include <cmath>

namespace korvane {

namespace {
// Null until a factory is installed. The release store in the setter pairs with the acquire load
// in createContainedGUI, so whatever was written before the installation is visible to the thread
// that calls the factory.
std::atomic<ClipEditorFactory> clipEditorFactory{nullptr};
}  // namespace

void setClipEditorFactory(ClipEditorFactory factory) {
  clipEditorFactory.store(factory, std::memory_order_release);
}

ContainedGUI* Clip::createContainedGUI(void* parentWindow) {
  // The pointer is loaded once and the same copy is tested and called, so a store in between
  // cannot swap it for null.
  if (ClipEditorFactory make = clipEditorFactory.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

namespace {

// Indexed by BinaryOp, so the order must follow the enum. The array takes its size from
// kBinaryOpCount: an operator added there without a string here would leave a null pointer at the
// end.
constexpr const char* kBinaryRenames[kBinaryOpCount] = {
    "+", "-", "*", "/", "Mod", "Pow", "Min", "Max", "Loudest", "Quietest", "Atan2"};
// Indexed by the same numbers as the cases of logicTest and the choices added in
// LogicChoiceZimble; the three lists must stay in step.
constexpr const char* kLogicSymbols[12] = {
    "<", "<=", ">", ">=", "==", "!=", "And", "Or", "XOR", "NAND", "NOR", "XNOR"};

// The arithmetic kernel of one operator over a block.
template <class F>
void binaryLoop(const double* a, const double* b, double* out, uint32_t n, F f) {
  uint32_t i = 0;
  // Four samples per pass, with the rest left to the loop below: for n = 10 this handles 0 to 7
  // and the tail handles 8 and 9. Each output is written only after its own two inputs are read.
  for (; i + 4 <= n; i += 4) {
    out[i] = f(a[i], b[i]);
    out[i + 1] = f(a[i + 1], b[i + 1]);
    out[i + 2] = f(a[i + 2], b[i + 2]);
    out[i + 3] = f(a[i + 3], b[i + 3]);
  }
  for (; i < n; ++i) out[i] = f(a[i], b[i]);
}

inline double limitUnit(double v) {
  // The negated comparison also catches not-a-number, which becomes -1 instead of passing through.
  if (!(v >= -1.0)) return -1.0;
  return v > 1.0 ? 1.0 : v;
}

// Compares the numbers themselves, not just their truth: 0 and 1 give true, 2 and 2 give false,
// and 1 and 2 give true. With not-a-number on either side both comparisons fail and the result is
// false.
inline bool logicXor(double a, double b) {
  return (isNonZero(a) || isNonZero(b)) && (a < b || a > b);
}

}  // namespace

double binaryOperation(int32_t op, double a, double b) {
  switch (op) {
    case kOpAdd:
      return a + b;
    case kOpSubtract:
      return a - b;
    case kOpMultiply:
      return a * b;
    case kOpDivide:
      return isNonZero(b) ? a / b : 1.0;
    case kOpModulo:
      // The result takes the sign of a: -5 and 3 give -2. A zero b gives not-a-number, which only
      // the optional output clip turns into a number.
      return std::fmod(a, b);
    case kOpPower:
      return std::pow(a, b);
    case kOpMin:
      // When either side is not-a-number the comparison fails and a is returned; the maximum below
      // behaves the same way.
      return b < a ? b : a;
    case kOpMax:
      return b > a ? b : a;
    case kOpLoudest:
      // Compares magnitudes but returns the signed value: -3 and 2 give -3. On equal magnitudes
      // this picks b, while the quietest case picks a, so 2 and -2 give -2 here and 2 there.
      return std::fabs(b) < std::fabs(a) ? a : b;
    case kOpQuietest:
      return std::fabs(b) < std::fabs(a) ? b : a;
    case kOpAtan2:
      return isNonZero(a) && isNonZero(b) ? std::atan2(a, b) : 0.0;
    default:
      return 0.0;
  }
}

bool discreteBinaryOperation(int32_t op, double a, double b, double& result) {
  // Tested before the calculation because binaryOperation would return its substitute 1 or 0 for
  // these inputs. When this returns false, result is left untouched.
  if ((op == kOpDivide && !isNonZero(b)) || (op == kOpAtan2 && !(isNonZero(a) && isNonZero(b))))
    return false;
  result = binaryOperation(op, a, b);
  return true;
}

bool logicTest(int32_t op, double a, double b) {
  switch (op) {
    case 0:
      return a < b;
    case 1:
      return a <= b;
    case 2:
      return a > b;
    case 3:
      return a >= b;
    case 4:
      return a == b;
    case 5:
      return !(a == b);
    case 6:
      return isNonZero(a) && isNonZero(b);
    case 7:
      return isNonZero(a) || isNonZero(b);
    case 8:
      return logicXor(a, b);
    case 9:
      return !(isNonZero(a) && isNonZero(b));
    case 10:
      return !(isNonZero(a) || isNonZero(b));
    case 11:
      // The exact negation of case 8, so equal numbers give true, and so does a pair holding
      // not-a-number.
      return !logicXor(a, b);
    default:
      return false;
  }
}

// Reflects x at the bound it crosses until it lies inside. With lo = -1 and hi = 1, 3.5 first
// becomes 1 - 2.5 = -1.5, then -1 + 0.5 = -0.5, and the loop ends on the second pass.
double foldValue(double x, double lo, double hi, bool rescale) {
  // With both bounds at zero there is no width to fold into, so the result is zero.
  if (!isNonZero(lo) && !isNonZero(hi)) {
    x = 0.0;
  } else {
    // The pass limit bounds the work per sample when x is far outside a narrow range. The eighth
    // pass gives up folding and picks a bound by the sign of x: lo for a negative value or
    // not-a-number, hi for a positive one.
    for (int pass = 1; pass <= 8; ++pass) {
      if (!(x >= lo)) x = lo - (x - lo);
      if (x > hi) x = hi - (x - hi);
      if (pass < 8) {
        if (lo <= x && x <= hi) break;
      } else if (!(x >= 0.0)) {
        x = lo;
      } else if (x > 0.0) {
        x = hi;
      }
    }
  }
  if (rescale) {
    // Each side is scaled by its own bound, so lo maps to -1 and hi to 1. With lo = -0.5 and hi =
    // 2, -0.25 becomes -0.5 and 1 becomes 0.5. A zero bound is skipped to avoid dividing by it.
    if (!(x >= 0.0) && isNonZero(lo)) x = x * (-1.0 / lo);
    if (x > 0.0 && isNonZero(hi)) x = x / hi;
  }
  return x;
}

// ---------------------------------------------------------------- binary operator

BinaryOperator::BinaryOperator(int discrete)
    : ControlValueZimble("BinaryOperator", "Binary Operator", discrete != 0, 2, 1) {
  addChoice(0, "Operator", 0,
            {"+", "-", "*", "/", "%", "**", "MIN", "MAX", "LOUDEST", "QUIETEST", "ATAN2"});
  // Parameter 1 exists only at audio rate, which is why parameterChanged checks isDiscrete()
  // before reading it. In a discrete operator clip_ keeps its initial false.
  if (!isDiscrete()) addSwitch(1, "Clip out of [-1;1]", false);
}

void BinaryOperator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) op_.store(intParameter(0), std::memory_order_relaxed);
  if (!isDiscrete() && (id == 1 || id == kParamAll))
    clip_.store(boolParameter(1), std::memory_order_relaxed);
  // Only a change of the operator alone renames the module; a kParamAll refresh updates the cached
  // values and leaves the name as it is.
  if (id == 0) {
    const int32_t op = op_.load(std::memory_order_relaxed);
    if (op >= 0 && op < kBinaryOpCount) renameTo(kBinaryRenames[op]);
  }
}

void BinaryOperator::process() {
  const int32_t op = op_.load(std::memory_order_relaxed);
  if (isDiscrete()) {
    forEachTimeSlot([&](int32_t offset, uint64_t) {
      // A slot emits nothing unless both inputs have a value to combine.
      if (!hasValue(0) || !hasValue(1)) return;
      double r = 0.0;
      if (discreteBinaryOperation(op, lastValue(0), lastValue(1), r)) emit(0, offset, r);
    });
    return;
  }
  const uint32_t n = blockSize();
  const double* a = sampleInput(0);
  const double* b = sampleInput(1);
  double* out = sampleOutput(0);
  // The switch sits outside the sample loop, so each kernel is built around one formula and the
  // operator is not tested again for every sample.
  switch (op) {
    case kOpAdd:
      binaryLoop(a, b, out, n, [](double x, double y) { return x + y; });
      break;
    case kOpSubtract:
      binaryLoop(a, b, out, n, [](double x, double y) { return x - y; });
      break;
    case kOpMultiply:
      binaryLoop(a, b, out, n, [](double x, double y) { return x * y; });
      break;
    case kOpDivide:
      binaryLoop(a, b, out, n, [](double x, double y) { return isNonZero(y) ? x / y : 1.0; });
      break;
    case kOpMin:
      binaryLoop(a, b, out, n, [](double x, double y) { return y < x ? y : x; });
      break;
    case kOpMax:
      binaryLoop(a, b, out, n, [](double x, double y) { return y > x ? y : x; });
      break;
    case kOpLoudest:
      binaryLoop(a, b, out, n,
                 [](double x, double y) { return std::fabs(y) < std::fabs(x) ? x : y; });
      break;
    case kOpQuietest:
      binaryLoop(a, b, out, n,
                 [](double x, double y) { return std::fabs(y) < std::fabs(x) ? y : x; });
      break;
    default:  // "%", "**" and "ATAN2" through the C library, one sample at a time
      for (uint32_t i = 0; i < n; ++i) out[i] = binaryOperation(op, a[i], b[i]);
      break;
  }
  // Runs as a second pass over the finished block, so it covers the results of every branch above.
  if (clip_.load(std::memory_order_relaxed))
    for (uint32_t i = 0; i < n; ++i) out[i] = limitUnit(out[i]);
}

void BinaryOperator::processOneValue() {
  double r = binaryOperation(op_.load(std::memory_order_relaxed), inputValue(0), inputValue(1));
  if (clip_.load(std::memory_order_relaxed)) r = limitUnit(r);
  outputValue(0) = r;
}

// ---------------------------------------------------------------- logic operators

LogicChoiceZimble::LogicChoiceZimble(std::string_view word, const char* typeName, bool discrete,
                                     uint32_t inputs)
    : ControlValueZimble(word, typeName, discrete, inputs, 1) {
  addChoice(0, "Operator", 0,
            {"Less than", "Less than or equal", "Greater than", "Greater than or equal", "Equal",
             "Different", "And", "Or", "XOR", "NAND", "NOR", "XNOR"});
}

void LogicChoiceZimble::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != 0 && id != kParamAll) return;
  const int32_t op = intParameter(0);
  op_.store(op, std::memory_order_relaxed);
  // The range check protects the symbol table, and kParamAll never renames.
  if (id == 0 && op >= 0 && op < 12) renameTo(kLogicSymbols[op]);
}

BinaryLogicOperator::BinaryLogicOperator(int discrete)
    : LogicChoiceZimble("BinaryLogicOperator", "Binary Logic Operator", discrete != 0, 2) {}

void BinaryLogicOperator::describePorts() {
  setPortName(kSideInput, 0, "Left-Side Argument Input");
  setPortName(kSideInput, 1, "Right-Side Argument Input");
  setPortName(kSideOutput, 0, "Result Output");
}

void BinaryLogicOperator::process() {
  const int32_t op = operatorIndex();
  if (isDiscrete()) {
    forEachTimeSlot([&](int32_t offset, uint64_t) {
      if (!hasValue(0) || !hasValue(1)) return;
      // A failed test is sent as an event of 0, so a receiver sees the change back from 1.
      emit(0, offset, logicTest(op, lastValue(0), lastValue(1)) ? 1.0 : 0.0);
    });
    return;
  }
  runBlock<2, 1>(
      [op](const double* x, double* y) { y[0] = logicTest(op, x[0], x[1]) ? 1.0 : 0.0; });
}

void BinaryLogicOperator::processOneValue() {
  const int32_t op = operatorIndex();
  runOneValue<2, 1>(
      [op](const double* x, double* y) { y[0] = logicTest(op, x[0], x[1]) ? 1.0 : 0.0; });
}

LogicGate::LogicGate() : LogicChoiceZimble("LogicGate", "Logic Gate", false, 4) {}

void LogicGate::describePorts() {
  setPortName(kSideInput, 0, "Left-Side Argument Input");
  setPortName(kSideInput, 1, "Right-Side Argument Input");
  setPortName(kSideInput, 2, "Value for True Input");
  setPortName(kSideInput, 3, "Value for False Input");
  setPortName(kSideOutput, 0, "Result Output");
}

void LogicGate::process() {
  const int32_t op = operatorIndex();
  // Both value inputs are read on every sample and one is passed on unchanged. A "<" test with
  // not-a-number on a side fails and selects x[3].
  runBlock<4, 1>(
      [op](const double* x, double* y) { y[0] = logicTest(op, x[0], x[1]) ? x[2] : x[3]; });
}

void LogicGate::processOneValue() {
  const int32_t op = operatorIndex();
  runOneValue<4, 1>(
      [op](const double* x, double* y) { y[0] = logicTest(op, x[0], x[1]) ? x[2] : x[3]; });
}

// ---------------------------------------------------------------- clip

Clip::Clip(int discrete) : ControlValueZimble("Clip", "Clip", discrete != 0, 1, 1) {
  clearFlags(kFlagRandomize);
  addUnboundedReal(0, "Lower Bound", -1.0, 3, -10000.0, 10000.0, 0.01, kControlTextBox);
  addUnboundedReal(1, "Higher Bound", 1.0, 3, -10000.0, 10000.0, 0.01, kControlTextBox);
}

void Clip::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) lo_.store(realParameter(0), std::memory_order_relaxed);
  if (id == 1 || id == kParamAll) hi_.store(realParameter(1), std::memory_order_relaxed);
}

void Clip::process() {
  const double lo = lo_.load(std::memory_order_relaxed);
  const double hi = hi_.load(std::memory_order_relaxed);
  if (isDiscrete()) {
    std::vector<DiscreteEvent>& out = discreteOutput(0);
    for (const DiscreteEvent& e : discreteInput(0)) {
      // Events of other kinds are dropped. Real ones are copied whole and only their value is
      // replaced, so the other fields and the order are kept.
      if (e.kind != DiscreteEvent::kReal) continue;
      out.push_back(e);
      out.back().value = clipValue(e.value, lo, hi);
    }
    return;
  }
  const uint32_t n = blockSize();
  const double* x = sampleInput(0);
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) out[i] = clipValue(x[i], lo, hi);
}

void Clip::processOneValue() {
  outputValue(0) = clipValue(inputValue(0), lo_.load(std::memory_order_relaxed),
                             hi_.load(std::memory_order_relaxed));
}

// ---------------------------------------------------------------- wave folder

WaveFolder::WaveFolder() : ControlValueZimble("WaveFolder", "WaveFolder", false, 3, 1) {
  clearFlags(kFlagRandomize);
  addSwitch(0, "Rescale output", true);
}

void WaveFolder::describePorts() {
  setPortName(kSideInput, 0, "Sample Input");
  setPortName(kSideInput, 1, "Folding Threshold Minimum");
  setPortName(kSideInput, 2, "Folding Threshold Maximum");
}

void WaveFolder::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) rescale_.store(boolParameter(0), std::memory_order_relaxed);
}

void WaveFolder::process() {
  const bool rescale = rescale_.load(std::memory_order_relaxed);
  // The bounds come from inputs 1 and 2 on each sample, so the folding range can itself be
  // modulated at audio rate.
  runBlock<3, 1>(
      [rescale](const double* x, double* y) { y[0] = foldValue(x[0], x[1], x[2], rescale); });
}

void WaveFolder::processOneValue() {
  const bool rescale = rescale_.load(std::memory_order_relaxed);
  runOneValue<3, 1>(
      [rescale](const double* x, double* y) { y[0] = foldValue(x[0], x[1], x[2], rescale); });
}

}  // namespace korvane
