// The toolkit tests' helpers (offscreen frame, pixel probes) serve these tests too.
#include "tests/toolkit/support/toolkit_test_support.cpp"
