#pragma once
// The audio device table of the device manager, built from our PortAudio
// layer: unique names per kind, automatic duplex pairs of an input and an
// output of one name and host API, duplexes configured in the settings, and
// the entry that stands for the default output.
// The device manager's entries carry the label, channel counts and holder;
// the rest of each device's description is kept here, at the same index.

#include <string>
#include <vector>

#include "engine/device_manager.h"

namespace korvane {

struct AudioDeviceDetails {
  std::string hostApiName;
  std::string uniqueName;
  std::string label;
  int kind = 0;  // 0 input only, 1 output only, 2 duplex
  bool valid = false;
  bool offered = false;
  int inputDeviceId = -1;
  int outputDeviceId = -1;
  int inputChannels = 0;
  int outputChannels = 0;
  double lowInputLatency = 0, lowOutputLatency = 0;
  double highInputLatency = 0, highOutputLatency = 0;
  double sampleRate = 0;
  bool hostDefaultOutput = false;  // the audio library's default output device
  // Listed by the last enumeration. An entry whose device went stays in the table (modules and
  // catalogue records hold its index) and is offered again when the device comes back.
  bool present = true;
};

// One device as the enumeration sees it (taken from PortAudio, or given by tests).
struct AudioDeviceSource {
  int id = -1;
  bool missing = false;  // no record for the identifier
  std::string name;
  std::string hostApiName;
  int maxInputChannels = 0;
  int maxOutputChannels = 0;
  double lowInputLatency = 0, lowOutputLatency = 0;
  double highInputLatency = 0, highOutputLatency = 0;
  double sampleRate = 0;
  bool hostDefaultOutput = false;  // the audio library's default output device
};

class AudioDeviceEnumerator : public DeviceEnumerator {
 public:
  static AudioDeviceEnumerator* instance();

  void disableHostApi(int typeId) override;
  void enumerateAudioDevices(std::vector<AudioDeviceEntry*>& out) override;

  // The same table built from the given devices (no library needed).
  void enumerateFrom(const std::vector<AudioDeviceSource>& devices,
                     std::vector<AudioDeviceEntry*>& out);
  // Brings the table (built by enumerateFrom, entries owned by the caller) up to the given
  // devices: a device of a label, kind and host API the table has keeps its index, a new one
  // is appended, one no longer listed is marked not present. True when a device came or went.
  bool updateFrom(const std::vector<AudioDeviceSource>& devices,
                  std::vector<AudioDeviceEntry*>& table);
  bool refreshAudioDevices(std::vector<AudioDeviceEntry*>& table) override;
  bool libraryMayEnd() override;
  // The description of the device manager's entry at index, or null.
  const AudioDeviceDetails* details(int index) const;
  int detailsCount() const { return int(details_.size()); }
  // The index of the first offered entry present with this label, or -1.
  int findByLabel(const std::string& label) const;
  // The offered entry with outputs that a board's "Default Output" plays on: the first of the
  // JACK host API, else the audio library's default output device (ALSA's default), else the
  // first with outputs; -1 when none has outputs.
  // With absentToo, the devices the table knows but that are not there now count as well.
  int defaultOutput(bool absentToo = false) const;
  // A device a board holds that the table has never listed, on a host API the library does not
  // offer now (a JACK device while no JACK server runs): a new entry of the device manager's
  // table, not there now, which the enumeration that lists the device brings back. Its index
  // (the entry of an earlier call for the same device while it is still away).
  int addAwaited(const std::string& hostApiName, const std::string& uniqueName, int kind,
                 int inputChannels, int outputChannels);

  static std::vector<AudioDeviceSource> librarySources();

 private:
  std::vector<AudioDeviceDetails> details_;
};

}  // namespace korvane
