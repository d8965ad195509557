#pragma once
// The process-wide registry of the computer's MIDI ports (RtMidi: JACK MIDI
// or the ALSA sequencer). Every port gets a record under a key that stays its
// identity for the life of the process; keys are never reused. A port is
// identified by its full name (client and port): a rescan compares the name
// lists, so a port replaced by another one is noticed even when the number of
// ports stays the same. GUI thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/jack_server.h"
#include "model/gui_timer.h"

class RtMidiIn;
class RtMidiOut;

namespace korvane {

struct MIDIDeviceInfo {
  std::string api;
  std::string name;
  int isInput = 0;
  int isOutput = 0;
  int key = -1;
  int portIndex = -1;
  bool working = true;
};

// Told of ports that appeared or vanished, after the registry changed.
class MIDIRegistryListener {
 public:
  virtual ~MIDIRegistryListener() = default;
  virtual void midiDeviceAdded(int key) = 0;
  virtual void midiDeviceRemoved(int key) = 0;
};

class MIDIDriverFactory {
 public:
  // The ports as the platform lists them now: input ports (sources we read)
  // and output ports (destinations we write), in platform order.
  using PortLister =
      std::function<void(std::vector<std::string>& inputs, std::vector<std::string>& outputs)>;

  static MIDIDriverFactory* instance();
  ~MIDIDriverFactory();

  // The RtMidi API used for new drivers and for listing: "JACK" (default) or "ALSA".
  void setApi(const std::string& api);
  const std::string& api() const { return api_; }
  // Replaces the platform listing (tests); null restores RtMidi's.
  void setPortLister(PortLister lister);
  void setListener(MIDIRegistryListener* listener) { listener_ = listener; }
  // Client name of our own ports; ports of that client are never listed.
  static const char* clientName() { return "zimble_midi"; }

  void getDeviceKeys(std::vector<int>& out);
  const MIDIDeviceInfo* getDeviceInfo(int key);
  bool clear();
  // Compares the platform's ports with the registry; true when anything changed.
  bool rescan();

 private:
  void enumerate();
  void list(std::vector<std::string>& inputs, std::vector<std::string>& outputs);
  void addRecord(const std::string& name, bool input, int index, bool notify);

  // The warnings of the listing clients (RtMidi's texts, "MidiInJack::initialize: JACK server
  // not running?" while there is no JACK server): each goes to the log once while it lasts,
  // and again after a listing went without it.
  struct ListingWarnings {
    std::vector<std::string> heard;  // during the listing under way
    std::vector<std::string> said;   // during the previous listing, already in the log
  };
  // Each listing asks again, and RtMidi repeats its warning with every question.
  void sayNewWarnings(bool clientsJustMade);

  std::string api_ = "JACK";
  // The platform clients that list the ports, made on first use per API.
  std::unique_ptr<RtMidiIn> listIn_;
  std::unique_ptr<RtMidiOut> listOut_;
  std::string listApi_;
  // Until a JACK server answers, the listing asks it on this clock.
  JackServerRetry jackRetry_;
  bool jackAbsentSaid_ = false;  // the log said there is no server, and none answered since
  ListingWarnings warnings_;
  PortLister lister_;
  MIDIRegistryListener* listener_ = nullptr;
  std::map<int, std::unique_ptr<MIDIDeviceInfo>> records_;
  int nextKey_ = 0;
  bool needsEnumeration_ = true;
};

// Compares the port lists once a second on the GUI thread: Linux tells the
// program nothing when a MIDI device comes or goes.
class MIDIPortWatcher : public GuiIdleListener {
 public:
  static constexpr double kPeriodMs = 1000.0;
  void onGuiIdle(double elapsedMs) override;

 private:
  double sinceLastMs_ = 0.0;
};

}  // namespace korvane
