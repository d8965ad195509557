#pragma once
// The toolkit tests' private X server, shared by the board tests.
#include "tests/toolkit/xvfb_session.h"
