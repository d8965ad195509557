#include "editors/module_panels.h"

#include "editors/mixer_panel.h"

namespace korvane {

// Each family of panels sets and clears its own factories; the lists below name them all.
void installModulePanels() {
  installMixerPanels();
}

void clearModulePanels() {
  clearMixerPanels();
}

}  // namespace korvane
