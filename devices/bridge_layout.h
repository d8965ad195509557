#pragma once
// The objects through which the device library (running inside a mixer application) and the
// program in device mode trade one block at a time:
//   - the shared data section: audio, MIDI, transport and block settings (kSectionSize bytes);
//   - the control block: the mixer thread's priority and two state flags (kControlSize bytes);
//   - a SOCK_SEQPACKET socket in paramsFileFolder(): one 4-byte message each way per block.
// Section and control block are POSIX shared memory objects of mode 0600 whose names carry the
// user id; the socket's peer must be of the same user. Nothing else is exchanged.
// One program and one device library use them at a time: each side holds a lock on its own byte
// of the control block's object while it uses them (bridge_shm.h) and records its process id in
// the control block, in words the exchange itself does not use.
//
// Header only and self-contained: the device library builds against the same definitions.
// Integers are 32-bit little-endian, floats IEEE 754.

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "model/transport_info.h"

namespace korvane::bridge {

inline constexpr size_t kSectionSize = 0x40000;
inline constexpr size_t kControlSize = 32;
// Events per direction and block; 12 x 1353 is the room of each MIDI area.
inline constexpr int32_t kMaxMIDIEvents = 1353;
// Channel buffers are placed only up to these limits.
inline constexpr int32_t kMaxChannels = 96;
inline constexpr int32_t kMaxBlock = 512;
inline constexpr int32_t kMinBlock = 32;
inline constexpr size_t kAudioOffset = 32768;
inline constexpr size_t kMessageSize = 4;
// The value of clientThreadPriority while the mixer thread's priority is unknown.
inline constexpr int32_t kPriorityUnknown = 2147483647;

// One MIDI event in either direction.
struct BridgeMIDIEvent {
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  // MIDI port index; read as signed, so buses from 128 on never match a port.
  uint8_t bus;
  int32_t offset;  // sample offset in the block, 0..B-1
  float value;     // the event's float field; the device library writes 0
};
static_assert(sizeof(BridgeMIDIEvent) == 12);
static_assert(offsetof(BridgeMIDIEvent, bus) == 3);
static_assert(offsetof(BridgeMIDIEvent, offset) == 4);
static_assert(offsetof(BridgeMIDIEvent, value) == 8);

// The shared data section (4-byte packing). The client half is written by the device library and read by the
// program, the server half the other way round; audio flows only from the program.
#pragma pack(push, 4)
struct BridgeSection {
  // ---- client half ----
  int32_t audioInNum;  // always 0
  // A TransportInfo record byte for byte (it sits at offset 4, below its own alignment: it is
  // only ever copied whole, never used in place).
  uint8_t transport[sizeof(TransportInfo)];
  int32_t buffSizeClient;
  int32_t sampleRateClient;
  int32_t midiStreamInNumEvents;
  uint8_t directBufferMatch;  // only logged by the program
  uint8_t unused145[3];
  BridgeMIDIEvent midiIn[kMaxMIDIEvents];
  // ---- server half ----
  int32_t audioOutNum;  // the library's channel count; not read by the program
  uint8_t unused16388[128];
  int32_t buffSizeServer;    // always 0
  int32_t sampleRateServer;  // always 0
  int32_t midiStreamOutNumEvents;
  int32_t unused16528;
  BridgeMIDIEvent midiOut[kMaxMIDIEvents];
  // ---- audio: channel c at kAudioOffset + c x B x 4, B floats each ----
  uint8_t audio[kSectionSize - kAudioOffset];
};
#pragma pack(pop)
static_assert(sizeof(BridgeSection) == kSectionSize);
static_assert(sizeof(TransportInfo) == 128);
static_assert(offsetof(BridgeSection, audioInNum) == 0);
static_assert(offsetof(BridgeSection, transport) == 4);
static_assert(offsetof(BridgeSection, buffSizeClient) == 132);
static_assert(offsetof(BridgeSection, sampleRateClient) == 136);
static_assert(offsetof(BridgeSection, midiStreamInNumEvents) == 140);
static_assert(offsetof(BridgeSection, directBufferMatch) == 144);
static_assert(offsetof(BridgeSection, midiIn) == 148);
static_assert(offsetof(BridgeSection, audioOutNum) == 16384);
static_assert(offsetof(BridgeSection, buffSizeServer) == 16516);
static_assert(offsetof(BridgeSection, sampleRateServer) == 16520);
static_assert(offsetof(BridgeSection, midiStreamOutNumEvents) == 16524);
static_assert(offsetof(BridgeSection, midiOut) == 16532);
static_assert(offsetof(BridgeSection, audio) == kAudioOffset);
static_assert(offsetof(BridgeSection, midiIn) + sizeof(BridgeSection::midiIn) == 16384);
static_assert(offsetof(BridgeSection, midiOut) + sizeof(BridgeSection::midiOut) == kAudioOffset);

// The control block.
struct BridgeControl {
  // The mixer thread's scheduling in the encoding of encodePriority; kPriorityUnknown while
  // unknown (the library does not exchange then).
  int32_t clientThreadPriority;
  // The process whose bridge server holds the objects; 0 when none (written by the program).
  int32_t serverProcess;
  int32_t connected;      // 1 once the library has connected its socket
  int32_t serverRunning;  // 1 while the program's server thread runs
  int32_t unused16[2];
  int32_t clientPriorityClass;  // not used on this system; 0
  // The process whose device library holds the objects; 0 when none (written by the library).
  int32_t clientProcess;
};
static_assert(sizeof(BridgeControl) == kControlSize);
static_assert(offsetof(BridgeControl, connected) == 8);
static_assert(offsetof(BridgeControl, serverRunning) == 12);
static_assert(offsetof(BridgeControl, clientPriorityClass) == 24);
static_assert(offsetof(BridgeControl, serverProcess) == 4);
static_assert(offsetof(BridgeControl, clientProcess) == 28);

// The control block's fields are shared with the other process and with the endpoint's
// threads: read and written whole, never torn.
inline int32_t loadShared(const int32_t& field) { return __atomic_load_n(&field, __ATOMIC_ACQUIRE); }
inline void storeShared(int32_t& field, int32_t value) {
  __atomic_store_n(&field, value, __ATOMIC_RELEASE);
}

// ---- names --------------------------------------------------------------------------------

// Per-user names: another user's objects are never met by name.
inline std::string sectionName(uid_t uid) { return "/ZimbleReWireDasta-" + std::to_string(uid); }
inline std::string controlName(uid_t uid) { return "/ZimbleReWireKeys-" + std::to_string(uid); }
inline constexpr char kSocketName[] = "zimbletestpipe";

// ---- checks of peer values ---------------------------------------------------------------

// A block size both sides can exchange: a power of two from 32 to 512.
inline bool validBlockSize(int32_t frames) {
  return frames >= kMinBlock && frames <= kMaxBlock && (frames & (frames - 1)) == 0;
}

// A sample rate the program can run at.
inline bool validSampleRate(int32_t rate) { return rate >= 8000 && rate <= 384000; }

// An event count as a reader takes it: 0..1353 whatever the writer put there.
inline int32_t clampEventCount(int32_t count) {
  return count < 0 ? 0 : (count > kMaxMIDIEvents ? kMaxMIDIEvents : count);
}

// A sample offset inside a block of `frames` (0..frames-1).
inline int32_t clampOffset(int32_t offset, int32_t frames) {
  if (offset < 0 || frames <= 0) return 0;
  return offset >= frames ? frames - 1 : offset;
}

// Whether channel buffers have a place in the section for this channel count and block size.
inline bool audioPlaced(int32_t channels, int32_t frames) {
  return channels >= 0 && channels <= kMaxChannels && frames > 0 && frames <= kMaxBlock;
}

// Channel c's buffer (B = frames floats); null when the buffers have no place.
inline float* channelBuffer(BridgeSection* section, int32_t channels, int32_t frames, int32_t c) {
  if (section == nullptr || !audioPlaced(channels, frames) || c < 0 || c >= channels)
    return nullptr;
  return reinterpret_cast<float*>(section->audio + size_t(c) * size_t(frames) * sizeof(float));
}

// ---- thread priority encoding -------------------------------------------------------------

// clientThreadPriority: 1000 + the SCHED_FIFO priority for a real-time thread, else the
// thread's nice value (-20..19).
inline constexpr int32_t kRealTimeBase = 1000;
inline int32_t encodePriority(bool realTime, int realTimePriority, int nice) {
  return realTime ? kRealTimeBase + realTimePriority : nice;
}

}  // namespace korvane::bridge
