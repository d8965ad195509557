/*
 * Evaluates one of a table of single-argument functions, picked by index, on a signal or on
 * discrete event values. A parameter change stores the index and the clip switch in atomics, and
 * processing reads them without a lock. Both processing paths end in the static apply(), which
 * depends on its arguments alone. Table rows, values of the Operator parameter and cases of
 * apply() share one numbering and have to change together.
 */
#include "modules/control/unary_operator.h"

#include <cmath>
#include <string>
#include <vector>

namespace korvane {

namespace {

struct OperationTexts {
  const char* choice;
  const char* name;
};
// The length is fixed by kOperationCount: an extra row does not compile, but a missing one leaves
// null pointers that the constructor would turn into strings.
constexpr OperationTexts kOperations[UnaryOperator::kOperationCount] = {
    {"INVERSION", "Inv"},
    {"RECIPROCAL", "Reciprocal"},
    {"ABS", "Abs"},
    {"FLOOR", "Floor"},
    {"CEIL", "Ceil"},
    {"SQUARE", "Square"},
    {"CUBE", "Cube"},
    {"SQRT", "Sqrt"},
    {"EXP", "Exp"},
    {"LOG", "Log"},
    {"LOG10", "Log 10"},
    {"SIN", "Sin"},
    {"COS", "Cos"},
    {"TAN", "Tan"},
    {"ASIN", "Asin"},
    {"ACOS", "Acos"},
    {"ATAN", "Atan"},
    {"SINH", "Sinh"},
    {"COSH", "Cosh"},
    {"TANH", "Tanh"},
    {"LOGICAL NOT", "Logical Not"},
    {"ROUND", "Round"},
    {"TRUNCATE", "Truncate"},
    {"1 digit float precision", "Precision 1"},
    {"2 digit float precision", "Precision 2"},
    {"3 digit float precision", "Precision 3"},
};

// The integer part as truncated, the fraction brought to the nearest step (halves up).
double precision(double x, double scale, double step) {
  // x = 2.37 with scale 10 and step 0.1 gives whole 2 and floor(3.7 + 0.5) = 4 steps, so 2.4. For
  // -1.26 the fraction is negative too: whole -1 and floor(-2.6 + 0.5) = -3 steps, so -1.3.
  const int32_t whole = truncToInt32(x);
  const int32_t steps = truncToInt32(std::floor((x - whole) * scale + 0.5));
  return double(whole) + double(steps) * step;
}

}  // namespace

const char* UnaryOperator::choiceText(int32_t index) {
  return index >= 0 && index < kOperationCount ? kOperations[index].choice : "";
}

const char* UnaryOperator::shortName(int32_t index) {
  return index >= 0 && index < kOperationCount ? kOperations[index].name : "";
}

double UnaryOperator::apply(int32_t index, double x) {
  switch (index) {
    case 0:
      return -x;
    case 1:
      // Magnitudes up to 5e-10 give 0 instead of a huge or infinite quotient; not-a-number fails
      // both comparisons and gives 0 as well.
      return x < -5e-10 || x > 5e-10 ? 1.0 / x : 0.0;
    case 2:
      return std::fabs(x);
    case 3:
      return double(truncToInt64(std::floor(x)));
    case 4:
      return std::ceil(x);
    case 5:
      return x * x;
    case 6:
      return x * x * x;
    case 7:
      return x >= 0.0 ? std::sqrt(x) : 0.0;
    case 8:
      return std::exp(x);
    case 9:
      return std::log(x);
    case 10:
      return std::log10(x);
    case 11:
      return std::sin(x);
    case 12:
      return std::cos(x);
    case 13:
      return std::tan(x);
    case 14:
      return std::asin(x);
    case 15:
      return std::acos(x);
    case 16:
      return std::atan(x);
    case 17:
      return std::sinh(x);
    case 18:
      return std::cosh(x);
    case 19:
      return std::tanh(x);
    case 20:
      // Truncation makes everything strictly between -1 and 1 count as zero: 0.9 gives 1, while
      // 1.0 and -1.5 give 0.
      return truncToInt32(std::fabs(x)) == 0 ? 1.0 : 0.0;
    case 21:
      return double(truncToInt64(std::floor(x + 0.5)));
    case 22:
      return double(truncToInt32(x));
    case 23:
      return precision(x, 10.0, 0.1);
    case 24:
      return precision(x, 100.0, 0.01);
    case 25:
      return precision(x, 1000.0, 0.001);
    default:
      return 0.0;
  }
}

UnaryOperator::UnaryOperator(int discrete)
    : ControlValueZimble("UnaryOperator", "Unary Operator", discrete != 0, 1, 1) {
  Parameter* op =
      insertParameter(new Parameter(this, kOperator, "Operator", 0.0, kControlChoice, true, "", 0,
                                    0.0, kOperationCount - 1, 1.0, kScalingLinear, ""));
  std::vector<std::string> choices;
  for (const OperationTexts& t : kOperations) choices.emplace_back(t.choice);
  op->addChoices(choices);
  // The switch exists at audio rate only, which is why parameterChanged() tests isDiscrete()
  // before reading it; clip_ stays false in the discrete form.
  if (!isDiscrete()) addSwitch(kClip, "Clip out of [-1;1]", false);
}

void UnaryOperator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == kOperator) {
    const int32_t index = intParameter(kOperator);
    operation_.store(index, std::memory_order_relaxed);
    // Only a change of the operator itself renames; a refresh of all parameters leaves the name
    // alone. An index outside the table passes on the present name.
    if (id == kOperator)
      postRename(index >= 0 && index < kOperationCount ? shortName(index) : getName());
  }
  if (!isDiscrete() && (id == kParamAll || id == kClip))
    clip_.store(boolParameter(kClip), std::memory_order_relaxed);
}

double UnaryOperator::compute(double x) const {
  const double y = apply(operation(), x);
  return clip_.load(std::memory_order_relaxed) ? clip(y) : y;
}

void UnaryOperator::process() {
  if (isDiscrete()) {
    const int32_t index = operation();
    mapRealEvents(discreteInput(0), discreteOutput(0), blockSize(),
                  [index](double x) { return apply(index, x); });
    return;
  }
  // Index and switch are read once, so a whole block uses one function and one clip setting even
  // if a parameter changes meanwhile.
  const int32_t index = operation();
  const bool clipping = clip_.load(std::memory_order_relaxed);
  const uint32_t n = blockSize();
  const double* in = sampleInput(0);
  double* out = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) out[i] = apply(index, in[i]);
  if (clipping)
    for (uint32_t i = 0; i < n; ++i) out[i] = clip(out[i]);
}

void UnaryOperator::processOneValue() {
  if (isDiscrete()) return;
  outputValue(0) = compute(inputValue(0));
}

}  // namespace korvane
