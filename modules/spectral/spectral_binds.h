#pragma once

namespace korvane {

// The family binders that bindSpectralKinds() calls; each gives the number of rows it bound.
int bindSpectralOperatorKinds();   // operators, gates, transforms, breeders, buffers, variables
int bindSpectralCurveKinds();      // drawn-curve modules: bin delay, graph, analyzer, magnitude EQ
int bindSpectralSynthesisKinds();  // resynthesizer, freeze, file looper
int bindSpectralEffectKinds();     // frame effects, spectrum to values and MIDI, value displays

}  // namespace korvane
