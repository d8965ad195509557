// The toolkit tests' private X server, shared by the control tests.
#include "tests/toolkit/support/xvfb_session.cpp"
