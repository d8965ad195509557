#include "modules/utility/bind_utility.h"
#include "modules/utility/variables_multi.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindVariablesMultiKinds() { return bindBuiltinClass<VariablesMulti, unsigned, bool>(); }

}  // namespace korvane
