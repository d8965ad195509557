/*
 * Moves samples between the audio inputs and one mono memory, while resizes and deferred clears
 * are left to the idle tick. The two sides meet at lock_: process() only tries it, the idle side
 * waits for it. Settings reach the audio loop through atomics loaded once per block, so a block
 * runs with one mode, one clearing setting and one sample count. Requests travel as the flags
 * resizePending_ and clearPending_, which onNonGuiIdle() takes up.
 */
#include "modules/audiofile/basic_audio_buffer.h"

#include <cmath>
#include <cstring>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "runtime/log.h"
#include "runtime/random.h"

namespace korvane {

namespace {
constexpr double kBasicBufferDefaultMs = 5000.0;
}  // namespace

BasicAudioBuffer::BasicAudioBuffer() {
  setTypeId("com.korvane.BasicAudioBuffer");
  setTypeName("Basic Audio Buffer");
  setName("Basic Audio Buffer");
  setPortCounts(PortKind::Sample, 6, 2);
  setFlags(getFlags() & ~kFlagRandomize);
  insertParameter(new Parameter(this, kSizeMs, "Size in ms", kBasicBufferDefaultMs, kControlTextBox,
                                true, "", 0, 1.0, 360000.0, 0.01, kScalingLinear, ""));
  insertParameter(new Parameter(this, kInterpolation, "Interpolation", 5.0, kControlChoice, true,
                                "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""))
      ->addChoices({"Truncation", "Rounding", "2-point linear", "4-point spline4",
                    "4-point hermite", "6-point spline"});
  insertParameter(new Parameter(this, kImmediateClearing, "Immediate buffer clearing", false,
                                kControlToggle, true, kScalingLinear));
}

BasicAudioBuffer::~BasicAudioBuffer() { idle_.detach(); }

void BasicAudioBuffer::describePorts() {
  setPortName(kSideInput, kAudioIn, "Audio Input");
  setPortName(kSideInput, kPlayPosition, "Play Position [0, # of samples-1]");
  setPortName(kSideInput, kPlayGate, "Play Gate");
  setPortName(kSideInput, kRecordGate, "Record Gate");
  setPortName(kSideInput, kRecordPosition, "Record Position [0, # of samples-1]");
  setPortName(kSideInput, kClearTrigger, "Clear Contents Trigger");
  setPortName(kSideOutput, 0, "Audio Output");
  setPortName(kSideOutput, 1, "Number of samples in buffer");
}

void BasicAudioBuffer::initialize() { idle_.attach(getContext()); }

void BasicAudioBuffer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // An edit of the size only raises a flag, because a resize may wait for the lock and allocate. A
  // change of all parameters resizes right here, on the calling thread.
  if (id == kSizeMs) resizePending_.store(true, std::memory_order_release);
  if (id == kParamAll) resizeBuffer();
  if (id == kInterpolation || id == kParamAll) {
    int32_t mode = 5;
    if (Parameter* p = getParameter(kInterpolation)) p->getValue(mode);
    mode_.store(mode, std::memory_order_relaxed);
  }
  if (id == kImmediateClearing || id == kParamAll) {
    bool on = false;
    if (Parameter* p = getParameter(kImmediateClearing)) p->getValue(on);
    immediate_.store(on, std::memory_order_relaxed);
  }
}

void BasicAudioBuffer::dspSettingsChanged() {
  // Audio is stopped: the memory is rebuilt, cleared, for the new rate.
  memory_.release();
  // With the memory empty, resizeBuffer() cannot take its path for sizes that already fit, which
  // would keep the allocation and change only the count.
  allocatedMs_ = 0.0;
  resizeBuffer();
}

void BasicAudioBuffer::lockWaiting() {
  while (!lock_.tryLock()) sleepMilliseconds(10);
}

void BasicAudioBuffer::resizeBuffer() {
  Parameter* size = getParameter(kSizeMs);
  double v = kBasicBufferDefaultMs;
  size->getValue(v);
  // Written as a negated range test so that a size that is not a number is rejected too.
  if (!(v >= size->getMin() && v <= size->getMax())) {
    // Back to the size in force; before the first allocation (a damaged board) to the default,
    // which is then allocated.
    const double back = memory_.empty() ? kBasicBufferDefaultMs : appliedMs_;
    setParameterDouble(size, back);
    fireParameterUpdate(size, true);
    if (!memory_.empty()) return;
    v = back;
  }
  const double perMs = getDSPInfo() != nullptr ? getDSPInfo()->samplesPerMs : 44.1;
  appliedMs_ = v;
  // A size that fits the allocation changes the count alone, without the lock: process() loads n_
  // once per block, so no block sees two counts. At 44.1 samples per ms, 5000 ms gives 220500.
  if (!memory_.empty() && v <= allocatedMs_) {
    n_.store(int32_t(v * perMs), std::memory_order_release);
    return;
  }
  lockWaiting();
  const int64_t n = int64_t(v * perMs);
  if (memory_.allocate(1, n)) {
    allocatedMs_ = v;
    n_.store(int32_t(n), std::memory_order_release);
  } else {
    logErrorf("%s: no memory for %.0f ms", getName().c_str(), v);
    allocatedMs_ = 0.0;
    n_.store(0, std::memory_order_release);
  }
  lock_.unlock();
}

double BasicAudioBuffer::sampleAt(int32_t k) const {
  // The bound is the allocated stride, not n_, so entries beyond a shrunk count can still be read.
  if (memory_.empty() || k < 0 || k >= memory_.stride()) return 0.0;
  return memory_.channel(0)[k];
}

void BasicAudioBuffer::onNonGuiIdle() {
  // The resize goes first, so a clear waiting along with it works on the new count.
  if (resizePending_.load(std::memory_order_acquire)) {
    resizeBuffer();
    resizePending_.store(false, std::memory_order_release);
  }
  if (clearPending_.load(std::memory_order_acquire)) {
    lockWaiting();
    if (!memory_.empty())
      std::memset(
          memory_.channel(0), 0,
          size_t(n_.load(std::memory_order_acquire) + kBufferGuardSamples) * sizeof(double));
    lock_.unlock();
    clearPending_.store(false, std::memory_order_release);
  }
}

void BasicAudioBuffer::process() {
  const uint32_t blockSize = getDSPInfo()->bufferSize;
  double* out = sampleOutput(0);
  double* count = sampleOutput(1);
  // A busy block does not look at the inputs: nothing is recorded, and a clear trigger inside it
  // has no effect.
  if (!lock_.tryLock()) {
    const double busyCount = double(n_.load(std::memory_order_acquire));
    std::memset(out, 0, blockSize * sizeof(double));
    for (uint32_t i = 0; i < blockSize; ++i) count[i] = busyCount;
    return;
  }
  // Read under the lock: a reallocation changes memory and N together under it.
  const int32_t n = n_.load(std::memory_order_acquire);
  double* b = memory_.empty() ? nullptr : memory_.channel(0);
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  const bool immediate = immediate_.load(std::memory_order_relaxed);
  // A clear still waiting from an earlier block mutes playback from the first sample. Recording
  // goes on meanwhile, and the coming clear wipes what it wrote.
  bool clearing = clearPending_.load(std::memory_order_acquire);
  const double* x = sampleInput(kAudioIn);
  const double* play = sampleInput(kPlayPosition);
  const double* playGate = sampleInput(kPlayGate);
  const double* recordGate = sampleInput(kRecordGate);
  const double* record = sampleInput(kRecordPosition);
  const double* clear = sampleInput(kClearTrigger);
  for (uint32_t i = 0; i < blockSize; ++i) {
    // The read comes before the write of the same sample, so with equal play and record positions
    // the output is taken from the memory as it was before this write.
    const double p = play[i];
    out[i] = (b != nullptr && p >= 0.0 && p < double(n) && playGate[i] == 1.0 && !clearing)
                 ? readBufferSample(mode, b, p)
                 : 0.0;
    // Truncation toward zero: (-1, N) holds exactly the positions that land on 0 .. N - 1.
    const double q = record[i];
    // A position that is not a number fails the test, and the range keeps the int32_t cast in
    // bounds. With n = 1000, -0.4 writes entry 0 and 999.9 writes entry 999.
    if (b != nullptr && q > -1.0 && q < double(n) && recordGate[i] == 1.0)
      writeGuardedSample(b, n, int64_t(int32_t(q)), x[i]);
    count[i] = double(n);
    if (clear[i] == 1.0) {
      if (immediate) {
        if (b != nullptr) std::memset(b, 0, size_t(n + kBufferGuardSamples) * sizeof(double));
      } else {
        clearing = true;
        clearPending_.store(true, std::memory_order_release);
      }
    }
  }
  lock_.unlock();
}

}  // namespace korvane
