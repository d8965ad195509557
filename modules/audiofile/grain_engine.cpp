#include "modules/audiofile/grain_engine.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/dsp_buffers.h"

namespace korvane {

namespace {

// Tries of the increment walk before the increment is kept as it is. Each try lands inside the
// pitch range with a chance of at least one half, so the bound is never reached in practice; it
// only keeps a processing thread from spinning on values that no draw can satisfy (NaN).
constexpr int kWalkTries = 64;

// p folded into [0, w); w must be positive. One correction serves every normal step; a larger
// jump (a tiny bound, values set outside the parameter ranges) is folded in full and anything
// still outside (NaN) restarts at 0, so a read never leaves the source.
double wrapPosition(double p, double w) {
  if (p >= w) {
    p -= w;
  } else if (p < 0.0) {
    p += w;
  }
  if (p >= 0.0 && p < w) return p;
  p = std::fmod(p, w);
  if (p < 0.0) p += w;
  return p >= 0.0 && p < w ? p : 0.0;
}

int32_t clampedInt(double v, double lo, double hi) {
  return v >= lo ? (v <= hi ? int32_t(v) : int32_t(hi)) : int32_t(lo);
}

}  // namespace

GrainEngine::BlockSettings GrainEngine::fromValues(const std::atomic<double>* v) {
  auto value = [v](int k) { return v[k].load(std::memory_order_relaxed); };
  BlockSettings s;
  s.zeroPercent = value(0);
  s.minPitch = value(1);
  s.maxPitch = value(2);
  s.changePitch = value(3);
  s.stretch1 = value(4);
  s.stretch2 = value(5);
  return s;
}

GrainEngine::GrainEngine(UniformDraw draw) : draw_(draw), discrete_(randomUInt32()) {}

GrainEngine::~GrainEngine() { freeTable(); }

void GrainEngine::fillCrossfade(double* table, int32_t length) {
  for (int32_t j = 0; j < length; ++j)
    table[j] = 0.5 - 0.5 * std::cos(std::numbers::pi * double(j) / double(length));
}

void GrainEngine::allocateTable(int32_t capacity, int32_t length) {
  freeTable();
  tableCapacity_ = std::max(capacity, 1);
  table_ = static_cast<double*>(alignedAlloc(size_t(tableCapacity_) * sizeof(double)));
  std::fill(table_, table_ + tableCapacity_, 0.0);
  fadeLength_ = std::clamp(length, 1, tableCapacity_);
  fillCrossfade(table_, fadeLength_);
  fadeIndex_ = 0;
}

void GrainEngine::freeTable() {
  alignedFreeIfSet(table_);
  table_ = nullptr;
  tableCapacity_ = 0;
}

void GrainEngine::requestFade(int32_t length) {
  requestedFade_.store(std::max(length, 1), std::memory_order_relaxed);
  fadeRequests_.fetch_add(1, std::memory_order_release);
}

void GrainEngine::applyFade() {
  fadeTaken_ = fadeRequests_.load(std::memory_order_acquire);
  if (table_ == nullptr) return;
  fadeLength_ = std::min(requestedFade_.load(std::memory_order_relaxed), tableCapacity_);
  fillCrossfade(table_, fadeLength_);
  fadeIndex_ = 0;
}

void GrainEngine::resetGrains() {
  staticBase_ = staticRange_ = zeroThreshold_ = 0;
  for (Voice& v : voices_) v = Voice();
  anchor_ = 0.0;
  phase_ = 2;
  fadeIndex_ = 0;
}

void GrainEngine::beginBlock(const BlockSettings& s) {
  if (fadeRequests_.load(std::memory_order_acquire) != fadeTaken_) applyFade();
  // Lengths below 0 (values set outside the ranges) are taken as 0.
  const int32_t a = std::max(s.staticA, 0), b = std::max(s.staticB, 0);
  staticBase_ = std::min(a, b);
  staticRange_ = std::max(a, b) - staticBase_;
  zeroThreshold_ = clampedInt(std::trunc(s.zeroPercent * 32767.0), -1.0, 32767.0);
  pitchLow_ = std::min(s.minPitch, s.maxPitch);
  pitchHigh_ = std::max(s.minPitch, s.maxPitch);
  walkWidth_ = (pitchHigh_ - pitchLow_) * s.changePitch;
  walkHalfWidth_ = walkWidth_ * 0.5;
  voices_[0].increment = voices_[1].increment = (pitchLow_ + pitchHigh_) * 0.5;
  stretch1_ = s.stretch1;
  stretch2_ = s.stretch2;
  span_ = s.spanUnit;
}

double GrainEngine::uniform() const {
  return draw_ == UniformDraw::Double ? random01() : double(random01f());
}

void GrainEngine::read(const Voice& v, const double* left, const double* right, double& l,
                       double& r) const {
  if (v.silent) {
    l = r = 0.0;
    return;
  }
  const int32_t i = int32_t(v.position);
  const double f = v.position - double(i);
  l = left[i] + (left[i + 1] - left[i]) * f;
  r = right[i] + (right[i + 1] - right[i]) * f;
}

void GrainEngine::advance(Voice& v) const {
  v.position = wrapPosition(v.position + v.increment, wrap_);
}

void GrainEngine::walk(Voice& v) const {
  for (int t = 0; t < kWalkTries; ++t) {
    const double candidate = v.increment + uniform() * walkWidth_ - walkHalfWidth_;
    if (pitchLow_ <= candidate && candidate <= pitchHigh_) {
      v.increment = candidate;
      return;
    }
  }
}

void GrainEngine::startGrain(Voice& v) {
  const double span = stretch1_ * span_;
  const double d = double(v.countdown);
  const double r = uniform();
  const double p = anchor_ + r * span - (span * 0.5 - (double(fadeLength_) + d) * stretch2_);
  v.position = anchor_ = wrapPosition(p, wrap_);
}

int32_t GrainEngine::drawCountdown() {
  return staticBase_ + int32_t((int64_t(discrete_.next()) * int64_t(staticRange_)) / 32768);
}

bool GrainEngine::drawSilent() { return discrete_.next() > zeroThreshold_; }

void GrainEngine::endCrossfade() {
  phase_ = phase_ == 0 ? 3 : 2;
  voices_[0].countdown = drawCountdown();
  voices_[1].countdown = drawCountdown();
}

void GrainEngine::render(const double* left, const double* right, double* outLeft, double* outRight,
                         uint32_t n) {
  if (!(wrap_ > 0.0) || table_ == nullptr) {
    // No readable span (a source of fewer than two samples): silence.
    std::fill(outLeft, outLeft + n, 0.0);
    std::fill(outRight, outRight + n, 0.0);
    return;
  }
  Voice& a = voices_[0];
  Voice& b = voices_[1];
  for (uint32_t k = 0; k < n; ++k) {
    double l = 0.0, r = 0.0;
    if (phase_ >= 2) {
      // One voice alone; when its countdown was 0 the other voice starts a grain.
      Voice& alone = phase_ == 2 ? a : b;
      Voice& next = phase_ == 2 ? b : a;
      read(alone, left, right, l, r);
      advance(alone);
      walk(alone);
      const int32_t c = alone.countdown;
      alone.countdown = c - 1;
      if (c <= 0) {
        phase_ = phase_ == 2 ? 0 : 1;
        startGrain(next);
        next.silent = drawSilent();
        fadeIndex_ = 0;
      }
    } else {
      double al, ar, bl, br;
      read(a, left, right, al, ar);
      read(b, left, right, bl, br);
      advance(a);
      advance(b);
      walk(a);
      walk(b);
      const double w = table_[fadeIndex_];
      const bool toB = phase_ == 0;
      const double oldL = toB ? al : bl, oldR = toB ? ar : br;
      const double newL = toB ? bl : al, newR = toB ? br : ar;
      l = oldL + (newL - oldL) * w;
      r = oldR + (newR - oldR) * w;
      if (++fadeIndex_ >= fadeLength_) endCrossfade();
    }
    outLeft[k] = l;
    outRight[k] = r;
  }
}

}  // namespace korvane
