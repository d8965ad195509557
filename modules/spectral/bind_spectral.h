#pragma once

namespace korvane {

// Binds the spectral module classes (frame operators and transforms, breeders, buffers and
// variables, drawn-curve modules, value displays and extractors, resynthesizer, freeze and file
// looper, frame effects, spectrum to values and MIDI) to their rows of the built-in catalogue.
// Start-up calls it once, before the catalogue is first used; gives the number of rows bound.
int bindSpectralKinds();

}  // namespace korvane
