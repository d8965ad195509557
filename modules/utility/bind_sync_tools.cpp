#include "modules/utility/bind_utility.h"
#include "modules/utility/sync_tools.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindSyncToolKinds() { return bindBuiltinClass<SyncCreator>() + bindBothForms<SyncExtractor>(); }

}  // namespace korvane
