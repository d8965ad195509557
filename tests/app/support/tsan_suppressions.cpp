// The GUI libraries' own threads, left alone by the thread checker as in the program.
#include "app/tsan_suppressions.inc"
