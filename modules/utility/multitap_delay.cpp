/*
 * Delays one audio input by four amounts that can change on every sample, using a ring that is
 * written downwards so that older samples sit at higher indices. Block processing and the
 * one-value path both end in the same per-sample step: trigger, write, then the tap reads.
 * Parameter and OSC changes reach that step through atomics, or through flags that the idle tick
 * acts on. The ring stays null until a first resize has run, and the outputs are silent until
 * then. Whatever touches the ring must hold the lock, and work that allocates or waits is kept off
 * the processing thread.
 */
#include "modules/utility/multitap_delay.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/control_types.h"
#include "model/dsp_buffers.h"
#include "model/parameter_range.h"
#include "model/zimble_commands.h"
#include "modules/audio/delay_line.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "runtime/random.h"

namespace korvane {

namespace {
constexpr int kMultitapLockRetryMs = 10;
constexpr int32_t kMultitapNumberEntry = 4;
// 1/24 as a single-precision constant, as the 6-point kernel has always used it.
constexpr double kMultitapSixthOrderScale = double(1.0f / 24.0f);
}  // namespace

MultitapDelay::MultitapDelay() {
  setTypeId(kTypeId);
  setTypeName("Multi-tap Delay");
  setName("Multi-tap Delay");
  setPortCounts(PortKind::Sample, 6, 4);
  setFlags((kDefaultFlags & ~kFlagRandomize) | kFlagCombined);
  insertParameter(new Parameter(this, kSizeMs, "Size in ms", 5000.0, kMultitapNumberEntry, true, "",
                                0, double(kMinSizeMs), double(kMaxSizeMs), 0.01, kScalingLinear,
                                ""));
  Parameter* interpolation = insertParameter(
      new Parameter(this, kInterpolation, "Interpolation", double(kLinear), kControlChoice, true,
                    "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
  // The position in this list is the parameter's value, so the order must match the Interpolation
  // enum: the last entry has index 5, which is kSpline6. A new kernel also needs the parameter's
  // maximum and the clamp in applyChoices raised.
  interpolation->addChoices({"Truncation", "Rounding", "2-point linear", "4-point spline4",
                             "4-point hermite", "6-point spline"});
  insertParameter(new Parameter(this, kImmediateClear, "Immediate buffer clearing", false,
                                kControlToggle, true, kScalingLinear));
}

// The listener goes first, so that no later idle tick can resize or clear a ring that is being
// freed.
MultitapDelay::~MultitapDelay() {
  if (idleContext_ != nullptr) idleContext_->removeNonGuiIdleListener(this);
  alignedFreeIfSet(ring_);
}

// Labels count taps from 1 while output ports count from 0: "Tap 1" has its delay on input 1 and
// its sound on output 0.
void MultitapDelay::describePorts() {
  setPortName(kSideInput, kAudioInput, "Audio Input");
  for (int32_t k = 0; k < kTaps; ++k) {
    const std::string tap = std::to_string(k + 1);
    setPortName(kSideInput, kFirstDelayInput + uint32_t(k), "Delay for Tap " + tap + " in samples");
    setPortName(kSideOutput, uint32_t(k), "Tap " + tap + " Output");
  }
  setPortName(kSideInput, kClearInput, "Clear Contents Trigger");
}

// The context is kept both to stop a second call from registering again and to let the destructor
// unregister from the same one. Without this registration a pending resize or clear would not be
// carried out by the tick.
void MultitapDelay::initialize() {
  if (idleContext_ == nullptr && getContext() != nullptr) {
    idleContext_ = getContext();
    idleContext_->addNonGuiIdleListener(this);
  }
}

// ---------------------------------------------------------------- parameters and commands

void MultitapDelay::applyChoices() {
  int32_t choice = kLinear;
  if (Parameter* p = getParameter(kInterpolation)) p->getValue(choice);
  // The clamp keeps a stored value outside the list from selecting a kernel that does not exist.
  // Relaxed order is enough because no other data is published with the choice.
  interpolation_.store(std::clamp(choice, int32_t(kTruncation), int32_t(kSpline6)),
                       std::memory_order_relaxed);
  bool on = false;
  if (Parameter* p = getParameter(kImmediateClear)) p->getValue(on);
  immediate_.store(on, std::memory_order_relaxed);
}

void MultitapDelay::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kSizeMs) {
    resizePending_.store(true, std::memory_order_release);
  } else if (id == kParamAll) {
    // Allocating and waiting for the lock are not for a processing thread: the idle tick does it.
    if (onProcessingThread())
      resizePending_.store(true, std::memory_order_release);
    else
      resize();
    applyChoices();
  } else if (id == kInterpolation || id == kImmediateClear) {
    applyChoices();
  }
}

// The ring's length in samples depends on the sample rate, so the same size in ms needs a new
// ring. Its old contents are dropped even if the rate turns out to be unchanged.
void MultitapDelay::dspSettingsChanged() {
  if (onProcessingThread())
    resizePending_.store(true, std::memory_order_release);
  else
    resize();
}

void MultitapDelay::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.emplace_back(kSizeOSCCommand);
  out.emplace_back(kClearOSCCommand);
}

bool MultitapDelay::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name == kSizeOSCCommand) {
    out = "Set the delay line size in milliseconds :\n[float|int]";
    return true;
  }
  if (name == kClearOSCCommand) {
    out = "Clear the delay line contents";
    return true;
  }
  return false;
}

void MultitapDelay::executeOSCCommand(const std::string& address,
                                      const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  lastAddressComponent(address, name);
  if (name == kSizeOSCCommand) {
    if (arguments.empty()) return;
    Parameter* size = getParameter(kSizeMs);
    const OSCCommandArgument& a = arguments.front();
    if (a.kind == OSCCommandArgument::kFloat)
      setParameterFloat(size, a.floatValue);
    else if (a.kind == OSCCommandArgument::kInt)
      setParameterInt(size, a.intValue);
    // The size goes through the parameter, so an OSC change takes the same road as one from the
    // editor, and the range check in resize covers both.
    fireParameterUpdate(size, true);
    return;
  }
  if (name == kClearOSCCommand) {
    if (immediate_.load(std::memory_order_relaxed))
      clear();
    else
      clearPending_.store(true, std::memory_order_release);
  }
  Zimble::executeOSCCommand(address, arguments);
}

// ---------------------------------------------------------------- ring

void MultitapDelay::waitForLock() {
  while (!lock_.tryLock()) sleepMilliseconds(kMultitapLockRetryMs);
}

// Gives 0 before the first resize. It waits for the lock, so it is not for the processing thread.
uint64_t MultitapDelay::ringLength() {
  MutexLocker hold(lock_);
  return length_;
}

void MultitapDelay::resize() {
  Parameter* size = getParameter(kSizeMs);
  int32_t ms = 0;
  if (size != nullptr) size->getValue(ms);
  const int32_t applied = appliedMs_.load(std::memory_order_relaxed);
  if (ms < kMinSizeMs || ms > kMaxSizeMs) {
    logError(getName() + ": a size of " + std::to_string(ms) + " ms is outside " +
             std::to_string(kMinSizeMs) + " .. " + std::to_string(kMaxSizeMs) +
             " ms; the size stays " + std::to_string(applied) + " ms");
    if (size != nullptr) {
      // Firing the update can lead back into parameterChanged, which marks another resize. The
      // flag is therefore lowered only afterwards; the other order would leave a needless resize
      // that empties the ring.
      setParameterDouble(size, double(applied));
      fireParameterUpdate(size, true);
    }
    // The refused value changed nothing: the ring in use stays with its contents.
    resizePending_.store(false, std::memory_order_release);
    return;
  }
  const double rate = getDSPInfo() != nullptr ? getDSPInfo()->sampleRate : 44100.0;
  const uint64_t wanted = uint64_t(std::trunc(double(ms) * rate / 1000.0));
  // The length is the first power of two strictly above the wanted count, so a delay of the full
  // size does not wrap onto the newest sample. For 5000 ms at 44100 Hz, wanted is 220500 and the
  // length 262144; a wanted count of exactly 4096 gives 8192.
  uint64_t length = 1;
  while (length <= wanted) length <<= 1;
  double* fresh = alignedAllocZeroed<double>(size_t(length));
  if (fresh == nullptr) {
    logError(getName() + ": no memory for a ring of " + std::to_string(length) +
             " samples; the ring of " + std::to_string(applied) + " ms stays");
    return;
  }
  // Only the swap happens under the lock, so processing loses as few blocks as possible.
  waitForLock();
  // The old pointer is read under the lock, so two overlapping resizes each free a different ring.
  // It is freed after the unlock to keep the hold short.
  double* old = ring_;
  ring_ = fresh;
  length_ = length;
  mask_ = uint32_t(length - 1);
  // Writing starts at the top index and moves down: with a length of 262144 the first sample lands
  // at 262143 and the second at 262142, from where the first is one step older.
  write_ = mask_;
  appliedMs_.store(ms, std::memory_order_relaxed);
  lock_.unlock();
  alignedFreeIfSet(old);
}

// The write index stays where it is, since in a zeroed ring any position is as good as another.
void MultitapDelay::clear() {
  waitForLock();
  if (ring_ != nullptr) std::memset(ring_, 0, size_t(length_) * sizeof(double));
  lock_.unlock();
}

void MultitapDelay::idle() {
  // The flag is lowered before the size is read, so a change that arrives during the resize marks
  // a new one for the next tick. A clear that is also pending waits for that tick too, and the
  // outputs stay silent until then.
  if (resizePending_.exchange(false, std::memory_order_acq_rel)) {
    resize();
    return;
  }
  if (!clearPending_.load(std::memory_order_acquire)) return;
  waitForLock();
  if (ring_ != nullptr) std::memset(ring_, 0, size_t(length_) * sizeof(double));
  // Under the lock: a trigger in the next block sets the flag anew for a ring already cleared.
  clearPending_.store(false, std::memory_order_release);
  lock_.unlock();
}

// ---------------------------------------------------------------- processing

uint32_t MultitapDelay::kernelReach(int32_t interpolation) {
  switch (interpolation) {
    case kLinear:
      return 1;
    case kSpline4:
    case kHermite4:
      return 2;
    case kSpline6:
      return 3;
    default:
      return 0;
  }
}

double MultitapDelay::readTap(int32_t interpolation, const double* ring, uint32_t mask,
                              uint32_t written, uint32_t d, double f) {
  if (interpolation != kSpline6) {
    // Truncation, rounding (read as truncation), linear and both 4-point kernels are the
    // Delay Line's reads, term for term.
    return DelayLine::interpolate(interpolation, ring, mask, written, int64_t(d), f);
  }
  const uint32_t i = (written + d) & mask;
  // Positive j is older, negative j newer. A negative j wraps in unsigned arithmetic and the mask
  // brings it back into the ring: with mask 7, i = 1 and j = -2 give index 7.
  auto x = [&](int32_t j) { return ring[(i + uint32_t(j)) & mask]; };
  const double xm2 = x(-2), xm1 = x(-1), x0 = x(0), x1 = x(1), x2 = x(2), x3 = x(3);
  const double d1 = 16 * (x1 - xm1) + 2 * (xm2 - x2);
  const double d2 = 16 * (xm1 + x1) - xm2 - 30 * x0 - x2;
  const double d3 = 39 * xm1 - 70 * x0 + 66 * x1 - 9 * xm2 - 33 * x2 + 7 * x3;
  const double d4 = 13 * xm2 - 64 * xm1 + 126 * x0 - 124 * x1 + 61 * x2 - 12 * x3;
  const double d5 = 25 * (xm1 - x2) + 50 * (x1 - x0) + 5 * (x3 - xm2);
  // At f = 0 this is exactly x0. At f = 1 the five terms add up to 24 * (x1 - x0), so the scale
  // brings the result to x1, up to rounding, and neighbouring segments join.
  return x0 + kMultitapSixthOrderScale * f * (d1 + f * (d2 + f * (d3 + f * (d4 + f * d5))));
}

// The trigger is a level, not an edge: held at 1.0 it acts on every sample. It comes before the
// write, so an immediate clear keeps the current input.
void MultitapDelay::step(double input, const double* delays, double trigger, double* outputs) {
  // A trigger counts at exactly 1.0; a value that is not a number counts too.
  if (trigger == 1.0 || std::isnan(trigger)) {
    if (immediate_.load(std::memory_order_relaxed))
      std::memset(ring_, 0, size_t(length_) * sizeof(double));
    else
      clearPending_.store(true, std::memory_order_release);
  }
  const uint32_t written = write_;
  // Written before the taps are read, so a delay of 0 can return the current input.
  ring_[written] = input;
  write_ = (written - 1) & mask_;
  // The input is still written and the index still moves while a clear is pending. The flag is
  // lowered only under the lock, which the caller holds, so sound cannot come back in the middle
  // of a block.
  if (clearPending_.load(std::memory_order_acquire)) {
    for (int32_t k = 0; k < kTaps; ++k) outputs[k] = 0.0;
    return;
  }
  const int32_t interpolation = interpolation_.load(std::memory_order_relaxed);
  // A delay whose whole part lies beyond the ring and the kernel's reach reads nothing; so do
  // negative delays and delays that are not a number.
  const double beyond = double(length_ + kernelReach(interpolation)) + 1.0;
  for (int32_t k = 0; k < kTaps; ++k) {
    const double delay = delays[k];
    if (!(delay >= 0.0) || delay >= beyond) {
      outputs[k] = 0.0;
      continue;
    }
    // The bounds above keep the value within 32 bits. A delay of 100.25 gives whole = 100 and f =
    // 0.25, a quarter of the way from the sample 100 steps old to the one 101 steps old.
    const uint32_t whole = uint32_t(delay);
    outputs[k] = readTap(interpolation, ring_, mask_, written, whole, delay - double(whole));
  }
}

void MultitapDelay::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  double* out[kTaps];
  for (int32_t k = 0; k < kTaps; ++k) out[k] = sampleOutput(uint32_t(k));
  auto silence = [&] {
    for (int32_t k = 0; k < kTaps; ++k) std::memset(out[k], 0, n * sizeof(double));
  };
  // A busy lock means a resize or clear: a silent block, the input not written.
  if (!lock_.tryLock()) {
    silence();
    return;
  }
  if (ring_ == nullptr) {
    silence();
    lock_.unlock();
    return;
  }
  const double* in = sampleInput(kAudioInput);
  const double* delay[kTaps];
  for (int32_t k = 0; k < kTaps; ++k) delay[k] = sampleInput(kFirstDelayInput + uint32_t(k));
  const double* trigger = sampleInput(kClearInput);
  double delays[kTaps];
  double values[kTaps];
  for (uint32_t i = 0; i < n; ++i) {
    // The inputs of a sample are read before its outputs are written, so the result holds even
    // where an output shares a buffer with an input.
    for (int32_t k = 0; k < kTaps; ++k) delays[k] = delay[k][i];
    step(in[i], delays, trigger[i], values);
    for (int32_t k = 0; k < kTaps; ++k) out[k][i] = values[k];
  }
  lock_.unlock();
}

// Tries once for the whole cycle and remembers the outcome, which processOneValue and
// unlockAfterCycle depend on. Call it before the cycle's first value.
void MultitapDelay::lockForCycle() { cycleLocked_ = lock_.tryLock(); }

void MultitapDelay::unlockAfterCycle() {
  // Releases only a lock this cycle really took; otherwise it would open the one held by a resize
  // or clear.
  if (cycleLocked_) lock_.unlock();
  cycleLocked_ = false;
}

// Without the lock or a ring the outputs are 0.0 and the input is not stored, as in process.
void MultitapDelay::processOneValue() {
  double values[kTaps] = {0.0, 0.0, 0.0, 0.0};
  if (cycleLocked_ && ring_ != nullptr) {
    double delays[kTaps];
    for (int32_t k = 0; k < kTaps; ++k) delays[k] = inputValue(kFirstDelayInput + uint32_t(k));
    step(inputValue(kAudioInput), delays, inputValue(kClearInput), values);
  }
  for (int32_t k = 0; k < kTaps; ++k) outputValue(uint32_t(k)) = values[k];
}

}  // namespace korvane
