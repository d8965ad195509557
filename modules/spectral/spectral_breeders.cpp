#include "modules/spectral/spectral_breeders.h"

#include <algorithm>
#include <cstring>

#include "model/control_types.h"
#include "model/dsp_buffers.h"
#include "modules/spectral/spectral_frame_access.h"
#include "runtime/random.h"

namespace korvane {

namespace {
constexpr double kSpectralBreedersLargestFloat = 3.4028234663852886e38;
std::atomic<SpectralVariableEditorFactory> spectralVariableEditors{nullptr};
}  // namespace

// ---- breeders ----

SpectralBreeder::SpectralBreeder(PortKind kind, const char* typeId, const char* typeName)
    : SpectralFrameZimble(typeId, typeName), kind_(kind) {
  setPortCounts(kind, 2, 1);
  addRealParameter(0, "Breed Ratio", 0.5, kControlSlider, "", 3, 0.0, 1.0, 0.01);
  insertParameter(new Parameter(this, 1, "Crazy Genetics", false, kControlToggle, true,
                                kScalingLinear));
}

void SpectralBreeder::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) ratio_.store(realValue(0), std::memory_order_relaxed);
  if (id == kParamAll || id == 1) crazy_.store(boolValue(1), std::memory_order_relaxed);
}

void SpectralBreeder::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  float* const* a = spectralInputFrames(*this, kind_, 0);
  float* const* b = spectralInputFrames(*this, kind_, 1);
  float* const* out = spectralOutputFrames(*this, kind_, 0);
  const bool crazy = crazy_.load(std::memory_order_relaxed);
  const float ratio = float(ratio_.load(std::memory_order_relaxed));
  for (uint32_t f = 0; f < frames; ++f) {
    const float* x = a[f];
    const float* y = b[f];
    float* o = out[f];
    if (crazy) {
      for (uint32_t k = 0; k < bins; ++k) {
        const float r = random01f();
        o[k] = (1.0f - r) * y[k] + r * x[k];
      }
    } else {
      for (uint32_t k = 0; k < bins; ++k) o[k] = (1.0f - ratio) * y[k] + ratio * x[k];
    }
  }
}

FrequencyBreeder::FrequencyBreeder()
    : SpectralBreeder(PortKind::Frequency, "com.korvane.FrequencyBreeder", "Frequency Breeder") {}

MagnitudeBreeder::MagnitudeBreeder()
    : SpectralBreeder(PortKind::Magnitude, "com.korvane.MagnitudeBreeder", "Magnitude Breeder") {}

// ---- buffers ----

SpectralBuffer::SpectralBuffer(PortKind kind, const char* typeId, const char* typeName)
    : SpectralFrameZimble(typeId, typeName), kind_(kind) {
  setPortCounts(kind, 1, 1);
  Parameter* mode = addRealParameter(0, "Buffer Mode", 0.0, kControlChoice, "", 0, 0.0, 2.0, 1.0);
  mode->addChoices({"Bypass", "Capture", "Playback"});
  addRealParameter(1, "Buffer Size", 5.0, kControlSlider, "s", 3, 0.0, 5.0, 0.01);
}

SpectralBuffer::~SpectralBuffer() { freeStorage(); }

int32_t SpectralBuffer::capacityFor(double sampleRate, uint32_t bins) {
  if (bins == 0) return 0;
  const int32_t samples = int32_t(sampleRate * 5.0);
  return int32_t(float(samples) / float(bins));
}

void SpectralBuffer::allocateStorage() {
  freeStorage();
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  bins_ = dsp->binCount;
  frames_ = dsp->framesPerBlock;
  capacity_ = capacityFor(dsp->sampleRate, bins_);
  const size_t floats = size_t(frames_) * size_t(capacity_ > 0 ? capacity_ : 0) * bins_;
  if (floats == 0) return;
  storage_ = alignedAllocArray<float>(floats);
  // Entries never captured play back as silence.
  if (storage_ != nullptr) std::memset(storage_, 0, floats * sizeof(float));
}

void SpectralBuffer::freeStorage() {
  alignedFreeIfSet(storage_);
  storage_ = nullptr;
}

void SpectralBuffer::computeLength() {
  const double l = double(capacity_) * (realValue(1) * 0.2);
  // Inside 0 ... C also for a size set beyond its range.
  const int32_t length = l > 0.0 ? int32_t(std::min(l, double(capacity_))) : 0;
  length_.store(length, std::memory_order_relaxed);
}

void SpectralBuffer::initialize() { allocateStorage(); }

void SpectralBuffer::dspSettingsChanged() {
  allocateStorage();
  computeLength();
  position_ = 0;
}

void SpectralBuffer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) mode_.store(intValue(0), std::memory_order_relaxed);
  if (id == kParamAll || id == 1) computeLength();
}

void SpectralBuffer::process() {
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  const int32_t length = length_.load(std::memory_order_relaxed);
  if (mode != previousMode_ || position_ >= length || position_ > capacity_) position_ = 0;
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  const size_t bytes = size_t(bins) * sizeof(float);
  // Without storage for this entry (allocation failed, no entries) nothing is stored or read.
  const bool stored = storage_ != nullptr && position_ < capacity_ && bins == bins_;
  float* const* in = spectralInputFrames(*this, kind_, 0);
  float* const* out = spectralOutputFrames(*this, kind_, 0);
  for (uint32_t f = 0; f < frames; ++f) {
    switch (mode) {
      case kCapture:
        if (stored && f < frames_) std::memcpy(entry(f, position_), in[f], bytes);
        std::memcpy(out[f], in[f], bytes);
        break;
      case kPlayback:
        if (stored && f < frames_) {
          std::memcpy(out[f], entry(f, position_), bytes);
        } else {
          std::memset(out[f], 0, bytes);
        }
        break;
      case kBypass:
        std::memcpy(out[f], in[f], bytes);
        break;
      default:
        break;
    }
  }
  previousMode_ = mode;
  if (mode != kBypass) ++position_;
}

FrequencyBuffer::FrequencyBuffer()
    : SpectralBuffer(PortKind::Frequency, "com.korvane.FrequencyBuffer", "Frequency Buffer") {}

MagnitudeBuffer::MagnitudeBuffer()
    : SpectralBuffer(PortKind::Magnitude, "com.korvane.MagnitudeBuffer", "Magnitude Buffer") {}

// ---- variables ----

void setSpectralVariableEditorFactory(SpectralVariableEditorFactory factory) {
  spectralVariableEditors.store(factory, std::memory_order_release);
}

SpectralVariable::SpectralVariable(PortKind kind, const char* typeId, const char* typeName,
                                   double userMax)
    : SpectralFrameZimble(typeId, typeName), kind_(kind) {
  setPortCounts(kind, 0, 1);
  Parameter* value = addRealParameter(0, "Value", 0.0, kControlSlider, "", 5,
                                      -kSpectralBreedersLargestFloat,
                                      kSpectralBreedersLargestFloat, 0.01);
  value->setRangeMin(0.0);
  value->setRangeMax(userMax);
  value->setDefaultRange(0.0, userMax);
}

ContainedGUI* SpectralVariable::createContainedGUI(void* parentWindow) {
  if (SpectralVariableEditorFactory make = spectralVariableEditors.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

void SpectralVariable::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) value_.store(realValue(0), std::memory_order_relaxed);
}

void SpectralVariable::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  float* const* out = spectralOutputFrames(*this, kind_, 0);
  if (frames == 0 || bins == 0) return;
  const double v = value_.load(std::memory_order_relaxed);
  if (v == double(out[0][0])) return;
  const float fill = float(v);
  for (uint32_t f = 0; f < frames; ++f) std::fill(out[f], out[f] + bins, fill);
}

FrequencyVariable::FrequencyVariable()
    : SpectralVariable(PortKind::Frequency, "com.korvane.FrequencyVariable", "Frequency Variable",
                       10000.0) {}

MagnitudeVariable::MagnitudeVariable()
    : SpectralVariable(PortKind::Magnitude, "com.korvane.MagnitudeVariable", "Magnitude Variable",
                       1.0) {}

}  // namespace korvane
