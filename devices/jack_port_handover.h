#pragma once
// A MIDI port buffer passes from client to client through a cycle and on to the next cycle: the
// client that writes it, then the clients that read it, then the writer again. JACK hands each
// cycle on through the server's futexes, which the thread checker does not see, and clients in
// one process share the buffer's memory. A client takes the buffer over before it uses it in
// its cycle and hands it on after, so the checker sees the hand-over. Outside a
// ThreadSanitizer build these calls are nothing.

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace korvane {

// Before a client's first use of `buffer` (the buffer jack_port_get_buffer gave it) in a cycle.
inline void jackPortBufferTakenOver([[maybe_unused]] void* buffer) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(buffer);
#endif
}

// After its last use of `buffer` in the cycle.
inline void jackPortBufferHandedOn([[maybe_unused]] void* buffer) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(buffer);
#endif
}

}  // namespace korvane
