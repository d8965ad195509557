// The toolkit tests' private X server, shared by the widget tests.
#include "tests/toolkit/support/xvfb_session.cpp"
