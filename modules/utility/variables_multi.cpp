#include "modules/utility/variables_multi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "runtime/text.h"

namespace korvane {

namespace {

std::atomic<VariablesMultiEditorFactory> variablesMultiEditor{nullptr};

constexpr uint32_t kVariablesMultiMaxSliders = 96;
constexpr int32_t kVariablesMultiSlider = 1;
constexpr double kVariablesMultiLargest = double(std::numeric_limits<float>::max());

std::string sliderName(int32_t id) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%3d", "Value ", id);
  return name;
}

}  // namespace

void setVariablesMultiEditorFactory(VariablesMultiEditorFactory factory) {
  variablesMultiEditor.store(factory, std::memory_order_release);
}

VariablesMulti::VariablesMulti(unsigned count, bool indexed)
    : count_(std::clamp<uint32_t>(count, 1, kVariablesMultiMaxSliders)),
      indexed_(indexed),
      values_(new std::atomic<double>[count_]) {
  setTypeId(std::string(indexed ? "com.korvane.VariablesMulti2" : "com.korvane.VariablesMulti") +
            "_" + uintToString(count_));
  setTypeName("Variables Multi");
  setName("Variables Multi");
  if (indexed) {
    setPortCounts(PortKind::Sample, 1, 1);
  } else {
    setPortCounts(PortKind::Sample, 0, count_);
  }
  setFlags(kDefaultFlags | kFlagCombined);
  for (uint32_t i = 0; i < count_; ++i) {
    values_[i].store(0.0, std::memory_order_relaxed);
    Parameter* p = insertParameter(new Parameter(
        this, int32_t(i), sliderName(int32_t(i)), 0.0, kVariablesMultiSlider, true, "", 5,
        -kVariablesMultiLargest, kVariablesMultiLargest, 0.01, kScalingLinear, ""));
    p->setRangeMin(0.0);
    p->setRangeMax(1.0);
    p->setDefaultRange(0.0, 1.0);
  }
}

ContainedGUI* VariablesMulti::createContainedGUI(void* parentWindow) {
  if (VariablesMultiEditorFactory make = variablesMultiEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

void VariablesMulti::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const auto read = [this](int32_t i) {
    double v = 0.0;
    if (Parameter* p = getParameter(i)) p->getValue(v);
    values_[i].store(v, std::memory_order_relaxed);
  };
  if (id == kParamAll) {
    for (uint32_t i = 0; i < count_; ++i) read(int32_t(i));
  } else if (id >= 0 && uint32_t(id) < count_) {
    read(id);
  }
}

void VariablesMulti::describePorts() {
  if (indexed_)
    setPortName(kSideInput, 0, "Index of value to use [0," + uintToString(count_ - 1) + "]");
}

double VariablesMulti::indexedValue(double index) const {
  // NaN and anything outside the bank give 0; -0.5 truncates to slider 0.
  if (!(index > -1.0 && index < double(count_))) return 0.0;
  return value(uint32_t(std::trunc(index)));
}

void VariablesMulti::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  if (indexed_) {
    const double* index = sampleInput(0);
    double* out = sampleOutput(0);
    for (uint32_t j = 0; j < n; ++j) out[j] = indexedValue(index[j]);
    return;
  }
  for (uint32_t i = 0; i < count_; ++i) {
    double* out = sampleOutput(i);
    std::fill(out, out + n, value(i));
  }
}

void VariablesMulti::processOneValue() {
  if (indexed_) {
    outputValue(0) = indexedValue(inputValue(0));
    return;
  }
  for (uint32_t i = 0; i < count_; ++i) outputValue(i) = value(i);
}

}  // namespace korvane
