#pragma once
// The board's clock: the listeners ticked once per processing cycle with the
// cycle stamp, pre-clock listeners (sources that produce their data before
// anything pulls them) at the start of the cycle and post-clock listeners
// (sinks that pull the board themselves) at its end.
//
// Every operation may be called from any thread. A tick walks its list without
// a lock (the processing thread never waits); adding or removing a listener
// waits for a tick in progress, so once it has returned no tick reaches a
// removed listener. A listener must not add or remove clock listeners from
// inside its tick.

#include <cstdint>
#include <vector>

#include "model/clock_listener.h"
#include "runtime/ticked_list.h"

namespace korvane {

class Clock {
 public:
  Clock();
  virtual ~Clock();
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  // Null is ignored; no duplicate check.
  void addPreClockListener(ClockListener* listener);
  // Removes the first equal entry; false for null or absent.
  bool removePreClockListener(ClockListener* listener);
  void addPostClockListener(ClockListener* listener);
  bool removePostClockListener(ClockListener* listener);

  // tick(stamp, true) on every pre-clock listener in list order.
  void tickPre(uint64_t stamp);
  // tick(stamp, false) on every post-clock listener in list order.
  void tickPost(uint64_t stamp);

  size_t preClockCount();
  size_t postClockCount();

  // Lets DSPInfo objects built with their own FFT and clock make one of these.
  static void installFactory();

 private:
  TickedList<ClockListener> pre_{"PreClock"};
  TickedList<ClockListener> post_{"PostClock"};
};

}  // namespace korvane
