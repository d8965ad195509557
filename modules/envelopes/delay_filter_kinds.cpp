#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane {

int bindDelayFilterKinds() { return 0; }

}  // namespace korvane
