#pragma once
// The module that puts one MIDI port on the board. An input device module is
// a source with one MIDI output: on the pre-clock tick it takes what the port
// received since the last block and places each message at a sample offset
// (with jitter reduction: its arrival moment mapped onto the same fraction of
// the block). An output device module is a sink with one MIDI input: on the
// post-clock tick it gathers its input and queues it on its driver, whose
// work unit the generic worker sends after the cycle.
//
// Threads: construction, init, start, stop and destruction on the GUI
// thread; ticks and process on the board's processing thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/midi_driver.h"
#include "devices/midi_registry.h"
#include "model/clock_listener.h"
#include "model/zimble.h"

namespace korvane {

class MIDIDevice;

// Keeps the MIDI device modules of every board and applies the registry's
// hot-plug news to them: a module whose port vanished is disabled, and
// enabled again when a port of the same name and direction comes back.
class MIDIHotPlug : public MIDIRegistryListener {
 public:
  static MIDIHotPlug* instance();
  void add(MIDIDevice* device);
  void remove(MIDIDevice* device);
  // Whether a module stands for the port of this key.
  bool holds(int key) const;
  void midiDeviceAdded(int key) override;
  void midiDeviceRemoved(int key) override;

 private:
  std::vector<MIDIDevice*> devices_;
};

class MIDIDevice : public Zimble, public ClockListener {
 public:
  static constexpr double kJitterForcedBlockSeconds = 0.0232;

  // ins/outs: the port's directions (1 or 0); isOutput: 1 for an output device module.
  MIDIDevice(const std::string& typeId, int key, int ins, int outs, int isOutput);
  // The same with a driver made by the caller (no registry port is opened).
  MIDIDevice(const std::string& typeId, std::unique_ptr<MIDIDriver> driver, int isOutput);
  ~MIDIDevice() override;

  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void dspSettingsChanged() override;
  void process() override;
  void start() override;
  void stop() override;
  void preSave() override;
  void postLoad() override;
  void configChanged(const std::string& key) override;
  void* getDriverObject(int32_t& size) override;
  // Input device modules hand out the block's events without processing again.
  void pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
            std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut) override;
  void getMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) override;
  void waitMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) override;
  void pullEvents(PortDescriptor* port, int64_t stamp, double* valueOut,
                  std::vector<MIDIEvent>* midiOut,
                  std::vector<DiscreteEvent>* discreteOut) override;
  void tick(uint64_t stamp, bool isPre) override;

  // GUI thread, from the hot-plug handling: the port is gone (the module is
  // disabled and its driver closed), or it is back under a new key (the
  // driver is opened again and the module enabled; false when that fails).
  void portRemoved();
  bool portReturned(int key);
  const std::string& deviceName() const { return deviceName_; }

  int isOutput() const { return isOutput_; }
  int getKey() const { return key_; }
  MIDIDriver* getDriver() const { return driver_.get(); }
  uint32_t eventBudget() const { return budget_; }
  bool reducesJitter() const { return reduceJitter_; }
  void setReduceJitter(bool on) { reduceJitter_ = reduceJitterConfigured_ = on; }

 private:
  void construct(const std::string& typeId, const std::string& deviceName);
  void inputBlock();
  void outputBlock();
  void updateBudget();

  int key_ = -1;
  int ins_ = 0;
  int outs_ = 0;
  int isOutput_ = 0;
  uint32_t budget_ = 64;
  std::unique_ptr<MIDIDriver> driver_;
  bool reduceJitter_ = false;
  bool reduceJitterConfigured_ = false;
  bool onClock_ = false;
  bool started_ = false;
  std::string deviceName_;
  uint64_t previousBlockTime_ = 0;
  std::vector<uint8_t> sysex_;
  size_t sysexLength_ = 0;
};

}  // namespace korvane
