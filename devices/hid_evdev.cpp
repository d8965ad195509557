// The Linux input event devices through libevdev, read without blocking and never grabbed, so
// the desktop keeps them too.

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "devices/hid_input.h"

namespace korvane {

namespace {

class EvdevInputSource : public HIDInputSource {
 public:
  EvdevInputSource(int fd, libevdev* device) : fd_(fd), device_(device) {}
  ~EvdevInputSource() override {
    libevdev_free(device_);
    ::close(fd_);
  }
  EvdevInputSource(const EvdevInputSource&) = delete;
  EvdevInputSource& operator=(const EvdevInputSource&) = delete;

  std::string name() const override {
    const char* n = libevdev_get_name(device_);
    return n != nullptr ? n : "";
  }
  bool hasEvent(uint16_t type, uint16_t code) const override {
    return libevdev_has_event_code(device_, type, code) == 1;
  }
  bool hasProperty(uint16_t property) const override {
    return libevdev_has_property(device_, property) == 1;
  }
  bool absoluteRange(uint16_t code, int32_t& minimum, int32_t& maximum) const override {
    const input_absinfo* info = libevdev_get_abs_info(device_, code);
    if (info == nullptr) return false;
    minimum = info->minimum;
    maximum = info->maximum;
    return true;
  }
  int pollDescriptor() const override { return fd_; }
  bool hasBuffered() const override { return libevdev_has_event_pending(device_) > 0; }

  int read(HIDInputRecord* out, int room, int& error) override {
    int n = 0;
    while (n < room) {
      input_event ev{};
      const int rc = libevdev_next_event(
          device_, syncing_ ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL, &ev);
      if (rc == -EAGAIN) {
        // The end of a resynchronisation, or nothing waits.
        if (!syncing_) break;
        syncing_ = false;
        continue;
      }
      if (rc < 0) {
        error = -rc;
        return n > 0 ? n : -1;
      }
      // Records were dropped by the kernel: the ones that follow bring the device's state up
      // to date.
      if (rc == LIBEVDEV_READ_STATUS_SYNC) syncing_ = true;
      HIDInputRecord& r = out[n++];
      r.type = ev.type;
      r.code = ev.code;
      r.value = ev.value;
      r.timeMs =
          uint32_t(uint64_t(ev.input_event_sec) * 1000u + uint64_t(ev.input_event_usec) / 1000u);
    }
    return n;
  }

 private:
  int fd_;
  libevdev* device_;
  bool syncing_ = false;
};

// "event" and a number.
bool evdevNodeNumber(const char* name, long& number) {
  if (std::strncmp(name, "event", 5) != 0 || name[5] == '\0') return false;
  char* end = nullptr;
  number = std::strtol(name + 5, &end, 10);
  return end != nullptr && *end == '\0';
}

class EvdevInputBackend : public HIDInputBackend {
 public:
  explicit EvdevInputBackend(std::string folder) : folder_(std::move(folder)) {}

  std::vector<std::string> devicePaths() override {
    std::vector<std::pair<long, std::string>> found;
    if (DIR* dir = ::opendir(folder_.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        long number = 0;
        if (evdevNodeNumber(entry->d_name, number))
          found.emplace_back(number, folder_ + "/" + entry->d_name);
      }
      ::closedir(dir);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto& [number, path] : found) paths.push_back(std::move(path));
    return paths;
  }

  std::unique_ptr<HIDInputSource> open(const std::string& path, std::string& error) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    libevdev* device = nullptr;
    const int rc = libevdev_new_from_fd(fd, &device);
    if (rc < 0) {
      error = std::strerror(-rc);
      ::close(fd);
      return nullptr;
    }
    // Time stamps of the monotonic clock, so they never step back.
    libevdev_set_clock_id(device, CLOCK_MONOTONIC);
    return std::make_unique<EvdevInputSource>(fd, device);
  }

 private:
  std::string folder_;
};

}  // namespace

std::unique_ptr<HIDInputBackend> makeEvdevInputBackend(const std::string& folder) {
  return std::make_unique<EvdevInputBackend>(folder);
}

}  // namespace korvane
