#pragma once
// Binds the generator, spectral, delay, transport, modulator, clock, comment
// and dummy classes to their rows of the built-in catalogue. Called once at
// start-up, before the catalogue is first used.

namespace korvane {

// The number of catalogue rows bound.
int bindGeneratorKinds();

}  // namespace korvane
