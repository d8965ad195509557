// The GUI libraries' own threads, left alone by the thread checker (see the app tests' list).
#include "tests/app/support/tsan_suppressions.cpp"
