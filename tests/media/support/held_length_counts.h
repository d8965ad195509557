#pragma once
// Holds every count of a file's length by decoding (media/audio_read_checks.h), or with
// setInOrderDecodeObserver every decode of a file read in order to its end, from construction
// until release() or the end of the scope (also when a test stops early), and keeps the threads
// they ran on. One made on the thread that made the helper (the GUI thread of a test) is
// recorded but not held, so that a decode left on that thread fails the test instead of
// stopping it. Made after the modules whose opens it holds: they wait for their decodes when
// they are deleted.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/audio_read_checks.h"

namespace media_test {

class HeldLengthCounts {
 public:
  using ObserverSetter = void (*)(korvane::LengthCountObserver);
  explicit HeldLengthCounts(ObserverSetter setObserver = &korvane::setLengthCountObserver)
      : setObserver_(setObserver) {
    State& s = state();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.threads.clear();
    s.go = false;
    s.maker = std::this_thread::get_id();
    setObserver_(&held);
  }
  ~HeldLengthCounts() {
    release();
    setObserver_(nullptr);
  }
  HeldLengthCounts(const HeldLengthCounts&) = delete;
  HeldLengthCounts& operator=(const HeldLengthCounts&) = delete;

  // Waits until a count has started; the thread it runs on.
  std::thread::id waitForCount() {
    State& s = state();
    std::unique_lock<std::mutex> hold(s.mutex);
    s.changed.wait(hold, [&] { return !s.threads.empty(); });
    return s.threads.front();
  }
  size_t counts() {
    std::lock_guard<std::mutex> hold(state().mutex);
    return state().threads.size();
  }
  // Lets the held counts and every later one go on (they are still recorded).
  void release() {
    State& s = state();
    {
      std::lock_guard<std::mutex> hold(s.mutex);
      s.go = true;
    }
    s.changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> threads;
    std::thread::id maker;
    bool go = false;
  };
  static State& state() {
    static State s;
    return s;
  }
  static void held(const std::string&) {
    State& s = state();
    std::unique_lock<std::mutex> hold(s.mutex);
    s.threads.push_back(std::this_thread::get_id());
    s.changed.notify_all();
    if (std::this_thread::get_id() != s.maker) s.changed.wait(hold, [&] { return s.go; });
  }
  ObserverSetter setObserver_;
};

}  // namespace media_test
