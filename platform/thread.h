#pragma once
#include <cstdint>

namespace platform {

// Kernel thread id of the calling thread (gettid).
uint32_t currentThreadId();

}  // namespace platform
