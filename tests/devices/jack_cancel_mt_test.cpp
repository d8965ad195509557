// libjack ends its clients' threads with an asynchronous cancel, which may come at any
// instruction, also as one of its threads enters the program's message functions (a server that
// ends while a client reports it). The thread ends cleanly wherever the cancel lands, and the
// process goes on.

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <pthread.h>
#include <time.h>

#include <random>

#include "devices/jack_callback_entry.h"

namespace {

// As a libjack thread that reports: cancellable at any instruction, in libjack's message
// functions, which are the program's. Holds nothing an unwind must clean up (not instrumented
// for ThreadSanitizer, whose exit from each frame would be such a clean-up), and turns
// asynchronous through the C library's own function, so that a cancel never lands in the
// sanitizer's wrapper of it (which the program cannot change for libjack's threads).
extern "C" __attribute__((no_sanitize_thread)) void* reportUntilCancelled(void*) {
  zimble_set_cancel_type(PTHREAD_CANCEL_ASYNCHRONOUS, nullptr);
  for (;;) {
    jack_error_callback("Cannot read socket fd = 9 err = Success");
    jack_info_callback("JackSocketClientChannel read fail");
  }
}

TEST(JackCancelTest, ThreadsCancelledAsTheyReportEndCleanly) {
  // The program takes libjack's message functions when a library sets its own.
  jack_set_error_function(nullptr);
  jack_set_info_function(nullptr);
  std::mt19937 random(7);
  std::uniform_int_distribution<long> after(0, 200'000);  // ns
  for (int k = 0; k < 3000; ++k) {
    pthread_t thread{};
    ASSERT_EQ(::pthread_create(&thread, nullptr, &reportUntilCancelled, nullptr), 0);
    const timespec wait{0, after(random)};
    ::nanosleep(&wait, nullptr);
    ASSERT_EQ(::pthread_cancel(thread), 0);
    // The thread never returns on its own: joined, it is one the cancel ended.
    ASSERT_EQ(::pthread_join(thread, nullptr), 0) << "cancel " << k;
  }
}

}  // namespace
