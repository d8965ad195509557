/*
 * Binds the FIR table as a built-in module class and returns the binder's result.
 */
#include "modules/utility/bind_utility.h"
#include "modules/utility/fir_table.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindFIRTableKinds() { return bindBuiltinClass<FIRTable>(); }

}  // namespace korvane
