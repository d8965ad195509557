#include "editors/module_panels.h"

#include "editors/midi_filter_panel.h"
#include "editors/midi_graph_panel.h"
#include "editors/midi_remapper_panel.h"
#include "editors/particle_arpeggiator_panel.h"

namespace korvane {

// Each family of panels sets and clears its own factories; the lists below name them all.
void installModulePanels() {
  installMIDIGraphPanels();
  installMIDIFilterPanels();
  installMIDIRemapperPanels();
  installParticleArpeggiatorPanels();
}

void clearModulePanels() {
  clearMIDIGraphPanels();
  clearMIDIFilterPanels();
  clearMIDIRemapperPanels();
  clearParticleArpeggiatorPanels();
}

}  // namespace korvane
