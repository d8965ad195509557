/*
 * Delays a signal by a whole and a fractional number of samples. Each call to step stores the
 * input in the ring, reads it back through interpolate and moves the write index down by one, so
 * older samples lie at higher indices. process holds lock_ for the block and gives silence when it
 * cannot get it, while the idle tick prepares larger rings and does the deferred clears.
 * clearPending_ links the two sides: step raises it and outputs 0 until the idle tick has wiped
 * the ring.
 */
#include "modules/audio/delay_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/random.h"

namespace korvane {

namespace {

// Extra samples beyond the integer delay each interpolation reads.
int64_t readAhead(int interpolation) {
  switch (interpolation) {
    case DelayLine::kLinear:
      return 1;
    case DelayLine::kSpline4:
    case DelayLine::kHermite4:
      return 2;
    case DelayLine::kSpline6:
      return 3;
    default:
      return 0;
  }
}

// The counterpart for newer samples: the 4-point kinds read x(-1) and the 6-point spline x(-2). A
// delay of at least 1 or 2 keeps those reads at or behind the sample just written.
double minimumDelay(int interpolation) {
  switch (interpolation) {
    case DelayLine::kSpline4:
    case DelayLine::kHermite4:
      return 1.0;
    case DelayLine::kSpline6:
      return 2.0;
    default:
      return 0.0;
  }
}

}  // namespace

// Every kind other than 1 is treated as 0.
DelayLine::DelayLine(int kind) : kind_(kind == 1 ? 1 : 0) {
  setTypeId(kind_ == 1 ? "com.korvane.DelayLine2" : "com.korvane.DelayLine");
  setTypeName("Delay Line");
  setName("Delay Line");
  setPortCounts(PortKind::Sample, kind_ == 1 ? 2 : 3, 1);
  setFlags(getFlags() | kFlagCombined);
  Parameter* interpolation = insertParameter(new Parameter(
      this, 0, "Interpolation", 0.0, 3, true, "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
  interpolation->addChoices({"Truncation", "Rounding", "2-point linear", "4-point spline4",
                             "4-point hermite", "6-point spline"});
  if (kind_ == 1)
    insertParameter(new Parameter(this, 1, "Delay time in ms", 10.0, 1, true, "ms", 5, 0.0, 10000.0,
                                  0.01, kScalingLinear, ""));
  // The id is 2 in both kinds, so kind 0 has no parameter with id 1.
  insertParameter(
      new Parameter(this, 2, "Immediate buffer clearing", false, 2, true, kScalingLinear));
  DelayBuffer::create(buffer_);
}

DelayLine::~DelayLine() {
  // The listener is removed before the ring is destroyed, because onNonGuiIdle reads the ring.
  if (idleContext_ != nullptr) idleContext_->removeNonGuiIdleListener(this);
  destroyDelayBuffer(buffer_);
}

void DelayLine::describePorts() {
  setPortName(kSideInput, 0, "Audio Input");
  if (kind_ == 0) {
    setPortName(kSideInput, 1, "Delay Length (in samples) [0, 4194304]");
    setPortName(kSideInput, 2, "Clear Contents Trigger");
  } else {
    setPortName(kSideInput, 1, "Clear Contents Trigger");
  }
}

void DelayLine::ensureBuffer() {
  if (!buffer_) DelayBuffer::create(buffer_);
}

void DelayLine::initialize() {
  ensureBuffer();
  if (idleContext_ == nullptr && getContext() != nullptr) {
    idleContext_ = getContext();
    idleContext_->addNonGuiIdleListener(this);
  }
}

void DelayLine::start() {
  Zimble::start();
  ensureBuffer();
}

void DelayLine::stop() {
  Zimble::stop();
  // A fresh silent ring in place of the old one: stop then start empties the
  // delay, and the module never runs without a ring.
  lock_.lock();
  destroyDelayBuffer(buffer_);
  DelayBuffer::create(buffer_);
  // The new ring needs no clearing, and a flag left standing would keep the output at 0 until the
  // next idle tick.
  clearPending_.store(false, std::memory_order_release);
  lock_.unlock();
}

// Converts milliseconds to samples and keeps the fraction: 10 ms at 44100 gives 441, and 1.5 ms
// gives 66.15. It depends on the parameter and on the sample rate, so it runs when either changes.
void DelayLine::recomputeDelay() {
  if (kind_ != 1) return;
  double ms = 10.0;
  if (Parameter* p = getParameter(1)) p->getValue(ms);
  const double rate = getDSPInfo() != nullptr ? getDSPInfo()->sampleRate : 44100.0;
  delaySamples_.store(ms * rate * 0.001, std::memory_order_relaxed);
}

void DelayLine::dspSettingsChanged() { recomputeDelay(); }

void DelayLine::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    int32_t v = 0;
    if (Parameter* p = getParameter(0)) p->getValue(v);
    if (v < kTruncation || v > kSpline6) v = kTruncation;
    interpolation_.store(v, std::memory_order_relaxed);
  }
  if (id == 1 || id == kParamAll) recomputeDelay();
  if (id == 2 || id == kParamAll) {
    bool on = false;
    if (Parameter* p = getParameter(2)) p->getValue(on);
    immediate_.store(on, std::memory_order_relaxed);
  }
}

void DelayLine::onNonGuiIdle() {
  // Runs on every tick, before the early return, so a request for a larger ring does not depend on
  // a clear being due.
  if (buffer_) buffer_->prepareRequested();
  if (!clearPending_.load(std::memory_order_acquire)) return;
  while (!lock_.tryLock()) sleepMilliseconds(10);
  // The flag is lowered only after the ring is wiped, and both happen under the lock, so process
  // cannot read a half-cleared ring.
  if (buffer_) std::memset(buffer_->samples, 0, size_t(buffer_->size) * sizeof(double));
  clearPending_.store(false, std::memory_order_release);
  lock_.unlock();
}

double DelayLine::interpolate(int interpolation, const double* s, uint32_t mask, uint32_t written,
                              int64_t e, double t) {
  // The unsigned sum wraps modulo 2^32 and the mask then reduces it to the ring, which is correct
  // only for power-of-two sizes. With mask 7, written 0 and an offset of -1, the index is 7.
  auto x = [&](int64_t k) { return s[(uint32_t(written) + uint32_t(e + k)) & mask]; };
  switch (interpolation) {
    case kLinear:
      return (1.0 - t) * x(0) + t * x(1);
    // The two 4-point formulas give x0 at t = 0 and reach x1 at t = 1, so the output does not jump
    // when the delay passes a whole sample.
    case kSpline4: {
      const double xm1 = x(-1), x0 = x(0), x1 = x(1), x2 = x(2);
      const double p =
          ((((x0 - x1) * 15 + (x2 - xm1) * 5 + ((xm1 - x2) * 2 + (x1 - x0) * 6) * t) * t +
            ((x1 - x0) * 9 + (xm1 - x2) * 3)) *
               t +
           (x1 - 2 * x0 + xm1)) *
              t +
          (x1 - xm1);
      return x0 + 0.5 * t * p;
    }
    case kHermite4: {
      const double xm1 = x(-1), x0 = x(0), x1 = x(1), x2 = x(2);
      return ((((x0 - x1) * 1.5 + (x2 - xm1) * 0.5) * t + (xm1 - 2.5 * x0 + 2 * x1 - 0.5 * x2)) *
                  t +
              (x1 - xm1) * 0.5) *
                 t +
             x0;
    }
    case kSpline6: {
      const double xm2 = x(-2), xm1 = x(-1), x0 = x(0), x1 = x(1), x2 = x(2), x3 = x(3);
      const double c = double(1.0f / 24.0f);
      const double q = ((((126 * x0 - 124 * x1 + 61 * x2 - 64 * xm1 - 12 * x3 + 13 * xm2 +
                           (25 * (xm1 - x2) + 50 * (x1 - x0) + 5 * (x3 - xm2)) * t) *
                              t +
                          (66 * x1 - 70 * x0 - 33 * x2 + 39 * xm1 + 7 * x3 - 9 * xm2)) *
                             t +
                         (16 * (x1 + xm1) - xm2 - 30 * x0 - x2)) *
                            t +
                        2 * (xm2 - x2) + 16 * (x1 - xm1));
      return x0 + t * c * q;
    }
    default:
      return x(0);
  }
}

double DelayLine::step(double input, double delay, double trigger, bool minimums, bool oneValue) {
  DelayBuffer& ring = *buffer_;
  // The trigger fires on exactly 1.0 or not-a-number; 0.99 does nothing. An immediate clear wipes
  // the whole ring within this call, so its cost grows with the ring, while the deferred one only
  // raises a flag.
  if (trigger == 1.0 || std::isnan(trigger)) {
    if (oneValue || immediate_.load(std::memory_order_relaxed))
      std::memset(ring.samples, 0, size_t(ring.size) * sizeof(double));
    else
      clearPending_.store(true, std::memory_order_release);
  }
  // While a clear is pending the input is not stored and the write index stays put, starting with
  // the sample that raised the flag.
  if (clearPending_.load(std::memory_order_acquire)) return 0.0;
  const int interpolation = interpolation_.load(std::memory_order_relaxed);
  if (!(delay >= 0.0)) delay = 0.0;  // negative and not-a-number
  // The upper bound also catches infinity, which could not be converted to an integer below.
  if (delay > double(kMaxDelay)) delay = double(kMaxDelay);
  if (minimums) delay = std::max(delay, minimumDelay(interpolation));
  // Splits the delay: 2.25 gives e = 2 and t = 0.25, which linear reading turns into 0.75 of the
  // sample 2 back plus 0.25 of the one 3 back.
  int64_t e = int64_t(delay);
  double t = delay - double(e);
  const int64_t ahead = readAhead(interpolation);
  if (e + ahead >= int64_t(ring.size)) {
    // Too long for this ring: ask for a larger one and stay inside this one.
    ring.requestLength(uint32_t(e + ahead + 1));
    // The longest whole delay whose reads still fit. In a ring of 1024 with the 6-point spline, e
    // = 1022 would read up to 1025, so e becomes 1020 and the last read is 1023.
    e = int64_t(ring.size) - 1 - ahead;
    t = 0.0;
  }
  const uint32_t written = ring.writeIndex;
  // Stored before the read, so a delay of 0 with truncation returns the current input.
  ring.samples[written] = input;
  const double out = interpolate(interpolation, ring, written, e, t);
  ring.writeIndex = (written - 1) & ring.mask;
  return out;
}

void DelayLine::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  double* out = sampleOutput(0);
  if (!lock_.tryLock()) {
    std::memset(out, 0, n * sizeof(double));
    return;
  }
  if (!buffer_) {
    std::memset(out, 0, n * sizeof(double));
    lock_.unlock();
    return;
  }
  // A larger ring is taken up here, between blocks and under the lock, so the ring never changes
  // in the middle of a block.
  buffer_->adopt();
  const double* in = sampleInput(0);
  if (kind_ == 0) {
    const double* delay = sampleInput(1);
    const double* trigger = sampleInput(2);
    for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i], delay[i], trigger[i], true, false);
  } else {
    const double* trigger = sampleInput(1);
    const double delay = delaySamples_.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < n; ++i) out[i] = step(in[i], delay, trigger[i], false, false);
  }
  lock_.unlock();
}

void DelayLine::processOneValue() {
  if (!buffer_) {
    outputValue(0) = 0.0;
    return;
  }
  buffer_->adopt();
  if (kind_ == 0)
    outputValue(0) = step(inputValue(0), inputValue(1), inputValue(2), true, true);
  else
    outputValue(0) = step(inputValue(0), delaySamples_.load(std::memory_order_relaxed),
                          inputValue(1), true, true);
}

}  // namespace korvane
