#include "modules/utility/bind_utility.h"
#include "modules/utility/stacks.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindStackKinds() {
  return bindBuiltinClass<SampleStack>() + bindBuiltinClass<MIDIStack>() +
         bindBuiltinClass<DiscreteStack>();
}

}  // namespace korvane
