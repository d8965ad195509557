#include "modules/spectral/spectral_binds.h"
#include "modules/spectral/spectral_effects.h"
#include "modules/spectral/spectral_to_midi.h"
#include "modules/spectral/spectral_value_displays.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindSpectralEffectKinds() {
  int bound = 0;
  bound += bindBuiltinClass<SpectralCherizer>();
  bound += bindBuiltinClass<SpectralCrossFader>();
  bound += bindBuiltinClass<SpectralInverter>();
  bound += bindBuiltinClass<SpectralSustain>();
  bound += bindBuiltinClass<SpectralToFreqAmp>();
  bound += bindBuiltinClass<SpectralToMIDI>();
  // The normal (int 0) and Terminal (int 1) rows.
  bound += bindBuiltinClass<FrequencyValueDisplay, int>();
  bound += bindBuiltinClass<MagnitudeValueDisplay, int>();
  bound += bindBuiltinClass<FrequencyValueExtractor, int>();
  bound += bindBuiltinClass<MagnitudeValueExtractor, int>();
  return bound;
}

}  // namespace korvane
