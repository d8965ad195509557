#pragma once
// The base of the spectral modules whose state is one or more curves drawn over the FFT bins:
// Bin Delay, Spectral Graph, Spectral Graph Analyzer and Magnitude EQ.
//
// Every bin of a saved curve has a real parameter (8192 per curve, kept out of the board's
// parameter elements); the board stores the curves as the attributes "SampleRate", "FFTSize"
// and "valuesForBin", which are remapped onto the bins of the engine settings in use when the
// board is loaded or the settings change.
//
// Threads: the tables are built and freed on the GUI thread with processing stopped. Curve
// points are single floats written and read whole (relaxed atomics) by the editors, the
// parameter reaction and the processing thread, without a lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/zimble.h"

namespace korvane {

class SpectralUsingGraph;

// One point of a curve or table shared between threads.
inline float loadPoint(const float& point) {
  return std::atomic_ref<float>(const_cast<float&>(point)).load(std::memory_order_relaxed);
}
inline void storePoint(float& point, float value) {
  std::atomic_ref<float>(point).store(value, std::memory_order_relaxed);
}

// The panels of the family, made by the module editors once they install their factories.
enum class SpectralPanelKind : int { kGraph = 0, kDisplay = 1, kEditor = 2 };
using SpectralPanelFactory = ContainedGUI* (*)(SpectralUsingGraph* module, void* parentWindow);
void setSpectralPanelFactory(SpectralPanelKind kind, SpectralPanelFactory factory);

// A curve as stored in the attributes, parsed.
struct StoredCurve {
  std::vector<float> values;
  int32_t sampleRate = 0;  // saved rate R
  int32_t fftSize = 0;     // saved effective FFT size N
};

// Parses the three attribute texts (null: absent) against the current rate and FFT size.
// False when there is no value list. Unusable sizes and rates count as the current ones.
bool parseStoredCurve(const std::string* values, const std::string* sampleRate,
                      const std::string* fftSize, int32_t currentRate, int32_t currentFFTSize,
                      StoredCurve& out);

// Remaps a stored curve onto the bins of rate r and FFT size fftSize: target holds the bins'
// present values (binCount = fftSize / 2 of them) and receives the new ones; touched marks the
// bins the remap set. Values missing from the stored list count as 0.
void remapStoredCurve(const StoredCurve& stored, int32_t r, int32_t fftSize, float* target,
                      uint8_t* touched, int32_t binCount);

class SpectralUsingGraph : public Zimble {
 public:
  static constexpr int32_t kBinParametersPerCurve = 8192;

  explicit SpectralUsingGraph(int32_t curveCount);
  ~SpectralUsingGraph() override;

  // ---- module interface ----
  void preSave() override;
  void postLoad() override;
  void internalSave() override;
  void internalLoad() override;
  void dspSettingsChanged() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void preDSPInfoChanged() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  // ---- the editors' operations ----
  virtual void setBinValue(int32_t index, float value);
  virtual float binValue(int32_t index);
  virtual void clearCurves();
  virtual void setHold(bool on) { (void)on; }
  virtual float rangeLow() = 0;
  virtual float rangeHigh() = 0;
  virtual float maxValue() = 0;
  virtual float minValue() = 0;
  bool curvesCleared() const { return cleared_.load(std::memory_order_acquire); }
  float binFrequency(int32_t i) const;
  int32_t numCurves() const { return curveCount_; }

  int32_t binCount() const { return binCount_; }
  int32_t parameterCurveCount() const { return parameterCurveCount_; }

  // The stored state into the module's attributes, and back (remapped) into the parameters.
  void saveState();
  void loadState();
  void savePresetState(Preset& preset);
  void loadPresetState(Preset& preset);

 protected:
  // Creates the hidden bin parameters 0 .. count - 1 with the given maximum.
  void createBinParameters(int32_t count, double maximum);
  // Every bin parameter back to its state of construction.
  void resetBinParameters();
  // Names the parameter of bin j (frequency j x rate / FFT size) and exposes it.
  void nameBinParameter(int32_t id, int32_t bin, const char* prefix);
  // Names the bins 0 .. binCount - 1 of curve 0.
  void nameFirstCurve(const char* prefix);
  // Frees the bin frequency table and the curves.
  void releaseCurves();
  // Null for an id without a bin parameter.
  Parameter* binParameter(int32_t id) const {
    return id >= 0 && size_t(id) < binParameters_.size() ? binParameters_[size_t(id)] : nullptr;
  }
  float* curve(int32_t c) const { return curves_ + size_t(c) * size_t(binCount_); }
  float* frequencyTable() const { return binFrequencies_; }
  bool hasTables() const { return curves_ != nullptr; }
  void setCleared(bool on) { cleared_.store(on, std::memory_order_release); }
  void setParameterCurveCount(int32_t count) { parameterCurveCount_ = count; }
  // Which panel createContainedGUI asks for.
  void setPanelKind(SpectralPanelKind kind) { panelKind_ = kind; }
  // The current value of bin parameter id as a float (0 without one).
  float binParameterValue(int32_t id) const;

 private:
  std::string formatStoredValues(const std::function<bool(Parameter*, std::string&)>& text);

  int32_t curveCount_;
  int32_t parameterCurveCount_;
  int32_t binCount_ = 0;
  float* binFrequencies_ = nullptr;
  float* curves_ = nullptr;
  std::atomic<bool> cleared_{false};
  std::vector<Parameter*> binParameters_;
  SpectralPanelKind panelKind_ = SpectralPanelKind::kGraph;
};

}  // namespace korvane
