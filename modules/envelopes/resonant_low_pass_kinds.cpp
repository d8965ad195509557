#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane {

int bindResonantLowPassKinds() { return 0; }

}  // namespace korvane
