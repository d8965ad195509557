#pragma once

namespace korvane {

// Binds the audio and MIDI switchers and the input and output selectors to their rows of the built-in catalogue.
// Start-up calls it once, before the catalogue is first used; gives the number of rows bound.
int bindSwitcherKinds();

}  // namespace korvane
