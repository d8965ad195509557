/*
 * Keeps two listener lists, one walked with the pre flag set and one with it cleared, and leaves
 * their locking to TickedList. Null listeners are turned away before they reach a list.
 * installFactory hands DSPInfo a matching create and destroy pair, so a clock allocated here is
 * also deleted here.
 */
#include "engine/clock.h"

#include "model/dsp_info.h"

namespace korvane {

namespace {

Clock* createClock() { return new Clock(); }
void destroyClock(Clock* clock) { delete clock; }

}  // namespace

Clock::Clock() = default;
Clock::~Clock() = default;

void Clock::addPreClockListener(ClockListener* listener) {
  if (listener != nullptr) pre_.add(listener);
}

bool Clock::removePreClockListener(ClockListener* listener) {
  return listener != nullptr && pre_.remove(listener);
}

void Clock::addPostClockListener(ClockListener* listener) {
  if (listener != nullptr) post_.add(listener);
}

bool Clock::removePostClockListener(ClockListener* listener) {
  return listener != nullptr && post_.remove(listener);
}

void Clock::tickPre(uint64_t stamp) {
  pre_.walk([stamp](ClockListener* listener) { listener->tick(stamp, true); });
}

void Clock::tickPost(uint64_t stamp) {
  post_.walk([stamp](ClockListener* listener) { listener->tick(stamp, false); });
}

size_t Clock::preClockCount() { return pre_.size(); }

size_t Clock::postClockCount() { return post_.size(); }

// DeviceManager's constructor calls this, so the factory is in place once that manager exists.
void Clock::installFactory() {
  ClockFactory factory;
  factory.create = &createClock;
  factory.destroy = &destroyClock;
  setClockFactory(factory);
}

}  // namespace korvane
