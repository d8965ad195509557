#pragma once
// Outgoing OSC messages: their arguments, the address a module's parameter or message goes to,
// the one-message bundle each send puts on the wire, and the text of a monitor line. Everything
// here writes into caller-provided fixed buffers, so the processing threads use it as well.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "osc/osc_packet_writer.h"

namespace korvane {

class Zimble;

// One argument of an outgoing message. Kinds: 0 float, 1 text, 2 and 3 integer (packed alike).
// A text points at characters the caller keeps alive until the send returns.
struct OSCArgument {
  enum Kind : int32_t { kFloat = 0, kText = 1, kBool = 2, kInt = 3 };
  int32_t kind = kFloat;
  union {
    float real;
    int32_t integer;
  };
  const char* text = nullptr;
  size_t textLength = 0;

  OSCArgument() : real(0.0f) {}
  static OSCArgument ofFloat(float v) {
    OSCArgument a;
    a.kind = kFloat;
    a.real = v;
    return a;
  }
  static OSCArgument ofInt(int32_t v) {
    OSCArgument a;
    a.kind = kInt;
    a.integer = v;
    return a;
  }
  static OSCArgument ofText(std::string_view v) {
    OSCArgument a;
    a.kind = kText;
    a.integer = 0;
    a.text = v.data();
    a.textLength = v.size();
    return a;
  }
};

namespace osc {

// Room for an address: a longer one cannot go out in a send record anyway.
inline constexpr size_t kAddressCapacity = kSendPacketBytes;

// Each of space # * , / ? [ ] { } replaced by '_', appended to out (cut at capacity).
// Returns false when it was cut.
bool appendSanitizedName(std::string_view name, char* out, size_t& length, size_t capacity);
std::string sanitizeName(std::string_view name);

// "/" + the sanitized names of the module's containing groups below the root (outermost first),
// of the module, and of `name`; objects with empty names are skipped. Without a module:
// "/" + the sanitized name. Written into out (capacity bytes, terminated); returns the length, or
// 0 when the address does not fit.
size_t makeAddress(const Zimble* module, std::string_view name, char* out, size_t capacity);
std::string makeAddress(const Zimble* module, std::string_view name);

// Time tags of outgoing bundles: all zero, or "immediately" when alternate time stamps are on.
inline uint64_t outgoingTimeTag(bool alternateTimestamps) {
  return alternateTimestamps ? kImmediately.packed() : 0;
}

// One bundle holding one message with the address and arguments. False when the message does not
// fit the record whole: such a packet is not to be sent.
bool buildBundle(PacketWriter& packet, uint64_t timeTag, std::string_view address,
                 const OSCArgument* arguments, size_t count);

// Appends " " and each argument's value (float "%f", integer decimal, text as it is) to out;
// cut at capacity. Returns the new length.
size_t formatArguments(char* out, size_t length, size_t capacity, const OSCArgument* arguments,
                       size_t count);

}  // namespace osc
}  // namespace korvane
