/*
 * Switches the editor panels of all the families on and off together, by calling each family's own
 * install or clear function.
 */
#include "editors/module_panels.h"

#include "editors/bounds_panels.h"
#include "editors/envelope_panel.h"
#include "editors/matrix_panels.h"
#include "editors/midi_file_player_panel.h"
#include "editors/midi_filter_panel.h"
#include "editors/midi_graph_panel.h"
#include "editors/midi_remapper_panel.h"
#include "editors/mixer_panel.h"
#include "editors/monitor_panels.h"
#include "editors/note_on_value_list_panel.h"
#include "editors/particle_arpeggiator_panel.h"
#include "editors/sequencer_rows_panels.h"
#include "editors/spectral_panels.h"
#include "editors/step_sequencer_panel.h"
#include "editors/table_panels.h"
#include "editors/transport_panel.h"
#include "editors/variable_panels.h"
#include "editors/wave_panels.h"

namespace korvane {

// Each family of panels sets and clears its own factories; the lists below name them all.
void installModulePanels() {
  // A family missing from this list never gets its factories set from here, even if its panel is
  // compiled in. A new family needs a line here and one in clearModulePanels.
  installMixerPanels();
  installMatrixPanels();
  installSequencerRowsPanels();
  installBoundsPanels();
  installVariablePanels();
  installTransportPanels();
  installMonitorPanels();
  installSpectralPanels();
  installMIDIGraphPanels();
  installMIDIFilterPanels();
  installMIDIRemapperPanels();
  installParticleArpeggiatorPanels();
  installStepSequencerPanels();
  installTablePanels();
  installWavePanels();
  installEnvelopePanels();
  installMIDIFilePlayerPanels();
  installNoteOnValueListPanels();
}

// Mirrors installModulePanels family by family, in the same order. The mixer and monitor families
// clear by setting their factories to null, so no hook keeps pointing at a panel constructor
// function after shutdown.
void clearModulePanels() {
  clearMixerPanels();
  clearMatrixPanels();
  clearSequencerRowsPanels();
  clearBoundsPanels();
  clearVariablePanels();
  clearTransportPanels();
  clearMonitorPanels();
  clearSpectralPanels();
  clearMIDIGraphPanels();
  clearMIDIFilterPanels();
  clearMIDIRemapperPanels();
  clearParticleArpeggiatorPanels();
  clearStepSequencerPanels();
  clearTablePanels();
  clearWavePanels();
  clearEnvelopePanels();
  clearMIDIFilePlayerPanels();
  clearNoteOnValueListPanels();
}

}  // namespace korvane
