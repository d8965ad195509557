#include "modules/control/bind_formula.h"

#include "modules/control/formula.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindFormulaKinds() {
  int bound = 0;
  // "Function" is made with the default mode; the other three rows carry their mode.
  bound += bindBuiltinClass<ZimbleFunction>();
  bound += bindBuiltinClass<ZimbleFunction, int>();
  return bound;
}

}  // namespace korvane
