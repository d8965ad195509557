#pragma once
// HID Data Extractor (MIDI): a game controller, mouse or keyboard of the HID layer becomes MIDI
// on one output (axes as control changes or pitch bend, buttons as notes on channel 1), every
// axis and button is mirrored in a parameter for links, and a text lists the mapping.
//
// Threads: the device thread sets the mirrored parameters and queues each change; processing
// takes the queue whole once per block without waiting (records past the block length are
// dropped with a log line); the GUI thread chooses the device, names the parameters and tops up
// the queue's free records on the non-GUI idle tick.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "devices/hid_layer.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/midigen/hid_record_queue.h"
#include "runtime/threads.h"

namespace korvane {

// What the module asks of the desktop; the application shell installs it. Without it the
// information goes to the log and copying to the clipboard fails.
struct HIDToMIDIDesktop {
  std::function<void(const std::string&)> showInformation;
  std::function<bool(const std::string&)> setClipboardText;
};
void installHIDToMIDIDesktop(HIDToMIDIDesktop desktop);

class KHIDToMIDI : public Zimble,
                   public KHIDElementUpdateListener,
                   public KHIDManagerListener,
                   public NonGuiIdleListener {
 public:
  static constexpr int32_t kDeviceId = 0;
  static constexpr int32_t kPitchBendId = 1;
  static constexpr int32_t kMappingId = 2;
  static constexpr int32_t kFirstAxisId = 3;
  static constexpr int32_t kAxisSlots = 16;
  static constexpr int32_t kFirstButtonId = 19;
  static constexpr int32_t kButtonSlots = 512;
  static constexpr int32_t kTriggersId = 10000;
  static constexpr int32_t kCopyId = 10001;
  static constexpr const char* kNoDeviceText = "no info yet, device not chosen";
  static constexpr const char* kNoLayerText =
      "The HID device layer (Linux input events) is required in order to use HID Devices";

  KHIDToMIDI();
  ~KHIDToMIDI() override;

  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void initialize() override;
  void dspSettingsChanged() override;
  void start() override;
  void stop() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void preSave() override;
  void process() override;

  void elementUpdated(const KHIDElement& element, uint32_t timeStamp, int32_t value) override;
  void devicesChanged() override;
  void onNonGuiIdle() override;

  // GUI thread.
  const std::shared_ptr<KHIDDevice>& chosenDevice() const { return chosen_; }
  HIDRecordQueue& recordQueue() { return queue_; }
  // Records lost because no memory could be had for them.
  uint64_t droppedRecords() const { return dropped_.load(std::memory_order_relaxed); }

 private:
  // checkSavedType: a re-application (load, recall, a changed device list) that must find the
  // kind of device the board was saved with; a choice of the user is taken as given.
  void applyDevice(bool checkSavedType);
  void choose(const std::shared_ptr<KHIDDevice>& device, bool fromUser);
  void fallBack(const KHIDDeviceList& devices);
  void releaseDevice();
  // Under "ZHIDTM": queues from now on or not, and drops what is pending.
  void setRunning(bool on);
  void refreshDeviceChoices();
  bool layerReady() const;
  bool translate(const HIDRecord& record, MIDIEvent& out);

  Parameter* deviceParameter_;
  Parameter* pitchBendParameter_;
  Parameter* mappingParameter_;
  Parameter* triggersParameter_;
  std::array<Parameter*, kAxisSlots> axisParameters_{};
  std::array<Parameter*, kButtonSlots> buttonParameters_{};

  std::shared_ptr<KHIDDevice> chosen_;  // GUI thread
  KHIDManager* listenedManager_ = nullptr;
  IdleRegistration idle_{nullptr, this};
  bool namesPending_ = false;  // GUI thread

  std::atomic<bool> pitchBend_{true};
  std::atomic<bool> triggers_{false};

  // "ZHIDTM": serialises the producers of the queue with start and stop; processing never
  // takes it.
  Mutex producerMutex_{"ZHIDTM"};
  bool running_ = false;  // guarded by producerMutex_
  HIDRecordQueue queue_;
  std::atomic<uint64_t> dropped_{0};

  // Processing thread.
  std::array<uint8_t, kAxisSlots> lastController_{};
  uint16_t lastPitchBend_ = 8191;
};

}  // namespace korvane
