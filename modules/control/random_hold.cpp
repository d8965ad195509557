/*
 * Produces random values at a chosen rate and samples an input on trigger edges. ZimbleRandom
 * turns the frequency into a whole number of samples, and next() counts them to decide when to
 * draw; rates that give no usable period bypass it and produce white noise. SampleAndHold runs
 * each sample through step(), which keeps the held value and the edge state between calls. Block
 * and single-value processing share this state, so both continue the same sequence.
 */
#include "modules/control/random_hold.h"

#include <cmath>

#include "runtime/random.h"
#include "runtime/text.h"

namespace korvane {

// ---------------------------------------------------------------- random

ZimbleRandom::ZimbleRandom() : ControlValueZimble("Random", "Random", false, 2, 1) {
  addSwitch(0, "Interpolate between values", false);
}

void ZimbleRandom::describePorts() {
  // Named with the rate of the first initialisation; later rebuilds keep the name.
  if (frequencyPortName_.empty()) {
    char name[128];
    formatString(name, sizeof name, "Frequency Input (Hz) [0, %f]", getDSPInfo()->sampleRate);
    frequencyPortName_ = name;
  }
  setPortName(kSideInput, 0, frequencyPortName_);
  setPortName(kSideInput, 1, "Amplitude Input [0, 1]");
}

void ZimbleRandom::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) interpolate_.store(boolParameter(0), std::memory_order_relaxed);
}

void ZimbleRandom::stop() {
  Zimble::stop();
  // After a stop the next rate sets a period before the counter is tested, so the first period
  // plays zero and the first draw follows it.
  counter_ = 1;
  period_ = 0;
  current_ = 0.0;
  target_ = 0.0;
  slope_ = 0.0;
  // No accepted rate is negative, so the first one always differs from this and sets the period
  // again.
  lastFrequency_ = -1.0;
}

// A rate so low that the period passes the integer range holds its value for the longest
// period instead.
void ZimbleRandom::takeRate(double rate, double sampleRate) {
  // The fraction is dropped: 44100 / 1000 = 44.1 gives 44 samples per value.
  period_ = truncToInt32(sampleRate / rate);
  lastFrequency_ = rate;
}

double ZimbleRandom::next() {
  double out = 0.0;
  if (!interpolate_.load(std::memory_order_relaxed)) {
    // The counter starts at 1 after a draw, so a period of 44 gives 44 samples before 45 > 44
    // draws again. A shorter period set midway can trigger the draw at once.
    if (counter_ > period_) {
      current_ = random11();
      counter_ = 1;
    }
    out = current_;
  } else {
    if (counter_ > period_) {
      const double r = random11();
      // Divides by the count reached, which is one more than a steady period. With a period of 4
      // the counter is 5, so the four samples lie at 1/5 to 4/5 of the way from the old target to
      // the new one. The slope must be taken before target_ and counter_ are overwritten.
      slope_ = (r - target_) / double(counter_);
      current_ = target_;
      target_ = r;
      counter_ = 1;
    }
    out = double(counter_) * slope_ + current_;
  }
  ++counter_;
  return out;
}

namespace {
bool isNoiseRate(double rate, double sampleRate) {
  return std::fabs(rate) >= sampleRate || rate == 0.0 || std::isnan(rate);
}
}  // namespace

void ZimbleRandom::process() {
  const double sr = getDSPInfo()->sampleRate;
  const uint32_t n = blockSize();
  const double* freq = sampleInput(0);
  const double* amp = sampleInput(1);
  double* out = sampleOutput(0);
  // The first sample decides between noise and held values for the whole block. The noise branch
  // leaves the counter and the held value as they were.
  if (isNoiseRate(freq[0], sr)) {
    for (uint32_t i = 0; i < n; ++i) out[i] = random11() * amp[i];
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const double g = std::fabs(freq[i]);
    // The division is done only when the rate changes. A zero or not-a-number inside the block
    // fails these tests and keeps the last period.
    if ((g < lastFrequency_ || g > lastFrequency_) && g > 0.0) takeRate(g, sr);
    out[i] = next() * amp[i];
  }
}

void ZimbleRandom::processOneValue() {
  const double sr = getDSPInfo()->sampleRate;
  const double freq = inputValue(0);
  const double amp = inputValue(1);
  if (isNoiseRate(freq, sr)) {
    outputValue(0) = random11() * amp;
    return;
  }
  if ((freq < lastFrequency_ || freq > lastFrequency_) && freq > 0.0) takeRate(freq, sr);
  outputValue(0) = next() * amp;
}

// ---------------------------------------------------------------- sample and hold

SampleAndHold::SampleAndHold()
    : ControlValueZimble("SampleAndHold", "Sample and Hold", false, 2, 1) {
  addChoice(0, "Trigger Type", kRising, {"Rising edge", "Falling edge", "Either edge"});
}

void SampleAndHold::describePorts() { setPortName(kSideInput, 1, "Trigger Input"); }

void SampleAndHold::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != 0 && id != kParamAll) return;
  triggerType_.store(intParameter(0), std::memory_order_relaxed);
  // Gives the either-edge mode a defined side to start from, so the next edge it sees is a fall
  // below zero.
  level_.store(1, std::memory_order_relaxed);
}

// A not-a-number trigger is outside both the idle and the active region of the rising and
// falling modes: it changes nothing.
double SampleAndHold::step(double v, double t) {
  // level_ is atomic because parameterChanged writes it too; held_ and armed_ are touched only
  // here.
  int32_t level = level_.load(std::memory_order_relaxed);
  switch (triggerType_.load(std::memory_order_relaxed)) {
    case kRising:
      if (t <= 0.0) {
        level = -1;
        armed_ = true;
      } else if (t > 0.0 && armed_) {
        level = 1;
        armed_ = false;
        held_ = v;
      }
      break;
    case kFalling:
      if (t >= 0.0) {
        level = 1;
        armed_ = true;
      } else if (t < 0.0 && armed_) {
        level = -1;
        armed_ = false;
        held_ = v;
      }
      break;
    case kEither:
      // Exactly zero is no edge in either direction. Not-a-number counts as a fall while the level
      // is 1.
      if (level == 1 && !(t >= 0.0)) {
        level = -1;
        armed_ = true;
      } else if (level == -1 && t > 0.0) {
        level = 1;
        armed_ = true;
      }
      // armed_ also starts true in this mode, so the first sample is held without waiting for an
      // edge.
      if (armed_) held_ = v;
      armed_ = false;
      break;
    default:
      break;
  }
  level_.store(level, std::memory_order_relaxed);
  return held_;
}

void SampleAndHold::process() {
  runBlock<2, 1>([this](const double* in, double* out) { out[0] = step(in[0], in[1]); });
}

void SampleAndHold::processOneValue() {
  runOneValue<2, 1>([this](const double* in, double* out) { out[0] = step(in[0], in[1]); });
}

}  // namespace korvane
