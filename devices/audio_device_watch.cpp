#include "devices/audio_device_watch.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "devices/audio_device.h"
#include "devices/audio_library.h"
#include "engine/device_manager.h"
#include "registry/factory.h"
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

// The sound cards and their PCM devices, as ALSA's control interface lists them (no PCM is
// opened).
std::string alsaCards() {
  std::string out;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) {
    out += "card " + std::to_string(card);
    snd_ctl_t* ctl = nullptr;
    const std::string name = "hw:" + std::to_string(card);
    if (snd_ctl_open(&ctl, name.c_str(), SND_CTL_NONBLOCK) != 0) continue;
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0)
      out += "," + std::to_string(device);
    snd_ctl_close(ctl);
    out += ";";
  }
  return out;
}

}  // namespace

class JackAudioPresence : public AudioDevicePresence {
 public:
  ~JackAudioPresence() override { close(); }
  bool isPresent(const std::string& hostApiName, const std::string& deviceName) override {
    if (hostApiName.find("JACK") == std::string::npos) return true;
    if (client_ != nullptr && serverGone_.load()) close();
    if (client_ == nullptr && !open()) return false;  // no server: no JACK device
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
  // The clients with audio ports, each with the directions of its ports; "no server" while no
  // server answers (asked again when `retry` says so).
  std::string audioClients(JackServerRetry& retry) {
    if (client_ != nullptr && serverGone_.load()) {
      close();
      retry.reset();
    }
    if (client_ == nullptr) {
      if (!retry.due()) return "no server";
      retry.answered(open());
      if (client_ == nullptr) return "no server";
    }
    std::set<std::string> clients;
    for (const auto& [flag, direction] : {std::pair{JackPortIsOutput, " out"},
                                          std::pair{JackPortIsInput, " in"}}) {
      const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, flag);
      for (int i = 0; ports != nullptr && ports[i] != nullptr; ++i) {
        const std::string port = ports[i];
        clients.insert(port.substr(0, port.find(':')) + direction);
      }
      if (ports != nullptr) jack_free(ports);
    }
    std::string out;
    for (const std::string& c : clients) out += c + ";";
    return out;
  }

 private:
  bool open() {
    jack_status_t status;
    client_ = jack_client_open("zimble_probe", JackNoStartServer, &status);
    if (client_ == nullptr) return false;
    serverGone_.store(false);
    jack_on_shutdown(client_, &JackAudioPresence::onShutdown, this);
    return true;
  }
  static void onShutdown(void* self) {
    static_cast<JackAudioPresence*>(self)->serverGone_.store(true);
  }
  jack_client_t* client_ = nullptr;
  std::atomic<bool> serverGone_{false};
};

AudioDeviceWatcher::AudioDeviceWatcher() : defaultPresence_(new JackAudioPresence) {}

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
  const std::string& api = device.hostApiName();
  const bool jack = api.find("JACK") != std::string::npos;
  // A stream whose client lost its server plays no more, also when a new server that came back
  // before this check lists the device again: the device was lost meanwhile.
  if (jack && device.isEnabled() && device.isPlaying() &&
      (AudioLibrary::jackServerGone() || device.streamFailed()))
    return false;
  if (jack || presence_ != nullptr) return devicePresent(device);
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

bool AudioDeviceWatcher::devicePresent(const AudioDevice& device) {
  AudioDevicePresence* p = presence_ != nullptr ? presence_ : defaultPresence_;
  for (const std::string& name : device.deviceNames())
    if (!p->isPresent(device.hostApiName(), name)) return false;
  return true;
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
  // A client of another program that left while one of ours was opening leaves its wake-up
  // held: the next client given its number, ours or another program's, would stall the server.
  if (!AudioLibrary::jackServerGone()) AudioLibrary::sweepJackWakeUps();
  followSystem();
}

void AudioDeviceWatcher::setSystemListing(std::function<std::string()> listing) {
  listing_ = std::move(listing);
  watching_ = false;
}

std::string AudioDeviceWatcher::systemListing() {
  if (listing_) return listing_();
  std::string out;
  if (!AudioLibrary::isHostApiDisabled(paALSA)) out += alsaCards();
  if (!AudioLibrary::isHostApiDisabled(paJACK)) out += "|" + defaultPresence_->audioClients(jackRetry_);
  return out;
}

void AudioDeviceWatcher::startWatching() {
  listed_ = previous_ = systemListing();
  watching_ = true;
  tableGeneration_ = AudioLibrary::generation();
}

void AudioDeviceWatcher::followSystem() {
  if (!DeviceManager::exists() || !DeviceManager::instance()->isAudioLayerStarted()) return;
  const std::string now = systemListing();
  if (!watching_) {
    listed_ = now;
    watching_ = true;
  } else if (now != listed_ && now == previous_ && AudioLibrary::openStreamCount() == 0) {
    // A change is taken once two checks in a row saw it: a client that is registering its
    // ports, or a card that is being set up, is seen whole. Ending the library would close a
    // stream under its module: while one is open the change waits, and the next check after
    // the stream closed sees it still.
    logInfo("The system's audio devices changed: the audio library starts again");
    listed_ = now;
    AudioLibrary::reinitialise();
  }
  previous_ = now;
  if (AudioLibrary::generation() == tableGeneration_) return;
  tableGeneration_ = AudioLibrary::generation();
  if (DeviceManager::instance()->refreshAudioDevices() && Factory::exists())
    Factory::instance()->rescanAudioDevices();
}

}  // namespace korvane
