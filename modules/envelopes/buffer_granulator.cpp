/*
 * Copies each stereo input block into a ring and has the grain engine render the output from that
 * ring. allocate sizes the ring and the engine's table from the block size, so both must be
 * rebuilt when that size changes, as dspSettingsChanged does. Parameter changes land in atomics
 * that process reads for each block, while a new Fade is turned into samples at once and passed to
 * the engine as a request. While there is no ring, process writes silence.
 */
#include "modules/envelopes/buffer_granulator.h"

#include <algorithm>
#include <cmath>

#include "model/dsp_buffers.h"

namespace korvane {

namespace {

// trunc(block x value) samples, kept within [0, 2^30] for values set outside the ranges.
int32_t granulatorSamples(uint32_t block, double value) {
  // A block of 512 and a value of 0.01 give 5.12, so 5 samples. Zero, negative and NaN products
  // fail the comparison below and give 0; the cap comes before the cast, so the conversion cannot
  // overflow.
  const double samples = std::trunc(double(block) * value);
  return samples > 0.0 ? int32_t(std::min(samples, double(1 << 30))) : 0;
}

}  // namespace

BufferGranulator::BufferGranulator() {
  setTypeId("com.korvane.BufferGranulator");
  setTypeName("Buffer Granulator");
  setName("Buffer Granulator");
  setPortCounts(PortKind::Sample, 2, 2);
  struct Row {
    const char* name;
    double value, min, max, step;
    const char* unit;
  };
  // Rows are indexed by parameter id, so their order must follow the ParameterId enum up to
  // kFreeze, which is a boolean and is inserted separately.
  static constexpr Row kRows[kFreeze] = {
      {"Min Static Length", 0.0, 0.0, 10.0, 0.01, "buffers"},
      {"Max Static Length", 5.0, 0.0, 10.0, 0.01, "buffers"},
      {"Zero Percent", 0.5, 0.0, 1.0, 0.01, ""},
      {"Min Pitch", -2.0, -2.0, 2.0, 0.01, "x"},
      {"Max Pitch", 0.0, -2.0, 2.0, 0.01, "x"},
      {"Change Pitch", 0.005, 0.0, 0.01, 0.0001, ""},
      {"Stretch 1", 1.0, 0.0, 2.0, 0.01, ""},
      {"Stretch 2", 0.005, 0.0, 0.01, 0.0001, ""},
      {"Fade", 100.0, 0.0, 100.0, 0.01, "buffers"},
  };
  for (int32_t id = 0; id < kFreeze; ++id) {
    const Row& row = kRows[id];
    insertParameter(new Parameter(this, id, row.name, row.value, 1, true, row.unit, 3, row.min,
                                  row.max, row.step, kScalingLinear, ""));
    values_[id].store(row.value, std::memory_order_relaxed);
  }
  insertParameter(new Parameter(this, kFreeze, "Freeze", false, 2, true, kScalingLinear));
}

BufferGranulator::~BufferGranulator() { freeMemory(); }

uint32_t BufferGranulator::blockSize() const {
  const DSPInfo* dsp = getDSPInfo();
  return dsp != nullptr ? std::max(dsp->bufferSize, 1u) : 1u;
}

int32_t BufferGranulator::fadeSamples() const {
  return granulatorSamples(blockSize(), values_[kFade].load(std::memory_order_relaxed));
}

void BufferGranulator::allocate() {
  freeMemory();
  const uint32_t block = blockSize();
  // With a block of 512 this is 51204 samples; process records into the first 51200 and leaves the
  // four spare ones at zero.
  ringLength_ = size_t(kRingBlocks) * block + 4;
  ringLeft_ = static_cast<double*>(alignedAlloc(ringLength_ * sizeof(double)));
  ringRight_ = static_cast<double*>(alignedAlloc(ringLength_ * sizeof(double)));
  std::fill(ringLeft_, ringLeft_ + ringLength_, 0.0);
  std::fill(ringRight_, ringRight_ + ringLength_, 0.0);
  const int32_t capacity = int32_t(kRingBlocks * block);
  engine_.resetGrains();
  engine_.allocateTable(capacity, capacity);
  // The bound is a 32-bit float.
  engine_.setWrapBound(double(float(capacity - 1)));
  writeBlock_ = 0;
}

void BufferGranulator::freeMemory() {
  alignedFreeIfSet(ringLeft_);
  alignedFreeIfSet(ringRight_);
  ringLeft_ = ringRight_ = nullptr;
  ringLength_ = 0;
  engine_.freeTable();
}

void BufferGranulator::initialize() { allocate(); }

void BufferGranulator::dspSettingsChanged() {
  // Audio is stopped while the settings change, so the table is rebuilt here at once.
  allocate();
  engine_.requestFade(fadeSamples());
  engine_.applyFade();
}

void BufferGranulator::stop() {
  Zimble::stop();
  // Only the audio is cleared: the write position stays, so recording resumes at the block it had
  // reached.
  if (ringLeft_ != nullptr) {
    std::fill(ringLeft_, ringLeft_ + ringLength_, 0.0);
    std::fill(ringRight_, ringRight_ + ringLength_, 0.0);
  }
}

void BufferGranulator::takeParameter(int32_t id) {
  Parameter* p = getParameter(id);
  if (p == nullptr) return;
  // values_ has kFreeze entries, so this id must return before it is used as an index.
  if (id == kFreeze) {
    bool on = false;
    p->getValue(on);
    freeze_.store(on, std::memory_order_relaxed);
    return;
  }
  double value = 0.0;
  p->getValue(value);
  values_[id].store(value, std::memory_order_relaxed);
  if (id == kFade) engine_.requestFade(fadeSamples());
}

void BufferGranulator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) {
    for (int32_t i = 0; i < kParameterCount; ++i) takeParameter(i);
  } else if (id >= 0 && id < kParameterCount) {
    takeParameter(id);
  }
}

void BufferGranulator::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  double* outLeft = sampleOutput(0);
  double* outRight = sampleOutput(1);
  if (ringLeft_ == nullptr) {
    std::fill(outLeft, outLeft + block, 0.0);
    std::fill(outRight, outRight + block, 0.0);
    return;
  }
  // While frozen, neither the ring nor writeBlock_ changes, so recording later continues from the
  // same block.
  if (!freeze_.load(std::memory_order_relaxed)) {
    const size_t at = size_t(block) * size_t(writeBlock_);
    std::copy(sampleInput(0), sampleInput(0) + block, ringLeft_ + at);
    std::copy(sampleInput(1), sampleInput(1) + block, ringRight_ + at);
    writeBlock_ = writeBlock_ + 1 < kRingBlocks ? writeBlock_ + 1 : 0;
  }
  // The engine gets a pointer into values_ starting at Zero Percent, so the enum order from there
  // on matters to it. The static lengths are set separately because they have to be scaled by the
  // block size.
  GrainEngine::BlockSettings s = GrainEngine::fromValues(&values_[kZeroPercent]);
  s.staticA = granulatorSamples(block, values_[kMinStatic].load(std::memory_order_relaxed));
  s.staticB = granulatorSamples(block, values_[kMaxStatic].load(std::memory_order_relaxed));
  s.spanUnit = 10.0 * double(block);
  engine_.beginBlock(s);
  engine_.render(ringLeft_, ringRight_, outLeft, outRight, block);
}

}  // namespace korvane
