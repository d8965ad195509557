#pragma once
// Delay-based filter sections, the building blocks of reverberators and
// resonators, and the power-complementary crossover.
//
// Allpass Filter and Comb Filter run on a line of one second (the integer
// sample rate; the comb's rounded up to a multiple of four) with the delay in
// milliseconds read once per group of eight samples. Allpass Filter 2 and
// Comb Filter 2 read a fractional delay in samples from a DelayBuffer with the
// 4-point cubic read. Their ring lives from initialize to destruction and is
// zeroed at start. The processing thread never allocates: a delay longer than
// the ring asks for a larger one, which the non-GUI idle tick prepares and
// the next block takes (silent); until then the delay is held inside the ring
// in use. A delay that is not a number counts as 1 sample.
//
// Crossover Filter splits its input into a low and a high band whose powers
// add up to the input's: type 0 from a first-order allpass (polynomial
// tangent), type 1 from a second- and a third-order allpass (the low band is
// a fifth-order Butterworth low pass). Frequencies are limited to
// 0 .. 0.99 x Nyquist; a frequency that is not a number reads as 0.

#include <cstdint>
#include <memory>

#include "model/delay_buffer.h"
#include "model/gui_timer.h"
#include "model/zimble.h"

namespace korvane {

// " [0, <nyquist as %f>]" appended to name.
std::string nyquistRangeName(const std::string& name, double nyquist);

// The millisecond family: line, position and length shared by both kinds.
class MillisecondDelayFilter : public Zimble {
 public:
  ~MillisecondDelayFilter() override;
  void initialize() override;
  void dspSettingsChanged() override;
  void start() override;
  void describePorts() override;

  int32_t lineSize() const { return size_; }
  int32_t delayLength() const { return length_; }

 protected:
  MillisecondDelayFilter(const char* typeId, const char* name, bool comb);
  // Takes the delay time t (ms) from input 1.
  void setDelayTime(double ms);
  // Runs step(x) over the block, reading the delay every eight samples.
  template <class Step>
  void processBlock(Step step);

  double* line_ = nullptr;
  int32_t size_ = 0;
  int32_t position_ = 0;
  int32_t length_ = 2;

 private:
  void allocateLine();
  void releaseLine();

  const bool comb_;
  double samplesPerMs_ = 0.0;
  double lastDelay_ = -1.0;
};

class AllpassFilter : public MillisecondDelayFilter {
 public:
  AllpassFilter();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;

 private:
  double step(double x);
  double coefficient_ = 0.5;
};

class CombFilter : public MillisecondDelayFilter {
 public:
  CombFilter();
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;

 private:
  double step(double x);
  double store_ = 0.0;
  double damp_ = 0.5;
  double damp2_ = 0.5;
  double feedback_ = 0.5;
};

// The sample-delay family: the ring, its growth and the 4-point read.
class SampleDelayFilter : public Zimble, public NonGuiIdleListener {
 public:
  static constexpr double kMaxDelay = 4194304.0;

  ~SampleDelayFilter() override;
  void initialize() override;
  void start() override;
  // Prepares a larger ring the processing asked for.
  void onNonGuiIdle() override;

  uint32_t bufferSize() const { return ring_ ? ring_->size : 0; }

 protected:
  SampleDelayFilter(const char* typeId, const char* name, uint32_t inputs);
  virtual void clearHistory() = 0;
  // The delay input as used: not-a-number is 1, bounded to +-kMaxDelay.
  static double sanitizeDelay(double delay);
  // A read at max(delay, 1) samples; a delay the ring cannot hold asks for a
  // larger ring and is held at the longest this one allows.
  struct DelayRead {
    int64_t whole;
    double fraction;
  };
  DelayRead planRead(double delay);
  // Writes w at the write index, then reads r with the 4-point cubic.
  double writeAndRead(double w, const DelayRead& r);
  // Block start: takes a prepared ring.
  bool beginBlock();

  std::unique_ptr<DelayBuffer> ring_;

 private:
  ZimbleContext* idleContext_ = nullptr;
};

class AllpassFilter2 : public SampleDelayFilter {
 public:
  AllpassFilter2();
  void describePorts() override;
  void process() override;
  void processOneValue() override;

 private:
  void clearHistory() override;
  double step(double x, double delay);
  double vprev_ = 0.0;
  double yprev_ = 0.0;
};

class CombFilter2 : public SampleDelayFilter {
 public:
  CombFilter2();
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;

 private:
  void clearHistory() override;
  double step(double x, double delay, double frequency);
  double feedback_ = 0.5;
  double s_ = 0.0;
};

class CrossoverFilter : public Zimble {
 public:
  CrossoverFilter();
  void initialize() override;
  void dspSettingsChanged() override;
  void stop() override;
  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;

  // The first-order allpass coefficient for frequency f at rate fs.
  static double firstOrderCoefficient(double f, double fs);
  double coefficient() const { return c_; }

 private:
  double limitFrequency(double f) const;
  void designFifthOrder(double g);
  void clearState();
  // Type 1: redesigns and clears when f differs from the last frequency.
  void followFrequency(double f);
  void stepFirstOrder(double x, double& lp, double& hp);
  void stepFifthOrder(double x, double& lp, double& hp);

  int32_t type_ = 0;
  double y_ = 0.0, up_ = 0.0, c_ = 0.0;
  double lastFrequency_ = 0.0;
  double b1_ = 0.0, b2_ = 0.0, b3_ = 0.0, a1_ = 0.0, a2_ = 0.0;
  double p3_ = 0.0, p2_ = 0.0, p1_ = 0.0, q2_ = 0.0, q1_ = 0.0, u3_ = 0.0, u2_ = 0.0, u1_ = 0.0;
};

}  // namespace korvane
