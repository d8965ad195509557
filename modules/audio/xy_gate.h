#pragma once
// Parameter values as constant audio signals: the XY pad (two outputs, the X
// and Y positions of a two-dimensional pad) and the Gate (1 while its switch
// is on, else 0).
//
// The Y output always equals the "Y" parameter, on the block path and the
// one-value path, whatever "Origin at bottom left" says: that flag only tells
// the pad panel which way up to draw and read Y.

#include <atomic>

#include "model/zimble.h"

namespace korvane {

class XY;

// Builds the XY pad panel; installed by the editor panels at start-up.
// Without it the generic parameter editor shows.
using XYEditorFactory = ContainedGUI* (*)(XY* module, void* parentWindow);
void setXYEditorFactory(XYEditorFactory factory);

class XY : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.XY";

  XY();

  void describePorts() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  double x() const { return x_.load(std::memory_order_relaxed); }
  double y() const { return y_.load(std::memory_order_relaxed); }
  bool originBottomLeft() const { return bottomLeft_.load(std::memory_order_relaxed); }

 private:
  std::atomic<double> x_{0.5};
  std::atomic<double> y_{0.5};
  std::atomic<bool> bottomLeft_{false};
};

class Gate : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.Gate";

  Gate();

  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  std::atomic<double> value_{0.0};
};

// Fills a block with one value: four doubles at a time when the configuration allows the
// vector path, n is a multiple of 4 and out is 32-byte aligned, else one at a time (the same
// result either way).
void fillBlock(double* out, uint32_t n, double value, const DSPInfo& dsp);
// The two loops themselves.
void fillBlockScalar(double* out, uint32_t n, double value);
void fillBlockVector(double* out, uint32_t n, double value);

}  // namespace korvane
