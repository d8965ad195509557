#include "modules/spectral/spectral_bin_delay.h"

#include <cmath>
#include <cstring>

#include "model/dsp_buffers.h"
#include "runtime/log.h"

namespace korvane {

SpectralBinDelay::SpectralBinDelay(bool roundsToPowerOfTwo)
    : SpectralUsingGraph(1), roundsToPowerOfTwo_(roundsToPowerOfTwo) {
  setTypeId(roundsToPowerOfTwo ? "com.korvane.SpectralBinDelay2" : "com.korvane.SpectralBinDelay");
  const char* name = roundsToPowerOfTwo ? "Bin Delay" : "Bin Delay (wrong)";
  setTypeName(name);
  setName(name);
  setPortCounts(PortKind::Frequency, 1, 1);
  setPortCounts(PortKind::Magnitude, 1, 1);
  createBinParameters(kBinParametersPerCurve, 5000.0);
}

SpectralBinDelay::~SpectralBinDelay() { freeHistory(); }

void SpectralBinDelay::initialize() {
  SpectralUsingGraph::initialize();
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || dsp->bufferSize == 0) return;
  // The analysis frames of five seconds.
  const double frames =
      std::ceil(dsp->sampleRate / double(dsp->bufferSize) * double(dsp->framesPerBlock) * 5.0);
  int64_t length = std::max<int64_t>(1, int64_t(frames));
  if (roundsToPowerOfTwo_) {
    int64_t rounded = 1;
    while (rounded < length) rounded *= 2;
    length = rounded;
  }
  historyLength_ = int32_t(length);
  unitsPerFrame_ = 5000.0f / float(historyLength_);
  framesPerUnit_ = 1.0f / unitsPerFrame_;
  nameFirstCurve("Delay for ");
  allocateHistory();
}

void SpectralBinDelay::allocateHistory() {
  freeHistory();
  const size_t bins = size_t(binCount());
  const size_t cells = size_t(historyLength_) * bins;
  delayFrames_ = alignedAllocArray<float>(bins);
  frequencyHistory_ = alignedAllocArray<float>(cells);
  magnitudeHistory_ = alignedAllocArray<float>(cells);
  if (delayFrames_ == nullptr || frequencyHistory_ == nullptr || magnitudeHistory_ == nullptr) {
    logErrorf("SpectralBinDelay: no memory for %d frames of %zu bins; the bins pass undelayed",
              historyLength_, bins);
    freeHistory();
  } else {
    std::memset(delayFrames_, 0, bins * sizeof(float));
    std::memset(frequencyHistory_, 0, cells * sizeof(float));
    std::memset(magnitudeHistory_, 0, cells * sizeof(float));
  }
  positionMask_ = historyLength_ - 1;
  writePosition_ = historyLength_ - 1;
}

void SpectralBinDelay::freeHistory() {
  alignedFreeIfSet(delayFrames_);
  alignedFreeIfSet(frequencyHistory_);
  alignedFreeIfSet(magnitudeHistory_);
  delayFrames_ = frequencyHistory_ = magnitudeHistory_ = nullptr;
}

void SpectralBinDelay::dspSettingsChanged() {
  releaseCurves();
  resetBinParameters();
  freeHistory();
  initialize();
  postLoad();
}

void SpectralBinDelay::start() {
  positionMask_ = historyLength_ - 1;
  writePosition_ = historyLength_ - 1;
}

float SpectralBinDelay::framesFor(float value) const {
  const float frames = value * framesPerUnit_;
  if (!(frames > 0.0f)) return 0.0f;
  const float longest = float(historyLength_ - 1);
  return frames < longest ? frames : longest;
}

int32_t SpectralBinDelay::delayOf(int32_t bin) const {
  if (delayFrames_ == nullptr || bin < 0 || bin >= binCount()) return 0;
  return int32_t(loadPoint(delayFrames_[bin]));
}

void SpectralBinDelay::parameterChanged(int32_t id, Parameter* parameter) {
  SpectralUsingGraph::parameterChanged(id, parameter);
  if (parameter == nullptr || delayFrames_ == nullptr || id < 0 || id >= binCount()) return;
  float value = 0.0f;
  parameter->getValue(value);
  storePoint(delayFrames_[id], framesFor(value));
}

void SpectralBinDelay::setBinValue(int32_t index, float value) {
  if (!(value >= 0.0f)) value = 0.0f;
  if (index < 0 || index >= binCount() || !hasTables()) return;
  Parameter* p = binParameter(index);
  if (p != nullptr) {
    // From the hard range onto the user range.
    const double span = p->getMax() - p->getMin();
    if (span > 0.0) {
      value = float((double(value) - p->getMin()) / span * (p->getRangeMax() - p->getRangeMin()) +
                    p->getRangeMin());
    }
  }
  storePoint(curve(0)[index], value);
  if (delayFrames_ != nullptr) storePoint(delayFrames_[index], framesFor(value));
  if (p != nullptr) {
    p->setValue(value);
    fireParameterUpdate(p, true);
  }
}

float SpectralBinDelay::binValue(int32_t index) {
  if (index < 0 || index >= binCount() || !hasTables()) return 0.0f;
  return loadPoint(curve(0)[index]);
}

void SpectralBinDelay::process() {
  const DSPInfo* dsp = getDSPInfo();
  const int32_t bins = binCount();
  const uint32_t frames = dsp->framesPerBlock;
  float* const* frequencyIn = frequencyInput(0);
  float* const* magnitudeIn = magnitudeInput(0);
  float* const* frequencyOut = frequencyOutput(0);
  float* const* magnitudeOut = magnitudeOutput(0);
  if (delayFrames_ == nullptr) {
    for (uint32_t k = 0; k < frames; ++k) {
      std::memcpy(frequencyOut[k], frequencyIn[k], size_t(bins) * sizeof(float));
      std::memcpy(magnitudeOut[k], magnitudeIn[k], size_t(bins) * sizeof(float));
    }
    return;
  }
  const size_t stride = size_t(bins);
  for (uint32_t k = 0; k < frames; ++k) {
    const int32_t p = writePosition_;
    float* frequencyRow = frequencyHistory_ + size_t(p) * stride;
    float* magnitudeRow = magnitudeHistory_ + size_t(p) * stride;
    const float* fin = frequencyIn[k];
    const float* min = magnitudeIn[k];
    float* fout = frequencyOut[k];
    float* mout = magnitudeOut[k];
    for (int32_t j = 0; j < bins; ++j) {
      frequencyRow[j] = fin[j];
      magnitudeRow[j] = min[j];
      const size_t row = size_t((p + int32_t(loadPoint(delayFrames_[j]))) & positionMask_);
      fout[j] = frequencyHistory_[row * stride + size_t(j)];
      mout[j] = magnitudeHistory_[row * stride + size_t(j)];
    }
    writePosition_ = (p - 1) & positionMask_;
  }
}

}  // namespace korvane
