#include "editors/module_panels.h"

#include "editors/spectral_panels.h"

namespace korvane {

// Each family of panels sets and clears its own factories; the lists below name them all.
void installModulePanels() {
  installSpectralPanels();
}

void clearModulePanels() {
  clearSpectralPanels();
}

}  // namespace korvane
