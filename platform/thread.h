#pragma once
// Thread identity and scheduling of the calling thread.
//
// Ordinary threads take one of five levels, applied as a per-thread nice value
// (Linux schedules each thread by its own nice value). Lowering the nice value
// (a higher level than the thread has) needs CAP_SYS_NICE or a matching
// RLIMIT_NICE; without them the call fails and the thread keeps its level.
// Processing threads may instead run under SCHED_FIFO where RLIMIT_RTPRIO (or
// CAP_SYS_NICE) allows it.

#include <cstdint>

namespace platform {

uint32_t fetchKernelThreadId();

// Kernel thread id of the calling thread (gettid), asked once per thread.
// Inline: the evaluation asks for it on every module it claims.
inline uint32_t currentThreadId() {
  thread_local const uint32_t id = fetchKernelThreadId();
  return id;
}

enum class ThreadLevel { Lowest, BelowNormal, Normal, AboveNormal, Highest };

// The level of a priority on the program's scale 0..100 (read as unsigned, so
// negative values and values above 100 give Normal).
ThreadLevel threadLevelForPriority(int32_t priority);

// The nice value that stands for a level: 10, 5, 0, -5, -10.
int niceValueForLevel(ThreadLevel level);

// Sets the calling thread's nice value for level. False with errno's value in
// error when the system refuses (EACCES/EPERM: raising needs privileges).
bool setCurrentThreadLevel(ThreadLevel level, int& error);

// Nice value of the calling thread.
int currentThreadNice();

// The range of SCHED_FIFO priorities this process may use right now: 0 when
// real-time scheduling is not allowed, else the highest allowed priority
// (RLIMIT_RTPRIO, or the system maximum with CAP_SYS_NICE / as root).
int realTimePriorityLimit();

// Puts the calling thread under SCHED_FIFO at priority (1..99, lowered to the
// limit when RLIMIT_RTPRIO is smaller). Children forked later do not inherit
// it. False with errno's value in error when the system refuses.
bool setCurrentThreadRealTime(int priority, int& error);

// Puts the calling thread back under SCHED_OTHER (its nice value stays).
bool clearCurrentThreadRealTime(int& error);

// The calling thread's scheduling, so that it can be handed to other threads.
struct ThreadSchedule {
  bool realTime = false;     // SCHED_FIFO or SCHED_RR
  int realTimePriority = 0;  // when realTime
  int nice = 0;
  bool operator==(const ThreadSchedule&) const = default;
};
ThreadSchedule currentThreadSchedule();
// Applies a schedule read on another thread to the calling thread. False with
// the first refusal's errno in error; what could be applied stays applied.
bool applyCurrentThreadSchedule(const ThreadSchedule& schedule, int& error);

}  // namespace platform
