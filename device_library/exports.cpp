// The sixteen functions of zimble_device.h over one set of library-wide state.

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "device_library/device_log.h"
#include "device_library/device_object.h"
#include "device_library/device_settings.h"
#include "device_library/zimble_device.h"
#include "devices/bridge_settings.h"
#include "runtime/log.h"

namespace korvane::devlib {
namespace {

constexpr int32_t kVersion = 1000000;

struct LibraryState {
  // The working object. The audio call takes it for its whole run (inAudio); a replacement
  // swaps the pointer and frees the old object only once no audio call holds it.
  std::atomic<ZimbleDevice*> device{nullptr};
  // Audio calls in progress; ZimbleDriveAudio raises it before it loads device and lowers it after
  // its last use.
  std::atomic<int> inAudio{0};
  int32_t sampleRate = 0;
  int32_t maxBlock = 0;
  // The last values ZimbleSetAudioInfo acted on, not those given to ZimbleOpenDevice.
  int32_t lastSetSampleRate = 0;
  int32_t lastSetMaxBlock = 0;
  int32_t channelCount = 16;
  int32_t midiBusCount = -1;
  int active[bridge::kMaxChannels] = {};
  // Written by the audio call: true while the host requests any channel. ZimbleIdle acts on its
  // changes.
  std::atomic<bool> startRequest{false};
  bool previousStartRequest = false;
  std::atomic<bool> running{false};
  bool targetsGone = false;
  bool notifyPending = true;
  // What ZimbleGetEventInfo last told the host: -1 not asked since opening, 0 no buses, 1 the
  // configured buses.
  int eventInfoState = -1;
  bool ptWorkaround = false;
  // Frames driven since ZimbleOpenDevice, counted whether or not the transport plays.
  int64_t samplePosition = 0;
  MIDIList midiFromMixer;
  MIDIList midiToMixer;
  TransportInfo transport;
  bool transportReset = false;
  int32_t previousPlayMode = 0;
  std::unique_ptr<DeviceLog> log;
};

LibraryState& state() {
  static LibraryState* s = new LibraryState;  // lives as long as the library
  return *s;
}

// Makes fresh (null for none) the current device and deletes the old one, so the state owns what
// it points to. The swap comes before the wait, so that audio calls starting meanwhile load the
// new pointer. It must not be called from within ZimbleDriveAudio, whose own count would keep the
// loop from ending.
void replaceDevice(ZimbleDevice* fresh) {
  LibraryState& s = state();
  ZimbleDevice* old = s.device.exchange(fresh, std::memory_order_acq_rel);
  if (old == nullptr) return;
  while (s.inAudio.load(std::memory_order_acquire) != 0) std::this_thread::yield();
  delete old;
}

// init runs before the object is published, so no audio call meets it half set up. Its result is
// not needed here, as a device whose init failed plays silence. running is set last and lets
// ZimbleDriveAudio use the device.
ZimbleDevice* createDevice() {
  LibraryState& s = state();
  auto* device = new ZimbleDevice(s.sampleRate, s.maxBlock, s.channelCount);
  device->init();
  replaceDevice(device);
  s.running.store(true, std::memory_order_release);
  return device;
}

// Bit i lives in word i / 32: for i = 37 that is bit 5 of word 1.
bool bit(const uint32_t* bits, int i) { return (bits[i / 32] >> (i % 32)) & 1u; }
void setBit(uint32_t* bits, int i) { bits[i / 32] |= 1u << (i % 32); }

// Only -1 moves on to the older name and then the fallback; a stored 0 is a real value and is
// returned.
int32_t settingOr(const char* name, const char* older, int32_t fallback) {
  int32_t v = readSettingInt(name);
  if (v == -1 && older != nullptr) v = readSettingInt(older);
  return v == -1 ? fallback : v;
}

// Positions come as 15360 ticks to the quarter note (23040 gives 1.5) and tempo in thousandths
// (120500 gives 120.5).
void fillTransport(const ZimbleTransport& in, int32_t frames) {
  LibraryState& s = state();
  TransportInfo& t = s.transport;
  t.ppqPos = double(in.ticks) / 15360.0;
  t.loopStartPpq = double(in.loopStartTicks) / 15360.0;
  t.loopEndPpq = double(in.loopEndTicks) / 15360.0;
  t.looping = in.loopOn ? 1 : 0;
  t.tempo = double(in.tempo) / 1000.0;
  t.timeSigNumerator = in.numerator;
  t.timeSigDenominator = in.denominator;
  // Modes other than 0, 1 and 2 leave playing as it was.
  if (in.playMode == 0) t.playing = 0;
  if (in.playMode == 1 || in.playMode == 2) t.playing = 1;
  // Mode 2 reports a change on every block it is sent with, the others only where the mode differs
  // from the last block's.
  t.transportChanged = (in.playMode == 2 || in.playMode != s.previousPlayMode) ? 1 : 0;
  s.previousPlayMode = in.playMode;
  t.sampleRate = double(s.sampleRate);
  // This is the position of the block's first frame, since ZimbleDriveAudio adds the block's
  // length only after this call.
  t.samplePos = double(s.samplePosition);
  t.systemTimeNs = 0.0;
  t.samplesToNextClock = 0;
  // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3, so position 7.5 lies in the bar starting
  // at trunc(2.5) * 3 = 6. A zero denominator falls back to 4 and a zero numerator puts the bar
  // start at 0, so neither is divided by.
  const double beats = in.denominator > 0 ? double(in.numerator) * 4.0 / in.denominator : 4.0;
  t.barStartPpq = beats > 0.0 ? std::trunc(t.ppqPos / beats) * beats : 0.0;
  t.validate(uint32_t(frames), double(s.sampleRate), "Zimble ReWire Device");
}

}  // namespace
}  // namespace korvane::devlib

using namespace korvane;
using namespace korvane::devlib;

extern "C" {

void ZimbleGetDeviceNameAndVersion(int32_t* version, char* name) {
  if (version != nullptr) *version = kVersion;
  if (name != nullptr) std::snprintf(name, ZIMBLE_DEVICE_NAME_SIZE, "%s", kDeviceName);
}

// Besides filling info, this sets the channel count that new devices and audio calls use; until it
// has run the count is 16.
void ZimbleGetDeviceInfo(ZimbleDeviceInfo* info) {
  if (info == nullptr) return;
  LibraryState& s = state();
  std::memset(info, 0, sizeof *info);
  info->version = kVersion;
  std::snprintf(info->name, sizeof info->name, "%s", kDeviceName);
  // Clamped the way the program reads it: both sides have room for 96 channels.
  s.channelCount = bridge::readBridgeSettings().channels;
  info->channelCount = s.channelCount;
  for (int i = 0; i < s.channelCount; ++i) {
    std::snprintf(info->channelNames[i], sizeof info->channelNames[i], "Zimble %2d", i + 1);
    setBit(info->usedChannels, i);
  }
  const int32_t stereo = settingOr("ReWireDevice.ReWireStereoChannels", "ReWireStereoChannels", 1);
  // An odd count leaves the last channel without a pair: 5 channels give 2 pairs.
  if (stereo == 1)
    for (int k = 0; k < s.channelCount / 2; ++k) setBit(info->stereoPairs, k);
  info->maxBufferSize = bridge::kMaxBlock;
}

int32_t ZimbleOpenDevice(const ZimbleOpenInfo* info) {
  LibraryState& s = state();
  if (info != nullptr) {
    s.sampleRate = info->sampleRate;
    s.maxBlock = info->maxBufferSize;
  }
  std::memset(s.active, 0, sizeof s.active);
  s.samplePosition = 0;
  // The old log is destroyed first, so that two logs on the same path never exist together.
  s.log.reset();
  s.log = std::make_unique<DeviceLog>(logFolder() + "/" + kDeviceName + ".log");
  logInfo("OpenDevice(sr:" + std::to_string(s.sampleRate) + ", bs:" + std::to_string(s.maxBlock) +
          ")");
  if (s.midiBusCount == -1) {
    const int32_t ports = settingOr("ReWireDevice.ReWireMIDIPorts", "ReWireMIDIPorts", 1);
    // A negative setting leaves the count at -1: loops over the buses then run zero times, and the
    // next open reads the setting again.
    if (ports >= 0) s.midiBusCount = ports > ZIMBLE_DEVICE_MAX_BUSES ? ZIMBLE_DEVICE_MAX_BUSES : ports;
    logInfo("OpenDevice, will use " + std::to_string(s.midiBusCount) + " MIDI ports");
  }
  s.startRequest.store(false);
  s.previousStartRequest = false;
  s.notifyPending = true;
  s.targetsGone = false;
  s.eventInfoState = -1;
  s.running.store(false);
  if (readSettingInt("ReWireDevice.PTFix") == 1) {
    logInfo("PT Workaround enabled");
    s.ptWorkaround = true;
  }
  // Room is taken here so that ZimbleDriveAudio, which stops adding host events at capacity, need
  // not allocate for them.
  s.midiFromMixer.reserve(2 * size_t(bridge::kMaxMIDIEvents));
  s.midiToMixer.reserve(2 * size_t(bridge::kMaxMIDIEvents));
  return 1;
}

void ZimbleSetAudioInfo(const ZimbleAudioInfo* info) {
  if (info == nullptr) return;
  LibraryState& s = state();
  s.sampleRate = info->sampleRate;
  s.maxBlock = info->maxBufferSize;
  logInfo("Set Audio Info(sr:" + std::to_string(s.sampleRate) + ", bs:" +
          std::to_string(s.maxBlock) + ")");
  if (s.sampleRate == s.lastSetSampleRate && s.maxBlock == s.lastSetMaxBlock) return;
  logInfo("detected samplerate or buffersize change");
  if (s.device.load() != nullptr) {
    logInfo("Set Audio Info and device was started!!");
    // The old device is destroyed before the new one is made; createDevice alone would initialise
    // the new one while the old one still existed.
    replaceDevice(nullptr);
    createDevice();
  }
  s.lastSetSampleRate = s.sampleRate;
  s.lastSetMaxBlock = s.maxBlock;
}

void ZimbleGetEventInfo(ZimbleEventInfo* info) {
  if (info == nullptr) return;
  LibraryState& s = state();
  std::memset(info, 0, sizeof *info);
  // Remembered so that ZimbleDriveAudio can tell whether the host's view is out of date.
  s.eventInfoState = s.targetsGone ? 0 : 1;
  if (!s.targetsGone)
    for (int b = 0; b < s.midiBusCount; ++b) setBit(info->buses, b);
}

void ZimbleGetEventBusInfo(uint16_t bus, ZimbleEventBusInfo* info) {
  if (info == nullptr) return;
  LibraryState& s = state();
  std::memset(info, 0, sizeof *info);
  // An unknown bus, or any bus while the targets are gone, gets the zeroed struct: no channels and
  // an empty name.
  if (s.targetsGone || int(bus) >= s.midiBusCount) return;
  info->channels = 0xFFFFu;
  std::snprintf(info->name, sizeof info->name, "Bus %d", int(bus) + 1);
}

void ZimbleGetEventChannelInfo(uint16_t bus, uint16_t channel, ZimbleEventChannelInfo* info) {
  if (info == nullptr) return;
  std::memset(info, 0, sizeof *info);
  for (uint32_t& w : info->controllers) w = 0xFFFFFFFFu;
  std::snprintf(info->name, sizeof info->name, "Bus:%d Chn:%d", int(bus) + 1, int(channel) + 1);
}

void ZimbleGetEventNoteInfo(uint16_t bus, uint16_t note, ZimbleEventNoteInfo* info) {
  (void)bus, (void)note;
  if (info != nullptr) info->used = 1;
}

void ZimbleGetEventControllerInfo(uint16_t bus, uint16_t controller,
                                  ZimbleEventControllerInfo* info) {
  (void)bus, (void)controller, (void)info;
}

int32_t ZimbleIsPanelAppLaunched(void) {
  ZimbleDevice* device = state().device.load();
  return device != nullptr && device->isLaunched() ? 1 : 0;
}

int32_t ZimbleLaunchPanelApp(void) {
  logInfo("Launch App");
  ZimbleDevice* device = state().device.load();
  if (device == nullptr) device = createDevice();
  return device->launch() ? ZIMBLE_LAUNCH_OK : ZIMBLE_LAUNCH_FAILED;
}

// The device object stays after the program is told to quit; ZimbleIdle or ZimbleCloseDevice frees
// it.
int32_t ZimbleQuitPanelApp(void) {
  LibraryState& s = state();
  if (ZimbleDevice* device = s.device.load()) {
    device->quit();
    if (s.ptWorkaround) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 1;
}

// Makes and frees the device for the audio call, which only leaves a request. It acts on changes
// of that request, not on its level.
void ZimbleIdle(void) {
  LibraryState& s = state();
  const bool request = s.startRequest.load(std::memory_order_acquire);
  if (request != s.previousStartRequest) {
    if (request) {
      logInfo("Idle() just detected new start req");
      // ZimbleLaunchPanelApp may have made one already.
      if (s.device.load() == nullptr) createDevice();
    } else {
      s.running.store(false, std::memory_order_release);
      logInfo("Idle() just detected new stop req");
      replaceDevice(nullptr);
    }
  }
  s.previousStartRequest = request;
}

void ZimbleDriveAudio(const ZimbleDriveInput* input, ZimbleDriveOutput* output) {
  if (input == nullptr || output == nullptr) return;
  LibraryState& s = state();
  s.inAudio.fetch_add(1, std::memory_order_acq_rel);
  const int32_t n = input->frames;
  if (!s.transportReset) {
    s.transport.reset();
    s.transportReset = true;
  }
  s.midiFromMixer.clear();
  s.midiToMixer.clear();
  fillTransport(input->transport, n);
  for (int32_t i = 0; i < input->events.count && input->events.events != nullptr; ++i) {
    const ZimbleEvent& e = input->events.events[i];
    // Once the reserved room is full, further events are dropped rather than growing the list on
    // the audio thread.
    if (e.type != ZIMBLE_EVENT_MIDI || s.midiFromMixer.size() >= s.midiFromMixer.capacity()) continue;
    bridge::BridgeMIDIEvent m{};
    m.bus = uint8_t(e.bus >= 255 ? 254 : e.bus);
    // Type in the high half, channel in the low: 0x90 on channel 3 becomes 0x93.
    m.status = uint8_t((e.messageType & 0xF0) | (e.channel & 0x0F));
    m.data1 = uint8_t(e.data1 & 0xFF);
    m.data2 = uint8_t(e.data2 & 0xFF);
    m.offset = bridge::clampOffset(e.frameOffset, n);
    m.value = 0.0f;
    s.midiFromMixer.push_back(m);
  }
  s.samplePosition += n;
  bool any = false;
  for (int32_t c = 0; c < s.channelCount; ++c) {
    s.active[c] = bit(input->requestedChannels, c) ? 1 : 0;
    any = any || s.active[c] != 0;
  }
  // Starting spans several calls: ZimbleIdle sees the request and makes a device, and a later
  // audio call finds running set. Until then no channel is marked as served.
  s.startRequest.store(any, std::memory_order_release);
  ZimbleDevice* device = s.device.load(std::memory_order_acquire);
  if (any && s.running.load(std::memory_order_acquire) && device != nullptr) {
    device->driveAudio(input->channels, n, s.midiFromMixer, s.midiToMixer, s.transport, s.active);
    for (int32_t c = 0; c < s.channelCount; ++c)
      if (s.active[c] != 0) setBit(output->servedChannels, c);
  }
  ZimbleEventBuffer& out = output->events;
  auto append = [&out](const ZimbleEvent& e) {
    if (out.events == nullptr || out.count >= out.capacity) return false;
    out.events[out.count++] = e;
    return true;
  };
  for (const bridge::BridgeMIDIEvent& m : s.midiToMixer) {
    ZimbleEvent e{};
    e.type = ZIMBLE_EVENT_MIDI;
    e.bus = uint16_t(int8_t(m.bus) < 0 ? 254 : m.bus);
    e.channel = uint8_t(m.status & 0x0F);
    const uint8_t type = uint8_t(m.status & 0xF0);
    e.messageType = type >= 0x80 && type <= 0xE0 ? type : 0;
    e.data1 = m.data1;
    e.data2 = m.data2;
    e.frameOffset = m.offset < 0 ? 0 : m.offset;
    if (!append(e)) break;
  }
  // State 1 means the host already knows the buses, so nothing is sent then.
  if (s.notifyPending && any && s.eventInfoState != 1 && device != nullptr &&
      device->disconnected() == 0) {
    s.targetsGone = false;
    logInfo("first audio call, notify host of available targets");
    ZimbleEvent e{};
    e.type = ZIMBLE_EVENT_TARGETS_CHANGED;
    append(e);
    s.notifyPending = false;
  }
  // The reverse notice. targetsGone keeps it from repeating and makes ZimbleGetEventInfo report no
  // buses; notifyPending rearms the notice above for when disconnected() is back at 0.
  if (s.ptWorkaround && device != nullptr && device->disconnected() == 1 && s.eventInfoState != 0 &&
      !s.targetsGone) {
    logInfo("first audio call2, notify host of no more targets");
    ZimbleEvent e{};
    e.type = ZIMBLE_EVENT_TARGETS_CHANGED;
    append(e);
    s.targetsGone = true;
    s.notifyPending = true;
  }
  s.inAudio.fetch_sub(1, std::memory_order_acq_rel);
}

int32_t ZimbleIsCloseOK(void) { return 1; }

// The bus count and the last set audio values stay in the state for the next open.
void ZimbleCloseDevice(void) {
  LibraryState& s = state();
  if (s.device.load() != nullptr) {
    logInfo("Closing Device");
    replaceDevice(nullptr);
  }
  s.log.reset();
}

}  // extern "C"
