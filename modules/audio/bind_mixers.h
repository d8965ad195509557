#pragma once

namespace korvane {

// Binds the mixers, gain, pan and crossfader classes to their rows of the built-in catalogue.
// Start-up calls it once, before the catalogue is first used; gives the number of rows bound.
int bindMixerKinds();

}  // namespace korvane
