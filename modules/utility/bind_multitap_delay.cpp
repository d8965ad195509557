#include "modules/utility/bind_utility.h"
#include "modules/utility/multitap_delay.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMultiTapDelayKinds() { return bindBuiltinClass<MultitapDelay>(); }

}  // namespace korvane
