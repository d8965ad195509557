#pragma once
// Plain records passed between modules and between the module base and the
// rest of the program: port descriptions, cables, the MIDI and discrete
// events that flow through ports each cycle, the record of the context's
// event queue, window placements and the catalogue record of a module kind.
//
// They carry no behaviour beyond construction, copying and comparison. The
// event records are trivially copyable so that vectors of them can be moved
// and copied as raw memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace korvane {

class Zimble;

// The kind of a port. Stored as a signed 32-bit value.
enum class PortKind : int32_t {
  Sample = 0,     // one block of 64-bit float samples
  MIDI = 1,       // a vector of MIDIEvent
  Magnitude = 2,  // spectral magnitude frames: per frame one float per bin
  Frequency = 3,  // spectral frequency frames, same shape as Magnitude
  Discrete = 4,   // a vector of DiscreteEvent
  AllKinds = 5,   // argument value only: every kind at once
};

// Number of real port kinds (AllKinds excluded).
inline constexpr int kPortKindCount = 5;

constexpr int32_t toInt(PortKind kind) { return static_cast<int32_t>(kind); }

// Ports of one side are numbered kind by kind in this order (note that the
// frequency ports come before the magnitude ports).
inline constexpr PortKind kPortNumberingOrder[kPortKindCount] = {
    PortKind::Sample, PortKind::MIDI, PortKind::Frequency, PortKind::Magnitude, PortKind::Discrete};

// One port of a module, held by value in the module's input or output list.
struct PortDescriptor {
  int32_t portNumber = 0;  // position among all ports of its side
  PortKind kind = PortKind::Sample;
  int32_t kindIndex = 0;        // index among the ports of the same kind
  int32_t connectionCount = 0;  // cables attached to the port
  int32_t mixStarted = 0;       // fan-in inputs: first cable of this cycle mixed in
  std::string name;

  PortDescriptor() = default;
  PortDescriptor(int32_t number, PortKind portKind, int32_t indexInKind, std::string portName)
      : portNumber(number), kind(portKind), kindIndex(indexInKind), name(std::move(portName)) {}
};

// One cable as held by its target module (which owns and frees it).
struct InputConnection {
  Zimble* upstream = nullptr;              // module at the cable's source, not owned
  PortDescriptor* inputPort = nullptr;     // the target's own input port
  PortDescriptor* upstreamPort = nullptr;  // the source's output port
  uint64_t reserved = 0;
  const double* gathered = nullptr;  // fan-in inputs: the block fetched this cycle, not owned
};

struct ZimbleLink;

// One cable as stored in board files, undo commands and link requests.
struct ConnectionInfo {
  std::string sourceUID;
  int32_t sourceOutput = 0;  // output port number at the source
  std::string targetUID;
  int32_t targetInput = 0;  // input port number at the target

  ConnectionInfo() = default;
  ConnectionInfo(std::string source, int32_t output, std::string target, int32_t input)
      : sourceUID(std::move(source)),
        sourceOutput(output),
        targetUID(std::move(target)),
        targetInput(input) {}
  explicit ConnectionInfo(const ZimbleLink& link);

  bool operator==(const ConnectionInfo& other) const {
    return targetInput == other.targetInput && targetUID == other.targetUID &&
           sourceUID == other.sourceUID && sourceOutput == other.sourceOutput;
  }
};

// One cable inside a group, as the group keeps it in its link list. The same
// four values as ConnectionInfo in the same order; the group's own UID stands
// for its input connector (as producer) or its output connector (as listener).
struct ZimbleLink {
  std::string producerId;
  uint32_t producerChannel = 0;  // output port number of the producer
  std::string listenerId;
  uint32_t listenerChannel = 0;  // input port number of the listener

  ZimbleLink() = default;
  ZimbleLink(std::string producer, uint32_t output, std::string listener, uint32_t input)
      : producerId(std::move(producer)),
        producerChannel(output),
        listenerId(std::move(listener)),
        listenerChannel(input) {}
  explicit ZimbleLink(const ConnectionInfo& info)
      : producerId(info.sourceUID),
        producerChannel(static_cast<uint32_t>(info.sourceOutput)),
        listenerId(info.targetUID),
        listenerChannel(static_cast<uint32_t>(info.targetInput)) {}

  bool operator==(const ZimbleLink& other) const {
    return listenerChannel == other.listenerChannel && listenerId == other.listenerId &&
           producerId == other.producerId && producerChannel == other.producerChannel;
  }
};

inline ConnectionInfo::ConnectionInfo(const ZimbleLink& link)
    : sourceUID(link.producerId),
      sourceOutput(static_cast<int32_t>(link.producerChannel)),
      targetUID(link.listenerId),
      targetInput(static_cast<int32_t>(link.listenerChannel)) {}

// A link and a connection record describe the same cable when their four
// values are equal.
inline bool operator==(const ZimbleLink& link, const ConnectionInfo& info) {
  return ConnectionInfo(link) == info;
}

// One MIDI message inside a block: 32 bytes, sample offset as a signed
// 32-bit value at byte 4. Packed to 4 bytes so that the two 64-bit fields
// after the float keep the record at 32 bytes; copy the record whole rather
// than binding references to those two fields.
#pragma pack(push, 4)
struct MIDIEvent {
  uint8_t status = 0;      // message type in the high nibble, channel in the low
  uint8_t data1 = 0;       // note number, controller number
  uint8_t data2 = 0;       // velocity, controller value
  uint8_t data3 = 0;       // 0 for ordinary messages
  int32_t offset = 0;      // sample offset inside the current block
  uint64_t timeStamp = 0;  // driver time stamp of input devices, else 0
  float tag = 0.0f;        // travels with the event; held notes are keyed by note and tag
  uint64_t reserved1 = 0;
  int32_t reserved2 = 0;

  static MIDIEvent make(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset) {
    MIDIEvent e;
    e.status = status;
    e.data1 = data1;
    e.data2 = data2;
    e.offset = offset;
    return e;
  }
};
#pragma pack(pop)

static_assert(sizeof(MIDIEvent) == 32);
static_assert(offsetof(MIDIEvent, offset) == 4);
static_assert(offsetof(MIDIEvent, timeStamp) == 8);
static_assert(offsetof(MIDIEvent, tag) == 16);
static_assert(offsetof(MIDIEvent, reserved1) == 20);
static_assert(offsetof(MIDIEvent, reserved2) == 28);

// One control event of a discrete port: 160 bytes. A default record is the
// empty event (kind kEmpty, everything else zero).
struct DiscreteEvent {
  static constexpr int32_t kEmpty = 999;  // no event, or no value yet
  static constexpr int32_t kReal = 0;     // a real-valued event

  int32_t kind = kEmpty;
  int32_t offset = 0;      // sample offset inside the current block
  uint8_t data[128] = {};  // carried unchanged; zero for real-valued events
  double value = 0.0;
  int32_t inputIndex = 0;  // discrete input the event arrived on (set by the merge)
  int32_t arrival = 0;     // position in its input's event vector (set by the merge)
  int32_t reserved1 = 0;
  uint32_t reserved2 = 0;

  static DiscreteEvent makeReal(int32_t offset, double value) {
    DiscreteEvent e;
    e.kind = kReal;
    e.offset = offset;
    e.value = value;
    return e;
  }
};

static_assert(sizeof(DiscreteEvent) == 160);
static_assert(offsetof(DiscreteEvent, offset) == 4);
static_assert(offsetof(DiscreteEvent, data) == 8);
static_assert(offsetof(DiscreteEvent, value) == 136);
static_assert(offsetof(DiscreteEvent, inputIndex) == 144);
static_assert(offsetof(DiscreteEvent, arrival) == 148);
static_assert(offsetof(DiscreteEvent, reserved2) == 156);

// The record passed with ZimbleContext::pushEvent and copied whole into the
// context's queue for the GUI thread. Each text has two names: the board
// engine's (uid, text, name, value) and the module base's (target, message,
// text1, text2). Every builder zeroes the whole record first; every text
// copy is cut to its capacity and always terminated.
struct ContextEvent {
  static constexpr size_t kUidSize = 64;
  static constexpr size_t kTextSize = 512;
  static constexpr size_t kNameSize = 256;
  static constexpr size_t kValueSize = 256;
  static constexpr size_t kDeviceNameSize = 256;

  int32_t kind;
  union {
    char uid[kUidSize];  // UID (or name) of the module concerned
    char target[kUidSize];
  };
  union {
    char text[kTextSize];  // message, path, new name or new type identifier
    char message[kTextSize];
  };
  union {
    char name[kNameSize];  // command name or configuration key
    char text1[kNameSize];
  };
  union {
    char value[kValueSize];  // command argument or configuration value
    char text2[kValueSize];
  };
  int32_t sampleRate;  // of a DSP change
  int32_t blockSize;   // of a DSP change
  int32_t spare;
  uint8_t reserved[16];
  int32_t reservedInts[4];
  int32_t deviceKey;                 // MIDI device id of the device events
  char deviceName[kDeviceNameSize];  // new MIDI device name

  // All zero, kind 0.
  ContextEvent() { clear(); }
  explicit ContextEvent(int32_t eventKind) {
    clear();
    kind = eventKind;
  }
  // Text form: kind and main text.
  ContextEvent(int32_t eventKind, std::string_view mainText) { fillText(eventKind, mainText); }
  // Module form: kind, UID and the two additional texts.
  ContextEvent(int32_t eventKind, std::string_view moduleUid, std::string_view first,
               std::string_view second) {
    fillModule(eventKind, moduleUid, first, second);
  }

  void clear();
  void fillText(int32_t eventKind, std::string_view mainText);
  void fillModule(int32_t eventKind, std::string_view moduleUid, std::string_view first,
                  std::string_view second);

  void setUid(std::string_view s) { copyText(uid, kUidSize, s); }
  void setText(std::string_view s) { copyText(text, kTextSize, s); }
  void setName(std::string_view s) { copyText(name, kNameSize, s); }
  void setValue(std::string_view s) { copyText(value, kValueSize, s); }
  void setDeviceName(std::string_view s) { copyText(deviceName, kDeviceNameSize, s); }

  // Copies at most capacity - 1 characters of s and terminates.
  static void copyText(char* field, size_t capacity, std::string_view s);
};

static_assert(offsetof(ContextEvent, uid) == 4);
static_assert(offsetof(ContextEvent, text) == 68);
static_assert(offsetof(ContextEvent, name) == 580);
static_assert(offsetof(ContextEvent, value) == 836);
static_assert(offsetof(ContextEvent, sampleRate) == 1092);
static_assert(offsetof(ContextEvent, deviceKey) == 1136);
static_assert(offsetof(ContextEvent, deviceName) == 1140);
static_assert(sizeof(ContextEvent) == 1396);

// A window placement; (-1, -1, 0, 0) means not placed yet.
struct WindowRect {
  float x = -1.0f;
  float y = -1.0f;
  float width = 0.0f;
  float height = 0.0f;

  WindowRect() = default;
  WindowRect(float left, float top, float w, float h) : x(left), y(top), width(w), height(h) {}

  // Plain float comparisons: a rectangle holding a NaN equals nothing.
  bool operator==(const WindowRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
  bool operator!=(const WindowRect& o) const { return !(*this == o); }
  bool isUnset() const { return *this == WindowRect(); }
};

// The catalogue record of one module kind, listed by every factory.
struct ZimbleInfo {
  std::string typeId;
  std::string displayName;
  std::string menuPath;  // menu levels separated by tabs, the last one the entry's label
  std::string info;      // optional fourth text
  int32_t kind = 0;      // 1 for saved-group entries of the group factory, else 0

  ZimbleInfo() = default;
  explicit ZimbleInfo(int32_t entryKind) : kind(entryKind) {}
  ZimbleInfo(std::string_view type, std::string_view display, std::string_view path,
             std::string_view fourth = {}, int32_t entryKind = 0)
      : typeId(type), displayName(display), menuPath(path), kind(entryKind) {
    if (!fourth.empty()) info.assign(fourth);
  }

  // Catalogue order: typeId followed directly by menuPath, compared as
  // unsigned bytes, a proper prefix first. Entries whose joined keys
  // coincide are equivalent even when operator== calls them different.
  bool operator<(const ZimbleInfo& other) const;
  bool operator==(const ZimbleInfo& other) const {
    return typeId == other.typeId && menuPath == other.menuPath;
  }
};

}  // namespace korvane
