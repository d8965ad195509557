#include "modules/spectral/spectral_transforms.h"

#include <algorithm>
#include <cstdio>

#include "model/control_types.h"
#include "modules/spectral/spectral_frame_access.h"

namespace korvane {

// ---- gates ----

SpectralBandGate::SpectralBandGate(PortKind kind, const char* typeId, const char* typeName)
    : SpectralFrameZimble(typeId, typeName), kind_(kind) {
  setPortCounts(kind, 1, 1);
}

void SpectralBandGate::process() {
  const float read[2] = {float(realValueOf(boundParameters_[0])),
                         float(realValueOf(boundParameters_[1]))};
  const float lo = std::min(bounds_[0], bounds_[1]);
  const float hi = std::max(bounds_[0], bounds_[1]);
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  float* const* in = spectralInputFrames(*this, kind_, 0);
  float* const* out = spectralOutputFrames(*this, kind_, 0);
  for (uint32_t f = 0; f < frames; ++f) {
    const float* x = in[f];
    float* y = out[f];
    for (uint32_t k = 0; k < bins; ++k) y[k] = lo <= x[k] && x[k] <= hi ? x[k] : 0.0f;
  }
  bounds_[0] = read[0];
  bounds_[1] = read[1];
}

FrequencyGate::FrequencyGate()
    : SpectralBandGate(PortKind::Frequency, "com.korvane.FrequencyGate", "Frequency Gate") {
  boundParameters_[0] =
      addRealParameter(0, "Bound 1", 0.0, kControlSlider, "Hz", 3, 0.0, 96000.0, 0.01);
  boundParameters_[1] =
      addRealParameter(1, "Bound 2", 96000.0, kControlSlider, "Hz", 3, 0.0, 96000.0, 0.01);
}

// Both bounds reach up to the Nyquist frequency, which "Bound 2" starts at.
void FrequencyGate::initialize() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  const double nyquist = dsp->nyquist;
  for (int32_t id : {0, 1})
    if (Parameter* p = getParameter(id)) p->setMax(nyquist);
  if (Parameter* upper = getParameter(1)) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", nyquist);
    upper->setDefaultText(text);
    double value = 0.0;
    upper->getValue(value);
    if (value > nyquist) upper->setValue(nyquist);
  }
}

void FrequencyGate::dspSettingsChanged() { initialize(); }

MagnitudeGate::MagnitudeGate()
    : SpectralBandGate(PortKind::Magnitude, "com.korvane.MagnitudeGate", "Magnitude Gate") {
  boundParameters_[0] = addRealParameter(0, "Bound 1", 0.0, kControlSlider, "", 3, 0.0, 1.0, 0.01);
  boundParameters_[1] = addRealParameter(1, "Bound 2", 1.0, kControlSlider, "", 3, 0.0, 1.0, 0.01);
}

// ---- inversion ----

FrequencyInversion::FrequencyInversion()
    : SpectralFrameZimble("com.korvane.FrequencyInversion", "Frequency Inversion") {
  setPortCounts(PortKind::Frequency, 1, 1);
  setEditorKind(2);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
}

void FrequencyInversion::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  for (uint32_t f = 0; f < frames; ++f) {
    const float* x = frequencyInput(0)[f];
    float* y = frequencyOutput(0)[f];
    float top = 0.0f;
    for (uint32_t k = 0; k < bins; ++k) top = x[k] > top ? x[k] : top;
    for (uint32_t k = 0; k < bins; ++k) y[k] = top - x[k];
  }
}

// ---- scalers ----

FrequencyScaler::FrequencyScaler() : SpectralFrameZimble("com.korvane.PitchScaler", "Pitch Scaler") {
  setPortCounts(PortKind::Frequency, 1, 1);
  setPortCounts(PortKind::Magnitude, 1, 1);
  addRealParameter(0, "Scale", 1.0, kControlSlider, "x", 3, 0.0, 2.0, 0.01);
}

void FrequencyScaler::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) scale_.store(realValue(0), std::memory_order_relaxed);
}

void FrequencyScaler::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  const float s = float(scale_.load(std::memory_order_relaxed));
  const float q = s > 0.0f ? 1.0f / s : 10000.0f;
  const float limit = float(bins);
  for (uint32_t f = 0; f < frames; ++f) {
    const float* inF = frequencyInput(0)[f];
    const float* inM = magnitudeInput(0)[f];
    float* outF = frequencyOutput(0)[f];
    float* outM = magnitudeOutput(0)[f];
    for (uint32_t j = 0; j < bins; ++j) {
      outF[j] = 0.0f;
      outM[j] = 0.0f;
      const float source = float(j) * q;
      if (!(source < limit)) continue;  // also a source too far to be an integer
      const uint32_t i = uint32_t(source);
      if (inM[i] > 0.0f) {
        outM[j] = inM[i];
        outF[j] = s * inF[i];
      }
      // Bins without a source of their own repeat the previous output bin.
      if (outF[j] == 0.0f && j > 0) {
        outF[j] = outF[j - 1];
        outM[j] = outM[j - 1];
      }
    }
  }
}

MagnitudeScaler::MagnitudeScaler()
    : SpectralFrameZimble("com.korvane.MagnitudeScaler", "Magnitude Scaler") {
  setPortCounts(PortKind::Magnitude, 1, 1);
  addRealParameter(0, "Scale", 1.0, kControlSlider, "x", 3, 0.0, 2.0, 0.01);
}

void MagnitudeScaler::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) scale_.store(realValue(0), std::memory_order_relaxed);
}

void MagnitudeScaler::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  const float s = float(scale_.load(std::memory_order_relaxed));
  for (uint32_t f = 0; f < frames; ++f) {
    const float* x = magnitudeInput(0)[f];
    float* y = magnitudeOutput(0)[f];
    for (uint32_t k = 0; k < bins; ++k) y[k] = s * x[k];
  }
}

// ---- shifters ----

SpectralShifter::SpectralShifter(PortKind kind, const char* typeId, const char* typeName)
    : SpectralFrameZimble(typeId, typeName), kind_(kind) {
  setPortCounts(kind, 1, 1);
  addRealParameter(0, "Horizontal Shift", 0.0, kControlSlider, "x", 3, -1.0, 1.0, 0.01);
  addRealParameter(1, "Vertical Shift", 0.0, kControlSlider, "", 3, -1.0, 1.0, 0.01);
}

void SpectralShifter::computeHorizontal() {
  horizontal_.store(float(spectralBins(*this)) * float(realValue(0)), std::memory_order_relaxed);
}

// One unit of a frequency shift is one bin spacing.
void SpectralShifter::computeVertical() {
  double v = realValue(1);
  if (kind_ == PortKind::Frequency) {
    const DSPInfo* dsp = getDSPInfo();
    v = dsp != nullptr && dsp->fftSize > 0 ? v * dsp->sampleRate / double(dsp->fftSize) : 0.0;
  }
  vertical_.store(float(v), std::memory_order_relaxed);
}

void SpectralShifter::dspSettingsChanged() {
  computeHorizontal();
  computeVertical();
}

void SpectralShifter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) computeHorizontal();
  if (id == kParamAll || id == 1) computeVertical();
}

void SpectralShifter::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const int32_t bins = int32_t(spectralBins(*this));
  // A value set beyond the range still rotates by at most one frame.
  const float h = std::clamp(horizontal_.load(std::memory_order_relaxed), -float(bins),
                             float(bins));
  const int32_t shift = h == h ? int32_t(h) : 0;
  const float v = vertical_.load(std::memory_order_relaxed);
  const float nyquist = getDSPInfo()->nyquistFloat;
  float* const* in = spectralInputFrames(*this, kind_, 0);
  float* const* out = spectralOutputFrames(*this, kind_, 0);
  const bool frequency = kind_ == PortKind::Frequency;
  for (uint32_t f = 0; f < frames; ++f) {
    const float* x = in[f];
    float* y = out[f];
    for (int32_t k = 0; k < bins; ++k) {
      int32_t j = shift + k;
      if (j < 0) {
        j += bins;
      } else if (j >= bins) {
        j -= bins;
      }
      const float value = x[k] + v;
      if (frequency) {
        y[j] = std::min(std::max(value, 0.0f), nyquist);
      } else {
        y[j] = value < 0.0f ? 0.0f : std::min(value, 1.0f);
      }
    }
  }
}

FrequencyShifter::FrequencyShifter()
    : SpectralShifter(PortKind::Frequency, "com.korvane.FrequencyShifter", "Frequency Shifter") {}

MagnitudeShifter::MagnitudeShifter()
    : SpectralShifter(PortKind::Magnitude, "com.korvane.MagnitudeShifter", "Magnitude Shifter") {}

// ---- stretchers ----

SpectralStretcher::SpectralStretcher(PortKind kind, const char* typeId, const char* typeName)
    : SpectralFrameZimble(typeId, typeName), kind_(kind) {
  setPortCounts(kind, 1, 1);
  addRealParameter(0, "Stretch", 1.0, kControlSlider, "x", 3, 0.0, 1.0, 0.01);
}

void SpectralStretcher::computePoints() {
  const double m = double(spectralBins(*this)) * realValue(0);
  // Truncated; values past the range (set without limits) stay inside 1 ... bins in process.
  int32_t points = m >= 1.0 && m < 2147483647.0 ? int32_t(m) : 1;
  points_.store(points, std::memory_order_relaxed);
}

uint32_t SpectralStretcher::pointsFor(uint32_t bins) const {
  const int32_t m = points_.load(std::memory_order_relaxed);
  return m < 1 ? 1u : std::min(uint32_t(m), bins);
}

void SpectralStretcher::dspSettingsChanged() { computePoints(); }

void SpectralStretcher::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) computePoints();
}

FrequencyStretcher::FrequencyStretcher()
    : SpectralStretcher(PortKind::Frequency, "com.korvane.FrequencyStretcher",
                        "Frequency Stretcher") {}

void FrequencyStretcher::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  if (bins == 0) return;
  const uint32_t points = pointsFor(bins);
  const float g = float(bins) / float(points);
  const float inverse = 1.0f / g;
  for (uint32_t f = 0; f < frames; ++f) {
    const float* x = frequencyInput(0)[f];
    float* y = frequencyOutput(0)[f];
    for (uint32_t m = 0; m < points; ++m) {
      const uint32_t v = uint32_t(float(m) * g);
      const uint32_t u = std::min(uint32_t(float(m + 1) * g), bins - 1);
      const float slope = (x[u] - x[v]) * inverse;
      for (uint32_t k = 0; float(k) < g && v + k < bins; ++k) y[v + k] = float(k) * slope + x[v];
    }
  }
}

MagnitudeStretcher::MagnitudeStretcher()
    : SpectralStretcher(PortKind::Magnitude, "com.korvane.MagnitudeStretcher",
                        "Magnitude Stretcher") {}

// The bins from M x S on keep what the output frame held.
void MagnitudeStretcher::process() {
  const uint32_t frames = spectralFramesPerBlock(*this);
  const uint32_t bins = spectralBins(*this);
  if (bins == 0) return;
  const uint32_t points = pointsFor(bins);
  const uint32_t segment = bins / points;
  const float inverse = 1.0f / float(segment);
  for (uint32_t f = 0; f < frames; ++f) {
    const float* x = magnitudeInput(0)[f];
    float* y = magnitudeOutput(0)[f];
    for (uint32_t j = 0; j < points; ++j) {
      const float c = x[j * segment];
      const float d = x[std::min((j + 1) * segment, bins - 1)];
      const float slope = (d - c) * inverse;
      for (uint32_t k = 0; k < segment; ++k) y[j * segment + k] = float(k) * slope + c;
    }
  }
}

}  // namespace korvane
