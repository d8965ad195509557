#include "modules/spectral/spectral_effects.h"

#include <algorithm>
#include <cstring>

#include "model/control_types.h"
#include "model/parameter_range.h"
#include "runtime/static_tables.h"

namespace korvane {

namespace {

// A real slider parameter of the frame effects: exposed, minimum 0, step 0.01, linear.
Parameter* effectSlider(ParameterSource* owner, int32_t id, const char* name, double value,
                        const char* unit, uint16_t precision, double maximum) {
  return new Parameter(owner, id, name, value, kControlSlider, true, unit, precision, 0.0, maximum,
                       0.01, kScalingLinear, "");
}

double realOf(Parameter* p, double fallback) {
  double v = fallback;
  if (p != nullptr) p->getValue(v);
  return v;
}

}  // namespace

// ---- SpectralCherizer ----

SpectralCherizer::SpectralCherizer() {
  initStaticTables();  // the note frequencies (normally built at start-up)
  setTypeId(kTypeId);
  setTypeName("Spectral Cherizer");
  setName("Spectral Cherizer");
  setPortCounts(PortKind::Frequency, 1, 1);
  setPortCounts(PortKind::Magnitude, 1, 1);
  setEditorKind(2);
  setFlags(getFlags() & ~(kFlagRandomize | kFlagPresets));
}

void SpectralCherizer::process() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t bins = dsp->binCount;
  for (uint32_t i = 0; i < dsp->framesPerBlock; ++i) {
    const float* f = frequencyInput(0)[i];
    float* fo = frequencyOutput(0)[i];
    for (uint32_t j = 0; j < bins; ++j) {
      int32_t note = 0;
      fo[j] = nearestMIDINote(f[j], note) ? noteFrequencies[size_t(note)] : f[j];
    }
    std::memcpy(magnitudeOutput(0)[i], magnitudeInput(0)[i], dsp->frameBytes);
  }
}

// ---- SpectralCrossFader ----

SpectralCrossFader::SpectralCrossFader() {
  setTypeId(kTypeId);
  setTypeName("Spectral CrossFader");
  setName("Spectral CrossFader");
  setPortCounts(PortKind::Frequency, 2, 1);
  setPortCounts(PortKind::Magnitude, 2, 1);
  insertParameter(effectSlider(this, 0, "Fader", 0.5, "", 3, 1.0));
}

void SpectralCrossFader::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll)
    fader_.store(realOf(getParameter(0), 0.5), std::memory_order_relaxed);
}

void SpectralCrossFader::process() {
  const DSPInfo* dsp = getDSPInfo();
  const double a = fader_.load(std::memory_order_relaxed);
  const float angle = float(a) * float(1.5707963267948966);
  const float s = std::sin(angle);
  const float c = std::cos(angle);
  const float wa = float(a);
  const float wb = float(1.0 - a);
  for (uint32_t i = 0; i < dsp->framesPerBlock; ++i) {
    const float* f1 = frequencyInput(0)[i];
    const float* f2 = frequencyInput(1)[i];
    const float* m1 = magnitudeInput(0)[i];
    const float* m2 = magnitudeInput(1)[i];
    float* fo = frequencyOutput(0)[i];
    float* mo = magnitudeOutput(0)[i];
    for (uint32_t j = 0; j < dsp->binCount; ++j) {
      mo[j] = s * m2[j] + c * m1[j];
      fo[j] = wa * f2[j] + wb * f1[j];
    }
  }
}

// ---- SpectralInverter ----

SpectralInverter::SpectralInverter() {
  setTypeId(kTypeId);
  setTypeName("Spectral Inverter");
  setName("Spectral Inverter");
  setPortCounts(PortKind::Frequency, 1, 1);
  setPortCounts(PortKind::Magnitude, 1, 1);
  insertParameter(effectSlider(this, 0, "Invert ratio", 0.5, "", 3, 1.0));
  insertParameter(effectSlider(this, 1, "Min mag value", 0.001, "", 6, 0.05));
}

// Room for every bin, so appending never allocates while processing (GUI thread, audio stopped).
void SpectralInverter::reserveLists() {
  const size_t bins = getDSPInfo() != nullptr ? getDSPInfo()->binCount : 0;
  loud_.reserve(bins);
  loudDescending_.reserve(bins);
  quiet_.reserve(bins);
}

void SpectralInverter::initialize() { reserveLists(); }
void SpectralInverter::dspSettingsChanged() { reserveLists(); }

void SpectralInverter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    const double bins = getDSPInfo() != nullptr ? double(getDSPInfo()->binCount) : 0.0;
    const double limit = bins * realOf(getParameter(0), 0.5);
    // The ratio is an outside value: a NaN or a negative one swaps nothing.
    swapLimit_.store(limit > 0.0 ? int32_t(std::min(limit, bins)) : 0, std::memory_order_relaxed);
  }
  if (id == 1 || id == kParamAll)
    minimumFactor_.store(realOf(getParameter(1), 0.001), std::memory_order_relaxed);
}

void SpectralInverter::invertFrame(const float* in, float* out, uint32_t bins, float threshold) {
  loud_.clear();
  loudDescending_.clear();
  quiet_.clear();
  for (uint32_t j = 0; j < bins; ++j) {
    const float m = in[j];
    if (m > threshold) {
      loud_.push_back({m, int32_t(j)});
      if (double(m) > peak_) peak_ = m;
    } else {
      quiet_.push_back({m, int32_t(j)});
    }
  }
  // The two stable sorts (ascending, and descending with equal magnitudes still in bin order)
  // without a merge buffer: the list is in bin order, so ordering ties by bin gives the stable
  // ascending order, and the descending one is that order read from the top one run of equal
  // magnitudes at a time. Nothing allocates (the lists keep room for every bin).
  std::sort(loud_.begin(), loud_.end(), [](const BinMagnitude& a, const BinMagnitude& b) {
    return a.magnitude < b.magnitude || (a.magnitude == b.magnitude && a.bin < b.bin);
  });
  for (size_t end = loud_.size(); end > 0;) {
    size_t start = end - 1;
    while (start > 0 && loud_[start - 1].magnitude == loud_[end - 1].magnitude) --start;
    loudDescending_.insert(loudDescending_.end(), loud_.begin() + ptrdiff_t(start),
                           loud_.begin() + ptrdiff_t(end));
    end = start;
  }
  const size_t h = loud_.size();
  const size_t k = std::min(h, size_t(std::max(0, swapLimit_.load(std::memory_order_relaxed))));
  for (size_t r = 0; r < k; ++r) {
    out[loudDescending_[r].bin] = in[loud_[r].bin];
    out[loud_[r].bin] = in[loudDescending_[r].bin];
  }
  for (size_t r = k; r < h; ++r) out[loudDescending_[r].bin] = in[loudDescending_[r].bin];
  for (const BinMagnitude& q : quiet_) out[q.bin] = q.magnitude;
}

void SpectralInverter::process() {
  const DSPInfo* dsp = getDSPInfo();
  // A configuration larger than the reserved room would make the lists grow: pass the frames on.
  const bool reserved = loud_.capacity() >= dsp->binCount &&
                        loudDescending_.capacity() >= dsp->binCount &&
                        quiet_.capacity() >= dsp->binCount;
  const float threshold = float(minimumFactor_.load(std::memory_order_relaxed) * peak_);
  for (uint32_t i = 0; i < dsp->framesPerBlock; ++i) {
    if (reserved)
      invertFrame(magnitudeInput(0)[i], magnitudeOutput(0)[i], dsp->binCount, threshold);
    else
      std::memcpy(magnitudeOutput(0)[i], magnitudeInput(0)[i], dsp->frameBytes);
    std::memcpy(frequencyOutput(0)[i], frequencyInput(0)[i], dsp->frameBytes);
  }
}

// ---- SpectralSustain ----

SpectralSustain::SpectralSustain() {
  setTypeId(kTypeId);
  setTypeName("Spectral Sustain");
  setName("Spectral Sustain");
  setPortCounts(PortKind::Sample, 2, 0);
  setPortCounts(PortKind::Frequency, 1, 1);
  setPortCounts(PortKind::Magnitude, 1, 1);
  insertParameter(effectSlider(this, 0, "Magnitude multiplier", 0.965, "x", 3, 1.0));
  insertParameter(effectSlider(this, 1, "Frequency multiplier", 1.0, "x", 3, 2.0));
}

void SpectralSustain::describePorts() {
  setPortName(kSideInput, 0, "Sustain Gate Input");
  setPortName(kSideInput, 1, "Reset Trigger Input");
}

// Zeroed: a bin that has not yet risen shows frequency 0 rather than stale memory.
void SpectralSustain::allocateHeldFrequencies() {
  const DSPInfo* dsp = getDSPInfo();
  bins_ = dsp != nullptr ? dsp->binCount : 0;
  const size_t frames = dsp != nullptr ? dsp->framesPerBlock : 0;
  std::vector<float>(frames * bins_, 0.0f).swap(held_);
}

void SpectralSustain::initialize() { allocateHeldFrequencies(); }
void SpectralSustain::dspSettingsChanged() { allocateHeldFrequencies(); }

void SpectralSustain::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll)
    magnitudeMultiplier_.store(realOf(getParameter(0), 0.965), std::memory_order_relaxed);
  if (id == 1 || id == kParamAll)
    frequencyMultiplier_.store(realOf(getParameter(1), 1.0), std::memory_order_relaxed);
}

void SpectralSustain::process() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  const double* gateIn = sampleInput(0);
  const double* resetIn = sampleInput(1);
  bool reset = false;
  bool gate = true;
  for (uint32_t s = 0; s < n; ++s) {
    reset = reset || resetIn[s] == 1.0;
    gate = gate && gateIn[s] == 1.0;
  }
  const float mm = float(magnitudeMultiplier_.load(std::memory_order_relaxed));
  const float fm = float(frequencyMultiplier_.load(std::memory_order_relaxed));
  const uint32_t bins = dsp->binCount;
  const bool heldReady = held_.size() >= size_t(dsp->framesPerBlock) * bins && bins_ == bins;
  for (uint32_t i = 0; i < dsp->framesPerBlock; ++i) {
    const float* f = frequencyInput(0)[i];
    const float* m = magnitudeInput(0)[i];
    float* fo = frequencyOutput(0)[i];
    float* mo = magnitudeOutput(0)[i];
    if (reset) {
      std::memset(fo, 0, dsp->frameBytes);
      std::memset(mo, 0, dsp->frameBytes);
    }
    if (!gate || !heldReady) {
      std::memcpy(fo, f, dsp->frameBytes);
      std::memcpy(mo, m, dsp->frameBytes);
      continue;
    }
    float* held = &held_[size_t(i) * bins];
    for (uint32_t j = 0; j < bins; ++j) {
      const float p = mo[j];
      const float v = m[j];
      if (v > p) {
        mo[j] = v;
        held[j] = f[j];
      } else {
        mo[j] = p * mm;
      }
      fo[j] = fm * held[j];
    }
  }
}

}  // namespace korvane
