// The files tests replace operator new with the guarded one.
#include "tests/support/guarded_allocations.cpp"
