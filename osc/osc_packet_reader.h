#pragma once
// Reading of received OSC 1.0 packets. A packet is checked whole before anything of it runs:
// length a multiple of 4, at most kMaxPacketBytes; every message's address and type-tag strings
// terminated and padded inside it, its tagged arguments inside its data; bundle headers
// complete, element sizes multiples of 4 inside their bundle; at most kMaxElements messages and
// bundles. Nested bundles are walked with a stack of fixed size, not by recursion. A packet that
// fails any check is refused whole, with its reason.
//
// Time tags are not honoured: every message runs at once and gets the time tag "immediately".
// Nothing here allocates.

#include <array>
#include <cstddef>
#include <cstdint>

#include "osc/osc_address_space.h"

namespace korvane::osc {

enum class PacketFault : int {
  None = 0,
  Length,          // empty, not a multiple of 4, or too long
  Address,         // address string not terminated and padded
  TypeTags,        // type-tag string not terminated and padded
  Arguments,       // tagged arguments need more data than the message holds
  Bundle,          // bundle shorter than its header
  BundleElement,   // element size not a multiple of 4, zero, or past the bundle
  TooManyElements, // more than kMaxElements messages and bundles
  kCount
};
inline constexpr size_t kPacketFaultCount = static_cast<size_t>(PacketFault::kCount);

// Short text for log and monitor lines ("length", "address", ...).
const char* packetFaultName(PacketFault fault);

inline constexpr size_t kMaxElements = 200;

struct MessageView {
  const char* address = nullptr;  // terminated inside the packet
  size_t addressLength = 0;
  const uint8_t* arguments = nullptr;
  int argumentBytes = 0;
};

// The messages of one checked packet, in packet order.
struct PacketIndex {
  std::array<MessageView, kMaxElements> messages{};
  size_t count = 0;
  size_t bundles = 0;
};

// Checks a packet and lists its messages; None on success.
PacketFault readPacket(const uint8_t* data, size_t size, PacketIndex& out);

// Checks one message (address, type tags and tagged argument sizes).
PacketFault checkMessage(const uint8_t* data, size_t size, MessageView& out);

// What dispatching a packet did.
struct DispatchResult {
  PacketFault fault = PacketFault::None;
  size_t messages = 0;   // messages dispatched
  size_t unmatched = 0;  // of them, those no method matched
  size_t callbacks = 0;  // callbacks run
  size_t dropped = 0;    // matches past the callback limit
};

// Reads the packet and, when it passes, runs each message through the space: the callbacks of
// every matching method (Lookup order), or `unmatched` when none matches. `scratch` holds the
// callback list (kept by the caller so nothing is allocated per packet).
DispatchResult dispatchPacket(const uint8_t* data, size_t size, const OSCAddressSpace& space,
                              OSCMethodCallback unmatched, const OSCSenderRecord* sender,
                              PacketIndex& index, OSCCallbackList& scratch);

}  // namespace korvane::osc
