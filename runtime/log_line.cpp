#include "runtime/log_line.h"

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "platform/cpu.h"

namespace korvane {

uint16_t currentProcessorTag() {
  constexpr int kProcessors = 1024;
  constexpr uint32_t kKnown = 0x10000;
  static std::atomic<uint32_t> tags[kProcessors];
  const int cpu = ::sched_getcpu();
  if (cpu < 0 || cpu >= kProcessors) return platform::processorTag();
  const uint32_t kept = tags[cpu].load(std::memory_order_relaxed);
  if (kept & kKnown) return uint16_t(kept);
  const uint16_t tag = platform::processorTag();
  if (::sched_getcpu() == cpu) tags[cpu].store(kKnown | tag, std::memory_order_relaxed);
  return tag;
}

size_t formatLogPrefix(char* buf, size_t size, LogKind kind, uint16_t tag, uint32_t threadId,
                       uint32_t clockMs) {
  const int n = std::snprintf(buf, size, "%s%4x:%4u:%u:", kind == LogKind::Info ? "I:0x" : "E:0x",
                              unsigned(tag), unsigned(threadId), unsigned(clockMs));
  if (n < 0 || size == 0) return 0;
  return size_t(n) < size ? size_t(n) : size - 1;
}

std::string logDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[80];
  // asctime layout, independent of the process locale.
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(date, sizeof date, "%s %s %2d %02d:%02d:%02d %d", days[local.tm_wday % 7],
                months[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, local.tm_year + 1900);
  return date;
}

}  // namespace korvane
