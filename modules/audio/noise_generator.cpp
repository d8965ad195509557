/*
 * Produces noise one value at a time and writes it out fresh for every sample or held between
 * triggers. process() and processOneValue() both draw through nextValue(), which picks the
 * algorithm from type_, the value parameterChanged() last stored. Pink noise combines rows kept
 * per module with random numbers from a seed shared by the process, so several pink generators
 * advance one common sequence.
 */
#include "modules/audio/noise_generator.h"

#include <cmath>

#include "runtime/random.h"

namespace korvane {

std::atomic<int64_t>& pinkNoiseSeed() {
  static std::atomic<int64_t> seed{22222};
  return seed;
}

namespace {

// seed = seed * 196314165 + 907633515 (wrapping), taken as a signed 24-bit
// value. The update is one atomic exchange loop so that modules on different
// worker threads never tear the shared seed.
int64_t nextPinkRandom(std::atomic<int64_t>& seed) {
  uint64_t current = uint64_t(seed.load(std::memory_order_relaxed));
  uint64_t next;
  do {
    // Unsigned arithmetic lets the product wrap. If another thread changed the seed first, the
    // failed exchange loads its value into current and the step is computed again from there, so
    // two calls never consume the same step.
    next = current * 196314165ull + 907633515ull;
  } while (!seed.compare_exchange_weak(reinterpret_cast<int64_t&>(current), int64_t(next),
                                       std::memory_order_relaxed));
  return int64_t(next) >> 40;
}

}  // namespace

double pinkStep(PinkNoiseState& state, std::atomic<int64_t>& seed) {
  state.counter = (state.counter + 1) & PinkNoiseState::kMask;
  state.lastRow = -1;
  if (state.counter != 0) {
    // Counter 0 is skipped because __builtin_ctz is undefined for it; 1 to 65535 give rows 0 to
    // 15. Counter 12 (binary 1100) picks row 2. Row n is renewed once in 2^(n+1) steps, so higher
    // rows change more slowly.
    const int n = __builtin_ctz(state.counter);
    const int64_t r = nextPinkRandom(seed);
    // Swapping the old row value for the new one keeps runningSum equal to the sum of all 16 rows
    // without adding them up again.
    state.runningSum = int64_t(uint64_t(state.runningSum) + uint64_t(r) - uint64_t(state.rows[n]));
    state.rows[n] = r;
    state.lastRow = n;
  }
  const int64_t w = nextPinkRandom(seed);
  // Sixteen rows plus one white value, each within ±2^23, divided by 17 * 2^23 stay within ±1.
  return double(int64_t(uint64_t(state.runningSum) + uint64_t(w))) * PinkNoiseState::kScale;
}

NoiseGenerator::NoiseGenerator(int variant)
    : variant_(variant == 1 ? 1 : 0), seed_(&pinkNoiseSeed()) {
  setTypeId(variant_ == 1 ? "com.korvane.Noise.trigger" : "com.korvane.Noise");
  setTypeName("Noise");
  setName("Noise");
  setPortCounts(PortKind::Sample, variant_ == 1 ? 1 : 0, 1);
  setFlags(getFlags() | kFlagCombined);
  Parameter* type = insertParameter(
      new Parameter(this, 0, "Noise Type", 0.0, 3, true, "", 0, 0.0, 2.0, 1.0, kScalingLinear, ""));
  type->addChoices({"White", "Pink", "HP Tri"});
  u_ = double(random01f());
}

void NoiseGenerator::describePorts() {
  if (variant_ == 1) setPortName(kSideInput, 0, "Change value trigger");
}

void NoiseGenerator::initialize() {
  if (!pink_) pink_ = std::make_unique<PinkNoiseState>();
}

void NoiseGenerator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    int32_t type = 0;
    if (Parameter* p = getParameter(0)) p->getValue(type);
    if (type < kWhite || type > kHPTri) type = kWhite;
    type_.store(type, std::memory_order_relaxed);
  }
}

double NoiseGenerator::nextValue() {
  switch (type_.load(std::memory_order_relaxed)) {
    case kPink:
      // Covers a draw that comes before initialize().
      if (!pink_) pink_ = std::make_unique<PinkNoiseState>();
      return pinkStep(*pink_, *seed_) * 1.6;
    case kHPTri: {
      previous_ = u_;
      u_ = double(random01f());
      // s1_ and s2_ hold the last two differences of u_ with their signs flipped, so e is d[n] -
      // 2d[n-1] + d[n-2], where d is u_ - previous_. A constant u_ gives 0; for u_ in 0 to 1, e
      // spans ±4, which the factor 0.25 brings to ±1.
      const double t = 2.0 * s1_ - s2_;
      const double e = u_ - previous_ + t;
      s2_ = s1_;
      s1_ = t - e;
      return e * 0.25;
    }
    default:
      return double(random11f());
  }
}

void NoiseGenerator::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  double* out = sampleOutput(0);
  if (variant_ == 0) {
    for (uint32_t i = 0; i < n; ++i) out[i] = nextValue();
    return;
  }
  const double* trigger = sampleInput(0);
  for (uint32_t i = 0; i < n; ++i) {
    // The match is exact: 0.999 keeps the held value, while a run of ones draws anew on every
    // sample. Not-a-number also counts as a trigger.
    if (trigger[i] == 1.0 || std::isnan(trigger[i])) held_ = nextValue();
    out[i] = held_;
  }
}

void NoiseGenerator::processOneValue() {
  if (variant_ == 0) {
    outputValue(0) = nextValue();
    return;
  }
  const double t = inputValue(0);
  if (t == 1.0 || std::isnan(t)) held_ = nextValue();
  outputValue(0) = held_;
}

}  // namespace korvane
