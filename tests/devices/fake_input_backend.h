#pragma once
// An input backend built in code: devices with given capabilities whose records the test
// queues; a queued record makes the device's descriptor readable, as a real device's does.
// Paths not given open as unreadable.

#include <fcntl.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/hid_evdev.h"

namespace korvane::testing {

class FakeInputSource : public InputSource {
 public:
  explicit FakeInputSource(InputCapabilities caps) : caps_(std::move(caps)) {
    if (::pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~FakeInputSource() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  int fd() const override { return pipe_[0]; }
  const InputCapabilities& capabilities() const override { return caps_; }
  int read(InputRecord* out, int max) override {
    std::lock_guard<std::mutex> lock(mutex_);
    int n = 0;
    while (n < max && !queue_.empty()) {
      out[n++] = queue_.front();
      queue_.pop_front();
    }
    if (queue_.empty()) {
      char drain[64];
      while (::read(pipe_[0], drain, sizeof drain) > 0) {
      }
    }
    return n;
  }
  void push(std::vector<InputRecord> records) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const InputRecord& r : records) queue_.push_back(r);
    const char one = 1;
    if (::write(pipe_[1], &one, 1) != 1) return;
  }

 private:
  InputCapabilities caps_;
  int pipe_[2];
  std::mutex mutex_;
  std::deque<InputRecord> queue_;
};

class FakeInputBackend : public InputBackend {
 public:
  // A readable device at path.
  void add(const std::string& path, InputCapabilities caps) {
    paths_.push_back(path);
    pending_[path] = std::move(caps);
  }
  void addUnreadable(const std::string& path) { paths_.push_back(path); }
  std::vector<std::string> devicePaths() override { return paths_; }
  std::unique_ptr<InputSource> open(const std::string& path, std::string& error) override {
    auto it = pending_.find(path);
    if (it == pending_.end()) {
      error = "Permission denied";
      return nullptr;
    }
    auto source = std::make_unique<FakeInputSource>(it->second);
    opened[path] = source.get();
    return source;
  }
  // The sources as the manager opened them (owned by the manager).
  std::map<std::string, FakeInputSource*> opened;

 private:
  std::vector<std::string> paths_;
  std::map<std::string, InputCapabilities> pending_;
};

// A gamepad: two sticks, a hat, a throttle, four buttons.
inline InputCapabilities gamepadCapabilities() {
  InputCapabilities caps;
  caps.name = "Test Gamepad";
  caps.keys = {0x130, 0x131, 0x133, 0x134};  // BTN_SOUTH, EAST, NORTH, WEST
  caps.axes = {{0x00, -32768, 32767}, {0x01, -32768, 32767}, {0x03, 0, 255}, {0x04, 0, 255},
               {0x06, 0, 0}, {0x10, -1, 1}, {0x11, -1, 1}};  // X Y RX RY THROTTLE HAT0X HAT0Y
  return caps;
}

}  // namespace korvane::testing
