#pragma once
// The first frames of the program's callbacks on libjack's threads. libjack ends its clients'
// threads by cancelling them asynchronously, at whatever instruction they are, and a C++ frame
// that such a cancel unwinds at a point outside its calls ends the process (std::terminate).
// So libjack calls these C functions, which hold nothing an unwind must clean up: a cancel that
// comes before one has held cancellation ends the thread cleanly, and none comes after that
// until the program's part (the zimble_jack_*_body functions) has returned.

#include <jack/types.h>

#ifdef __cplusplus
extern "C" {
#endif

int zimble_jack_process_entry(jack_nframes_t frames, void* argument);
void zimble_jack_notice_entry(void* argument);
void zimble_jack_error_entry(const char* text);
void zimble_jack_info_entry(const char* text);

// The program's part of each, in devices/jack_shutdown.cpp; called with cancellation off.
int zimble_jack_process_body(jack_nframes_t frames, void* argument);
void zimble_jack_notice_body(void* argument);
void zimble_jack_error_body(const char* text);
void zimble_jack_info_body(const char* text);

// pthread_setcanceltype of the C library itself, past a sanitizer's wrapper of it, which a cancel
// may interrupt with the sanitizer's locks held; safe at any instruction of an asynchronously
// cancellable thread.
int zimble_set_cancel_type(int type, int* was);

#ifdef __cplusplus
}
#endif
