/*
 * Turns the kernel's input devices into KHIDDevice objects and feeds them their events. init()
 * opens each path the backend lists, builds a HIDDeviceMapping from the source's capabilities and
 * keeps source, device and mapping together in opened_. start() launches a thread that polls the
 * sources, translates their records into offset and value and dispatches them on that same thread;
 * stop() wakes and joins it. The thread uses opened_ without a lock, so init() rebuilds it only
 * while no thread runs, whereas devices_ has a lock for getDevices(). The libevdev classes at the
 * end implement the backend.
 */
#include "devices/hid_evdev.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/log.h"

namespace korvane {

namespace {

// Joystick axes by their offsets; sliders after them.
const struct {
  int code;
  uint32_t offset;
  const char* name;
} kJoystickAxes[] = {
    {ABS_X, 0, "X Axis"},        {ABS_Y, 4, "Y Axis"},       {ABS_Z, 8, "Z Axis"},
    {ABS_RX, 12, "X Rotation"},  {ABS_RY, 16, "Y Rotation"}, {ABS_RZ, 20, "Z Rotation"},
    {ABS_THROTTLE, 24, "Slider"}, {ABS_RUDDER, 28, "Slider 2"},
};
// Four hats in steps of 4 fill 32 to 47, so the buttons start at 48 and take one offset each, up
// to 79.
constexpr uint32_t kHatOffset = 32;
constexpr uint32_t kJoystickButtonOffset = 48;
constexpr int kJoystickButtons = 32;
// The three mouse axes sit at 0, 4 and 8; the buttons follow at 12 to 19.
constexpr uint32_t kMouseButtonOffset = 12;
constexpr int kMouseButtons = 8;
constexpr int32_t kPressed = 128;

// Keys whose scan code is not their kernel code (the extended keys of the scan-code table); the
// codes 1 to 88 are their own scan codes.
const std::map<int, uint32_t>& extendedKeys() {
  static const std::map<int, uint32_t> table = {
      {KEY_KPENTER, 0x9C}, {KEY_RIGHTCTRL, 0x9D}, {KEY_KPSLASH, 0xB5}, {KEY_SYSRQ, 0xB7},
      {KEY_RIGHTALT, 0xB8}, {KEY_HOME, 0xC7},     {KEY_UP, 0xC8},      {KEY_PAGEUP, 0xC9},
      {KEY_LEFT, 0xCB},     {KEY_RIGHT, 0xCD},    {KEY_END, 0xCF},     {KEY_DOWN, 0xD0},
      {KEY_PAGEDOWN, 0xD1}, {KEY_INSERT, 0xD2},   {KEY_DELETE, 0xD3},  {KEY_LEFTMETA, 0xDB},
      {KEY_RIGHTMETA, 0xDC}, {KEY_COMPOSE, 0xDD},
  };
  return table;
}

// The range takes in the gamepad codes too, as BTN_GAMEPAD lies between the two limits.
bool isJoystickButton(int code) { return code >= BTN_JOYSTICK && code < BTN_DIGI; }

KHIDElement element(int32_t kind, int32_t number, std::string name, bool absolute, int32_t min,
                    int32_t max) {
  KHIDElement e;
  e.kind = kind;
  e.number = number;
  e.name = std::move(name);
  e.absolute = absolute;
  e.minimum = min;
  e.maximum = max;
  return e;
}

}  // namespace

// The first match wins: a device with joystick buttons counts as a joystick even if it also has
// mouse axes or a full set of keys.
int32_t hidKindOf(const InputCapabilities& caps) {
  const bool joystickButtons =
      std::any_of(caps.keys.begin(), caps.keys.end(), [](int c) { return isJoystickButton(c); });
  const bool absXY = std::any_of(caps.axes.begin(), caps.axes.end(),
                                 [](const InputAxisInfo& a) { return a.code == ABS_X; });
  // Without joystick buttons, ABS_X is enough only when there are no relative axes and no
  // BTN_TOUCH, which keeps touch screens and touchpads out.
  if (joystickButtons || (absXY && caps.relative.empty() && caps.keys.count(BTN_TOUCH) == 0))
    return KHIDDevice::kJoystick;
  if (caps.relative.count(REL_X) != 0 && caps.relative.count(REL_Y) != 0 &&
      caps.keys.count(BTN_LEFT) != 0)
    return KHIDDevice::kMouse;
  if (caps.keys.count(KEY_A) != 0 && caps.keys.count(KEY_Z) != 0 && caps.keys.count(KEY_SPACE) != 0)
    return KHIDDevice::kKeyboard;
  return KHIDDevice::kUnsupported;
}

// Only the signs of x and y count. The result is an angle in hundredths of a degree, clockwise
// from up, or 0xFFFF when centred: x = 1, y = -1 picks directions[0][2], which is 4500 or 45
// degrees.
int32_t hatDirection(int x, int y) {
  static const int32_t directions[3][3] = {
      // y = -1 (up), 0, 1 (down); x = -1, 0, 1
      {31500, 0, 4500},
      {27000, 0xFFFF, 9000},
      {22500, 18000, 13500},
  };
  const int xi = x < 0 ? 0 : (x > 0 ? 2 : 1);
  const int yi = y < 0 ? 0 : (y > 0 ? 2 : 1);
  return directions[yi][xi];
}

// Offsets are fixed per axis, while numbers count only the axes found: a joystick with X, Y and RZ
// gets offsets 0, 4 and 20 but numbers 0, 1 and 2. An unsupported device ends up without elements,
// and init() skips it.
HIDDeviceMapping::HIDDeviceMapping(const InputCapabilities& caps) : kind_(hidKindOf(caps)) {
  int32_t axisNumber = 0;
  int32_t buttonNumber = 0;
  if (kind_ == KHIDDevice::kJoystick) {
    for (const auto& a : kJoystickAxes) {
      auto it = std::find_if(caps.axes.begin(), caps.axes.end(),
                             [&](const InputAxisInfo& i) { return i.code == a.code; });
      if (it == caps.axes.end()) continue;
      // An empty range, such as the 0 to 0 that EvdevSource reports when there is no axis info,
      // becomes 0 to 65535.
      const bool ranged = it->maximum > it->minimum;
      elements_[a.offset] = element(KHIDElement::kAxis, axisNumber++, a.name, true,
                                    ranged ? it->minimum : 0, ranged ? it->maximum : 65535);
      axisOffsets_[a.code] = a.offset;
    }
    for (int hat = 0; hat < 4; ++hat) {
      const int x = ABS_HAT0X + 2 * hat;
      const bool has = std::any_of(caps.axes.begin(), caps.axes.end(), [&](const InputAxisInfo& i) {
        return i.code == x || i.code == x + 1;
      });
      if (!has) continue;
      const uint32_t offset = kHatOffset + 4 * uint32_t(hat);
      elements_[offset] = element(KHIDElement::kAxis, axisNumber++, "Hat " + std::to_string(hat),
                                  true, 0, 36000);
      // Both codes of a pair lead to one hat and one element: ABS_HAT1X and ABS_HAT1Y give hat 1
      // at offset 36.
      hatOf_[x] = hat;
      hatOf_[x + 1] = hat;
    }
    for (int code : caps.keys) {
      // Codes below BTN_MISC are keyboard keys. Buttons after the 32nd get no offset, so
      // translate() drops their events.
      if (code < BTN_MISC || buttonNumber >= kJoystickButtons) continue;
      const uint32_t offset = kJoystickButtonOffset + uint32_t(buttonNumber);
      elements_[offset] = element(KHIDElement::kButton, buttonNumber,
                                  "Button " + std::to_string(buttonNumber), true, 0, kPressed);
      keyOffsets_[code] = offset;
      ++buttonNumber;
    }
  } else if (kind_ == KHIDDevice::kMouse) {
    const struct {
      int code;
      uint32_t offset;
      const char* name;
    } axes[] = {{REL_X, 0, "X Axis"}, {REL_Y, 4, "Y Axis"}, {REL_WHEEL, 8, "Wheel"}};
    for (const auto& a : axes) {
      if (caps.relative.count(a.code) == 0) continue;
      elements_[a.offset] = element(KHIDElement::kAxis, axisNumber++, a.name, false, 0, 0);
      axisOffsets_[a.code] = a.offset;
    }
    // The number counts the buttons present, but offset and name follow the code: with only left
    // and middle, the middle button has number 1, the name "Button 2" and offset 14.
    for (int i = 0; i < kMouseButtons; ++i) {
      if (caps.keys.count(BTN_LEFT + i) == 0) continue;
      const uint32_t offset = kMouseButtonOffset + uint32_t(i);
      elements_[offset] = element(KHIDElement::kButton, buttonNumber++,
                                  "Button " + std::to_string(i), true, 0, kPressed);
      keyOffsets_[BTN_LEFT + i] = offset;
    }
  } else if (kind_ == KHIDDevice::kKeyboard) {
    // KEY_A, code 30, keeps 30 as its offset; KEY_UP is looked up, gets 0xC8 and is named "Key
    // 200". A key found neither way is left out.
    for (int code : caps.keys) {
      uint32_t offset = 0;
      if (code >= KEY_ESC && code <= KEY_F12) {
        offset = uint32_t(code);
      } else if (auto it = extendedKeys().find(code); it != extendedKeys().end()) {
        offset = it->second;
      } else {
        continue;
      }
      elements_[offset] = element(KHIDElement::kButton, buttonNumber++,
                                  "Key " + std::to_string(offset), true, 0, kPressed);
      keyOffsets_[code] = offset;
    }
  }
}

// Returns false, with offset and value untouched, for a record the mapping does not carry. Hat
// records change hats_, so every device needs a mapping of its own and must pass its records in
// order.
bool HIDDeviceMapping::translate(const InputRecord& r, uint32_t& offset, int32_t& value) {
  if (r.type == EV_KEY) {
    auto it = keyOffsets_.find(r.code);
    if (it == keyOffsets_.end() || r.value == 2) return false;  // 2: auto-repeat
    offset = it->second;
    value = r.value != 0 ? kPressed : 0;
    return true;
  }
  if (r.type == EV_ABS) {
    if (auto hat = hatOf_.find(r.code); hat != hatOf_.end()) {
      // The kernel reports the two axes of a hat separately, so the other one is remembered: y =
      // -1 alone gives 0, and a later x = 1 with y still -1 gives 4500.
      HatState& h = hats_[hat->second];
      ((r.code - ABS_HAT0X) % 2 == 0 ? h.x : h.y) = r.value;
      offset = kHatOffset + 4 * uint32_t(hat->second);
      value = hatDirection(h.x, h.y);
      return true;
    }
  }
  if (r.type == EV_ABS || r.type == EV_REL) {
    // ABS_X and REL_X are both 0 and axisOffsets_ is keyed by code alone, so the record type must
    // fit the kind of device.
    if (kind_ == KHIDDevice::kMouse ? r.type != EV_REL : r.type != EV_ABS) return false;
    auto it = axisOffsets_.find(r.code);
    if (it == axisOffsets_.end()) return false;
    offset = it->second;
    value = r.value;
    return true;
  }
  return false;
}

// ---- manager ---------------------------------------------------------------------------------

EvdevHIDManager::EvdevHIDManager(std::unique_ptr<InputBackend> backend)
    : backend_(std::move(backend)) {}

EvdevHIDManager::~EvdevHIDManager() {
  // The thread polls wakeFd_, so it must be joined before the descriptor is closed.
  stop();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

// Returns true when at least one device is usable; a path that cannot be opened is logged and
// passed over. Called after stop(), it scans again and drops the earlier sources.
bool EvdevHIDManager::init() {
  if (thread_.joinable()) return initialized_;  // running: the list stays
  opened_.clear();
  KHIDDeviceList devices;
  for (const std::string& path : backend_->devicePaths()) {
    std::string error;
    std::unique_ptr<InputSource> source = backend_->open(path, error);
    if (!source) {
      logError("KHIDManager: " + path + " skipped: " + error);
      continue;
    }
    HIDDeviceMapping mapping(source->capabilities());
    if (mapping.kind() == KHIDDevice::kUnsupported || mapping.elements().empty()) continue;
    auto device = std::make_shared<KHIDDevice>(source->capabilities().name, mapping.kind());
    device->elements() = mapping.elements();
    devices.push_back(device);
    opened_.push_back(std::make_unique<Opened>(Opened{std::move(source), device, mapping}));
  }
  logInfo("Found " + std::to_string(devices.size()) + " HID devices");
  {
    // The list is built before the lock is taken and moved in whole, so getDevices() copies either
    // the old list or the new one, not a partial one.
    std::lock_guard<std::mutex> lock(devicesLock_);
    devices_ = std::move(devices);
  }
  initialized_ = !opened_.empty();
  return initialized_;
}

KHIDDeviceList EvdevHIDManager::getDevices() const {
  std::lock_guard<std::mutex> lock(devicesLock_);
  return devices_;
}

void EvdevHIDManager::start() {
  if (thread_.joinable() || opened_.empty()) return;
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // An earlier stop() leaves this true, which would end the new thread at once.
  quit_.store(false);
  thread_ = std::thread([this] { run(); });
}

void EvdevHIDManager::stop() {
  if (!thread_.joinable()) return;
  // The flag must be set before the write, because the thread checks it as soon as poll() returns.
  // poll() has no timeout, so an idle thread wakes only through this descriptor.
  quit_.store(true);
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) != ssize_t(sizeof one)) logError("KHIDManager: no wake-up");
  thread_.join();
}

void EvdevHIDManager::run() {
  std::vector<pollfd> fds;
  InputRecord records[kRecordsPerWake];
  while (!quit_.load()) {
    fds.clear();
    fds.push_back({wakeFd_, POLLIN, 0});
    // Slot 0 is the wake-up, so opened_[i] sits at fds[i + 1]. A device that is gone keeps its
    // slot with -1, which poll() ignores, and the indices stay in step.
    for (const auto& o : opened_) fds.push_back({o->gone ? -1 : o->source->fd(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      logErrorf("KHIDManager poll failed: %s", std::strerror(errno));
      return;
    }
    if (quit_.load()) return;
    for (size_t i = 0; i < opened_.size(); ++i) {
      Opened& o = *opened_[i];
      // Errors and hang-ups also go on to read(), whose negative result marks the device as gone;
      // otherwise an unplugged device would make poll() return again and again.
      if (o.gone || (fds[i + 1].revents & (POLLIN | POLLERR | POLLHUP)) == 0) continue;
      const int n = o.source->read(records, kRecordsPerWake);
      if (n < 0) {
        logError("KHIDManager: " + o.device->getName() + " is gone");
        o.gone = true;
        continue;
      }
      for (int k = 0; k < n; ++k) {
        uint32_t offset = 0;
        int32_t value = 0;
        if (o.mapping.translate(records[k], offset, value))
          o.device->dispatch(offset, records[k].timeMs, value);
      }
    }
  }
}

// ---- libevdev --------------------------------------------------------------------------------

namespace {

// Owns the descriptor as well as the libevdev handle and releases both, since libevdev_free() does
// not close the descriptor. The capabilities are read once, at construction.
class EvdevSource : public InputSource {
 public:
  EvdevSource(int fd, libevdev* dev) : fd_(fd), dev_(dev) {
    const char* name = libevdev_get_name(dev);
    caps_.name = name != nullptr ? name : "";
    for (int code = 0; code <= KEY_MAX; ++code)
      if (libevdev_has_event_code(dev, EV_KEY, unsigned(code))) caps_.keys.insert(code);
    for (int code = 0; code <= ABS_MAX; ++code) {
      if (!libevdev_has_event_code(dev, EV_ABS, unsigned(code))) continue;
      const input_absinfo* info = libevdev_get_abs_info(dev, unsigned(code));
      caps_.axes.push_back({code, info != nullptr ? info->minimum : 0,
                            info != nullptr ? info->maximum : 0});
    }
    for (int code = 0; code <= REL_MAX; ++code)
      if (libevdev_has_event_code(dev, EV_REL, unsigned(code))) caps_.relative.insert(code);
  }
  ~EvdevSource() override {
    libevdev_free(dev_);
    ::close(fd_);
  }
  int fd() const override { return fd_; }
  const InputCapabilities& capabilities() const override { return caps_; }
  int read(InputRecord* out, int max) override {
    int n = 0;
    while (n < max) {
      input_event ev;
      const int rc = libevdev_next_event(dev_, LIBEVDEV_READ_FLAG_NORMAL, &ev);
      if (rc == -EAGAIN) break;
      if (rc == LIBEVDEV_READ_STATUS_SYNC) continue;  // dropped records: the sync follows
      // Records already read are handed over first; only a call that fails before its first record
      // returns -1.
      if (rc < 0) return n > 0 ? n : -1;
      // The time becomes milliseconds, 5 s and 250000 us giving 5250; cut to 32 bits, it wraps
      // after about 49.7 days.
      out[n++] = InputRecord{ev.type, ev.code, ev.value,
                             uint32_t(ev.input_event_sec * 1000 + ev.input_event_usec / 1000)};
    }
    return n;
  }

 private:
  int fd_;
  libevdev* dev_;
  InputCapabilities caps_;
};

class EvdevBackend : public InputBackend {
 public:
  std::vector<std::string> devicePaths() override {
    std::vector<std::string> paths;
    if (DIR* dir = ::opendir("/dev/input")) {
      while (dirent* entry = ::readdir(dir))
        if (std::strncmp(entry->d_name, "event", 5) == 0)
          paths.push_back(std::string("/dev/input/") + entry->d_name);
      ::closedir(dir);
    }
    // readdir() promises no order. Sorting makes it repeatable, but as text, so event10 comes
    // before event2.
    std::sort(paths.begin(), paths.end());
    return paths;
  }
  std::unique_ptr<InputSource> open(const std::string& path, std::string& error) override {
    // O_NONBLOCK lets read() end its loop with -EAGAIN once the device has nothing more; without
    // it the polling thread would block there.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    libevdev* dev = nullptr;
    const int rc = libevdev_new_from_fd(fd, &dev);
    if (rc < 0) {
      // libevdev returns a negative errno. No EvdevSource owns fd yet, so it has to be closed
      // here.
      error = std::strerror(-rc);
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<EvdevSource>(fd, dev);
  }
};

}  // namespace

std::unique_ptr<InputBackend> makeEvdevBackend() { return std::make_unique<EvdevBackend>(); }

}  // namespace korvane
