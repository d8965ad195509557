#include "devices/jack_callback_entry.h"

#include <pthread.h>

// Not instrumented: a cancel that unwinds an instrumented frame would leave its stack marks
// behind on the thread's stack, where the sanitizer's own exit from the thread meets them.
#define ENTRY __attribute__((no_sanitize_address, no_sanitize_thread))

// libjack's threads are cancelled asynchronously, and the C library acts on a cancel's signal
// that arrives after cancellation was turned off when the thread's type is still asynchronous.
// So the type goes to deferred first (a signal after that is not acted upon), then cancellation
// off (a cancel asked meanwhile waits); both are restored after the program's part, where a
// cancel asked meanwhile acts at once, in this frame.
typedef struct {
  int type;
  int state;
} Cancellation;

ENTRY static void hold(Cancellation* was) {
  pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, &was->type);
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &was->state);
}

ENTRY static void release(const Cancellation* was) {
  pthread_setcancelstate(was->state, 0);
  pthread_setcanceltype(was->type, 0);
}

ENTRY int zimble_jack_process_entry(jack_nframes_t frames, void* argument) {
  Cancellation was = {PTHREAD_CANCEL_DEFERRED, PTHREAD_CANCEL_ENABLE};
  hold(&was);
  const int result = zimble_jack_process_body(frames, argument);
  release(&was);
  return result;
}

ENTRY void zimble_jack_notice_entry(void* argument) {
  Cancellation was = {PTHREAD_CANCEL_DEFERRED, PTHREAD_CANCEL_ENABLE};
  hold(&was);
  zimble_jack_notice_body(argument);
  release(&was);
}

ENTRY void zimble_jack_error_entry(const char* text) {
  Cancellation was = {PTHREAD_CANCEL_DEFERRED, PTHREAD_CANCEL_ENABLE};
  hold(&was);
  zimble_jack_error_body(text);
  release(&was);
}

ENTRY void zimble_jack_info_entry(const char* text) {
  Cancellation was = {PTHREAD_CANCEL_DEFERRED, PTHREAD_CANCEL_ENABLE};
  hold(&was);
  zimble_jack_info_body(text);
  release(&was);
}
