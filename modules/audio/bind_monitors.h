#pragma once

namespace korvane {

// Binds the audio monitor, audio stats, value display, level meter and wave viewer to their rows of the built-in catalogue.
// Start-up calls it once, before the catalogue is first used; gives the number of rows bound.
int bindMonitorKinds();

}  // namespace korvane
