#include "devices/hid_manager.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "runtime/log.h"

namespace korvane {

namespace {

const std::string kHIDDashes(79, '-');

// The read failure's line: a device gone, or anything else.
const char* hidReadFailureText(int error) {
  return error == ENODEV ? "DI8Device::INPUT_LOST" : "GetDeviceData unknown";
}

}  // namespace

InputHIDManager::InputHIDManager(std::unique_ptr<HIDInputBackend> backend)
    : backend_(std::move(backend)) {}

InputHIDManager::~InputHIDManager() { close(); }

KHIDDeviceList InputHIDManager::getDevices() const {
  std::lock_guard<std::mutex> hold(listMutex_);
  return devices_;
}

bool InputHIDManager::init() {
  logInfo("KHIDManager::init()");
  logInfo(kHIDDashes);
  if (isInitialized()) return true;
  std::vector<std::unique_ptr<OpenDevice>> found;
  if (backend_ != nullptr) {
    for (const std::string& path : backend_->devicePaths()) {
      std::string error;
      std::unique_ptr<HIDInputSource> source = backend_->open(path, error);
      if (source == nullptr) {
        logError("KHIDManager::init() cannot read " + path + ": " + error + ", skipped");
        continue;
      }
      auto d = std::make_unique<OpenDevice>();
      const int32_t kind = hidDeviceKind(*source);
      d->device = std::make_shared<KHIDDevice>(source->name(), kind);
      d->map.build(*source, kind, d->device->elements());
      logInfo(d->device->getName() + " " + path + " type:0x" + std::to_string(kind));
      // Devices of other kinds are listed but deliver nothing.
      if (kind == KHIDDevice::kUnsupported) {
        logInfo(d->device->getName() + " is currently unsupported ");
        source.reset();
      }
      d->source = std::move(source);
      found.push_back(std::move(d));
    }
  }
  if (found.empty()) {
    initialized_.store(false, std::memory_order_release);
    return false;
  }
  logInfo("Found " + std::to_string(found.size()) + " HID devices");
  KHIDDeviceList list;
  for (size_t i = 0; i < found.size(); ++i) {
    logInfo("KHIDDevice" + std::to_string(i) + "*" + found[i]->device->getName() + "*");
    list.push_back(found[i]->device);
  }
  wakeDescriptor_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeDescriptor_ < 0)
    logError(std::string("KHIDManager::init() eventfd failed!! ") + std::strerror(errno));
  open_ = std::move(found);
  {
    std::lock_guard<std::mutex> hold(listMutex_);
    devices_ = std::move(list);
  }
  logInfo(kHIDDashes);
  logInfo("KHIDManager::init() *****out");
  initialized_.store(true, std::memory_order_release);
  return true;
}

void InputHIDManager::start() {
  logInfo("KHIDManager::start()");
  if (thread_.joinable() || !isInitialized()) return;
  if (wakeDescriptor_ < 0) {
    // Without its wake-up the thread could never be stopped.
    logError("CreateThread failed!");
    return;
  }
  closeRequested_.store(false, std::memory_order_release);
  try {
    thread_ = std::thread([this] { threadBody(); });
  } catch (const std::system_error&) {
    logError("CreateThread failed!");
  }
}

void InputHIDManager::threadBody() {
  ::pthread_setname_np(::pthread_self(), "KHIDManager");
  running_.store(true, std::memory_order_release);
  while (!closeRequested_.load(std::memory_order_acquire)) {
    if (!waitForEvents()) break;
  }
  running_.store(false, std::memory_order_release);
  logInfo("KHIDManager DI8Thread out");
}

bool InputHIDManager::waitForEvents() {
  // The descriptors: the devices still read, in list order, then the wake-up.
  std::vector<pollfd> fds;
  std::vector<OpenDevice*> polled;
  bool buffered = false;
  for (const std::unique_ptr<OpenDevice>& d : open_) {
    if (d->source == nullptr || d->failed) continue;
    fds.push_back({d->source->pollDescriptor(), POLLIN, 0});
    polled.push_back(d.get());
    buffered = buffered || d->source->hasBuffered();
  }
  fds.push_back({wakeDescriptor_, POLLIN, 0});
  const int rc = ::poll(fds.data(), nfds_t(fds.size()), buffered ? 0 : -1);
  if (rc < 0) {
    if (errno == EINTR) return true;
    logError(std::string("KHIDManager::waitForEvents() poll failed: ") + std::strerror(errno));
    return false;
  }
  if ((fds.back().revents & POLLIN) != 0) {
    uint64_t count = 0;
    (void)!::read(wakeDescriptor_, &count, sizeof count);
    logInfo("KHIDManager::waitForEvents() received zimble close event");
    return false;
  }
  for (size_t i = 0; i < polled.size(); ++i) {
    if (fds[i].revents != 0 || polled[i]->source->hasBuffered()) readEvents(*polled[i]);
  }
  return true;
}

void InputHIDManager::readEvents(OpenDevice& d) {
  HIDInputRecord records[kRecordsPerWake];
  int error = 0;
  const int n = d.source->read(records, kRecordsPerWake, error);
  if (n < 0) {
    // A device that fails keeps failing (a gone one signals for ever): it is no longer read.
    logError(std::string(hidReadFailureText(error)) + " " + d.device->getName() + ": " +
             std::strerror(error) + ", no longer read");
    d.failed = true;
    return;
  }
  HIDElementChange changes[HIDElementMap::kMaxChanges];
  for (int i = 0; i < n; ++i) {
    const int k = d.map.translate(records[i], changes);
    for (int j = 0; j < k; ++j) dispatchChange(d, changes[j]);
  }
}

void InputHIDManager::dispatchChange(OpenDevice& d, const HIDElementChange& c) {
  KHIDDevice& device = *d.device;
  if (device.elements().find(c.offset) == device.elements().end()) {
    logInfo("*** not managed offset:" + std::to_string(c.offset) +
            " data:" + std::to_string(c.value));
    return;
  }
  // A centred hat is not passed on.
  if (device.getType() == KHIDDevice::kJoystick && c.offset >= kHIDHatOffset &&
      c.offset <= kHIDHatOffset + 12 && (c.value & 0xFFFF) == 0xFFFF)
    return;
  device.dispatch(c.offset, c.timeStamp, c.value);
}

void InputHIDManager::close() {
  logInfo("KHIDManager::close()1");
  closeRequested_.store(true, std::memory_order_release);
  logInfo("KHIDManager::close()2");
  if (wakeDescriptor_ >= 0) {
    const uint64_t one = 1;
    (void)!::write(wakeDescriptor_, &one, sizeof one);
  }
  logInfo("KHIDManager::close()3");
  if (thread_.joinable()) {
    if (isRunning()) logInfo("KHIDManager die wait");
    thread_.join();
  }
  logInfo("KHIDManager::close()4");
  open_.clear();
  {
    std::lock_guard<std::mutex> hold(listMutex_);
    devices_.clear();
  }
  if (wakeDescriptor_ >= 0) ::close(wakeDescriptor_);
  wakeDescriptor_ = -1;
  initialized_.store(false, std::memory_order_release);
}

}  // namespace korvane
