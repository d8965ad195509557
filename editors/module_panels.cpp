#include "editors/module_panels.h"

#include "editors/monitor_panels.h"
#include "editors/transport_panel.h"
#include "editors/variable_panels.h"

namespace korvane {

// Each family of panels sets and clears its own factories; the lists below name them all.
void installModulePanels() {
  installVariablePanels();
  installTransportPanels();
  installMonitorPanels();
}

void clearModulePanels() {
  clearVariablePanels();
  clearTransportPanels();
  clearMonitorPanels();
}

}  // namespace korvane
