#pragma once
// Runs a piece of a test as a process without root's rights would, also when the tests run as
// root (as they do under CI): on a fresh thread that has dropped every effective capability.
// Linux keeps capabilities per thread, so the rest of the process keeps its own, and threads the
// piece starts inherit the dropped set. Without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH a
// folder's permission bits bind its owner, root too; without CAP_SYS_NICE a thread cannot raise
// its priority beyond what RLIMIT_NICE and RLIMIT_RTPRIO grant, which the piece sees at 0.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace testenv {

inline void runWithoutCapabilities(const std::function<void()>& piece) {
  // RLIMIT_NICE and RLIMIT_RTPRIO are the process's: their soft limits go to 0 for the piece
  // and come back after it (the hard limits stay, so raising them again needs no right).
  rlimit nice{}, rtprio{};
  ASSERT_EQ(::getrlimit(RLIMIT_NICE, &nice), 0);
  ASSERT_EQ(::getrlimit(RLIMIT_RTPRIO, &rtprio), 0);
  rlimit none = nice;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_NICE, &none), 0);
  none = rtprio;
  none.rlim_cur = 0;
  ASSERT_EQ(::setrlimit(RLIMIT_RTPRIO, &none), 0);
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
    for (__user_cap_data_struct& d : data) d.effective = 0;
    ASSERT_EQ(::syscall(SYS_capset, &header, data), 0) << "could not drop the capabilities";
    piece();
  }).join();
  EXPECT_EQ(::setrlimit(RLIMIT_NICE, &nice), 0);
  EXPECT_EQ(::setrlimit(RLIMIT_RTPRIO, &rtprio), 0);
}

}  // namespace testenv
