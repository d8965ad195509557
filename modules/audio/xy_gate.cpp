/*
 * Turns parameter values into signals that hold one value for a whole block. parameterChanged
 * copies each parameter into an atomic, and process or processOneValue reads only that atomic, so
 * the audio paths never touch the Parameter objects. Block output goes through fillBlock, which
 * picks one of two loops by configuration, length and alignment.
 */
#include "modules/audio/xy_gate.h"

#include <atomic>
#include <cstdint>

namespace korvane {

void fillBlockScalar(double* out, uint32_t n, double value) {
  for (uint32_t i = 0; i < n; ++i) out[i] = value;
}

// Needs a 32-byte aligned out and an n that is a multiple of 4. The count is n / 4 groups, so 64
// samples take 16 stores, while with n = 6 the last two would stay unwritten; fillBlock checks
// both conditions first.
void fillBlockVector(double* out, uint32_t n, double value) {
  typedef double Four __attribute__((vector_size(32)));
  const Four v = {value, value, value, value};
  Four* block = reinterpret_cast<Four*>(out);
  for (uint32_t i = 0; i < n / 4; ++i) block[i] = v;
}

void fillBlock(double* out, uint32_t n, double value, const DSPInfo& dsp) {
  // The low five bits are zero only at multiples of 32: an address ending in 0x20 qualifies, one
  // ending in 0x08 takes the scalar loop.
  const bool aligned = (reinterpret_cast<uintptr_t>(out) & 31u) == 0;
  if (dsp.vectorAvailable && n % 4 == 0 && aligned)
    fillBlockVector(out, n, value);
  else
    fillBlockScalar(out, n, value);
}

namespace {
// A missing parameter yields the fallback.
double realOf(Zimble& m, int32_t id, double fallback) {
  double v = fallback;
  if (Parameter* p = m.getParameter(id)) p->getValue(v);
  return v;
}
}  // namespace

namespace {
std::atomic<XYEditorFactory> gXYEditor{nullptr};
}  // namespace

void setXYEditorFactory(XYEditorFactory factory) {
  gXYEditor.store(factory, std::memory_order_release);
}

ContainedGUI* XY::createContainedGUI(void* parentWindow) {
  if (XYEditorFactory make = gXYEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

XY::XY() {
  setTypeId(kTypeId);
  setTypeName("XY");
  setName("XY");
  setPortCounts(PortKind::Sample, 0, 2);
  setFlags((getFlags() | kFlagCombined) & ~kFlagPresets);
  insertParameter(
      new Parameter(this, 0, "X", 0.5, 1, true, "", 3, 0.0, 1.0, 0.01, kScalingLinear, ""));
  insertParameter(
      new Parameter(this, 1, "Y", 0.5, 1, true, "", 3, 0.0, 1.0, 0.01, kScalingLinear, ""));
  insertParameter(new Parameter(this, 2, "Origin at bottom left", false, 2, true, kScalingLinear));
}

void XY::describePorts() {
  setPortName(kSideOutput, 0, "X [0,1]");
  setPortName(kSideOutput, 1, "Y [0,1]");
}

void XY::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // A change of the origin flag also reloads both positions, unchanged in value: the flag does not
  // flip Y here.
  if (id == 0 || id == 2 || id == kParamAll) x_.store(realOf(*this, 0, 0.5));
  if (id == 1 || id == 2 || id == kParamAll) y_.store(realOf(*this, 1, 0.5));
  if (id == 2 || id == kParamAll) {
    bool flag = false;
    if (Parameter* p = getParameter(2)) p->getValue(flag);
    bottomLeft_.store(flag);
  }
}

void XY::process() {
  const DSPInfo& dsp = *getDSPInfo();
  // The position is read once per block, so a move of the pad shows as a step at a block boundary,
  // not inside a block.
  fillBlock(sampleOutput(0), dsp.bufferSize, x(), dsp);
  fillBlock(sampleOutput(1), dsp.bufferSize, y(), dsp);
}

void XY::processOneValue() {
  outputValue(0) = x();
  outputValue(1) = y();
}

Gate::Gate() {
  setTypeId(kTypeId);
  setTypeName("Gate");
  setName("Gate");
  setPortCounts(PortKind::Sample, 0, 1);
  setFlags(getFlags() | kFlagCombined);
  insertParameter(new Parameter(this, 0, "Gate", false, 2, true, kScalingLinear));
}

void Gate::describePorts() { setPortName(kSideOutput, 0, "Gate Output"); }

void Gate::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    bool on = false;
    if (Parameter* p = getParameter(0)) p->getValue(on);
    // The open value is exactly 1.0, which is what the basic WaveViewer compares its gate input
    // with.
    value_.store(on ? 1.0 : 0.0);
  }
}

void Gate::process() {
  const DSPInfo& dsp = *getDSPInfo();
  fillBlock(sampleOutput(0), dsp.bufferSize, value_.load(), dsp);
}

void Gate::processOneValue() { outputValue(0) = value_.load(); }

}  // namespace korvane
