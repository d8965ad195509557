#include "osc/osc_packet_reader.h"

#include <cstring>

#include "osc/osc_wire.h"

namespace korvane::osc {
namespace {

constexpr size_t kBundleHeader = 16;  // tag and time tag

bool isBundle(const uint8_t* data, size_t size) {
  return size >= sizeof(kBundleTag) && std::memcmp(data, kBundleTag, sizeof(kBundleTag)) == 0;
}

// Bytes the argument of `tag` takes at `at` within `end`, -1 when it does not fit, -2 for a tag
// whose size is unknown (the check stops there).
long argumentSize(char tag, const uint8_t* at, const uint8_t* end) {
  const size_t left = static_cast<size_t>(end - at);
  switch (tag) {
    case 'i': case 'f': case 'c': case 'r': case 'm':
      return left >= 4 ? 4 : -1;
    case 'h': case 't': case 'd':
      return left >= 8 ? 8 : -1;
    case 's': case 'S': {
      const long length = terminatedStringLength(at, left);
      return length < 0 ? -1 : static_cast<long>(paddedStringBytes(static_cast<size_t>(length)));
    }
    case 'b': {
      if (left < 4) return -1;
      const int32_t length = readI32(at);
      if (length < 0) return -1;
      const size_t need = 4 + paddedBlobBytes(static_cast<size_t>(length));
      return need <= left ? static_cast<long>(need) : -1;
    }
    case 'T': case 'F': case 'N': case 'I': case '[': case ']':
      return 0;
    default:
      return -2;
  }
}

}  // namespace

const char* packetFaultName(PacketFault fault) {
  switch (fault) {
    case PacketFault::None: return "none";
    case PacketFault::Length: return "length";
    case PacketFault::Address: return "address";
    case PacketFault::TypeTags: return "type tags";
    case PacketFault::Arguments: return "arguments";
    case PacketFault::Bundle: return "bundle";
    case PacketFault::BundleElement: return "bundle element";
    case PacketFault::TooManyElements: return "too many elements";
    case PacketFault::kCount: break;
  }
  return "unknown";
}

PacketFault checkMessage(const uint8_t* data, size_t size, MessageView& out) {
  const long addressLength = terminatedStringLength(data, size);
  if (addressLength < 0) return PacketFault::Address;
  const size_t afterAddress = paddedStringBytes(static_cast<size_t>(addressLength));
  out.address = reinterpret_cast<const char*>(data);
  out.addressLength = static_cast<size_t>(addressLength);
  out.arguments = data + afterAddress;
  out.argumentBytes = static_cast<int>(size - afterAddress);
  if (afterAddress == size || data[afterAddress] != ',') return PacketFault::None;  // untagged
  const uint8_t* tags = data + afterAddress;
  const long tagLength = terminatedStringLength(tags, size - afterAddress);
  if (tagLength < 0) return PacketFault::TypeTags;
  const uint8_t* end = data + size;
  const uint8_t* at = tags + paddedStringBytes(static_cast<size_t>(tagLength));
  for (long t = 1; t < tagLength; ++t) {
    const long bytes = argumentSize(static_cast<char>(tags[t]), at, end);
    if (bytes == -2) break;
    if (bytes < 0) return PacketFault::Arguments;
    at += bytes;
  }
  return PacketFault::None;
}

PacketFault readPacket(const uint8_t* data, size_t size, PacketIndex& out) {
  out.count = 0;
  out.bundles = 0;
  if (size == 0 || size % 4 != 0 || size > kMaxPacketBytes) return PacketFault::Length;
  if (!isBundle(data, size)) {
    out.count = 1;
    return checkMessage(data, size, out.messages[0]);
  }
  // Each open bundle is its end offset; the innermost is on top. Every element counts, so the
  // depth never passes kMaxElements.
  std::array<size_t, kMaxElements> ends{};
  size_t depth = 0;
  size_t elements = 0;
  size_t at = 0;
  auto openBundle = [&](size_t begin, size_t bundleEnd) -> PacketFault {
    if (bundleEnd - begin < kBundleHeader) return PacketFault::Bundle;
    if (++elements > kMaxElements) return PacketFault::TooManyElements;
    ++out.bundles;
    ends[depth++] = bundleEnd;
    at = begin + kBundleHeader;
    return PacketFault::None;
  };
  if (PacketFault f = openBundle(0, size); f != PacketFault::None) return f;
  while (depth > 0) {
    const size_t bundleEnd = ends[depth - 1];
    if (at == bundleEnd) {
      --depth;
      continue;
    }
    if (bundleEnd - at < 4) return PacketFault::BundleElement;
    const int32_t elementSize = readI32(data + at);
    if (elementSize <= 0 || elementSize % 4 != 0 ||
        static_cast<size_t>(elementSize) > bundleEnd - at - 4) {
      return PacketFault::BundleElement;
    }
    const size_t begin = at + 4;
    const size_t end = begin + static_cast<size_t>(elementSize);
    if (isBundle(data + begin, end - begin)) {
      // The outer bundle resumes at `end`, where the inner one stops.
      if (PacketFault f = openBundle(begin, end); f != PacketFault::None) return f;
      continue;
    }
    if (++elements > kMaxElements) return PacketFault::TooManyElements;
    if (PacketFault f = checkMessage(data + begin, end - begin, out.messages[out.count]);
        f != PacketFault::None) {
      return f;
    }
    ++out.count;
    at = end;
  }
  return PacketFault::None;
}

DispatchResult dispatchPacket(const uint8_t* data, size_t size, const OSCAddressSpace& space,
                              OSCMethodCallback unmatched, const OSCSenderRecord* sender,
                              PacketIndex& index, OSCCallbackList& scratch) {
  DispatchResult result;
  result.fault = readPacket(data, size, index);
  if (result.fault != PacketFault::None) return result;
  const uint64_t now = kImmediately.packed();
  for (size_t m = 0; m < index.count; ++m) {
    const MessageView& message = index.messages[m];
    space.lookup(std::string_view(message.address, message.addressLength), scratch);
    ++result.messages;
    result.dropped += scratch.dropped;
    if (scratch.count == 0) {
      ++result.unmatched;
      if (unmatched != nullptr) {
        unmatched(message.address, nullptr, message.argumentBytes, message.arguments, now, sender);
      }
      continue;
    }
    // The pairs are copies: a callback may change the tree (the lock is re-entrant), which
    // applies from the next message on.
    const size_t count = scratch.count;
    for (size_t c = 0; c < count; ++c) {
      const OSCMethodPair pair = scratch.pairs[c];
      pair.callback(message.address, pair.userData, message.argumentBytes, message.arguments, now,
                    sender);
    }
    result.callbacks += count;
  }
  return result;
}

}  // namespace korvane::osc
