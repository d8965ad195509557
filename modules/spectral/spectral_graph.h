#pragma once
// Spectral Graph: a source of phase-vocoder frames whose magnitudes are a curve drawn over the
// bins (or taken from the first frame of a phase-vocoder file of the media pool) and whose
// frequencies are those of the non-zero bins.

#include <cstdint>
#include <string>

#include "media/media_file.h"
#include "modules/spectral/spectral_using_graph.h"

namespace korvane {

class SpectralGraph : public SpectralUsingGraph, public MediaPoolUser {
 public:
  static constexpr int32_t kFileParameter = 608192;
  static constexpr int32_t kShortcutParameter = 608193;
  static constexpr const char* kNoFile = "        None";

  SpectralGraph();
  ~SpectralGraph() override;

  void dspSettingsChanged() override;
  void process() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  float rangeLow() override { return 0.0f; }
  float rangeHigh() override { return 1.0f; }
  float maxValue() override { return 1.0f; }
  float minValue() override { return 0.0f; }

  // Phase-vocoder files of the pool (kind 2).
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  // The chosen pool file's first frame into the curve and the frequency table; a name the pool
  // does not know, a file that is not a phase-vocoder file or one without frames changes
  // nothing.
  void loadPVOCFile();

 private:
  void buildFileChoices();

  Parameter* pvocFileParameter_ = nullptr;
};

}  // namespace korvane
