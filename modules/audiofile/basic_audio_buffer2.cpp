/*
 * Plays and records several channels in one shared memory. The plain variant keeps its own play
 * and record heads and loops the play head; the complex one takes both positions from its inputs
 * for each sample. process() tries lock_, runs one variant under it, and both end in
 * finishBlock(), which stores the heads and raises change flags. Loop points and settings reach
 * the audio loops through atomics written by recomputeLoop() and readFlags(), while resizeBuffer()
 * keeps memory, count and loop ranges in step. The OSC size and file commands go through the
 * parameters.
 */
#include "modules/audiofile/basic_audio_buffer2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/zimble_commands.h"
#include "runtime/log.h"
#include "runtime/random.h"

namespace korvane {

namespace {
// Null until a factory is set; createContainedGUI() then falls back to the base class. The release
// store and acquire load let the setter and the creator run on different threads.
std::atomic<BasicAudioBuffer2PanelFactory> gBasicAudioBuffer2Panel{nullptr};
}  // namespace

void setBasicAudioBuffer2PanelFactory(BasicAudioBuffer2PanelFactory factory) {
  gBasicAudioBuffer2Panel.store(factory, std::memory_order_release);
}

ContainedGUI* BasicAudioBuffer2::createContainedGUI(void* parentWindow) {
  if (BasicAudioBuffer2PanelFactory make = gBasicAudioBuffer2Panel.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

namespace {

constexpr double kBuffer2DefaultMs = 5000.0;
// A loop needs an in point and a later out point, so the smallest usable buffer holds two samples.
constexpr int32_t kBuffer2MinSamples = 2;
constexpr int32_t kBuffer2FileSelector = 7;
const char* const kBuffer2SizeCommand = "buffersize_set";
const char* const kBuffer2FileCommand = "filename_set";
const char* const kBuffer2ClearCommand = "buffer_clear";

// Packs both points into one word, so that a single atomic store publishes them and the audio
// thread cannot pair a new in point with an old out point. The casts through uint32_t keep a sign
// bit of `out` from spilling into the upper half. In 1 and out 5 give 0x0000000100000005.
uint64_t packBuffer2Loop(int32_t in, int32_t out) {
  return (uint64_t(uint32_t(in)) << 32) | uint64_t(uint32_t(out));
}

std::string buffer2TypeId(unsigned channels, bool complex) {
  return std::string(complex ? "com.korvane.BasicAudioBuffer2Ex_"
                             : "com.korvane.BasicAudioBuffer2_") +
         std::to_string(channels);
}

// The forward step of the plain variant's loop [lo, hi]: one wrap as the loop length allows,
// further wraps modulo the loop length (a speed beyond the loop), and the in point for a
// position that is not a number.
double advanceBuffer2Forward(double p, double v, double lo, double hi) {
  // With lo = 0 and hi = 9, 8.5 at speed 1 reaches 9.5 and wraps to 0.5. At speed 20 it reaches
  // 28.5, which is 19.5 over, and 19.5 modulo 9 puts it at 1.5. Landing exactly on hi does not
  // wrap.
  p += v;
  if (p > hi) {
    const double length = hi - lo;
    double over = p - hi;
    if (over > length) {
      over = std::fmod(over, length);
      // A whole number of loops over lands on hi, just as a single wrap does when `over` equals
      // the length.
      if (over == 0.0) over = length;
    }
    p = lo + over;
  }
  // This also pulls up a head left below the loop when the in point was moved past it. An infinite
  // speed ends here too, since fmod of infinity is not a number.
  if (!(p >= lo)) p = lo;
  return p;
}

// Mirror image of the forward step: with lo = 0 and hi = 9, 0.5 at speed -1 reaches -0.5 and wraps
// to 8.5.
double advanceBuffer2Backward(double p, double v, double lo, double hi) {
  p += v;
  if (p < lo) {
    const double length = hi - lo;
    double under = lo - p;
    if (under > length) {
      under = std::fmod(under, length);
      if (under == 0.0) under = length;
    }
    p = hi - under;
  }
  // A head left above the loop, after the out point was moved down, is pulled to hi instead of
  // being wrapped.
  p = std::min(p, hi);
  if (!(p >= lo)) p = lo;  // not a number (an infinite speed)
  return p;
}

}  // namespace

BasicAudioBuffer2::BasicAudioBuffer2(unsigned channels, bool complex)
    : complex_(complex), channels_(std::clamp(channels, 1u, 64u)) {
  // Uses the clamped channels_, not the argument, so the type id agrees with the port counts set
  // below.
  setTypeId(buffer2TypeId(channels_, complex_));
  setTypeName(complex_ ? "Basic Audio Buffer 2 Ex" : "Basic Audio Buffer 2");
  setName(getTypeName());
  // The audio channels come first on both sides, so the control ports start at index channels_.
  // Two channels give 6 inputs and 3 outputs, or 7 and 5 for the complex variant.
  setPortCounts(PortKind::Sample, channels_ + (complex_ ? 5 : 4), channels_ + (complex_ ? 3 : 1));
  setFlags(getFlags() & ~kFlagRandomize);
  Parameter* size =
      insertParameter(new Parameter(this, kSizeMs, "Size in ms", kBuffer2DefaultMs, kControlTextBox,
                                    true, "", 6, 0.00001, 360000.0, 0.01, kScalingLinear, ""));
  size->setSecondExposed(true);
  insertParameter(new Parameter(this, kInterpolation, "Interpolation", 4.0, kControlChoice, true,
                                "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""))
      ->addChoices({"Truncation", "Rounding", "2-point linear", "4-point spline4",
                    "4-point hermite", "6-point spline"});
  // The loop points start with nearly the full int32_t range, and setLoopRanges() narrows it once
  // a size is known. The defaults 0 and 1 have a second role: parameterChanged() takes exactly
  // this pair to mean that no loop was set, so the two places must change together.
  insertParameter(new Parameter(this, kInPoint, "In Point", int32_t(0), kControlSlider, true, "", 0,
                                2147483646, kScalingLinear));
  insertParameter(new Parameter(this, kOutPoint, "Out Point", int32_t(1), kControlSlider, true, "",
                                1, 2147483647, kScalingLinear));
  Parameter* file = insertParameter(new Parameter(this, kFile, "File", std::string(),
                                                  kBuffer2FileSelector, false, "", kScalingLinear));
  file->setSecondExposed(true);
  file->setAttribute("fileOperation", "save");
  file->setAttribute("fileType", "audio");
  file->setAttribute("isDisabled", "1");
  Parameter* save = insertParameter(
      new Parameter(this, kSave, "Save", false, kControlTrigger, true, kScalingLinear));
  save->setStrictThreshold(true);
  save->setEnabled(false);
  insertParameter(new Parameter(this, kMonoFiles, "Save to mono files", false, kControlToggle, true,
                                kScalingLinear));
  insertParameter(new Parameter(this, kImmediateClearing, "Immediate buffer clearing", false,
                                kControlToggle, true, kScalingLinear));
  insertParameter(new Parameter(this, kNeverOverwrite, "Never overwrite files", false,
                                kControlToggle, true, kScalingLinear));
}

BasicAudioBuffer2::~BasicAudioBuffer2() {
  // Detached before the provider goes, so that the idle registration ends while the object is
  // still whole. The provider was built on a reference to this object and is dropped here, ahead
  // of the other members.
  idle_.detach();
  provider_.reset();
}

// The indices given here must match those that processPlain() and processComplex() read and write.
// The two variants agree only on port channels_; from channels_ + 1 on, the inputs differ.
void BasicAudioBuffer2::describePorts() {
  const uint32_t c = channels_;
  setPortName(kSideInput, c, "Play Gate");
  setPortName(kSideOutput, c, "Number of samples in buffer");
  if (!complex_) {
    setPortName(kSideInput, c + 1, "Playback speed multiplier");
    setPortName(kSideInput, c + 2, "Record Gate");
    setPortName(kSideInput, c + 3, "Clear Contents Trigger");
    return;
  }
  setPortName(kSideInput, c + 1, "Playback position");
  setPortName(kSideInput, c + 2, "Record Gate");
  setPortName(kSideInput, c + 3, "Record position");
  setPortName(kSideInput, c + 4, "Clear Contents Trigger");
  setPortName(kSideOutput, c + 1, "Loop in point");
  setPortName(kSideOutput, c + 2, "Loop out point");
}

void BasicAudioBuffer2::initialize() {
  // provider_ is empty until this call, which is why users such as dspSettingsChanged() have to
  // test it.
  provider_ = std::make_unique<innerAudioDataProvider>(*this);
  idle_.attach(getContext());
}

// Truncates to whole samples and holds the result between 2 and the int32_t maximum, before the
// cast could overflow. At 44.1 samples per ms, 5000 ms gives 220500, while the smallest size of
// 0.00001 ms truncates to 0 and is raised to 2.
int32_t BasicAudioBuffer2::samplesFor(double ms) const {
  const double perMs = getDSPInfo() != nullptr ? getDSPInfo()->samplesPerMs : 44.1;
  const double n = std::trunc(ms * perMs);
  return n >= 2147483647.0 ? 2147483647 : std::max(kBuffer2MinSamples, int32_t(n));
}

// Needs n of at least 2. The in point stops one short of the out point's maximum, so there is room
// for a later out point: 1000 samples allow 0 to 998 for in and up to 999 for out.
void BasicAudioBuffer2::setLoopRanges(int32_t n) {
  getParameter(kInPoint)->setRangeMax(double(n - 2));
  getParameter(kOutPoint)->setRangeMax(double(n - 1));
}

void BasicAudioBuffer2::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  switch (id) {
    case kSizeMs: {
      // The loop ranges follow the size at once, so that what is set and saved now fits the
      // memory the idle tick will make.
      double v = 0.0;
      Parameter* size = getParameter(kSizeMs);
      size->getValue(v);
      // A size out of range leaves the loop ranges alone; resizeBuffer() later puts such a size
      // back.
      if (v >= size->getMin() && v <= size->getMax()) setLoopRanges(samplesFor(v));
      resizePending_.store(true, std::memory_order_release);
      break;
    }
    case kInterpolation:
      readFlags();
      break;
    case kInPoint:
    case kOutPoint:
      recomputeLoop();
      break;
    case kFile:
      updateSaveEnabled();
      break;
    case kSave: {
      bool on = false;
      getParameter(kSave)->getValue(on);
      // Only the change to true raises the request; the trigger falling back to false does
      // nothing.
      if (on) saveRequested_.store(true, std::memory_order_release);
      break;
    }
    case kMonoFiles:
    case kImmediateClearing:
    case kNeverOverwrite:
      readFlags();
      break;
    case kParamAll: {
      // Loop points other than the construction defaults come from a board: they are kept.
      int32_t in = 0, out = 1;
      getParameter(kInPoint)->getValue(in);
      getParameter(kOutPoint)->getValue(out);
      // The resize must come before recomputeLoop(), because it sets the ranges and the loop
      // points that are read there. A pair such as 100 and 500 is kept and clamped to the new
      // size; 0 and 1 become the whole buffer.
      resizeBuffer(!(in == 0 && out == 1));
      recomputeLoop();
      updateSaveEnabled();
      readFlags();
      break;
    }
    default:
      break;
  }
}

// Reloads the whole set whichever setting changed. Relaxed stores are enough because each value
// stands alone and none announces other data.
void BasicAudioBuffer2::readFlags() {
  int32_t mode = 4;
  getParameter(kInterpolation)->getValue(mode);
  mode_.store(mode, std::memory_order_relaxed);
  auto flag = [this](int32_t id) {
    bool on = false;
    getParameter(id)->getValue(on);
    return on;
  };
  mono_.store(flag(kMonoFiles), std::memory_order_relaxed);
  immediate_.store(flag(kImmediateClearing), std::memory_order_relaxed);
  neverOverwrite_.store(flag(kNeverOverwrite), std::memory_order_relaxed);
}

void BasicAudioBuffer2::updateSaveEnabled() {
  std::string text;
  getParameter(kFile)->getValue(text);
  setParameterEnabled(getParameter(kSave), !text.empty());
}

void BasicAudioBuffer2::recomputeLoop() {
  int32_t a = 0, b = 1;
  getParameter(kInPoint)->getValue(a);
  getParameter(kOutPoint)->getValue(b);
  // The points may be crossed: in 800 and out 200 give the loop 200 to 800. The result is not cut
  // to the memory here; processPlain() does that for the count in force.
  int32_t in = std::min(a, b), out = std::max(a, b);
  const double outMax = getParameter(kOutPoint)->getRangeMax();
  if (in < 0 && double(out) > outMax) {
    logErrorf("%s out of bound [%u;%u] %g", getName().c_str(), unsigned(uint32_t(in)),
              unsigned(uint32_t(out)), outMax);
  }
  // An empty loop would leave the wrap arithmetic with length 0, so it is widened to one step: 5
  // and 5 become 5 to 6. At the int32_t maximum the in point moves down instead, as in + 1 would
  // overflow.
  if (in == out) {
    if (in == 2147483647) --in;
    out = in + 1;
  }
  loop_.store(packBuffer2Loop(in, out), std::memory_order_release);
}

void BasicAudioBuffer2::dspSettingsChanged() {
  // Audio is stopped: the memory is rebuilt, cleared, for the new rate.
  memory_.release();
  // As the memory is now empty, the resize below is bound to allocate anew. The heads restart at
  // zero because the contents they pointed into are gone.
  allocatedMs_ = 0.0;
  resizeBuffer();
  playPosition_.store(0.0, std::memory_order_relaxed);
  recordPosition_.store(0, std::memory_order_relaxed);
  if (provider_) provider_->notifyDataChanged();
}

void BasicAudioBuffer2::lockWaiting() {
  while (!lock_.tryLock()) sleepMilliseconds(10);
}

// Brings the memory, n_ and the loop ranges to the size parameter. With keepLoop the loop points
// are kept as far as they fit; without it the loop becomes the whole buffer. It may sleep for the
// lock, so the processing thread must not call it.
void BasicAudioBuffer2::resizeBuffer(bool keepLoop) {
  Parameter* size = getParameter(kSizeMs);
  double v = kBuffer2DefaultMs;
  size->getValue(v);
  if (!(v >= size->getMin() && v <= size->getMax())) {
    // Back to the size in force; before the first allocation (a damaged board) to the default,
    // which is then allocated.
    const double back = memory_.empty() ? kBuffer2DefaultMs : appliedMs_;
    setParameterDouble(size, back);
    fireParameterUpdate(size, true);
    if (!memory_.empty()) return;
    v = back;
  }
  int32_t n = samplesFor(v);
  appliedMs_ = v;
  // A smaller size keeps the allocation, and allocatedMs_ with it, so growing back up to that size
  // needs neither the lock nor new memory.
  if (!memory_.empty() && v <= allocatedMs_) {
    n_.store(n, std::memory_order_release);
  } else {
    lockWaiting();
    if (memory_.allocate(channels_, n)) {
      allocatedMs_ = v;
    } else {
      logErrorf("%s: no memory for %.0f ms", getName().c_str(), v);
      allocatedMs_ = 0.0;
      // A count of 0 keeps both process variants from touching any channel, and makes the test
      // below return before loop ranges would be computed from it.
      n = 0;
    }
    n_.store(n, std::memory_order_release);
    lock_.unlock();
  }
  if (n < kBuffer2MinSamples) return;
  setLoopRanges(n);
  Parameter* in = getParameter(kInPoint);
  Parameter* out = getParameter(kOutPoint);
  if (keepLoop) {
    int32_t a = 0, b = 1;
    in->getValue(a);
    out->getValue(b);
    // The two limits lie one apart, so a loop wholly beyond the end still stays valid: 5000 to
    // 6000 in 1000 samples becomes 998 to 999.
    setParameterInt(in, std::clamp(a, 0, n - 2));
    setParameterInt(out, std::clamp(b, 1, n - 1));
    recomputeLoop();
    return;
  }
  // Both values are in place before the single update is fired, since recomputeLoop() reads the
  // points as a pair.
  setParameterInt(in, 0);
  setParameterInt(out, n - 1);
  fireParameterUpdate(out, true);
}

// Waits for the lock by sleeping, so it is for callers off the processing thread. process()
// already holds the lock and zeroes through clearTriggered().
void BasicAudioBuffer2::clearBuffer() {
  lockWaiting();
  memory_.zero();
  dataChanged_.store(true, std::memory_order_release);
  lock_.unlock();
}

double BasicAudioBuffer2::sampleAt(uint32_t j, int64_t k) const {
  if (memory_.empty() || j >= channels_ || k < 0 || k >= memory_.stride()) return 0.0;
  return memory_.channel(j)[k];
}

void BasicAudioBuffer2::process() {
  const uint32_t blockSize = getDSPInfo()->bufferSize;
  // When the lock is busy the block is silent, but the value ports still carry the count and, in
  // the complex variant, the loop points, in port order. The heads stay where they are, so the
  // plain variant resumes from the same position.
  if (!lock_.tryLock()) {
    const int32_t n = n_.load(std::memory_order_acquire);
    for (uint32_t j = 0; j < channels_; ++j)
      std::memset(sampleOutput(j), 0, blockSize * sizeof(double));
    const uint32_t values = complex_ ? 3 : 1;
    const double shown[3] = {double(n), double(loopIn()), double(loopOut())};
    for (uint32_t o = 0; o < values; ++o)
      std::fill_n(sampleOutput(channels_ + o), blockSize, shown[o]);
    recordScale_.store(0.0f, std::memory_order_relaxed);
    playScale_.store(0.0f, std::memory_order_relaxed);
    return;
  }
  if (complex_)
    processComplex(blockSize);
  else
    processPlain(blockSize);
  lock_.unlock();
}

// Called with lock_ held by process(). The immediate form counts as a recording, so finishBlock()
// reports changed data. The deferred form mutes the rest of this block through `clearing` and
// later blocks through clearPending_, for as long as that stays set.
void BasicAudioBuffer2::clearTriggered(bool immediate, bool& clearing, bool& recorded) {
  if (immediate) {
    memory_.zero();
    recorded = true;
  } else {
    clearing = true;
    clearPending_.store(true, std::memory_order_release);
  }
}

void BasicAudioBuffer2::finishBlock(double play, int64_t record, bool played, bool recorded) {
  playPosition_.store(play, std::memory_order_relaxed);
  recordPosition_.store(record, std::memory_order_relaxed);
  // The flags are only raised here, so a quiet block cannot wipe out a change that has not been
  // picked up yet. The two scales, by contrast, are rewritten with each block.
  if (recorded) dataChanged_.store(true, std::memory_order_release);
  if (played) contextChanged_.store(true, std::memory_order_release);
  recordScale_.store(recorded ? 1.0f : 0.0f, std::memory_order_relaxed);
  playScale_.store(played ? 1.0f : 0.0f, std::memory_order_relaxed);
}

void BasicAudioBuffer2::processPlain(uint32_t blockSize) {
  const uint32_t c = channels_;
  const int32_t n = memory_.empty() ? 0 : n_.load(std::memory_order_acquire);
  double* count = sampleOutput(c);
  std::fill_n(count, blockSize, double(n));
  if (n < kBuffer2MinSamples) {
    for (uint32_t j = 0; j < c; ++j) std::memset(sampleOutput(j), 0, blockSize * sizeof(double));
    return;
  }
  // The loop inside the memory in force (a size set but not yet applied may have moved it on).
  const uint64_t loop = loop_.load(std::memory_order_acquire);
  // Limiting `in` to n - 2 first means in + 1 still lies inside the memory. With n = 1000, a loop
  // of 2000 to 3000 becomes 998 to 999, and 5 to 4000 becomes 5 to 999.
  const int32_t in = std::min(int32_t(loop >> 32), n - 2);
  const int32_t out = std::max(std::min(int32_t(uint32_t(loop)), n - 1), in + 1);
  const double lo = double(in), hi = double(out);
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  const bool immediate = immediate_.load(std::memory_order_relaxed);
  bool clearing = clearPending_.load(std::memory_order_acquire);
  const double* gate = sampleInput(c);
  const double* speed = sampleInput(c + 1);
  const bool speedConnected = isPortConnected(kSideInput, c + 1);
  const double* recordGate = sampleInput(c + 2);
  const double* clear = sampleInput(c + 3);
  double p = playPosition_.load(std::memory_order_relaxed);
  int64_t w = recordPosition_.load(std::memory_order_relaxed);
  bool played = false, recorded = false;
  for (uint32_t i = 0; i < blockSize; ++i) {
    // An unconnected speed port means normal speed, whatever its input block holds.
    const double v = speedConnected ? speed[i] : 1.0;
    // The head moves even while the gate is closed or a clear is waiting, so opening the gate
    // joins a running loop. It steps before the read: from 0 at speed 1 the first sample read is
    // at 1.
    p = v < 0.0 ? advanceBuffer2Backward(p, v, lo, hi) : advanceBuffer2Forward(p, v, lo, hi);
    if (gate[i] == 1.0 && !clearing) {
      played = true;
      for (uint32_t j = 0; j < c; ++j)
        sampleOutput(j)[i] = readBufferSample(mode, memory_.channel(j), p);
    } else {
      for (uint32_t j = 0; j < c; ++j) sampleOutput(j)[i] = 0.0;
    }
    if (recordGate[i] == 1.0) {
      recorded = true;
      // Recording runs through the whole buffer and ignores the loop. The wrap is checked just
      // before the write, so it also catches a head left beyond the end when the count shrank.
      if (w >= n || w < 0) w = 0;
      for (uint32_t j = 0; j < c; ++j)
        writeGuardedSample(memory_.channel(j), n, w, sampleInput(j)[i]);
      ++w;
    }
    if (clear[i] == 1.0) clearTriggered(immediate, clearing, recorded);
  }
  finishBlock(p, w, played, recorded);
}

void BasicAudioBuffer2::processComplex(uint32_t blockSize) {
  const uint32_t c = channels_;
  const int32_t n = memory_.empty() ? 0 : n_.load(std::memory_order_acquire);
  // The loop points are only passed on to the outputs in this variant; they do not limit playback
  // or recording.
  const double loopInValue = double(loopIn()), loopOutValue = double(loopOut());
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  const bool immediate = immediate_.load(std::memory_order_relaxed);
  bool clearing = clearPending_.load(std::memory_order_acquire);
  const double* gate = sampleInput(c);
  const double* play = sampleInput(c + 1);
  const double* recordGate = sampleInput(c + 2);
  const double* record = sampleInput(c + 3);
  const double* clear = sampleInput(c + 4);
  double p = playPosition_.load(std::memory_order_relaxed);
  int64_t k = recordPosition_.load(std::memory_order_relaxed);
  bool played = false, recorded = false;
  for (uint32_t i = 0; i < blockSize; ++i) {
    const double q = record[i];
    // Truncation toward zero; values beyond 32 bits (and not-a-number) hold no sample.
    k = q > -2147483649.0 && q < 2147483648.0 ? int64_t(int32_t(q)) : -1;
    p = play[i];
    // With no memory n is 0, so no position passes the range test and channel() is not reached. A
    // position that is not a number fails it as well.
    if (gate[i] == 1.0 && p >= 0.0 && p < double(n) && !clearing) {
      played = true;
      for (uint32_t j = 0; j < c; ++j)
        sampleOutput(j)[i] = readBufferSample(mode, memory_.channel(j), p);
    } else {
      for (uint32_t j = 0; j < c; ++j) sampleOutput(j)[i] = 0.0;
    }
    // k was truncated toward zero, so -0.5 records into entry 0, while -1 and anything lower
    // records nothing.
    if (recordGate[i] == 1.0 && k >= 0 && k < n) {
      recorded = true;
      for (uint32_t j = 0; j < c; ++j)
        writeGuardedSample(memory_.channel(j), n, k, sampleInput(j)[i]);
    }
    sampleOutput(c)[i] = double(n);
    sampleOutput(c + 1)[i] = loopInValue;
    sampleOutput(c + 2)[i] = loopOutValue;
    if (clear[i] == 1.0) clearTriggered(immediate, clearing, recorded);
  }
  // Publishes the positions of the last sample even if both gates were closed, so p and k may lie
  // outside the memory.
  finishBlock(p, k, played, recorded);
}

void BasicAudioBuffer2::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.push_back(kBuffer2SizeCommand);
  out.push_back(kBuffer2FileCommand);
  out.push_back(kBuffer2ClearCommand);
}

bool BasicAudioBuffer2::getOSCCommandHelp(const std::string& name, std::string& out) {
  // The base class answers first; the names below are tried only if it does not know the command.
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name == kBuffer2SizeCommand) {
    out = "Set the buffer size for recording (in ms) :\n[float|int]";
  } else if (name == kBuffer2FileCommand) {
    out = "Set the filename for recording:\n[string]";
  } else if (name == kBuffer2ClearCommand) {
    out = "Clear the buffer";
  } else {
    return false;
  }
  return true;
}

void BasicAudioBuffer2::executeOSCCommand(const std::string& address,
                                          const std::vector<OSCCommandArgument>& arguments) {
  std::string command;
  if (!lastAddressComponent(address, command)) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  if (command == kBuffer2SizeCommand) {
    if (arguments.empty()) return;
    Parameter* size = getParameter(kSizeMs);
    if (arguments[0].kind == OSCCommandArgument::kInt)
      setParameterInt(size, arguments[0].intValue);
    else if (arguments[0].kind == OSCCommandArgument::kFloat)
      setParameterFloat(size, arguments[0].floatValue);
    // The value goes in unchecked here: the update takes the usual path of a size edit, and
    // resizeBuffer() tests the range.
    fireParameterUpdate(size, true);
  } else if (command == kBuffer2FileCommand) {
    if (arguments.empty() || arguments[0].kind != OSCCommandArgument::kString) return;
    std::string resolved;
    // What is stored is the resolved path, not the text that was sent; a refused path leaves the
    // File parameter as it was.
    if (!checkRemoteFilePath(arguments[0].stringValue, UserPathUse::Write,
                             getTypeName() + ": " + kBuffer2FileCommand, resolved)) {
      return;
    }
    Parameter* file = getParameter(kFile);
    setParameterText(file, resolved);
    fireParameterUpdate(file, true);
    return;
  } else if (command == kBuffer2ClearCommand) {
    // The immediate form waits for the lock on the calling thread. The other only sets the flag,
    // and process() keeps playback silent while it is set.
    if (immediate_.load(std::memory_order_relaxed))
      clearBuffer();
    else
      clearPending_.store(true, std::memory_order_release);
  }
  Zimble::executeOSCCommand(address, arguments);
}

}  // namespace korvane
