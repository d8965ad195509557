#include "devices/audio_device_watch.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>

#include "devices/audio_device.h"
#include "devices/audio_library.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// A regular expression that matches the text itself.
std::string escapeRegex(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

class JackPresence : public AudioDevicePresence {
 public:
  ~JackPresence() override { close(); }
  bool isPresent(const std::string& hostApiName, const std::string& deviceName) override {
    if (hostApiName.find("JACK") == std::string::npos) return true;
    if (client_ != nullptr && serverGone_.load()) close();
    if (client_ == nullptr) {
      jack_status_t status;
      client_ = jack_client_open("zimble_probe", JackNoStartServer, &status);
      if (client_ == nullptr) return false;  // no server: no JACK device
      serverGone_.store(false);
      jack_on_shutdown(client_, &JackPresence::onShutdown, this);
    }
    const std::string pattern = "^" + escapeRegex(deviceName) + ":";
    const char** ports = jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, 0);
    const bool any = ports != nullptr && ports[0] != nullptr;
    if (ports != nullptr) jack_free(ports);
    return any;
  }
  void close() override {
    if (client_ != nullptr) jack_client_close(client_);
    client_ = nullptr;
  }

 private:
  static void onShutdown(void* self) { static_cast<JackPresence*>(self)->serverGone_.store(true); }
  jack_client_t* client_ = nullptr;
  std::atomic<bool> serverGone_{false};
};

}  // namespace

AudioDeviceWatcher::AudioDeviceWatcher() : defaultPresence_(new JackPresence) {}

AudioDeviceWatcher* AudioDeviceWatcher::instance() {
  // Never destroyed: modules may outlive static destruction.
  static AudioDeviceWatcher* watcher = new AudioDeviceWatcher;
  return watcher;
}

void AudioDeviceWatcher::add(AudioDevice* device) {
  for (AudioDevice* d : devices_)
    if (d == device) return;
  devices_.push_back(device);
}

void AudioDeviceWatcher::remove(AudioDevice* device) {
  std::erase(devices_, device);
  if (devices_.empty()) defaultPresence_->close();
}

void AudioDeviceWatcher::setPresence(AudioDevicePresence* presence) { presence_ = presence; }

void AudioDeviceWatcher::onGuiIdle(double elapsedMs) {
  sinceLastMs_ += elapsedMs;
  if (sinceLastMs_ < kPeriodMs) return;
  sinceLastMs_ = 0.0;
  check();
}

bool AudioDeviceWatcher::present(AudioDevice& device, bool& rescanned) {
  AudioDevicePresence* p = presence_ != nullptr ? presence_ : defaultPresence_;
  const std::string& api = device.hostApiName();
  if (api.find("JACK") != std::string::npos || presence_ != nullptr) {
    for (const std::string& name : device.deviceNames())
      if (!p->isPresent(api, name)) return false;
    return true;
  }
  if (device.isEnabled()) return !device.streamFailed();
  // Gone by a failed stream: back when a new scan lists it. The library is
  // scanned again only while no stream is open.
  if (!rescanned) {
    for (AudioDevice* d : devices_)
      if (d->isPlaying()) return false;
    AudioLibrary::reinitialise();
    rescanned = true;
  }
  return device.listedByLibrary();
}

void AudioDeviceWatcher::check() {
  bool rescanned = false;
  // Copies: enabling and disabling start and stop audio, which may add or remove modules.
  const std::vector<AudioDevice*> devices = devices_;
  for (AudioDevice* d : devices) {
    if (std::find(devices_.begin(), devices_.end(), d) == devices_.end()) continue;
    const bool there = present(*d, rescanned);
    if (d->isEnabled() && !d->isDeviceLost() && !there) {
      d->deviceLost();
    } else if (d->isDeviceLost() && there) {
      d->deviceReturned();
    }
  }
  // The library's JACK client died with its server: once its streams are
  // closed the library starts again, before a new server reuses the dead
  // client's shared memory, and sees the new server when it comes.
  if (AudioLibrary::jackServerGone() && AudioLibrary::openStreamCount() == 0)
    AudioLibrary::reinitialise();
}

}  // namespace korvane
