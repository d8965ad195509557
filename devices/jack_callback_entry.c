#include "devices/jack_callback_entry.h"

#include <dlfcn.h>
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

// The C library's own functions that set them. A sanitizer's runtime puts its wrappers of these
// in front of them, and a wrapper does the runtime's bookkeeping (taking the runtime's locks at
// times) around the C library's call; a cancel that lands there while the thread's type is
// asynchronous ends the thread with those locks held, and every thread that starts or ends
// after that waits for them. The C library's own only change the thread's fields.
typedef int (*CancelSetter)(int, int*);
static CancelSetter setType = pthread_setcanceltype;
static CancelSetter setState = pthread_setcancelstate;

// Before any thread of libjack's runs: at the program's start.
__attribute__((constructor)) static void findCLibraryFunctions(void) {
  void* library = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (library == 0) return;
  CancelSetter type = (CancelSetter)dlsym(library, "pthread_setcanceltype");
  CancelSetter state = (CancelSetter)dlsym(library, "pthread_setcancelstate");
  if (type != 0 && state != 0) {
    setType = type;
    setState = state;
  }
  dlclose(library);  // a reference of RTLD_NOLOAD's: the C library stays
}

ENTRY int zimble_set_cancel_type(int type, int* was) { return setType(type, was); }

ENTRY static void hold(Cancellation* was) {
  setType(PTHREAD_CANCEL_DEFERRED, &was->type);
  setState(PTHREAD_CANCEL_DISABLE, &was->state);
}

ENTRY static void release(const Cancellation* was) {
  setState(was->state, 0);
  setType(was->type, 0);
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
