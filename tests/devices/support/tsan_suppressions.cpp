// JACK's lock-free ring buffer (inside libjack, which is not instrumented)
// orders its reads and writes with its own memory barriers; ThreadSanitizer
// cannot see them and reports every RtMidi send as a race.
extern "C" const char* __tsan_default_suppressions() { return "race:jack_ringbuffer_\n"; }
