#pragma once
// Two drawn-curve modules on magnitude frames that keep the per-bin peaks of their inputs for
// their panels: the Spectral Graph Analyzer (1, 2 or 4 channels passed through, or replaced by
// the held peaks while hold is on) and the Magnitude EQ (each bin times a drawn gain).
//
// The analyser shows what reaches it whether or not a cable leaves it: after a cycle in which
// nothing pulled its outputs it evaluates itself (UnpulledEvaluation).

#include <atomic>
#include <cstdint>

#include "engine/unpulled_evaluation.h"
#include "modules/spectral/spectral_using_graph.h"

namespace korvane {

class SpectralGraphAnalyzer : public SpectralUsingGraph {
 public:
  explicit SpectralGraphAnalyzer(int32_t channels);
  ~SpectralGraphAnalyzer() override;

  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void process() override;
  void initialize() override;

  void clearCurves() override;
  void setHold(bool on) override { hold_.store(on, std::memory_order_release); }
  float rangeLow() override { return 0.0f; }
  float rangeHigh() override { return 1.0f; }
  float maxValue() override { return 1.0f; }
  float minValue() override { return 0.0f; }

  bool isHolding() const { return hold_.load(std::memory_order_acquire); }

 private:
  void nameBinParameters();

  int32_t channels_;
  std::atomic<bool> hold_{false};
  UnpulledEvaluation unpulled_{*this};
};

// Type id "com.korvane.SpectralGraphEditor", shown as "Magnitude EQ": curve 0 holds the gains
// (saved), curve 1 the input's peaks since the last clear.
class SpectralGraphEditor : public SpectralUsingGraph {
 public:
  SpectralGraphEditor();

  void dspSettingsChanged() override;
  void process() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  void setBinValue(int32_t index, float value) override;
  void clearCurves() override;
  float rangeLow() override { return 0.0f; }
  float rangeHigh() override { return 1.0f; }
  float maxValue() override { return 1.0f; }
  float minValue() override { return 0.0f; }
};

}  // namespace korvane
