// The toolkit tests' private X server, shared by the dialog tests.
#include "tests/toolkit/support/xvfb_session.cpp"
