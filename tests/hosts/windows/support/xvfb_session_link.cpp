// The toolkit tests' private X server, shared by the plug-in window tests.
#include "tests/toolkit/support/xvfb_session.cpp"
