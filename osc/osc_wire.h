#pragma once

// Byte-level pieces of OpenSound Control 1.0 shared by the packet reader and writer: big-endian
// words, strings zero-terminated and padded to a multiple of four, and time tags.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvane::osc {

// Datagrams larger than this are dropped by the server; the send record is kSendPacketBytes.
inline constexpr std::size_t kMaxPacketBytes = 10000;
inline constexpr std::size_t kSendPacketBytes = 1024;

// The first eight bytes of a bundle: "#bundle" and its terminator.
inline constexpr char kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', '\0'};

// Time tag "immediately": seconds 0, fraction 1.
struct TimeTag {
  uint32_t seconds = 0;
  uint32_t fraction = 1;
  uint64_t packed() const { return (static_cast<uint64_t>(seconds) << 32) | fraction; }
};
inline constexpr TimeTag kImmediately{};

// Bytes a string of `length` characters takes on the wire: its terminator and padding included.
constexpr std::size_t paddedStringBytes(std::size_t length) { return (length + 4) & ~std::size_t{3}; }
// Bytes a blob of `length` bytes takes after its size word.
constexpr std::size_t paddedBlobBytes(std::size_t length) { return (length + 3) & ~std::size_t{3}; }

inline uint32_t readU32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}
inline uint64_t readU64(const uint8_t* p) {
  return (static_cast<uint64_t>(readU32(p)) << 32) | readU32(p + 4);
}
inline int32_t readI32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }
inline int64_t readI64(const uint8_t* p) { return static_cast<int64_t>(readU64(p)); }
inline float readF32(const uint8_t* p) { return std::bit_cast<float>(readU32(p)); }
inline double readF64(const uint8_t* p) { return std::bit_cast<double>(readU64(p)); }

inline void writeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void writeU64(uint8_t* p, uint64_t v) {
  writeU32(p, static_cast<uint32_t>(v >> 32));
  writeU32(p + 4, static_cast<uint32_t>(v));
}
inline void writeI32(uint8_t* p, int32_t v) { writeU32(p, static_cast<uint32_t>(v)); }
inline void writeF32(uint8_t* p, float v) { writeU32(p, std::bit_cast<uint32_t>(v)); }
inline void writeF64(uint8_t* p, double v) { writeU64(p, std::bit_cast<uint64_t>(v)); }

// Eight bytes at a time: a word of text with its first byte lowest, and the bytes of a word that
// equal c. bytesEqual sets the high bit of the lowest matching byte exactly (bytes above a match
// may be set wrongly) and is zero when no byte matches, so the lowest set bit gives the first
// match: firstByte(hit).
inline constexpr uint64_t kEveryByte = 0x0101010101010101ull;
inline uint64_t textWord(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
inline uint64_t bytesEqual(uint64_t word, unsigned char c) {
  const uint64_t x = word ^ (kEveryByte * c);
  return (x - kEveryByte) & ~x & (kEveryByte * 0x80);
}
inline std::size_t firstByte(uint64_t hit) { return static_cast<std::size_t>(std::countr_zero(hit)) / 8; }

// Position of the first byte c in p[0, n), or n. Whole words, the last one overlapping the one
// before it, so short texts take no byte loop.
inline std::size_t findByte(const void* text, std::size_t n, unsigned char c) {
  const uint8_t* p = static_cast<const uint8_t*>(text);
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i)
      if (p[i] == c) return i;
    return n;
  }
  std::size_t at = 0;
  for (; at + 8 <= n; at += 8) {
    if (const uint64_t hit = bytesEqual(textWord(p + at), c)) return at + firstByte(hit);
  }
  if (at < n) {
    if (const uint64_t hit = bytesEqual(textWord(p + n - 8), c)) return n - 8 + firstByte(hit);
  }
  return n;
}

// Length of the zero-terminated string at `p` within `available` bytes, or -1 when no terminator
// lies inside them or its padding runs past them or is not zero.
inline long terminatedStringLength(const uint8_t* p, std::size_t available) {
  const std::size_t length = findByte(p, available, 0);
  if (length == available) return -1;
  std::size_t padded = paddedStringBytes(length);
  if (padded > available) return -1;
  for (std::size_t i = length; i < padded; ++i)
    if (p[i] != 0) return -1;
  return static_cast<long>(length);
}

}  // namespace korvane::osc
