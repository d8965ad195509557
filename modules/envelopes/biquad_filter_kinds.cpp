#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane {

int bindBiquadFilterKinds() { return 0; }

}  // namespace korvane
