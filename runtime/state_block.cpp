/*
 * Turns a byte state into three text values and back. Writing compresses, then base64-encodes, and
 * sums the compressed bytes rather than the raw state. Reading goes the other way: it parses the
 * two numbers, checks and decodes the text, compares the sum and only then inflates, so the cheap
 * checks come before the costly one. The zlib steps build their result in a local vector and move
 * it to the caller on success, so a failed step leaves the caller's vector alone.
 */
#include "runtime/state_block.h"

#include <zlib.h>

#include <array>
#include <charconv>
#include <limits>

#include "runtime/log.h"

namespace korvane {

namespace {

constexpr uint8_t kNotInAlphabet = 255;

// Built at compile time. Every slot is set to 255 first because the zero it starts with would read
// as a valid alphabet value.
constexpr std::array<uint8_t, 256> makeDecodeTable() {
  std::array<uint8_t, 256> t{};
  for (auto& v : t) v = kNotInAlphabet;
  for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kBase64Alphabet[i])] = uint8_t(i);
  return t;
}
constexpr std::array<uint8_t, 256> kDecodeTable = makeDecodeTable();

// The cast keeps the index in 0 to 255; where char is signed, a byte such as 0xE9 would otherwise
// index below the table.
uint8_t valueOf(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

template <typename T>
bool parseDecimal(std::string_view text, T& value) {
  if (text.empty()) return false;
  // from_chars skips no leading space and takes "-" only for signed types, so "-5" parses as a
  // checksum but not as a size. The end pointer test refuses trailing characters such as "12x",
  // and an out-of-range number fails through ec.
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

}  // namespace

int64_t byteChecksum(const uint8_t* data, size_t length) {
  int64_t sum = 0;
  // A byte of 128 or more counts as negative: 0xFF 0x02 sums to -1 + 2 = 1.
  for (size_t i = 0; i < length; ++i) sum += static_cast<int8_t>(data[i]);
  return sum;
}

int64_t base64Encode(const uint8_t* data, size_t length, std::string& text) {
  // Rounds up to whole groups of four characters: 3 bytes need 4, 4 bytes need (4 + 2) / 3 * 4 =
  // 8, and no bytes need none.
  std::string out((length + 2) / 3 * 4, '\0');
  char* p = out.data();
  for (size_t k = 0; k < length; k += 3) {
    const uint32_t b0 = data[k];
    const bool has1 = k + 1 < length;
    const bool has2 = k + 2 < length;
    // Bytes absent from the last group count as 0. The single byte 0x41 gives the values 16 and
    // 16, followed by "==".
    const uint32_t b1 = has1 ? data[k + 1] : 0;
    const uint32_t b2 = has2 ? data[k + 2] : 0;
    *p++ = kBase64Alphabet[b0 >> 2];
    *p++ = kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    *p++ = has1 ? kBase64Alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    *p++ = has2 ? kBase64Alphabet[b2 & 0x3F] : '=';
  }
  // The old buffer of text goes away here while data is still to be summed, so data must not point
  // into text.
  text = std::move(out);
  return byteChecksum(data, length);
}

void base64Decode(std::string_view text, int64_t& byteCount, int64_t& checksum, uint8_t* output) {
  byteCount = 0;
  checksum = 0;
  const size_t n = text.size();
  // byteCount doubles as the write position, so the count and the filled part of output cannot
  // drift apart. The narrowing to 8 bits drops the high bits that the shifts below leave in place.
  auto put = [&](uint32_t byte) {
    const uint8_t b = uint8_t(byte);
    output[byteCount++] = b;
    checksum += static_cast<int8_t>(b);
  };
  for (size_t i = 0; i < n; i += 4) {
    const uint32_t a = valueOf(text[i]);
    // Past the end stands the text's terminator, which is not in the alphabet.
    const uint32_t b = i + 1 < n ? valueOf(text[i + 1]) : kNotInAlphabet;
    // Written even when the group has one character, which is why the capacity allows for a whole
    // extra group. The values 16 and 16 give 64 | 1 = 0x41 again.
    put((a << 2) | ((b >> 4) & 3));
    uint32_t c = 0;
    if (i + 2 < n) {
      // Tested on the character itself, since the table cannot tell "=" from damage. The return
      // ends the whole decoding, not just this group.
      if (text[i + 2] == '=') return;
      c = valueOf(text[i + 2]);
      // The mask matters only for the value 255, whose upper bits would spill into those taken
      // from b.
      put((b << 4) | ((c >> 2) & 0x0F));
    }
    if (i + 3 < n) {
      if (text[i + 3] == '=') return;
      put((c << 6) | valueOf(text[i + 3]));
    }
  }
}

bool isBase64Text(std::string_view text) {
  const size_t n = text.size();
  // One leftover character carries 6 bits, too few for a byte.
  if (n % 4 == 1) return false;
  size_t dataEnd = n;
  if (n % 4 == 0 && n > 0) {
    // Padding may only close the last group: "xx==" or "xxx=".
    if (text[n - 1] == '=') dataEnd = text[n - 2] == '=' ? n - 2 : n - 1;
  }
  // Any "=" left before dataEnd is refused here, as it has no alphabet value: "x===" has dataEnd 2
  // and fails at its second character.
  for (size_t i = 0; i < dataEnd; ++i) {
    if (valueOf(text[i]) == kNotInAlphabet) return false;
  }
  return true;
}

bool base64DecodeChecked(std::string_view text, std::vector<uint8_t>& bytes, int64_t& checksum) {
  if (!isBase64Text(text)) {
    logErrorf("base64 decode: malformed text of %zu characters", text.size());
    return false;
  }
  // Sized for the worst case and cut to the real count after decoding; empty text reserves 3 bytes
  // and ends with none.
  bytes.assign(base64DecodedCapacity(text.size()), 0);
  int64_t count = 0;
  base64Decode(text, count, checksum, bytes.data());
  bytes.resize(size_t(count));
  return true;
}

bool compressBytes(const uint8_t* data, size_t length, std::vector<uint8_t>& bytes) {
  // destLen goes in as the room available, here zlib's upper bound for this length, and comes back
  // as the length written.
  uLongf destLen = compressBound(uLong(length));
  std::vector<uint8_t> out(destLen);
  const int rc = compress2(out.data(), &destLen, data, uLong(length), Z_DEFAULT_COMPRESSION);
  if (rc != Z_OK) {
    logErrorf("compress: zlib error %d on %zu bytes", rc, length);
    return false;
  }
  out.resize(destLen);
  bytes = std::move(out);
  return true;
}

StateBlockStatus uncompressBytes(const uint8_t* data, size_t length, uint64_t expectedSize,
                                 std::vector<uint8_t>& bytes) {
  // Checked before the size is narrowed and increased by one, so neither step can overflow.
  if (expectedSize > kMaxStateBlockSize) return StateBlockStatus::TooLarge;
  // One spare byte tells a stream that is longer than declared from one
  // that fits exactly.
  std::vector<uint8_t> out(size_t(expectedSize) + 1);
  uLongf destLen = uLongf(out.size());
  const int rc = uncompress(out.data(), &destLen, data, uLong(length));
  if (rc == Z_BUF_ERROR) return StateBlockStatus::SizeMismatch;  // output full: longer
  if (rc != Z_OK) return StateBlockStatus::Corrupt;
  // With 100 declared, the room is 101: a 101-byte stream still finishes with Z_OK and is caught
  // here, as is a shorter one, while longer streams run out of room above.
  if (destLen != expectedSize) return StateBlockStatus::SizeMismatch;
  out.resize(destLen);
  bytes = std::move(out);
  return StateBlockStatus::Ok;
}

bool encodeStateBlock(const uint8_t* data, size_t length, StateBlockText& block) {
  std::vector<uint8_t> compressed;
  if (!compressBytes(data, length, compressed)) return false;
  const int64_t sum = base64Encode(compressed.data(), compressed.size(), block.data);
  block.size = std::to_string(length);
  block.checksum = std::to_string(sum);
  return true;
}

StateBlockStatus decodeStateBlock(std::string_view data, std::string_view size,
                                  std::optional<std::string_view> checksum,
                                  std::vector<uint8_t>& state) {
  uint64_t expectedSize = 0;
  int64_t expectedSum = 0;
  // An absent checksum skips its parsing and leaves expectedSum at 0, which the comparison further
  // down then ignores.
  if (!parseDecimal(size, expectedSize) || (checksum && !parseDecimal(*checksum, expectedSum))) {
    logError("state block: size or checksum is not a decimal number");
    return StateBlockStatus::Malformed;
  }
  // The same cap as in uncompressBytes, applied early so that an oversized declaration costs no
  // decoding.
  if (expectedSize > kMaxStateBlockSize) {
    logErrorf("state block: declared size %llu exceeds the limit of %llu bytes",
              static_cast<unsigned long long>(expectedSize),
              static_cast<unsigned long long>(kMaxStateBlockSize));
    return StateBlockStatus::TooLarge;
  }
  std::vector<uint8_t> compressed;
  int64_t sum = 0;
  if (!base64DecodeChecked(data, compressed, sum)) return StateBlockStatus::Malformed;
  if (checksum && sum != expectedSum) return StateBlockStatus::ChecksumMismatch;

  std::vector<uint8_t> out;
  const StateBlockStatus st =
      uncompressBytes(compressed.data(), compressed.size(), expectedSize, out);
  if (st == StateBlockStatus::Corrupt) {
    logErrorf("state block: compressed data of %zu bytes is damaged", compressed.size());
  }
  if (st != StateBlockStatus::Ok) return st;
  state = std::move(out);
  return StateBlockStatus::Ok;
}

}  // namespace korvane
