// The editor factory hooks of the clip, the counter, the LFSR, the gate trigger sequencer and
// the lookup table: with a factory installed each module's editor panel comes from it, with the
// module itself.

#include <gtest/gtest.h>

#include "modules/control/counter.h"
#include "modules/control/gate_trigger.h"
#include "modules/control/lfsr.h"
#include "modules/control/lookup_table.h"
#include "modules/control/operators.h"

namespace korvane {
namespace {

Zimble* gAskedBy = nullptr;

template <typename Module>
ContainedGUI* recordAsker(Module* module, void*) {
  gAskedBy = module;
  return nullptr;
}

template <typename Module, typename Setter>
void expectOwnPanelFromFactory(Module& module, Setter set) {
  gAskedBy = nullptr;
  set(&recordAsker<Module>);
  EXPECT_EQ(module.createContainedGUI(nullptr), nullptr);
  EXPECT_EQ(gAskedBy, &module) << module.getTypeId();
  set(nullptr);
}

TEST(ControlEditorHooksTest, EachKindAsksItsInstalledFactory) {
  Clip clip;
  expectOwnPanelFromFactory(clip, &setClipEditorFactory);
  Counter counter;
  expectOwnPanelFromFactory(counter, &setCounterEditorFactory);
  LFSR lfsr;
  expectOwnPanelFromFactory(lfsr, &setLFSREditorFactory);
  GateTriggerSequencer sequencer(16);
  expectOwnPanelFromFactory(sequencer, &setGateTriggerSequencerEditorFactory);
  LookupTable table(1024);
  expectOwnPanelFromFactory(table, &setLookupTablePanelFactory);
}

}  // namespace
}  // namespace korvane
