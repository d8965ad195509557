#pragma once
// Notices audio devices that go away while the program runs and come back.
// Linux tells the program nothing when a device disappears, so the watcher
// asks once a second on the GUI thread (a GUI idle listener, driven by tests
// before the application exists). A module whose device is gone is disabled
// and the board goes on under its timer; when the device is there again the
// module is enabled and drives the board again.
//
// A JACK device (PortAudio lists every JACK client with audio ports as one
// device) is there while its client has audio ports, asked through libjack.
// A device of another host API is gone when its running stream stopped by
// itself, and back when a fresh scan of the audio library lists it again.
//
// Devices that come and go also reach the device table and the catalogue: the
// same check compares a cheap listing of the system (the sound cards and their
// PCM devices, the JACK clients with audio ports; an absent JACK server is
// asked again on JackServerRetry's slower clock) with the one the audio
// library last started with. When it differs at two checks in a row and no
// stream is open, the library starts again; a table behind the library is brought up to date (indexes kept)
// and the catalogue follows it, so the palette and the board menus offer new
// devices and no longer offer gone ones.

#include <functional>
#include <string>
#include <vector>

#include "devices/jack_server.h"
#include "model/gui_timer.h"

namespace korvane {

class AudioDevice;
class JackAudioPresence;

// Whether a device of a host API is present.
class AudioDevicePresence {
 public:
  virtual ~AudioDevicePresence() = default;
  virtual bool isPresent(const std::string& hostApiName, const std::string& deviceName) = 0;
  // Forget any connection made for asking.
  virtual void close() {}
};

class AudioDeviceWatcher : public GuiIdleListener {
 public:
  static constexpr double kPeriodMs = 1000.0;
  static AudioDeviceWatcher* instance();

  void add(AudioDevice* device);
  void remove(AudioDevice* device);
  // Replaces the presence check (tests); null restores the default.
  void setPresence(AudioDevicePresence* presence);
  void onGuiIdle(double elapsedMs) override;
  // One check of every module now.
  void check();
  // Whether the presence check finds the module's devices there now.
  bool devicePresent(const AudioDevice& device);
  // After the device manager enumerated the audio devices: what the system lists now is what
  // the enumeration saw.
  void startWatching();
  // Replaces the listing of the system's audio devices (tests); empty restores the default.
  void setSystemListing(std::function<std::string()> listing);

 private:
  AudioDeviceWatcher();
  bool present(AudioDevice& device, bool& rescanned);
  std::string systemListing();
  // The library starts again when the system lists other devices; the table and the
  // catalogue follow the library.
  void followSystem();

  std::vector<AudioDevice*> devices_;
  AudioDevicePresence* presence_ = nullptr;
  JackAudioPresence* defaultPresence_ = nullptr;
  double sinceLastMs_ = 0.0;
  std::function<std::string()> listing_;
  std::string listed_;        // the system's listing the library last started with
  std::string previous_;      // the listing of the last check
  bool watching_ = false;     // listed_ holds a listing
  int tableGeneration_ = 0;   // the library's generation the device table was built from
  JackServerRetry jackRetry_;
};

}  // namespace korvane
