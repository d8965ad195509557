#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane {

int bindGraphicalEnvelopeKinds() { return 0; }

}  // namespace korvane
