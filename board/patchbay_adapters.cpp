// The board window's polyphonic and DSP adapter entries: the selected modules
// in the Scene's order go to the entry functions of the commands.

#include "board/commands/dsp_adapt_commands.h"
#include "board/commands/polyphony_commands.h"
#include "board/module_settings.h"
#include "board/patchbay.h"

namespace korvane {

void Patchbay::onPolyphonicAdapter() {
  polyphonicAdapterFor(instance, group, selectedModules(scene), GetParent());
}

void Patchbay::onDSPAdapter(int id) { dspAdapterFor(instance, group, selectedModules(scene), id); }

}  // namespace korvane
