#include "modules/spectral/spectral_graph_analyzer.h"

#include <string>

namespace korvane {

// ---- Spectral Graph Analyzer ----

SpectralGraphAnalyzer::SpectralGraphAnalyzer(int32_t channels)
    : SpectralUsingGraph(channels), channels_(channels < 1 ? 1 : channels) {
  setTypeId("com.korvane.SpectralGraphAnalyzer_" + std::to_string(channels_));
  setTypeName("Spectral Graph Analyzer");
  setName("Spectral Graph Analyzer");
  setPortCounts(PortKind::Magnitude, uint32_t(channels_), uint32_t(channels_));
  createBinParameters(channels_ * kBinParametersPerCurve, 1.0);
  setPanelKind(SpectralPanelKind::kDisplay);
}

// The parameters the base reads for bin j of channel c: id c x binCount + j.
void SpectralGraphAnalyzer::nameBinParameters() {
  const int32_t bins = binCount();
  for (int32_t c = 0; c < channels_; ++c)
    for (int32_t j = 0; j < bins; ++j) nameBinParameter(c * bins + j, j, "Mag for ");
}

SpectralGraphAnalyzer::~SpectralGraphAnalyzer() { unpulled_.detach(); }

void SpectralGraphAnalyzer::initialize() {
  SpectralUsingGraph::initialize();
  nameBinParameters();
  unpulled_.attach();
}

void SpectralGraphAnalyzer::preDSPInfoChanged() {
  SpectralUsingGraph::preDSPInfoChanged();
  unpulled_.beforeChange();
}

void SpectralGraphAnalyzer::dspSettingsChanged() {
  releaseCurves();
  resetBinParameters();
  SpectralUsingGraph::initialize();
  nameBinParameters();
  unpulled_.afterChange();
}

void SpectralGraphAnalyzer::clearCurves() {
  if (isHolding()) return;
  SpectralUsingGraph::clearCurves();
}

void SpectralGraphAnalyzer::process() {
  const uint32_t frames = getDSPInfo()->framesPerBlock;
  const int32_t bins = binCount();
  const bool holding = isHolding();
  for (int32_t c = 0; c < channels_; ++c) {
    float* peaks = curve(c);
    float* const* in = magnitudeInput(uint32_t(c));
    float* const* out = magnitudeOutput(uint32_t(c));
    for (uint32_t k = 0; k < frames; ++k) {
      float* o = out[k];
      if (holding) {
        for (int32_t j = 0; j < bins; ++j) o[j] = loadPoint(peaks[j]);
        continue;
      }
      const float* x = in[k];
      for (int32_t j = 0; j < bins; ++j) {
        if (x[j] > loadPoint(peaks[j])) storePoint(peaks[j], x[j]);
        o[j] = x[j];
      }
    }
  }
  setCleared(false);
}

// ---- Magnitude EQ ----

SpectralGraphEditor::SpectralGraphEditor() : SpectralUsingGraph(2) {
  setTypeId("com.korvane.SpectralGraphEditor");
  setTypeName("Magnitude EQ");
  setName("Magnitude EQ");
  setParameterCurveCount(1);
  setPortCounts(PortKind::Magnitude, 1, 1);
  createBinParameters(kBinParametersPerCurve, 1.0);
  setPanelKind(SpectralPanelKind::kEditor);
}

void SpectralGraphEditor::initialize() {
  SpectralUsingGraph::initialize();
  nameFirstCurve("Mag for ");
}

void SpectralGraphEditor::dspSettingsChanged() {
  releaseCurves();
  resetBinParameters();
  SpectralUsingGraph::initialize();
  nameFirstCurve("Mag for ");
  postLoad();
}

// The gains only: the peak curve has no parameters.
void SpectralGraphEditor::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const int32_t bins = binCount();
  if (!hasTables() || bins <= 0) return;
  if (id == kParamAll) {
    for (int32_t i = 0; i < bins; ++i) {
      if (binParameter(i) != nullptr) storePoint(curve(0)[i], binParameterValue(i));
    }
  } else if (parameter != nullptr && id >= 0 && id < bins) {
    float value = 0.0f;
    parameter->getValue(value);
    storePoint(curve(0)[id], value);
  }
}

void SpectralGraphEditor::setBinValue(int32_t index, float value) {
  if (!(value >= 0.0f)) value = 0.0f;
  if (index < 0 || index >= binCount() || !hasTables()) return;
  storePoint(curve(0)[index], value);
  if (Parameter* p = binParameter(index)) {
    p->setValue(value);
    fireParameterUpdate(p, true);
  }
}

void SpectralGraphEditor::clearCurves() {
  if (hasTables()) {
    float* peaks = curve(1);
    for (int32_t j = 0; j < binCount(); ++j) storePoint(peaks[j], 0.0f);
  }
  setCleared(true);
}

void SpectralGraphEditor::process() {
  const uint32_t frames = getDSPInfo()->framesPerBlock;
  const int32_t bins = binCount();
  const float* gains = curve(0);
  float* peaks = curve(1);
  float* const* in = magnitudeInput(0);
  float* const* out = magnitudeOutput(0);
  for (uint32_t k = 0; k < frames; ++k) {
    const float* x = in[k];
    float* o = out[k];
    for (int32_t j = 0; j < bins; ++j) {
      if (x[j] > loadPoint(peaks[j])) storePoint(peaks[j], x[j]);
      o[j] = loadPoint(gains[j]) * x[j];
    }
  }
  setCleared(false);
}

}  // namespace korvane
