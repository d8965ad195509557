#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane {

int bindEnvelopeKinds() { return 0; }

}  // namespace korvane
