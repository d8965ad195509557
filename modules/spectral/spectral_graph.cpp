#include "modules/spectral/spectral_graph.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "media/media_pool.h"
#include "media/pvoc_file.h"
#include "model/control_types.h"
#include "model/parameter_range.h"

namespace korvane {

namespace {
constexpr int32_t kControlMediaPoolShortcut = 8;
}  // namespace

SpectralGraph::SpectralGraph() : SpectralUsingGraph(1) {
  setTypeId("com.korvane.SpectralGraph");
  setTypeName("Spectral Graph");
  setName("Spectral Graph");
  setPortCounts(PortKind::Frequency, 0, 1);
  setPortCounts(PortKind::Magnitude, 0, 1);
  createBinParameters(kBinParametersPerCurve, 1.0);
  MediaPool::instance()->addListener(this, kMediaPVOC);
  pvocFileParameter_ = insertParameter(new Parameter(this, kFileParameter, "PVOC File",
                                                     std::string(kNoFile), kControlChoice, true,
                                                     "", kScalingLinear));
  pvocFileParameter_->setAttribute("isMediaPoolPVOC", "1");
  pvocFileParameter_->setAttribute("isFilename", "1");
  buildFileChoices();
  Parameter* shortcut =
      insertParameter(new Parameter(this, kShortcutParameter, "MediaPool Shortcut", 0.0,
                                    kControlMediaPoolShortcut, false, "", 3, 0.0, 1.0, 0.01,
                                    kScalingLinear, ""));
  shortcut->setSecondExposed(true);
}

SpectralGraph::~SpectralGraph() { MediaPool::instance()->removeListener(this, kMediaPVOC); }

void SpectralGraph::buildFileChoices() {
  MediaPool* pool = MediaPool::instance();
  std::vector<std::string> paths;
  pool->getFileNames(kMediaPVOC, paths);
  std::vector<std::string> choices{kNoFile};
  for (const std::string& path : paths) choices.push_back(pool->nameForPath(path));
  pvocFileParameter_->addChoices(choices);
}

void SpectralGraph::initialize() {
  SpectralUsingGraph::initialize();
  nameFirstCurve("Mag for ");
}

void SpectralGraph::dspSettingsChanged() {
  releaseCurves();
  resetBinParameters();
  initialize();
  loadPVOCFile();
  postLoad();
}

void SpectralGraph::parameterChanged(int32_t id, Parameter* parameter) {
  SpectralUsingGraph::parameterChanged(id, parameter);
  if (id == kParamAll || id == kFileParameter) loadPVOCFile();
}

void SpectralGraph::loadPVOCFile() {
  if (!hasTables()) return;
  std::string name;
  pvocFileParameter_->getValue(name);
  MediaPool* pool = MediaPool::instance();
  const std::string path = pool->pathForName(name);
  if (path.empty()) return;
  // Counted while it is read, so that it cannot be unloaded under our hands.
  MediaFile* file = pool->acquire(path);
  if (file == nullptr) return;
  auto* pvoc = dynamic_cast<PVOCFile*>(file);
  const int32_t fileBins = pvoc != nullptr ? pvoc->fftSize() / 2 : 0;
  if (pvoc != nullptr && pvoc->frameCount() > 0 && fileBins > 0 &&
      pvoc->magnitudeFrames() != nullptr && pvoc->frequencyFrames() != nullptr) {
    const float* magnitudes = pvoc->magnitudeFrames()[0];
    const float* frequencies = pvoc->frequencyFrames()[0];
    const int32_t bins = binCount();
    for (int32_t i = 0; i < bins; ++i) {
      // Bins beyond the file's keep their frequency and get no magnitude.
      const float magnitude = i < fileBins ? magnitudes[i] : 0.0f;
      if (i < fileBins) storePoint(frequencyTable()[i], frequencies[i]);
      storePoint(curve(0)[i], magnitude);
      if (Parameter* p = binParameter(i)) {
        setParameterFloat(p, magnitude);
        fireParameterUpdate(p, true);
      }
    }
  }
  pool->removeRef(path);
}

void SpectralGraph::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaPVOC) return;
  pvocFileParameter_->addChoice(name);
  resetParameterChoices(pvocFileParameter_);
}

void SpectralGraph::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaPVOC) return;
  std::string chosen;
  pvocFileParameter_->getValue(chosen);
  pvocFileParameter_->removeChoice(name);
  resetParameterChoices(pvocFileParameter_);
  if (chosen == name) {
    // The curve stays; only the choice goes back to None.
    setParameterInt(pvocFileParameter_, 0);
    fireParameterUpdate(pvocFileParameter_, true);
  }
}

void SpectralGraph::process() {
  const uint32_t frames = getDSPInfo()->framesPerBlock;
  const int32_t bins = binCount();
  const float* magnitudes = curve(0);
  const float* table = frequencyTable();
  float* const* frequencyOut = frequencyOutput(0);
  float* const* magnitudeOut = magnitudeOutput(0);
  for (uint32_t k = 0; k < frames; ++k) {
    float* fout = frequencyOut[k];
    float* mout = magnitudeOut[k];
    for (int32_t j = 0; j < bins; ++j) {
      const float v = loadPoint(magnitudes[j]);
      mout[j] = v;
      fout[j] = v != 0.0f && !std::isnan(v) ? loadPoint(table[j]) : 0.0f;
    }
  }
}

}  // namespace korvane
