#pragma once
// Input devices for the HID layer's tests, below its mapping: each device is its capability
// bits, axis ranges and input properties, and a pipe that carries its input records to the
// layer's device thread as the kernel's device would (readable while records wait, end of file
// once it is unplugged). A device may also be unreadable (its open fails).

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devices/hid_input.h"
#include "devices/hid_layer.h"

namespace korvane::testing {

struct FakeInputCaps {
  std::string name;
  std::set<std::pair<uint16_t, uint16_t>> events;  // {type, code}
  std::map<uint16_t, std::pair<int32_t, int32_t>> ranges;
  std::set<uint16_t> properties;

  FakeInputCaps& key(uint16_t code) {
    events.insert({EV_KEY, code});
    return *this;
  }
  FakeInputCaps& keys(uint16_t first, uint16_t last) {
    for (uint32_t c = first; c <= last; ++c) key(uint16_t(c));
    return *this;
  }
  FakeInputCaps& rel(uint16_t code) {
    events.insert({EV_REL, code});
    return *this;
  }
  FakeInputCaps& abs(uint16_t code, int32_t minimum, int32_t maximum) {
    events.insert({EV_ABS, code});
    ranges[code] = {minimum, maximum};
    return *this;
  }
  FakeInputCaps& absWithoutRange(uint16_t code) {
    events.insert({EV_ABS, code});
    return *this;
  }
  FakeInputCaps& property(uint16_t p) {
    properties.insert(p);
    return *this;
  }
};

// A gamepad: sticks X/Y (-32768..32767), triggers Z/RZ (0..255), a hat, four face buttons,
// shoulders and start.
inline FakeInputCaps fakeGamepadCaps(const std::string& name = "Test Pad") {
  FakeInputCaps c{name, {}, {}, {}};
  c.abs(ABS_X, -32768, 32767).abs(ABS_Y, -32768, 32767).abs(ABS_Z, 0, 255).abs(ABS_RZ, 0, 255);
  c.abs(ABS_HAT0X, -1, 1).abs(ABS_HAT0Y, -1, 1);
  c.key(BTN_SOUTH).key(BTN_EAST).key(BTN_NORTH).key(BTN_WEST).key(BTN_TL).key(BTN_TR).key(
      BTN_START);
  return c;
}

// A joystick without a Z axis: X/Y (0..1023), a throttle and two buttons.
inline FakeInputCaps fakeStickCaps(const std::string& name = "Test Stick") {
  FakeInputCaps c{name, {}, {}, {}};
  c.abs(ABS_X, 0, 1023).abs(ABS_Y, 0, 1023).abs(ABS_THROTTLE, 0, 255);
  c.key(BTN_TRIGGER).key(BTN_THUMB);
  return c;
}

inline FakeInputCaps fakeMouseCaps(const std::string& name = "Test Mouse") {
  FakeInputCaps c{name, {}, {}, {}};
  c.rel(REL_X).rel(REL_Y).rel(REL_WHEEL).key(BTN_LEFT).key(BTN_RIGHT).key(BTN_MIDDLE);
  return c;
}

// Escape to the function keys, and the arrows.
inline FakeInputCaps fakeKeyboardCaps(const std::string& name = "Test Keys") {
  FakeInputCaps c{name, {}, {}, {}};
  c.keys(KEY_ESC, KEY_F12).key(KEY_UP).key(KEY_DOWN).key(KEY_LEFT).key(KEY_RIGHT);
  return c;
}

// The writing end of a fake device's pipe.
class FakeInputFeed {
 public:
  explicit FakeInputFeed(int fd) : fd_(fd) {}
  ~FakeInputFeed() { unplug(); }
  FakeInputFeed(const FakeInputFeed&) = delete;
  FakeInputFeed& operator=(const FakeInputFeed&) = delete;

  void push(const std::vector<HIDInputRecord>& records) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (fd_ < 0 || records.empty()) return;
    // Writes of whole records within the pipe's atomic size, so a reader meets whole records.
    constexpr size_t kPerWrite = PIPE_BUF / sizeof(HIDInputRecord);
    for (size_t i = 0; i < records.size(); i += kPerWrite) {
      const size_t n = std::min(kPerWrite, records.size() - i);
      if (::write(fd_, &records[i], n * sizeof(HIDInputRecord)) !=
          ssize_t(n * sizeof(HIDInputRecord)))
        return;
    }
  }
  void push(uint16_t type, uint16_t code, int32_t value, uint32_t ms = 0) {
    push(std::vector<HIDInputRecord>{{type, code, value, ms}});
  }
  // One event and the end of its report.
  void report(uint16_t type, uint16_t code, int32_t value, uint32_t ms = 0) {
    push(std::vector<HIDInputRecord>{{type, code, value, ms}, {EV_SYN, SYN_REPORT, 0, ms}});
  }
  // The device is gone: its reader meets the end of the pipe.
  void unplug() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::mutex mutex_;
  int fd_;
};

class FakeInputSource : public HIDInputSource {
 public:
  FakeInputSource(FakeInputCaps caps, int fd) : caps_(std::move(caps)), fd_(fd) {}
  ~FakeInputSource() override { ::close(fd_); }

  std::string name() const override { return caps_.name; }
  bool hasEvent(uint16_t type, uint16_t code) const override {
    return caps_.events.count({type, code}) != 0;
  }
  bool hasProperty(uint16_t property) const override {
    return caps_.properties.count(property) != 0;
  }
  bool absoluteRange(uint16_t code, int32_t& minimum, int32_t& maximum) const override {
    auto it = caps_.ranges.find(code);
    if (it == caps_.ranges.end()) return false;
    minimum = it->second.first;
    maximum = it->second.second;
    return true;
  }
  int pollDescriptor() const override { return fd_; }
  bool hasBuffered() const override { return false; }
  int read(HIDInputRecord* out, int room, int& error) override {
    const ssize_t n = ::read(fd_, out, size_t(room) * sizeof(HIDInputRecord));
    if (n > 0) return int(size_t(n) / sizeof(HIDInputRecord));
    if (n < 0 && errno == EAGAIN) return 0;
    error = n == 0 ? ENODEV : errno;
    return -1;
  }

 private:
  FakeInputCaps caps_;
  int fd_;
};

class FakeInputBackend : public HIDInputBackend {
 public:
  // A device at `path`; unreadable ones fail to open with EACCES.
  void add(const std::string& path, FakeInputCaps caps, bool unreadable = false) {
    devices_.push_back({path, std::move(caps), unreadable});
  }
  // The feed of the device opened at `path` (null before init opened it).
  std::shared_ptr<FakeInputFeed> feed(const std::string& path) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = feeds_.find(path);
    return it != feeds_.end() ? it->second : nullptr;
  }

  std::vector<std::string> devicePaths() override {
    std::vector<std::string> paths;
    for (const Device& d : devices_) paths.push_back(d.path);
    return paths;
  }
  std::unique_ptr<HIDInputSource> open(const std::string& path, std::string& error) override {
    for (const Device& d : devices_) {
      if (d.path != path) continue;
      if (d.unreadable) {
        error = "Permission denied";
        return nullptr;
      }
      int fds[2];
      if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = "no pipe";
        return nullptr;
      }
      ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
      std::lock_guard<std::mutex> hold(mutex_);
      feeds_[path] = std::make_shared<FakeInputFeed>(fds[1]);
      return std::make_unique<FakeInputSource>(d.caps, fds[0]);
    }
    error = "No such file or directory";
    return nullptr;
  }

 private:
  struct Device {
    std::string path;
    FakeInputCaps caps;
    bool unreadable;
  };
  std::vector<Device> devices_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<FakeInputFeed>> feeds_;
};

// A listener that keeps every change it is told, for tests that wait for them.
class HeardChanges : public KHIDElementUpdateListener {
 public:
  struct Change {
    int32_t kind;
    int32_t number;
    std::string name;
    uint32_t timeStamp;
    int32_t value;
  };
  void elementUpdated(const KHIDElement& e, uint32_t timeStamp, int32_t value) override {
    std::lock_guard<std::mutex> hold(mutex_);
    changes_.push_back({e.kind, e.number, e.name, timeStamp, value});
    cv_.notify_all();
  }
  // Waits until at least n changes came (false after the time limit); what came.
  bool waitFor(size_t n, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> hold(mutex_);
    return cv_.wait_for(hold, limit, [&] { return changes_.size() >= n; });
  }
  size_t count() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return changes_.size();
  }
  std::vector<Change> changes() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return changes_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Change> changes_;
};

}  // namespace korvane::testing
