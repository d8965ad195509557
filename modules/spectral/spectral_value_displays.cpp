#include "modules/spectral/spectral_value_displays.h"

#include <cstring>
#include <string>

#include "model/control_types.h"
#include "model/parameter_range.h"
#include "runtime/text.h"

namespace korvane {

namespace {

std::string readerTypeId(const char* typeId, bool terminal) {
  return terminal ? std::string(typeId) + ".Terminal" : std::string(typeId);
}

}  // namespace

// ---- SpectralValueReader ----

SpectralValueReader::SpectralValueReader(int terminal, PortKind spectral, bool audioOutput,
                                         const char* typeId, const char* typeName)
    : terminal_(terminal == 1),
      spectral_(spectral),
      audioOutput_(audioOutput && terminal != 1),
      registration_(this, ClockRegistration::List::Post) {
  setTypeId(readerTypeId(typeId, terminal_));
  setTypeName(typeName);
  setName(typeName);
  setPortCounts(PortKind::Sample, 1, audioOutput_ ? 1 : 0);
  setPortCounts(spectral_, 1, terminal_ ? 0 : 1);
  setFlags(getFlags() & ~(kFlagModes | kFlagRandomize | kFlagPresets));
  setEditorKind(2);
  if (Parameter* mode = getParameter(kParamMode)) mode->setExposed(false);
}

SpectralValueReader::~SpectralValueReader() { registration_.detach(); }

void SpectralValueReader::initialize() { registration_.attach(*this); }
void SpectralValueReader::preDSPInfoChanged() { registration_.beforeChange(*this); }
void SpectralValueReader::dspSettingsChanged() { registration_.afterChange(*this); }

void SpectralValueReader::describePorts() {
  setPortName(kSideInput, 0,
              "Bin Number  [0, " + std::to_string(int64_t(getDSPInfo()->binCount) - 1) + "]");
}

// The first sample of "Bin Number", truncated toward zero and held inside the bins; decided in
// double, so NaN and huge values never reach the conversion.
void SpectralValueReader::chooseBin() {
  const double x = sampleInput(0)[0];
  const uint32_t bins = getDSPInfo()->binCount;
  if (!(x > 0.0))
    bin_ = 0;
  else if (x >= double(bins))
    bin_ = int32_t(bins) - 1;
  else
    bin_ = int32_t(x);
}

void SpectralValueReader::takeValue() {
  const DSPInfo* dsp = getDSPInfo();
  const bool frequency = spectral_ == PortKind::Frequency;
  float* const* in = frequency ? frequencyInput(0) : magnitudeInput(0);
  if (!terminal_) {
    float* const* out = frequency ? frequencyOutput(0) : magnitudeOutput(0);
    for (uint32_t i = 0; i < dsp->framesPerBlock; ++i)
      std::memcpy(out[i], in[i], dsp->frameBytes);
  }
  const double v = in[0][bin_];
  const double last = lastValue_.load(std::memory_order_relaxed);
  // A comparison with a NaN is no difference.
  if (v < last || v > last) {
    lastValue_.store(v, std::memory_order_relaxed);
    valueChanged(v);
  }
  if (audioOutput_) {
    double* out = sampleOutput(0);
    const double held = lastValue_.load(std::memory_order_relaxed);
    for (uint32_t s = 0; s < dsp->bufferSize; ++s) out[s] = held;
  }
}

void SpectralValueReader::process() {
  if (terminal_) return;
  chooseBin();
  takeValue();
}

void SpectralValueReader::tick(uint64_t stamp, bool isPre) {
  if (isPre) return;
  if (!terminal_) {
    processCycle(int64_t(stamp));  // does nothing when a pull evaluated it in this cycle
    return;
  }
  if (getMode() != kModeProcessing) return;
  if (!isPortConnected(kSideInput, 1)) return;  // no spectral cable: the last value stays
  runCycle(int64_t(stamp), true);
  chooseBin();
  takeValue();
}

// ---- SpectralValueDisplay ----

SpectralValueDisplay::~SpectralValueDisplay() { idle_.detach(); }

void SpectralValueDisplay::initialize() {
  SpectralValueReader::initialize();
  idle_.attach(getContext());
}

void SpectralValueDisplay::valueChanged(double value) {
  (void)value;
  changed_.store(true, std::memory_order_release);
}

void SpectralValueDisplay::onGuiIdle(double elapsedMs) {
  (void)elapsedMs;
  if (!changed_.exchange(false, std::memory_order_acq_rel)) return;
  std::string text;
  formatDouble(text, lastValue(), false);
  postRename(text, false);  // a reading, not an edit: the board stays unchanged
}

// ---- SpectralValueExtractor ----

SpectralValueExtractor::SpectralValueExtractor(int terminal, PortKind spectral, const char* typeId,
                                               const char* typeName, const char* parameterName)
    : SpectralValueReader(terminal, spectral, true, typeId, typeName) {
  value_ = insertParameter(new Parameter(this, 0, parameterName, 0.0, kControlSlider, true, "", 6,
                                         0.0, 1.0, 0.01, kScalingLinear, ""));
}

void SpectralValueExtractor::valueChanged(double value) {
  setParameterDouble(value_, value);
  fireParameterUpdate(value_, true);
}

// ---- the four kinds ----

FrequencyValueDisplay::FrequencyValueDisplay(int terminal)
    : SpectralValueDisplay(terminal, PortKind::Frequency, false, kTypeId,
                           "Frequency Value Display") {}

MagnitudeValueDisplay::MagnitudeValueDisplay(int terminal)
    : SpectralValueDisplay(terminal, PortKind::Magnitude, false, kTypeId,
                           "Magnitude Value Display") {}

FrequencyValueExtractor::FrequencyValueExtractor(int terminal)
    : SpectralValueExtractor(terminal, PortKind::Frequency, kTypeId, "Frequency Value Extractor",
                             "Frequency Value") {}

MagnitudeValueExtractor::MagnitudeValueExtractor(int terminal)
    : SpectralValueExtractor(terminal, PortKind::Magnitude, kTypeId, "Magnitude Value Extractor",
                             "Magnitude Value") {}

}  // namespace korvane
