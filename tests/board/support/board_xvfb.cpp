// The toolkit tests' Xvfb session, built into the board test programs.
#include "tests/toolkit/support/xvfb_session.cpp"
