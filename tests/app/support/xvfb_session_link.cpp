// The toolkit tests' private X server, shared by the application tests.
#include "tests/toolkit/support/xvfb_session.cpp"
