#pragma once

namespace korvane {

// Binds Key Stroke and Key Sender to their rows of the built-in catalogue.
// Start-up calls it once, before the catalogue is first used; gives the number of rows bound.
int bindKeyKinds();

}  // namespace korvane
