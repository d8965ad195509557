#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane {

int bindFollowerSmootherKinds() { return 0; }

}  // namespace korvane
