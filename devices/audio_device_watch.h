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

#include <string>
#include <vector>

#include "model/gui_timer.h"

namespace korvane {

class AudioDevice;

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

 private:
  AudioDeviceWatcher();
  bool present(AudioDevice& device, bool& rescanned);

  std::vector<AudioDevice*> devices_;
  AudioDevicePresence* presence_ = nullptr;
  AudioDevicePresence* defaultPresence_ = nullptr;
  double sinceLastMs_ = 0.0;
};

}  // namespace korvane
