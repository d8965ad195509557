/*
 * Filters a signal by direct summation over up to 4096 taps and keeps those taps in step with the
 * parameters. Tap changes enter through parameterChanged, which writes raw_, the taps as set, and
 * active_, where applyFade scales the tail; step reads only active_. Choosing another file fires
 * updates for the length and the points instead of writing the arrays. process and processOneValue
 * share one input history through step, so changing between them keeps the filter's past.
 */
#include "modules/utility/fir_table.h"

#include <algorithm>
#include <cmath>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/dsp_buffers.h"
#include "model/parameter_range.h"

namespace korvane {

namespace {
constexpr int32_t kFIRTableMediaButton = 8;
std::atomic<FIRTablePanelFactory> gFIRTablePanelFactory{nullptr};
}  // namespace

void setFIRTablePanelFactory(FIRTablePanelFactory factory) {
  gFIRTablePanelFactory.store(factory, std::memory_order_release);
}

ContainedGUI* FIRTable::createContainedGUI(void* parentWindow) {
  if (FIRTablePanelFactory make = gFIRTablePanelFactory.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

FIRTable::FIRTable() {
  setTypeId(kTypeId);
  setTypeName("FIR Table");
  setName("FIR Table");
  setPortCounts(PortKind::Sample, 1, 2);
  setFlags(kDefaultFlags | kFlagCombined);
  history_ = alignedAllocZeroed<double>(2 * size_t(kPoints));
  raw_ = alignedAllocZeroed<double>(kPoints);
  active_ = alignedAllocZeroed<double>(kPoints);
  // A point's id equals its tap index, which lets parameterChanged address the arrays with the id.
  // The defaults, 1 for point 0 and 0 for the rest, form a unit impulse that passes the input
  // unchanged.
  for (int32_t i = 0; i < kPoints; ++i) {
    insertParameter(new Parameter(this, i, "Point " + std::to_string(i), i == 0 ? 1.0 : 0.0,
                                  kControlSlider, true, "", 6, -1.0, 1.0, 0.01, kScalingLinear,
                                  ""));
  }
  audioFile_ = insertParameter(new Parameter(this, kAudioFile, "Audio File", kNoFile,
                                             kControlChoice, true, "", kScalingLinear));
  audioFile_->setAttribute("isMediaPoolAudio", "1");
  // The entry for no file comes first, at index 0; mediaRemoved relies on that place.
  std::vector<std::string> choices{kNoFile};
  MediaPool* pool = MediaPool::instance();
  std::vector<std::string> paths;
  pool->getFileNames(kMediaAudio, paths);
  for (const std::string& path : paths) choices.push_back(pool->nameForPath(path));
  audioFile_->addChoices(choices);
  audioFile_->setValue(std::string(kNoFile));
  Parameter* shortcut = insertParameter(
      new Parameter(this, kMediaPoolShortcut, "MediaPool Shortcut", 0.0, kFIRTableMediaButton,
                    false, "", 3, 0.0, 1.0, 0.01, kScalingLinear, ""));
  shortcut->setSecondExposed(true);
  insertParameter(new Parameter(this, kLength, "Length", int32_t(kPoints), kControlSlider, true, "",
                                1, kPoints, kScalingSteps));
  insertParameter(new Parameter(this, kFadeOut, "Fade out impulse", false, kControlToggle, true,
                                kScalingLinear));
  // Joining comes last because mediaAdded and mediaRemoved use audioFile_ without a null check.
  pool->addListener(this, kMediaAudio);
}

FIRTable::~FIRTable() {
  MediaPool::instance()->removeListener(this, kMediaAudio);
  alignedFreeIfSet(history_);
  alignedFreeIfSet(raw_);
  alignedFreeIfSet(active_);
}

void FIRTable::describePorts() {
  setPortName(kSideInput, 0, "Audio Input");
  setPortName(kSideOutput, 0, "Audio Output");
  setPortName(kSideOutput, 1, "Latency in samples");
}

// ---------------------------------------------------------------- parameters

double FIRTable::realOf(int32_t id) {
  float value = 0.0f;
  if (Parameter* p = getParameter(id)) p->getValue(value);
  return double(value);
}

int32_t FIRTable::lengthParameter() {
  int32_t value = kPoints;
  if (Parameter* p = getParameter(kLength)) p->getValue(value);
  return std::clamp(value, int32_t(1), kPoints);
}

bool FIRTable::readPoolFile(const std::string& name, std::vector<double>& samples) {
  MediaPool* pool = MediaPool::instance();
  const std::string path = pool->pathForName(name);
  if (path.empty()) return false;
  // The use keeps the file loaded while it is read.
  MediaFile* file = pool->acquire(path);
  auto* audio = dynamic_cast<KxAudioFile*>(file);
  const bool usable = audio != nullptr && audio->channelCount() > 0;
  if (usable) {
    const uint32_t m = std::min(audio->frameCount(), uint32_t(kPoints));
    const double* data = audio->channelData(0);
    samples.assign(data, data + m);
  }
  // A file obtained is given back even when it is no audio file or has no channel.
  if (file != nullptr) pool->removeRef(path);
  return usable;
}

// The file's samples become the points (each fired, so links and the board follow) and its
// frame count the length.
void FIRTable::loadFileIntoParameters(const std::string& name) {
  std::vector<double> samples;
  if (!readPoolFile(name, samples)) return;
  const int32_t m = int32_t(samples.size());
  // The length goes first so that the fade run for each point change already counts from the new
  // end. A file without frames gives length 1 and all points 0.
  if (Parameter* length = getParameter(kLength)) {
    setParameterInt(length, std::max(m, int32_t(1)));
    fireParameterUpdate(length, true);
  }
  for (int32_t i = 0; i < kPoints; ++i) {
    Parameter* point = getParameter(i);
    setParameterDouble(point, i < m ? samples[size_t(i)] : 0.0);
    fireParameterUpdate(point, true);
  }
}

// With "Fade out impulse" on, the last fade length of the taps before the length end are
// scaled down by the quarter-sine ramp of the DSP configuration.
void FIRTable::applyFade() {
  if (!getParameter(kFadeOut)) return;
  bool on = false;
  getParameter(kFadeOut)->getValue(on);
  const DSPInfo* dsp = getDSPInfo();
  if (!on || dsp == nullptr || dsp->fadeTable == nullptr) return;
  const int32_t d = int32_t(dsp->fadeLength);
  const int32_t L = length_.load(std::memory_order_relaxed);
  // Reading raw_ and writing active_ keeps repeated calls from fading a tap twice. With L = 1000
  // and d = 288, taps 712 to 999 use table entries 0 to 287; with L = 100 the loop starts at tap 0
  // and entry 188, so a short response gets only the end of the ramp.
  for (int32_t i = std::max(L - d, 0); i < L; ++i) {
    active_[i] = (1.0 - dsp->fadeTable[i - L + d]) * raw_[i];
  }
}

void FIRTable::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) {
    // A full reload takes the points first and then lets a newly named file override them,
    // straight in the arrays and without firing updates. With an unchanged name the points stand,
    // so edits made after loading a file survive.
    for (int32_t i = 0; i < kPoints; ++i) raw_[i] = active_[i] = realOf(i);
    length_.store(lengthParameter(), std::memory_order_relaxed);
    std::string name;
    audioFile_->getValue(name);
    if (name != appliedFile_) {
      std::vector<double> samples;
      if (readPoolFile(name, samples)) {
        for (int32_t i = 0; i < kPoints; ++i) {
          raw_[i] = active_[i] = i < int32_t(samples.size()) ? samples[size_t(i)] : 0.0;
        }
      }
    }
    appliedFile_ = name;
    applyFade();
  } else if (id >= 0 && id < kPoints) {
    // This writes the unfaded value, so the fade has to run again in case the tap lies in its
    // range.
    raw_[id] = active_[id] = realOf(id);
    applyFade();
  } else if (id == kAudioFile) {
    std::string name;
    audioFile_->getValue(name);
    if (name != appliedFile_) {
      // The name is noted before loading, so another update with the same name, even one arriving
      // while the points are fired, does not load again.
      appliedFile_ = name;
      loadFileIntoParameters(name);
    }
    applyFade();
  } else if (id == kLength) {
    length_.store(lengthParameter(), std::memory_order_relaxed);
  } else if (id == kFadeOut) {
    bool on = false;
    getParameter(kFadeOut)->getValue(on);
    if (on) {
      applyFade();
    } else {
      std::copy(raw_, raw_ + kPoints, active_);
    }
  }
}

void FIRTable::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  audioFile_->addChoice(name);
  resetParameterChoices(audioFile_);
}

void FIRTable::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  std::string chosen;
  audioFile_->getValue(chosen);
  audioFile_->removeChoice(name);
  resetParameterChoices(audioFile_);
  if (chosen == name) {
    setParameterInt(audioFile_, 0);
    fireParameterUpdate(audioFile_, true);
  }
}

// ---------------------------------------------------------------- filtering

// y = sum over k < length of active[k] x (the input k samples ago).
double FIRTable::step(double input, int32_t length) {
  // Stepping down makes history_[position_ + k] the input k samples ago. After 0 comes 4095; from
  // there the longest read ends at index 8190, inside the 8192 values, so the sum needs no wrap
  // test.
  position_ = position_ == 0 ? uint32_t(kPoints) - 1 : position_ - 1;
  history_[position_] = input;
  history_[position_ + kPoints] = input;
  const double* x = history_ + position_;
  const double* h = active_;
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int32_t k = 0;
  // Four partial sums take the products in groups: a length of 10 needs two rounds for taps 0 to 7
  // and leaves 8 and 9 to the loop below. Another grouping would change the rounding of the
  // result.
  for (; k + 4 <= length; k += 4) {
    s0 += h[k] * x[k];
    s1 += h[k + 1] * x[k + 1];
    s2 += h[k + 2] * x[k + 2];
    s3 += h[k + 3] * x[k + 3];
  }
  for (; k < length; ++k) s0 += h[k] * x[k];
  return (s0 + s1) + (s2 + s3);
}

void FIRTable::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  // Read once, so the taps summed and the latency reported agree throughout the block; 4096 taps
  // report 2048 samples and a single tap 0.
  const int32_t L = length_.load(std::memory_order_relaxed);
  const double latency = double(L >> 1);
  const double* in = sampleInput(0);
  double* out = sampleOutput(0);
  double* late = sampleOutput(1);
  for (uint32_t i = 0; i < n; ++i) {
    late[i] = latency;
    out[i] = step(in[i], L);
  }
}

void FIRTable::processOneValue() {
  const int32_t L = length_.load(std::memory_order_relaxed);
  outputValue(1) = double(L >> 1);
  outputValue(0) = step(inputValue(0), L);
}

}  // namespace korvane
