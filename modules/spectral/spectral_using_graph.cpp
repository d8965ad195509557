#include "modules/spectral/spectral_using_graph.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/control_types.h"
#include "model/dsp_buffers.h"
#include "model/parameter_range.h"
#include "runtime/log.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

std::atomic<SpectralPanelFactory> gSpectralPanelFactories[3] = {nullptr, nullptr, nullptr};

constexpr char kRateKey[] = "SampleRate";
constexpr char kFFTSizeKey[] = "FFTSize";
constexpr char kValuesKey[] = "valuesForBin";

// Larger stored sizes are damage: the remap would loop over them for nothing.
constexpr int64_t kLargestStoredFFTSize = int64_t(1) << 20;

// The leading decimal integer of a text (blanks, an optional sign, digits); 0 without digits.
int64_t leadingInteger(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == ERANGE ? 0 : int64_t(value);
}

// The stored size when the remap can use it, else the current one.
int32_t usableFFTSize(int64_t stored, int32_t current) {
  if (stored <= 0 || stored > kLargestStoredFFTSize || current <= 0) return current;
  if (stored % current != 0 && current % stored != 0) return current;
  return int32_t(stored);
}

// Writes the bins of one remap and reads back what it wrote (the gap filling reads the values
// that the bins hold now).
class RemapTarget {
 public:
  RemapTarget(float* values, uint8_t* touched, int64_t count)
      : values_(values), touched_(touched), count_(count) {}
  int64_t count() const { return count_; }
  void set(int64_t bin, float value) {
    if (bin < 0 || bin >= count_) return;
    values_[bin] = value;
    touched_[bin] = 1;
  }
  float at(int64_t bin) const { return values_[bin]; }
  // Linear interpolation of the bins strictly between last and t (both below the count).
  void fillGap(int64_t last, int64_t t) {
    if (t <= last + 1 || t >= count_ || last < 0) return;
    const float from = at(last);
    const float slope = float(double(at(t) - from) / double(t - last));
    for (int64_t j = last + 1; j < t; ++j) set(j, from + float(j - last) * slope);
  }

 private:
  float* values_;
  uint8_t* touched_;
  int64_t count_;
};

// A target bin computed in double: -1 when it is not a usable index.
int64_t binIndex(double position) {
  if (!std::isfinite(position) || position < 0.0) return -1;
  if (position >= 2147483647.0) return 2147483647;
  return int64_t(position);
}

}  // namespace

void setSpectralPanelFactory(SpectralPanelKind kind, SpectralPanelFactory factory) {
  gSpectralPanelFactories[int(kind)].store(factory, std::memory_order_release);
}

bool parseStoredCurve(const std::string* values, const std::string* sampleRate,
                      const std::string* fftSize, int32_t currentRate, int32_t currentFFTSize,
                      StoredCurve& out) {
  if (values == nullptr) return false;
  std::vector<std::string> parts;
  splitString(*values, ",", parts);
  out.values.clear();
  out.values.reserve(parts.size());
  size_t failed = 0;
  for (const std::string& part : parts) {
    double value = 0.0;
    if (!KStringToDouble(part, value)) ++failed;
    out.values.push_back(float(value));
  }
  if (failed != 0) {
    logErrorf("SpectralUsingGraph::internalLoad1: %zu of %zu values of \"%s\" do not parse",
              failed, parts.size(), kValuesKey);
  }
  out.sampleRate = currentRate;
  if (sampleRate != nullptr) {
    double rate = 44100.0;
    if (!KStringToDouble(*sampleRate, rate)) {
      logErrorf("SpectralUsingGraph::internalLoad2: \"%s\" is not a sample rate",
                sampleRate->c_str());
    }
    // A rate that is no rate (0, negative, beyond any device) counts as the current one.
    if (std::isfinite(rate) && rate >= 1.0 && rate < 1e8) out.sampleRate = int32_t(rate);
  }
  out.fftSize = currentFFTSize;
  if (fftSize != nullptr) out.fftSize = usableFFTSize(leadingInteger(*fftSize), currentFFTSize);
  return true;
}

void remapStoredCurve(const StoredCurve& stored, int32_t r, int32_t fftSize, float* target,
                      uint8_t* touched, int32_t binCount) {
  const std::vector<float>& v = stored.values;
  auto V = [&v](int64_t i) { return i >= 0 && size_t(i) < v.size() ? v[size_t(i)] : 0.0f; };
  const int64_t N = usableFFTSize(stored.fftSize, fftSize);
  const int64_t F = fftSize;
  const int64_t B = binCount;
  const int64_t S = N / 2;
  if (F <= 0 || B <= 0) return;
  RemapTarget out(target, touched, B);

  if (stored.sampleRate == r) {
    if (N == F) {
      for (int64_t i = 0; i < B; ++i) out.set(i, V(i));
    } else if (N > F) {
      const int64_t k = N / F;
      const float scale = 1.0f / float(k);
      for (int64_t i = 0; i < B; ++i) {
        float sum = 0.0f;
        for (int64_t m = 0; m < k; ++m) sum += V(i * k + m);
        out.set(i, sum * scale);
      }
    } else {
      const int64_t k = F / N;
      for (int64_t i = 0; i < S; ++i) {
        const float slope = i + 1 < S ? (V(i + 1) - V(i)) / float(k) : 0.0f;
        out.set(i * k, V(i));
        for (int64_t j = 1; j < k; ++j) out.set(i * k + j, V(i) + float(j) * slope);
      }
    }
    return;
  }

  const double w = double(stored.sampleRate) / double(N);  // saved bin width, Hz
  const double q = 1.0 / (double(r) / double(F));          // current bins per Hz
  if (N == F) {
    int64_t last = 0;
    for (int64_t i = 0; i < B; ++i) {
      const int64_t t = binIndex(double(i) * w * q);
      if (t < 0) continue;
      if (t < B) {
        out.set(t, V(i));
        out.fillGap(last, t);
      }
      last = std::min(t, B);
    }
  } else if (N > F) {
    const int64_t k = N / F;
    const float scale = 1.0f / float(k);
    int64_t last = 0;
    for (int64_t i = 0; i < B; ++i) {
      float sum = 0.0f, frequency = 0.0f;
      for (int64_t m = 0; m < k; ++m) {
        sum += V(i * k + m);
        frequency += float(double(i * k + m) * w);
      }
      const int64_t t = binIndex(double(frequency * scale) * q);
      if (t < 0) continue;
      if (t < B) {
        out.set(t, sum * scale);
        out.fillGap(last, t);
      }
      last = std::min(t, B);
    }
  } else {
    for (int64_t i = 0; i < S; ++i) {
      const double start = std::floor(double(float(double(i) * w)) * q);
      const double end = std::floor(double(float(double(i + 1) * w)) * q);
      const int64_t s = binIndex(start);
      if (s < 0) continue;
      const int64_t e = std::max<int64_t>(binIndex(end), 0);
      const int64_t n = std::min(e, B) - s;
      if (n > 0) {
        const float slope = i + 1 < S ? (V(i + 1) - V(i)) / float(n) : 0.0f;
        out.set(s, V(i));
        for (int64_t j = 1; j < n && s + j < B; ++j) out.set(s + j, V(i) + float(j) * slope);
      } else {
        out.set(s, V(i));
      }
    }
  }
}

// ------------------------------------------------------------------------------------------

SpectralUsingGraph::SpectralUsingGraph(int32_t curveCount)
    : curveCount_(std::max(curveCount, 1)), parameterCurveCount_(std::max(curveCount, 1)) {}

SpectralUsingGraph::~SpectralUsingGraph() { releaseCurves(); }

void SpectralUsingGraph::createBinParameters(int32_t count, double maximum) {
  binParameters_.reserve(size_t(count));
  for (int32_t id = 0; id < count; ++id) {
    Parameter* p = insertParameter(new Parameter(this, id, "unused", 0.0, kControlSlider, true, "",
                                                 6, 0.0, maximum, 0.01, kScalingLinear, ""));
    p->setSaveable(false);
    p->setExposed(false);
    p->setSecondExposed(false);
    p->setAttribute("isDisabled", "1");
    binParameters_.push_back(p);
  }
}

void SpectralUsingGraph::resetBinParameters() {
  for (Parameter* p : binParameters_) {
    p->setName("unused");
    p->setSaveable(false);
    p->setExposed(false);
    p->setSecondExposed(false);
    p->setAttribute("isDisabled", "1");
  }
}

void SpectralUsingGraph::nameBinParameter(int32_t id, int32_t bin, const char* prefix) {
  Parameter* p = binParameter(id);
  const DSPInfo* dsp = getDSPInfo();
  if (p == nullptr || dsp == nullptr || dsp->fftSize == 0) return;
  char frequency[16];
  formatString(frequency, sizeof frequency, "%8g",
               double(bin) * dsp->sampleRate / double(dsp->fftSize));
  p->setName(std::string(prefix) + frequency + " Hz");
  p->setSaveable(false);
  p->setExposed(true);
  p->setSecondExposed(true);
  p->setAttribute("isDisabled", "0");
}

void SpectralUsingGraph::nameFirstCurve(const char* prefix) {
  for (int32_t j = 0; j < binCount_; ++j) nameBinParameter(j, j, prefix);
}

void SpectralUsingGraph::releaseCurves() {
  alignedFreeIfSet(binFrequencies_);
  alignedFreeIfSet(curves_);
  binFrequencies_ = nullptr;
  curves_ = nullptr;
  binCount_ = 0;
}

void SpectralUsingGraph::initialize() {
  releaseCurves();
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || dsp->binCount == 0) return;
  const size_t bins = dsp->binCount;
  binFrequencies_ = alignedAllocArray<float>(bins);
  curves_ = alignedAllocArray<float>(bins * size_t(curveCount_));
  if (binFrequencies_ == nullptr || curves_ == nullptr) {
    logErrorf("%s: no memory for %zu bins", getTypeName().c_str(), bins);
    releaseCurves();
    return;
  }
  std::memset(curves_, 0, bins * size_t(curveCount_) * sizeof(float));
  const double width = dsp->sampleRate / double(dsp->fftSize);
  for (size_t i = 0; i < bins; ++i) binFrequencies_[i] = float(width * double(i));
  binCount_ = int32_t(bins);
}

void SpectralUsingGraph::dspSettingsChanged() { releaseCurves(); }

void SpectralUsingGraph::preDSPInfoChanged() { preSave(); }

ContainedGUI* SpectralUsingGraph::createContainedGUI(void* parentWindow) {
  if (SpectralPanelFactory make =
          gSpectralPanelFactories[int(panelKind_)].load(std::memory_order_acquire)) {
    return make(this, parentWindow);
  }
  return Zimble::createContainedGUI(parentWindow);
}

float SpectralUsingGraph::binParameterValue(int32_t id) const {
  float value = 0.0f;
  if (Parameter* p = binParameter(id)) p->getValue(value);
  return value;
}

void SpectralUsingGraph::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // Nothing to store into before the tables exist (and no bin to divide by).
  if (id < 0 || binCount_ <= 0 || !hasTables()) return;
  const int32_t c = std::min(id / binCount_, curveCount_ - 1);
  const int32_t bin = id - c * binCount_;
  if (bin < 0 || bin >= binCount_) return;
  Parameter* p = parameter != nullptr ? parameter : getParameter(id);
  if (p == nullptr) return;
  float value = 0.0f;
  p->getValue(value);
  storePoint(curve(c)[bin], value);
}

void SpectralUsingGraph::setBinValue(int32_t index, float value) {
  if (!(value >= minValue())) value = minValue();  // NaN too
  if (index < 0 || !hasTables() || index >= curveCount_ * binCount_) return;
  storePoint(curves_[index], value);
  if (Parameter* p = binParameter(index)) {
    p->setValue(value);
    fireParameterUpdate(p, true);
  }
}

float SpectralUsingGraph::binValue(int32_t index) {
  if (index < 0 || binCount_ <= 0 || !hasTables()) return 0.0f;
  const int32_t c = std::min(index / binCount_, curveCount_ - 1);
  const int32_t bin = index - c * binCount_;
  if (bin >= binCount_) return 0.0f;
  return loadPoint(curve(c)[bin]);
}

void SpectralUsingGraph::clearCurves() {
  if (hasTables()) {
    const size_t n = size_t(curveCount_) * size_t(binCount_);
    for (size_t i = 0; i < n; ++i) storePoint(curves_[i], 0.0f);
  }
  setCleared(true);
}

float SpectralUsingGraph::binFrequency(int32_t i) const {
  if (binFrequencies_ == nullptr || i < 0 || i >= binCount_) return 0.0f;
  return loadPoint(binFrequencies_[i]);
}

// ---- saved state ----

std::string SpectralUsingGraph::formatStoredValues(
    const std::function<bool(Parameter*, std::string&)>& text) {
  std::string out;
  out.reserve(size_t(parameterCurveCount_) * size_t(binCount_) * 10);
  std::string one;
  for (int32_t c = 0; c < parameterCurveCount_; ++c) {
    for (int32_t b = 0; b < binCount_; ++b) {
      Parameter* p = binParameter(c * binCount_ + b);
      if (p == nullptr) continue;  // beyond the parameters: neither saved nor restored
      one.clear();
      text(p, one);
      out += one;
      out += ',';
    }
  }
  return out;
}

void SpectralUsingGraph::saveState() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  setAttribute(kRateKey, uintToString(dsp->sampleRateInt));
  setAttribute(kFFTSizeKey, uintToString(dsp->fftSize));
  setAttribute(kValuesKey, formatStoredValues([](Parameter* p, std::string& out) {
                 return p->formatValue(out);
               }));
}

void SpectralUsingGraph::savePresetState(Preset& preset) {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  preset.attributes[kRateKey] = uintToString(dsp->sampleRateInt);
  preset.attributes[kFFTSizeKey] = uintToString(dsp->fftSize);
  preset.attributes[kValuesKey] =
      formatStoredValues([&preset](Parameter* p, std::string& out) {
        return p->formatPresetValue(preset.entries[p->getId()], out);
      });
}

void SpectralUsingGraph::loadState() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || binCount_ <= 0 || !hasAttribute(kValuesKey)) return;
  const std::string* rate = hasAttribute(kRateKey) ? &getAttribute(kRateKey) : nullptr;
  const std::string* size = hasAttribute(kFFTSizeKey) ? &getAttribute(kFFTSizeKey) : nullptr;
  StoredCurve stored;
  if (!parseStoredCurve(&getAttribute(kValuesKey), rate, size, int32_t(dsp->sampleRateInt),
                        int32_t(dsp->fftSize), stored)) {
    return;
  }
  std::vector<float> values(size_t(binCount_), 0.0f);
  std::vector<uint8_t> touched(size_t(binCount_), 0);
  for (int32_t i = 0; i < binCount_; ++i) values[size_t(i)] = binParameterValue(i);
  remapStoredCurve(stored, int32_t(dsp->sampleRateInt), int32_t(dsp->fftSize), values.data(),
                   touched.data(), binCount_);
  for (int32_t i = 0; i < binCount_; ++i) {
    Parameter* p = binParameter(i);
    if (p != nullptr && touched[size_t(i)]) p->setValue(values[size_t(i)]);
  }
}

void SpectralUsingGraph::loadPresetState(Preset& preset) {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || binCount_ <= 0) return;
  auto find = [&preset](const char* key) -> const std::string* {
    auto it = preset.attributes.find(key);
    return it == preset.attributes.end() ? nullptr : &it->second;
  };
  StoredCurve stored;
  if (!parseStoredCurve(find(kValuesKey), find(kRateKey), find(kFFTSizeKey),
                        int32_t(dsp->sampleRateInt), int32_t(dsp->fftSize), stored)) {
    return;
  }
  std::vector<float> values(size_t(binCount_), 0.0f);
  std::vector<uint8_t> touched(size_t(binCount_), 0);
  for (int32_t i = 0; i < binCount_; ++i) {
    auto it = preset.entries.find(i);
    if (it != preset.entries.end()) values[size_t(i)] = float(it->second.realValue);
  }
  remapStoredCurve(stored, int32_t(dsp->sampleRateInt), int32_t(dsp->fftSize), values.data(),
                   touched.data(), binCount_);
  for (int32_t i = 0; i < binCount_; ++i) {
    if (binParameter(i) != nullptr && touched[size_t(i)])
      preset.entries[i].realValue = double(values[size_t(i)]);
  }
}

void SpectralUsingGraph::preSave() { saveState(); }

void SpectralUsingGraph::postLoad() {
  Zimble::postLoad();
  loadState();
  for (int32_t c = 0; c < parameterCurveCount_; ++c) {
    for (int32_t b = 0; b < binCount_; ++b) {
      Parameter* p = binParameter(c * binCount_ + b);
      if (p == nullptr) continue;
      float value = 0.0f;
      p->getValue(value);
      storePoint(curve(c)[b], value);
      setParameterFloat(p, value);
      fireParameterUpdate(p, true);
    }
  }
}

void SpectralUsingGraph::internalSave() {
  for (const auto& preset : getPresets()) savePresetState(*preset);
}

void SpectralUsingGraph::internalLoad() {
  for (const auto& preset : getPresets()) loadPresetState(*preset);
}

}  // namespace korvane
