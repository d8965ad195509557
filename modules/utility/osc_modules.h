#pragma once
// The OSC modules of the board.
//
// OSCExtractor / OSCExtractor2 listen at an OSC address of their own ("OSC Address") and turn
// each message the program's OSC server delivers there into values on their outputs plus a
// trigger: the first takes the numeric arguments as they come, the second converts each argument
// by its channel's rule (as is, a scanf-style format, an index into a text list). Audio variants
// hold the values sample by sample and apply one message per sample; discrete variants emit one
// event per value per message.
//
// OSCCreator / OSCCreator2 send one message to every OSC server the module is exported to each
// time their trigger input fires, built from their inputs (the second with a per-channel type:
// float, integer, fixed text, formatted text, an entry of a text list).
//
// OSCMIDI sends every MIDI event of its input as "<module address>/MIDI" with the three bytes
// (and optionally the detune) and turns the "MIDI" messages it receives into output events.
//
// Threads: messages arrive on the OSC server thread and reach the processing thread through a
// HandOffQueue (no lock on the processing side; a full queue drops and counts). The address and
// channel settings change on the GUI or OSC thread: the extractors swap whole settings under
// "OSCE" (GUI and OSC threads only), the creators publish a whole settings object the tick takes
// up without waiting. Sends go through the OSC client, which never blocks or allocates.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/idle_registration.h"
#include "model/parameter_pool.h"
#include "model/zimble.h"
#include "osc/osc_messages.h"
#include "osc/osc_monitor.h"
#include "runtime/handoff_queue.h"
#include "runtime/threads.h"

namespace korvane {

// Fixed records of doubles handed from one thread to another in arrival order: 256 of them, each
// `width` values and a count. The writer claims a free record, fills it and commits it; the
// reader takes committed records one at a time and gives each back. Neither side blocks or
// allocates; a writer finding no free record drops the message and counts it.
class OSCRecordRing {
 public:
  static constexpr size_t kRecords = 256;
  explicit OSCRecordRing(uint32_t width);

  // Writer: a zeroed record, or null (dropped, counted) when all are in use.
  double* claim(uint16_t& index);
  void commit(uint16_t index, int32_t count);
  // Reader: the oldest committed record; false when none.
  bool take(uint16_t& index);
  const double* values(uint16_t index) const { return &values_[size_t(index) * width_]; }
  int32_t count(uint16_t index) const { return counts_[index]; }
  void giveBack(uint16_t index);

  uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  const uint32_t width_;
  std::unique_ptr<double[]> values_;
  int32_t counts_[kRecords] = {};
  HandOffQueue<uint16_t, kRecords> free_;
  HandOffQueue<uint16_t, kRecords> queued_;
  std::atomic<uint64_t> dropped_{0};
};

// A settings object written on ordinary threads and read by the processing thread: the writer
// publishes a complete new object, the reader takes it up at the start of its step and hands the
// one it replaced back, which the next publication frees.
template <class T>
class PublishedSettings {
 public:
  PublishedSettings() = default;
  ~PublishedSettings() {
    freeRetired();
    delete pending_.exchange(nullptr);
    delete active_;
  }
  PublishedSettings(const PublishedSettings&) = delete;
  PublishedSettings& operator=(const PublishedSettings&) = delete;

  // Ordinary threads.
  void publish(std::unique_ptr<T> next) {
    std::lock_guard<std::mutex> lock(writers_);
    freeRetired();
    delete pending_.exchange(next.release(), std::memory_order_acq_rel);
  }
  // Processing thread: the current settings (null before the first publication). With the
  // return queue full the old object stays in use for another step.
  const T* current() {
    if (pending_.load(std::memory_order_acquire) != nullptr && retired_.push(active_))
      active_ = pending_.exchange(nullptr, std::memory_order_acq_rel);
    return active_;
  }

 private:
  void freeRetired() {
    T* old = nullptr;
    while (retired_.pop(old)) delete old;
  }
  std::mutex writers_;
  std::atomic<T*> pending_{nullptr};
  T* active_ = nullptr;
  HandOffQueue<T*, 8> retired_;
};

namespace osc_modules {
// "com.korvane." ("discrete." for the discrete variant) + family ("2" for the second) + "_N"
// unless N is 8.
std::string typeId(const char* family, bool second, bool discrete, unsigned channels);
// "address_set": a first text argument becomes parameter 0, announced. False otherwise.
bool setAddressParameter(Zimble& module, const std::vector<OSCCommandArgument>& arguments);
// The OSC server while it exists (never created here), or null.
OSCServerBinding* server();
}  // namespace osc_modules

// One channel of an OSC Extractor 2 or OSC Creator 2: its type, its Value text (a fixed text, a
// format or a list), whether the text is an accepted format and the list of a list type.
struct OSCChannelSettings {
  int32_t type = 0;
  std::string text;
  bool formatAccepted = false;
  std::vector<std::string> list;
};

class OSCExtractor : public Zimble, public NonGuiIdleListener {
 public:
  static constexpr const char* kSetAddressCommand = "OSCE_setAddress";

  OSCExtractor(unsigned channels, int discrete) : OSCExtractor(channels, discrete, false) {}
  ~OSCExtractor() override;

  void describePorts() override;
  void initialize() override;
  void start() override;
  void process() override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;
  void addOSCAddresses() override;

  // GUI thread: registers the "OSC Address" text with the OSC server (the old one leaves).
  void applyAddress();
  // An address change that came while "PPMutex" was held (the tree lock comes first): applied
  // on the next idle tick.
  void onNonGuiIdle() override;
  // "/" + the registered address; empty while none.
  std::string dataAddress();
  uint32_t channels() const { return channels_; }
  bool isDiscrete() const { return discrete_; }
  // Messages dropped because every record was still queued.
  uint64_t droppedMessages() const { return ring_.dropped(); }

 protected:
  OSCExtractor(unsigned channels, int discrete, bool second);
  // Fills values (zeroed, channels() of them) from the arguments; gives the channels set.
  virtual int32_t convert(const std::vector<OSCCommandArgument>& arguments, double* values);
  virtual void settingsChanged(int32_t id) { (void)id; }

  Mutex lock_{"OSCE"};  // the addresses and the channel settings (GUI and OSC threads)

 private:
  void processAudio();
  void processDiscrete();
  void listenAt(OSCServerBinding& server, const std::string& address);

  const uint32_t channels_;
  const bool discrete_;
  std::string stored_;  // under lock_
  std::string data_;    // under lock_
  OSCRecordRing ring_;
  OSCRateLimitedLog dropLog_;
  std::atomic<bool> forceDistinct_{false};
  std::atomic<bool> addressPending_{false};
  IdleRegistration idle_{nullptr, this};
  std::atomic<bool> resetHeld_{false};         // the address changed: held values go to 0
  std::atomic<bool> refreshRequested_{false};  // started: the next quiet block rewrites
  // Processing thread.
  double held_[128] = {};
  bool refresh_ = true;
  bool pendingZero_ = false;
  int32_t inHand_ = -1;  // a record taken but not applied yet
};

class OSCExtractor2 : public OSCExtractor {
 public:
  OSCExtractor2(unsigned channels, int discrete) : OSCExtractor(channels, discrete, true) {}

  // Types: 0 as is, 1 float format, 2 int format, 3 index in the list.
  using Channel = OSCChannelSettings;
  // A copy of the settings of channel c (0-based).
  Channel channelSettings(uint32_t c);

 protected:
  int32_t convert(const std::vector<OSCCommandArgument>& arguments, double* values) override;
  void settingsChanged(int32_t id) override;

 private:
  std::shared_ptr<const std::vector<Channel>> settings_;  // under lock_
};

class OSCCreator : public Zimble, public ClockListener {
 public:
  OSCCreator(unsigned channels, int discrete) : OSCCreator(channels, discrete, false) {}
  ~OSCCreator() override;

  void describePorts() override;
  void initialize() override;
  void preDSPInfoChanged() override { registration_.beforeChange(*this); }
  void dspSettingsChanged() override { registration_.afterChange(*this); }
  void process() override {}
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;
  // After every cycle: gathers the inputs and sends a message per trigger.
  void tick(uint64_t stamp, bool isPre) override;

  uint32_t channels() const { return channels_; }
  bool isDiscrete() const { return discrete_; }
  const ClockRegistration& registration() const { return registration_; }

  static constexpr size_t kTextBytes = 512;
  // Creator 2 types: 0 float, 1 int, 2 text, 3 float format, 4 int format, 5 list.
  using Channel = OSCChannelSettings;
  struct Settings {
    std::string address;  // with its leading "/"
    bool valid = false;
    bool forceInt = false;
    std::vector<Channel> channels;  // Creator 2
  };

 protected:
  OSCCreator(unsigned channels, int discrete, bool second);

 private:
  void publishSettings(int32_t changedId);
  void tickAudio(const Settings& settings);
  void tickDiscrete(const Settings& settings);
  // One channel's argument from a value (has: the channel has a value to give); false: none.
  bool argumentFor(const Settings& settings, uint32_t c, bool has, double value, OSCArgument& out);
  void send(const Settings& settings, size_t count);

  const uint32_t channels_;
  const bool discrete_;
  const bool second_;
  PublishedSettings<Settings> settings_;
  // Processing thread.
  std::vector<OSCArgument> arguments_;
  std::unique_ptr<char[]> texts_;  // kTextBytes per channel (Creator 2)
  std::vector<int32_t> heldKind_;
  std::vector<double> heldValue_;
  std::vector<uint32_t> cursor_;
  ClockRegistration registration_{this, ClockRegistration::List::Post};
};

class OSCCreator2 : public OSCCreator {
 public:
  OSCCreator2(unsigned channels, int discrete) : OSCCreator(channels, discrete, true) {}
};

class OSCMIDI : public Zimble, public ClockListener {
 public:
  static constexpr const char* kTypeId = "com.korvane.OSCMIDI";
  static constexpr size_t kQueueSize = 1024;

  OSCMIDI();
  ~OSCMIDI() override;

  void initialize() override;
  void start() override { running_.store(true, std::memory_order_release); }
  void stop() override;
  void preDSPInfoChanged() override { registration_.beforeChange(*this); }
  void dspSettingsChanged() override { registration_.afterChange(*this); }
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;
  void tick(uint64_t stamp, bool isPre) override;

  bool isRunning() const { return running_.load(std::memory_order_acquire); }
  uint64_t droppedMessages() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  void step();

  std::atomic<bool> running_{false};
  std::atomic<bool> sendDetune_{true};
  HandOffQueue<MIDIEvent, kQueueSize> received_;
  std::atomic<uint64_t> dropped_{0};
  OSCRateLimitedLog dropLog_;
  uint64_t lastSent_ = 2147483647;
  ClockRegistration registration_{this, ClockRegistration::List::Post};
};

}  // namespace korvane
