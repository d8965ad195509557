#include "modules/spectral/spectral_operators.h"

#include <cmath>
#include <iterator>

#include "model/control_types.h"
#include "modules/spectral/spectral_frame_access.h"

namespace korvane {

namespace {

// Runs op over the bins of every frame slot: out = op(a, b).
template <class Op>
void spectralOpCombine(float* const* out, float* const* a, float* const* b, uint32_t frames,
                       uint32_t bins, Op op) {
  for (uint32_t f = 0; f < frames; ++f) {
    float* o = out[f];
    const float* x = a[f];
    const float* y = b[f];
    for (uint32_t k = 0; k < bins; ++k) o[k] = op(x[k], y[k]);
  }
}

// The frames a logic gate reads and writes in one frame slot.
struct SpectralOpGateFrames {
  const float* left;
  const float* right;
  const float* trueFrequency;
  const float* falseFrequency;
  const float* trueMagnitude;
  const float* falseMagnitude;
  float* frequency;
  float* magnitude;
};

template <class Cond>
void spectralOpGate(const SpectralOpGateFrames& g, uint32_t bins, Cond cond) {
  for (uint32_t k = 0; k < bins; ++k) {
    const bool c = cond(g.left[k], g.right[k]);
    g.frequency[k] = c ? g.trueFrequency[k] : g.falseFrequency[k];
    g.magnitude[k] = c ? g.trueMagnitude[k] : g.falseMagnitude[k];
  }
}

const char* const kSpectralOpGateChoices[SpectralLogicGate::kOperatorCount] = {
    "Less than", "Less than or equal", "Greater than", "Greater than or equal",
    "Equal",     "Different",          "And",          "Or",
    "XOR",       "NAND",               "NOR",          "XNOR"};

}  // namespace

// ---- shared shape ----

SpectralFrameZimble::SpectralFrameZimble(const char* typeId, const char* typeName) {
  setTypeId(typeId);
  setTypeName(typeName);
}

Parameter* SpectralFrameZimble::addRealParameter(int32_t id, const char* name, double value,
                                                 int32_t controlType, const char* unit,
                                                 uint16_t precision, double min, double max,
                                                 double step) {
  return insertParameter(new Parameter(this, id, name, value, controlType, true, unit, precision,
                                       min, max, step, kScalingLinear, ""));
}

// A value that is not a number (a damaged board) counts as 0, so no NaN reaches the frames.
double SpectralFrameZimble::realValue(int32_t id) { return realValueOf(getParameter(id)); }

double SpectralFrameZimble::realValueOf(const Parameter* parameter) {
  double v = 0.0;
  if (parameter != nullptr) parameter->getValue(v);
  return std::isnan(v) ? 0.0 : v;
}

int32_t SpectralFrameZimble::intValue(int32_t id) {
  int32_t v = 0;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

bool SpectralFrameZimble::boolValue(int32_t id) {
  bool v = false;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

// ---- binary operators ----

const char* const SpectralBinaryOperator::kSymbols[kOperatorCount] = {"+",   "-",   "*",
                                                                      "/",   "Min", "Max"};

SpectralBinaryOperator::SpectralBinaryOperator(PortKind kind, const char* typeId,
                                               const char* typeName)
    : SpectralFrameZimble(typeId, typeName), kind_(kind) {
  setPortCounts(kind, 2, 1);
  Parameter* op =
      addRealParameter(0, "Operator", 0.0, kControlChoice, "", 0, 0.0, 5.0, 1.0);
  op->addChoices({"+", "-", "*", "/", "Min", "Max"});
}

SpectralBinaryOperator::~SpectralBinaryOperator() { leaveFrameClock(); }

void SpectralBinaryOperator::joinFrameClock() {
  // A listener added twice would be ticked twice: leave first whatever clock it is on.
  leaveFrameClock();
  if (ZimbleContext* context = getContext()) {
    context->addFFTSyncListener(this);
    frameClockContext_ = context;
  }
}

void SpectralBinaryOperator::leaveFrameClock() {
  if (frameClockContext_ == nullptr) return;
  frameClockContext_->removeFFTSyncListener(this);
  frameClockContext_ = nullptr;
}

// The engine built a new frame clock for the new settings.
void SpectralBinaryOperator::dspSettingsChanged() { joinFrameClock(); }

void SpectralBinaryOperator::preDSPInfoChanged() { leaveFrameClock(); }

void SpectralBinaryOperator::initialize() { joinFrameClock(); }

void SpectralBinaryOperator::frameTick(uint64_t) {
  current_.store(pending_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void SpectralBinaryOperator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) {
    const int32_t op = intValue(0);
    pending_.store(op, std::memory_order_relaxed);
    current_.store(op, std::memory_order_relaxed);
  } else if (id == 0) {
    const int32_t op = intValue(0);
    pending_.store(op, std::memory_order_relaxed);
    if (op >= 0 && op < kOperatorCount) postRename(kSymbols[op]);
  }
}

void SpectralBinaryOperator::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  float* const* out = spectralOutputFrames(*this, kind_, 0);
  float* const* a = spectralInputFrames(*this, kind_, 0);
  float* const* b = spectralInputFrames(*this, kind_, 1);
  switch (current_.load(std::memory_order_relaxed)) {
    case 0:
      spectralOpCombine(out, a, b, frames, bins, [](float x, float y) { return x + y; });
      break;
    case 1:
      spectralOpCombine(out, a, b, frames, bins, [](float x, float y) { return x - y; });
      break;
    case 2:
      spectralOpCombine(out, a, b, frames, bins, [](float x, float y) { return x * y; });
      break;
    case 3:
      spectralOpCombine(out, a, b, frames, bins, [](float x, float y) {
        const double wide = y;
        return wide >= -5e-10 && wide <= 5e-10 ? 1.0f : x / y;
      });
      break;
    case 4:
      spectralOpCombine(out, a, b, frames, bins, [](float x, float y) { return y < x ? y : x; });
      break;
    case 5:
      spectralOpCombine(out, a, b, frames, bins, [](float x, float y) { return y > x ? y : x; });
      break;
    default:  // a value set outside the choices: the output stays as it is
      break;
  }
}

FrequencyBinaryOperator::FrequencyBinaryOperator()
    : SpectralBinaryOperator(PortKind::Frequency, "com.korvane.FrequencyBinaryOperator",
                             "Frequency Binary Operator") {}

MagBinaryOperator::MagBinaryOperator()
    : SpectralBinaryOperator(PortKind::Magnitude, "com.korvane.MagBinaryOperator",
                             "Magnitude Binary Operator") {}

// ---- logic gates ----

const char* const SpectralLogicGate::kSymbols[kOperatorCount] = {
    "<", "<=", ">", ">=", "==", "!=", "And", "Or", "XOR", "NAND", "NOR", "XNOR"};

SpectralLogicGate::SpectralLogicGate(PortKind compared, const char* typeId, const char* typeName)
    : SpectralFrameZimble(typeId, typeName), compared_(compared) {
  const bool frequency = compared == PortKind::Frequency;
  setPortCounts(PortKind::Frequency, frequency ? 4 : 2, 1);
  setPortCounts(PortKind::Magnitude, frequency ? 2 : 4, 1);
  Parameter* op = addRealParameter(0, "Operator", 0.0, kControlChoice, "", 0, 0.0, 11.0, 1.0);
  op->addChoices({std::begin(kSpectralOpGateChoices), std::end(kSpectralOpGateChoices)});
}

void SpectralLogicGate::describePorts() {
  // Frequency inputs come before Magnitude inputs.
  const char* const arguments[2] = {"Left-Side Argument Input", "Right-Side Argument Input"};
  const char* const values[2] = {"Value for True Input", "Value for False Input"};
  const bool frequency = compared_ == PortKind::Frequency;
  uint32_t port = 0;
  if (frequency)
    for (const char* name : arguments) setPortName(kSideInput, port++, name);
  for (const char* name : values) setPortName(kSideInput, port++, name);
  if (!frequency)
    for (const char* name : arguments) setPortName(kSideInput, port++, name);
  for (const char* name : values) setPortName(kSideInput, port++, name);
  setPortName(kSideOutput, 0, "Result Output");
  setPortName(kSideOutput, 1, "Result Output");
}

void SpectralLogicGate::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0) return;
  const int32_t op = intValue(0);
  operator_.store(op, std::memory_order_relaxed);
  if (id == 0 && op >= 0 && op < kOperatorCount) postRename(kSymbols[op]);
}

void SpectralLogicGate::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  const bool frequency = compared_ == PortKind::Frequency;
  // The true and false inputs of each kind follow the arguments when those are of that kind.
  const uint32_t frequencyValues = frequency ? 2 : 0;
  const uint32_t magnitudeValues = frequency ? 0 : 2;
  const int32_t op = operator_.load(std::memory_order_relaxed);
  for (uint32_t f = 0; f < frames; ++f) {
    const SpectralOpGateFrames g{spectralInputFrames(*this, compared_, 0)[f],
                                 spectralInputFrames(*this, compared_, 1)[f],
                                 frequencyInput(frequencyValues)[f],
                                 frequencyInput(frequencyValues + 1)[f],
                                 magnitudeInput(magnitudeValues)[f],
                                 magnitudeInput(magnitudeValues + 1)[f],
                                 frequencyOutput(0)[f],
                                 magnitudeOutput(0)[f]};
    switch (op) {
      case 0: spectralOpGate(g, bins, [](float l, float r) { return l < r; }); break;
      case 1: spectralOpGate(g, bins, [](float l, float r) { return l <= r; }); break;
      case 2: spectralOpGate(g, bins, [](float l, float r) { return l > r; }); break;
      case 3: spectralOpGate(g, bins, [](float l, float r) { return l >= r; }); break;
      case 4: spectralOpGate(g, bins, [](float l, float r) { return l == r; }); break;
      case 5: spectralOpGate(g, bins, [](float l, float r) { return l != r; }); break;
      case 6: spectralOpGate(g, bins, [](float l, float r) { return l != 0 && r != 0; }); break;
      case 7: spectralOpGate(g, bins, [](float l, float r) { return l != 0 || r != 0; }); break;
      case 8:
        spectralOpGate(g, bins, [](float l, float r) { return (l != 0 || r != 0) && l != r; });
        break;
      case 9: spectralOpGate(g, bins, [](float l, float r) { return l == 0 || r == 0; }); break;
      case 10: spectralOpGate(g, bins, [](float l, float r) { return l == 0 && r == 0; }); break;
      case 11:
        spectralOpGate(g, bins, [](float l, float r) { return (l == 0 && r == 0) || l == r; });
        break;
      default:  // a value set outside the choices: the outputs stay as they are
        return;
    }
  }
}

FrequencyLogicGate::FrequencyLogicGate()
    : SpectralLogicGate(PortKind::Frequency, "com.korvane.FrequencyLogicGate",
                        "Frequency Logic Gate") {}

MagnitudeLogicGate::MagnitudeLogicGate()
    : SpectralLogicGate(PortKind::Magnitude, "com.korvane.MagnitudeLogicGate",
                        "Magnitude Logic Gate") {}

}  // namespace korvane
