#include "modules/spectral/spectral_bin_delay.h"
#include "modules/spectral/spectral_binds.h"
#include "modules/spectral/spectral_graph.h"
#include "modules/spectral/spectral_graph_analyzer.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindSpectralCurveKinds() {
  int bound = 0;
  bound += bindBuiltinClass<SpectralBinDelay, bool>();
  bound += bindBuiltinClass<SpectralGraph>();
  bound += bindBuiltinClass<SpectralGraphAnalyzer, int>();
  bound += bindBuiltinClass<SpectralGraphEditor>();
  return bound;
}

}  // namespace korvane
