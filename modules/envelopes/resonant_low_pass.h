#pragma once
// Resonant four-pole low passes in the style of the transistor ladder.
//
// MoogVCF is a linear four-stage approximation: each stage a one-pole with a
// 0.3 feed-forward of its input, resonance by feedback of the last stage. The
// parameter form ("com.korvane.MoogVCF") takes the stage coefficient and the
// resonance as parameters; the input form ("com.korvane.BasicMoogVCF") takes
// the cutoff in Hz and a 0..1 resonance as audio inputs, per sample.
//
// LadderFilter is the non-linear model: four tanh-saturating stages, two
// half-steps per sample, a half-sample average of the output and polynomial
// corrections of tuning and resonance. Its state is never cleared.
//
// Cutoff inputs are limited to 0 .. 0.99 x Nyquist and resonance inputs to
// their ranges; controls that are not numbers read as 0, so that one bad
// sample cannot poison the state.

#include "model/zimble.h"

namespace korvane {

class MoogVCF : public Zimble {
 public:
  explicit MoogVCF(bool inputDriven = false);

  void initialize() override;
  void stop() override;
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;

  bool inputDriven() const { return inputDriven_; }
  double stageCoefficient() const { return f_; }
  double resonance() const { return r_; }

 private:
  void setCoefficients(double f, double r);
  void coefficientsFromInputs(double cutoff, double resonance);
  double step(double x);

  double i1_ = 0, i2_ = 0, i3_ = 0, i4_ = 0;
  double o1_ = 0, o2_ = 0, o3_ = 0, o4_ = 0;
  double fb_ = 0, g4_ = 0, f_ = 0, r_ = 0;
  const bool inputDriven_;
};

class LadderFilter : public Zimble {
 public:
  LadderFilter();

  void describePorts() override;
  void process() override;
  void processOneValue() override;

 private:
  double step(double x, double cutoff, double resonance);

  double s0_ = 0, s1_ = 0, s2_ = 0, s3_ = 0;
  double d4_ = 0, d5_ = 0;
  // Saturations of s0..s2, carried from the end of the previous sample.
  double t0_ = 0, t1_ = 0, t2_ = 0;
};

}  // namespace korvane
