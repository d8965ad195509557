#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane {

int bindFIRKinds() { return 0; }

}  // namespace korvane
