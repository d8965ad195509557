#pragma once
// Binds the control-value classes to their rows of the built-in catalogue. Called once at
// start-up, before the catalogue is first used.

namespace korvane {

// The number of catalogue rows bound.
int bindControlKinds();

}  // namespace korvane
