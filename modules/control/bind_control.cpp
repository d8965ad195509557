/*
 * Adds up the row counts returned by one bind call per class, so the total reflects what was
 * really bound. The helper chosen must fit the constructors of the class: types listed after the
 * class name are constructor arguments.
 */
#include "modules/control/bind_control.h"

#include "modules/control/accum_change.h"
#include "modules/control/constant.h"
#include "modules/control/counter.h"
#include "modules/control/gate_trigger.h"
#include "modules/control/indexed_value_list.h"
#include "modules/control/lfsr.h"
#include "modules/control/lookup_table.h"
#include "modules/control/operators.h"
#include "modules/control/random_hold.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindControlKinds() {
  int bound = 0;
  bound += bindBothForms<BinaryOperator>();
  bound += bindBothForms<BinaryLogicOperator>();
  bound += bindBothForms<Clip>();
  bound += bindBothForms<Change>();
  bound += bindBothForms<Constant>();
  bound += bindBothForms<Counter>();
  bound += bindBothForms<IndexedValueList>();
  // Audio rate only; the table and the sequencer take their size.
  bound += bindBuiltinClass<WaveFolder>();
  // Accum has just a constructor without arguments, which fixes it to audio rate; Change above
  // takes a discrete flag and so can serve both forms.
  bound += bindBuiltinClass<Accum>();
  bound += bindBuiltinClass<LFSR>();
  bound += bindBuiltinClass<LogicGate>();
  bound += bindBuiltinClass<ZimbleRandom>();
  bound += bindBuiltinClass<SampleAndHold>();
  bound += bindBuiltinClass<GateTriggerDivider>();
  bound += bindBothForms<LookupTable>();
  bound += bindBuiltinClass<GateTriggerSequencer, int>();
  return bound;
}

}  // namespace korvane
