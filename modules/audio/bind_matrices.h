#pragma once

namespace korvane {

// Binds the routing matrices (Matrix2, the audio and the MIDI matrices) to their rows of the built-in catalogue.
// Start-up calls it once, before the catalogue is first used; gives the number of rows bound.
int bindMatrixKinds();

}  // namespace korvane
