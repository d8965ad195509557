#include "modules/utility/bind_utility.h"
#include "modules/utility/osc_modules.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindOSCModuleKinds() {
  return bindBuiltinClass<OSCExtractor, unsigned, int>() +
         bindBuiltinClass<OSCExtractor2, unsigned, int>() +
         bindBuiltinClass<OSCCreator, unsigned, int>() +
         bindBuiltinClass<OSCCreator2, unsigned, int>() + bindBuiltinClass<OSCMIDI>();
}

}  // namespace korvane
