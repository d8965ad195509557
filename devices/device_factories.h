#pragma once
// The module factories of the devices: one record per offered audio device
// of the device manager's table ("AudioInput_", "AudioOutput_",
// "AudioDuplex_" + a number per direction) and one per MIDI port of the
// registry ("MidiInput_" / "MidiOutput_" + a number that is never reused).
// Boards find their devices again by name (newInstanceForLoad); the record of
// the enumeration's default output also answers to "Default Output" (its
// fourth text), the name a board uses for whatever output the machine has.
// The MIDI
// factory follows ports that come and go; while the catalogue does not exist
// yet, its additions and removals wait in the pending lists. GUI thread only.

#include <map>
#include <string>
#include <vector>

#include "files/board_file_services.h"
#include "registry/factory.h"

namespace korvane {

class AudioDeviceFactory : public ZimbleFactory {
 public:
  // Reads the device manager's audio table.
  AudioDeviceFactory();
  void getInfos(std::vector<ZimbleInfo>& out) override;
  // Throws InstantiationException when the board already holds an audio device.
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  Zimble* newInstanceForLoad(ZimbleContext* context, const std::string& savedName,
                             const std::string& typeId) override;
  // A device of the table that is not there now, or a saved JACK device the table never listed
  // while the library offers no JACK device: its module waits for it.
  Zimble* newInstanceAwaiting(ZimbleContext* context, const std::string& savedName,
                              const std::string& typeId) override;
  void clear() override {
    records_.clear();
    absent_.clear();
  }
  // Reads the table again after its devices changed (Factory::rescanAudioDevices).
  bool rescan() override {
    readTable();
    return true;
  }

 private:
  void readTable();
  Zimble* create(ZimbleContext* context, const ZimbleInfo& record, int index);
  // A module of a device that is not there now: it waits for the device.
  Zimble* createAwaiting(ZimbleContext* context, const ZimbleInfo& record, int index);
  std::map<ZimbleInfo, int> records_;
  std::map<ZimbleInfo, int> absent_;  // the table's devices not offered now, never catalogued
};

class MIDIDeviceFactory : public ZimbleFactory, public PendingEntrySource {
 public:
  static MIDIDeviceFactory* instance();
  // Forgets the singleton (the next instance() reads the registry again).
  static void destroy();

  void getInfos(std::vector<ZimbleInfo>& out) override;
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  Zimble* newInstanceForLoad(ZimbleContext* context, const std::string& savedName,
                             const std::string& typeId) override;
  Zimble* newDeviceInstance(ZimbleContext* context, const std::string& name,
                            const std::string& typeId, int wantInput) override;
  void clear() override { records_.clear(); }

  void addDevice(int key, std::string& typeIdOut);
  void removeDevice(int key);

  std::vector<ZimbleInfo> pendingAdded() override { return pendingAdded_; }
  void clearPendingAdded() override { pendingAdded_.clear(); }
  std::vector<ZimbleInfo> pendingRemoved() override { return pendingRemoved_; }
  void clearPendingRemoved() override { pendingRemoved_.clear(); }

 private:
  MIDIDeviceFactory();
  bool makeRecord(int key, ZimbleInfo& out);
  Zimble* create(ZimbleContext* context, int key);
  static bool isFree(int key);

  std::map<ZimbleInfo, int> records_;
  int nextInput_ = 0;
  int nextOutput_ = 0;
  std::vector<ZimbleInfo> pendingAdded_;
  std::vector<ZimbleInfo> pendingRemoved_;
};

// The bridge endpoints of device mode: "PluginDuplex_" + a number per duplex endpoint of the
// device manager's table (menu "ReWire Device\t" + its name); the old id "SlaveDuplex_0"
// stays an alias of "PluginDuplex_0".
class OtherDeviceFactory : public ZimbleFactory, public AliasSource {
 public:
  OtherDeviceFactory();
  void getInfos(std::vector<ZimbleInfo>& out) override;
  // Null (with an error line) when the endpoint is held; throws InstantiationException when
  // the board already has a device.
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  void clear() override { records_.clear(); }
  AliasMap getAliases() override;

 private:
  std::map<ZimbleInfo, int> records_;
};

// The device factories for the catalogue's construction slots
// (FactoryEnvironment::provideFactory); none for other slots.
ProvidedFactory provideDeviceFactory(FactorySlot slot);

}  // namespace korvane
