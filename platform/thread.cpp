/*
 * Reads and changes the scheduling of the calling thread through Linux system calls. A program
 * priority becomes a level, a level becomes a nice value, and real-time scheduling is set
 * separately through the SCHED_FIFO calls. currentThreadSchedule captures both on one thread so
 * that applyCurrentThreadSchedule can repeat them on another. The error argument means something
 * only after a false return.
 */
#include "platform/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

constexpr int kCapSysNice = 23;

// True when the effective capability set holds CAP_SYS_NICE (root has it).
bool hasCapSysNice() {
  FILE* f = std::fopen("/proc/self/status", "r");
  // Without a readable status file or a parsable CapEff line, being root stands in for the
  // capability.
  if (!f) return geteuid() == 0;
  char line[256];
  bool found = false;
  unsigned long long caps = 0;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "CapEff:", 7) == 0) {
      found = std::sscanf(line + 7, "%llx", &caps) == 1;
      break;
    }
  }
  std::fclose(f);
  if (!found) return geteuid() == 0;
  // The mask is tested at bit 23: 0x800000 shifted right by 23 leaves 1, so the answer is true.
  return (caps >> kCapSysNice) & 1u;
}

bool setNice(int nice, int& error) {
  if (::setpriority(PRIO_PROCESS, id_t(currentThreadId()), nice) == 0) return true;
  error = errno;
  return false;
}

bool setFifo(int priority, int& error) {
  sched_param param{};
  param.sched_priority = priority;
  // pid 0 is the calling thread.
  if (::sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0) return true;
  error = errno;
  return false;
}

}  // namespace

uint32_t fetchKernelThreadId() { return uint32_t(::syscall(SYS_gettid)); }

ThreadLevel threadLevelForPriority(int32_t priority) {
  // The cast sends negatives past every bound: -1 becomes 4294967295 and ends at Normal, while 20
  // gives Lowest and 21 BelowNormal.
  const uint32_t p = uint32_t(priority);
  if (p <= 20) return ThreadLevel::Lowest;
  if (p <= 40) return ThreadLevel::BelowNormal;
  if (p <= 60) return ThreadLevel::Normal;
  if (p <= 80) return ThreadLevel::AboveNormal;
  if (p <= 100) return ThreadLevel::Highest;
  return ThreadLevel::Normal;
}

int niceValueForLevel(ThreadLevel level) {
  switch (level) {
    case ThreadLevel::Lowest:
      return 10;
    case ThreadLevel::BelowNormal:
      return 5;
    case ThreadLevel::Normal:
      return 0;
    case ThreadLevel::AboveNormal:
      return -5;
    case ThreadLevel::Highest:
      return -10;
  }
  return 0;
}

bool setCurrentThreadLevel(ThreadLevel level, int& error) {
  return setNice(niceValueForLevel(level), error);
}

int currentThreadNice() {
  // -1 is a valid nice value as well as the failure result, so errno is cleared first and tells
  // the two apart.
  errno = 0;
  const int nice = ::getpriority(PRIO_PROCESS, id_t(currentThreadId()));
  return (nice == -1 && errno != 0) ? 0 : nice;
}

int realTimePriorityLimit() {
  const int maximum = ::sched_get_priority_max(SCHED_FIFO);
  if (hasCapSysNice()) return maximum;
  rlimit limit{};
  if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0) return 0;
  // A soft limit of 50 returns 50; one at or above the maximum is cut to it, which also keeps the
  // cast below in range.
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(maximum)) return maximum;
  return int(limit.rlim_cur);
}

bool setCurrentThreadRealTime(int priority, int& error) {
  const int lo = ::sched_get_priority_min(SCHED_FIFO);
  const int hi = ::sched_get_priority_max(SCHED_FIFO);
  if (priority < lo) priority = lo;
  if (priority > hi) priority = hi;
  if (setFifo(priority, error)) return true;
  if (error != EPERM) return false;
  // Try again at the highest priority RLIMIT_RTPRIO grants.
  rlimit limit{};
  if (::getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  const int allowed = int(limit.rlim_cur);
  // Only a lower priority is worth a second try: 80 refused under a limit of 50 is asked again at
  // 50. A limit below lo gives up with EPERM still in error.
  if (allowed < lo || allowed >= priority) return false;
  return setFifo(allowed, error);
}

bool clearCurrentThreadRealTime(int& error) {
  sched_param param{};
  param.sched_priority = 0;
  if (::sched_setscheduler(0, SCHED_OTHER, &param) == 0) return true;
  error = errno;
  return false;
}

ThreadSchedule currentThreadSchedule() {
  ThreadSchedule s;
  // The kernel reports the reset-on-fork flag together with the policy; left in, it would make the
  // comparisons below fail.
  const int policy = ::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
  if (policy == SCHED_FIFO || policy == SCHED_RR) {
    sched_param param{};
    if (::sched_getparam(0, &param) == 0) {
      s.realTime = true;
      s.realTimePriority = param.sched_priority;
    }
  }
  s.nice = currentThreadNice();
  return s;
}

bool applyCurrentThreadSchedule(const ThreadSchedule& schedule, int& error) {
  bool ok = true;
  if (currentThreadNice() != schedule.nice && !setNice(schedule.nice, error)) ok = false;
  // Kept apart from error so that a refused nice value is not overwritten by a later real-time
  // refusal.
  int e = 0;
  if (schedule.realTime) {
    if (!setCurrentThreadRealTime(schedule.realTimePriority, e)) {
      if (ok) error = e;
      ok = false;
    }
  } else if (currentThreadSchedule().realTime && !clearCurrentThreadRealTime(e)) {
    if (ok) error = e;
    ok = false;
  }
  return ok;
}

}  // namespace platform
