#pragma once
// The toolkit tests' private X server (see tests/toolkit/xvfb_session.h).
#include "tests/toolkit/xvfb_session.h"
