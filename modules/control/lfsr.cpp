#include "modules/control/lfsr.h"

#include <cmath>

#include "runtime/text.h"

namespace korvane {

namespace {
std::atomic<LFSREditorFactory> lfsrEditorFactory{nullptr};
}  // namespace

void setLFSREditorFactory(LFSREditorFactory factory) {
  lfsrEditorFactory.store(factory, std::memory_order_release);
}

ContainedGUI* LFSR::createContainedGUI(void* parentWindow) {
  if (LFSREditorFactory make = lfsrEditorFactory.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

LFSR::LFSR() : ControlValueZimble("LFSR", "Linear Feedback Shift Register", false, 2, kBits) {
  for (int32_t i = 0; i < int32_t(kBits); ++i) {
    char name[32];
    formatString(name, sizeof name, "Tap Active %2d", i);
    insertParameter(new Parameter(this, i, name, false, kControlToggle, true, kScalingLinear));
  }
  insertParameter(new Parameter(this, kParamLength, "Length", int32_t(32), kControlSlider, true, "",
                                1, 32, kScalingSteps));
  insertParameter(new Parameter(this, kParamDirection, "Direction", int32_t(0), kControlSlider,
                                true, "", 0, 1, kScalingSteps));
  insertParameter(new Parameter(this, kParamLeftReset, "LeftResetVal", int32_t(8388600),
                                kControlSlider, true, "", 1, 2147483647, kScalingSteps));
}

void LFSR::describePorts() {
  setPortName(kSideInput, 0, "Period [1, ...] in samples");
  setPortName(kSideInput, 1, "Reset Trigger");
  for (uint32_t k = 0; k < kBits; ++k) {
    char name[32];
    formatString(name, sizeof name, "Current LFSR bit %u", k);
    setPortName(kSideOutput, k, name);
  }
}

void LFSR::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == kParamLength) {
    const int32_t length = intParameter(kParamLength);
    length_ = length < 0 ? 0 : uint64_t(length);
  }
  if (id == kParamAll || id == kParamDirection) shiftRight_ = intParameter(kParamDirection) == 0;
  if (id == kParamAll || id == kParamLeftReset) {
    const int64_t rounded = truncToInt64(std::floor(realParameter(kParamLeftReset) + 0.5));
    resetValue_ = uint32_t(rounded < 0 ? 0 : (rounded > 0xffffffffLL ? 0xffffffffLL : rounded));
  }
  if (id == kParamAll || (id >= 0 && id <= kParamLeftReset)) rebuild();
}

void LFSR::rebuild() {
  tapCount_ = 0;
  for (int32_t i = 0; i < int32_t(kBits); ++i)
    if (boolParameter(i)) taps_[tapCount_++] = 1u << i;
  if (shiftRight_) {
    // A length outside 1 to 32 cannot name a bit; the nearest valid one is used.
    const uint64_t length = length_ < 1 ? 1 : (length_ > kBits ? kBits : length_);
    feedbackBit_ = 1u << (length - 1);
  } else {
    feedbackBit_ = 1u;
  }
  register_ = startValue();
  for (float& b : bits_) b = 0.0f;
}

void LFSR::step(const double* in, double* out) {
  for (uint32_t k = 0; k < kBits; ++k) out[k] = k < length_ ? double(bits_[k]) : 0.0;
  const int64_t q = truncToInt32(in[0]);
  if (q != lastPeriodInput_) {
    lastPeriodInput_ = q == 0 ? 1 : q;
    period_ = lastPeriodInput_;
    if (counter_ >= uint64_t(period_)) counter_ = 0;
  }
  if (in[1] > 0.0) {
    register_ = startValue();
    counter_ = 0;
  }
  if (++counter_ != uint64_t(period_)) return;
  uint32_t feedback = 0;
  for (uint32_t t = 0; t < tapCount_; ++t) feedback ^= (register_ & taps_[t]) != 0 ? 1u : 0u;
  register_ = shiftRight_ ? register_ >> 1 : register_ << 1;
  for (uint32_t k = 0; k < kBits && k < length_; ++k)
    bits_[k] = (register_ >> k) & 1u ? 1.0f : 0.0f;
  if (feedback != 0) register_ |= feedbackBit_;
  counter_ = 0;
}

void LFSR::process() {
  runBlock<2, kBits>([this](const double* in, double* out) { step(in, out); });
}

void LFSR::processOneValue() {
  runOneValue<2, kBits>([this](const double* in, double* out) { step(in, out); });
}

}  // namespace korvane
