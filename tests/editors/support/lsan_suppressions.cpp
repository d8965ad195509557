// The GUI libraries' process-lifetime allocations, left alone by the leak checker.
#include "tests/support/gui_lsan_suppressions.cpp"
