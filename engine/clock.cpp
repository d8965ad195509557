#include "engine/clock.h"

#include <algorithm>

#include "model/dsp_info.h"

namespace korvane {

namespace {

bool removeFirst(std::vector<ClockListener*>& list, ClockListener* listener) {
  auto it = std::find(list.begin(), list.end(), listener);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

Clock* createClock() { return new Clock(); }
void destroyClock(Clock* clock) { delete clock; }

}  // namespace

Clock::Clock() = default;
Clock::~Clock() = default;

void Clock::addPreClockListener(ClockListener* listener) {
  if (listener == nullptr) return;
  MutexLocker lock(preLock_);
  pre_.push_back(listener);
}

bool Clock::removePreClockListener(ClockListener* listener) {
  if (listener == nullptr) return false;
  MutexLocker lock(preLock_);
  return removeFirst(pre_, listener);
}

void Clock::addPostClockListener(ClockListener* listener) {
  if (listener == nullptr) return;
  MutexLocker lock(postLock_);
  post_.push_back(listener);
}

bool Clock::removePostClockListener(ClockListener* listener) {
  if (listener == nullptr) return false;
  MutexLocker lock(postLock_);
  return removeFirst(post_, listener);
}

void Clock::tickPre(uint64_t stamp) {
  MutexLocker lock(preLock_);
  for (ClockListener* listener : pre_) listener->tick(stamp, true);
}

void Clock::tickPost(uint64_t stamp) {
  MutexLocker lock(postLock_);
  for (ClockListener* listener : post_) listener->tick(stamp, false);
}

size_t Clock::preClockCount() {
  MutexLocker lock(preLock_);
  return pre_.size();
}

size_t Clock::postClockCount() {
  MutexLocker lock(postLock_);
  return post_.size();
}

void Clock::installFactory() {
  ClockFactory factory;
  factory.create = &createClock;
  factory.destroy = &destroyClock;
  setClockFactory(factory);
}

}  // namespace korvane
