#pragma once
// The module that puts one MIDI port on the board. An input device module is
// a source with one MIDI output: on the pre-clock tick it takes what the port
// received since the last block and places each message at a sample offset
// (with jitter reduction: its arrival moment mapped onto the same fraction of
// the block). An output device module is a sink with one MIDI input: on the
// post-clock tick it gathers its input and queues it on its driver, whose
// work unit the generic worker sends after the cycle.
//
// Both kinds expose the port's controllers as parameters: an input device
// module is a MIDICCSource (incoming control changes set its CC parameters,
// which the user links to other modules, also by MIDI learn); an output
// device module has its own 2048 CC parameters (channel * 128 + controller),
// each change of which is sent out of the port in the next block. Feedback
// pairs an input device module (source) with output device modules
// (destinations): whatever an absolute CC parameter of the source drives
// through a link is linked to the destination's CC parameter of the same id
// as well, so a change made elsewhere goes back to the controller, while a
// change that came from the controller itself is not echoed.
//
// Threads: construction, init, start, stop, the feedback lists, links and
// destruction on the GUI thread; ticks and process on the board's processing
// thread. Controller values cross from the changing thread to the processing
// thread under "MDUV" and "MDUV2", which nobody ever waits for.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "devices/midi_driver.h"
#include "devices/midi_registry.h"
#include "files/board_file_services.h"
#include "model/clock_listener.h"
#include "model/midi_parameter_source.h"
#include "model/unknown_zimble.h"
#include "runtime/threads.h"

namespace korvane {

class MIDIDevice;

// Keeps the MIDI device modules of every board and applies the registry's
// hot-plug news to them: a module whose port vanished is disabled, and when
// a port of the same name and direction comes back the module waiting for it
// (a disabled device module, or the placeholder of a board loaded without
// the port) is replaced through the board editor's replace command, or,
// without a board editor, a disabled device module takes the port again.
// It is also the name map where waiting modules record their device names.
class MIDIHotPlug : public MIDIRegistryListener, public MIDIDeviceNameMap {
 public:
  static MIDIHotPlug* instance();
  void add(MIDIDevice* device);
  void remove(MIDIDevice* device);
  // Whether a module stands for the port of this key.
  bool holds(int key) const;
  void midiDeviceAdded(int key) override;
  void midiDeviceRemoved(int key) override;

  void mapMIDIInputName(const std::string& uid, const std::string& name) override;
  void mapMIDIOutputName(const std::string& uid, const std::string& name) override;
  void unmapMIDIInputName(const std::string& uid) override;
  void unmapMIDIOutputName(const std::string& uid) override;
  // The device name a module waits for; false when it waits for none.
  bool waitingName(const std::string& uid, bool output, std::string& name) const;

 private:
  std::vector<MIDIDevice*> devices_;
  std::map<std::string, std::string> inputNames_;   // UID -> device name
  std::map<std::string, std::string> outputNames_;  // UID -> device name
};

// Controller values waiting to be sent, one slot per CC parameter id; a set
// bit marks a value. Fixed size: the processing thread never allocates.
class CCValueTable {
 public:
  static constexpr int32_t kSize = MIDICCSource::kCCCount;
  bool has(int32_t id) const { return (bits_[size_t(id) >> 6] >> (id & 63)) & 1u; }
  double value(int32_t id) const { return values_[size_t(id)]; }
  void set(int32_t id, double v) {
    values_[size_t(id)] = v;
    bits_[size_t(id) >> 6] |= uint64_t(1) << (id & 63);
    any_ = true;
  }
  bool empty() const { return !any_; }
  void clear();
  // Moves every entry whose id this table lacks into `into`; empties this one.
  void moveMissingInto(CCValueTable& into);
  // Calls f(id, value) in ascending id.
  template <class F>
  void forEach(F f) const {
    if (!any_) return;
    for (size_t w = 0; w < bits_.size(); ++w) {
      uint64_t word = bits_[w];
      while (word != 0) {
        const int bit = __builtin_ctzll(word);
        const int32_t id = int32_t(w * 64 + size_t(bit));
        f(id, values_[size_t(id)]);
        word &= word - 1;
      }
    }
  }

 private:
  std::array<double, kSize> values_{};
  std::array<uint64_t, kSize / 64> bits_{};
  bool any_ = false;
};

class MIDIDevice : public MIDICCSource, public ClockListener, public MIDIDeviceModule {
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
  // release gives the port back (the module no longer holds its key, so a
  // module made for the same port can open it) and undoes the feedback
  // pairs; acquire opens a port given back that way again.
  void acquire() override;
  void release() override;
  // Disabling records the module's device name with the name map, so the
  // module is found again when a port of that name comes back.
  void setEnabled(bool enabled) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void addLink(int32_t id, Parameter* target) override;
  void removeLink(int32_t id, Parameter* target) override;
  void fireParameterUpdateQueued(Parameter* parameter, TouchedParameters& touched) override;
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

  // ---- feedback (GUI thread) ----
  // On the source: lists the destination and links what the source's
  // absolute CC parameters drive to the destination's parameters of the same id.
  void addFeedbackDestination(MIDIDevice* destination);
  void removeFeedbackDestination(MIDIDevice* destination);
  bool isFeedbackDestination(const Zimble* module) const;
  void getFeedbackDestinations(std::vector<MIDIDevice*>& out) const;
  // On the destination: only the list.
  void addFeedbackSource(MIDIDevice* source);
  void removeFeedbackSource(MIDIDevice* source);
  void getFeedbackSources(std::vector<MIDIDevice*>& out) const;
  // The same for the board files (module ids; other module kinds are ignored).
  void getFeedbackDestinations(std::vector<std::string>& out) override;
  void getFeedbackSources(std::vector<std::string>& out) override;
  void addFeedbackDestination(Zimble* destination) override;
  void addFeedbackSource(Zimble* source) override;

  bool isOutput() const override { return isOutput_ == 1; }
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
  void buildOutputParameters();
  void sendControllerValues();
  // Undoes every feedback pair this module takes part in.
  void dropFeedback();
  // Links what parameter id drives (target) to the destination's parameter id,
  // when id is an absolute controller.
  void linkFeedback(MIDIDevice* destination, int32_t id, Parameter* target);
  void unmapName();
  static bool isAbsolute(int32_t type) { return type == kCCAbsolute7 || type == kCCAbsolute14; }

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
  std::vector<MIDIDevice*> feedbackDestinations_;
  std::vector<MIDIDevice*> feedbackSources_;
  // Controller values: set by parameterChanged, taken by the output block.
  CCValueTable pending_;   // guarded by valueLock_
  CCValueTable deferred_;  // guarded by deferredLock_
  CCValueTable toSend_;    // processing thread only
  Mutex valueLock_{"MDUV"};
  Mutex deferredLock_{"MDUV2"};
  std::string mappedUID_;  // the UID recorded with the name map while disabled
  int releasedKey_ = -1;   // the port given back by release, opened again by acquire
};

}  // namespace korvane
