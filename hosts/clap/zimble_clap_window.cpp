// The seam with the plug-in's editor window.

#include "hosts/clap/zimble_clap.h"

namespace korvane {

void ZimbleCLAP::resizeWindow(uint32_t, uint32_t) {}

void ZimbleCLAP::savePlacement() {}

}  // namespace korvane
