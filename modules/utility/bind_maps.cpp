#include "modules/utility/bind_utility.h"
#include "modules/utility/maps.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMapKinds() { return bindBuiltinClass<SampleMap>() + bindBuiltinClass<MIDIMap>(); }

}  // namespace korvane
