#pragma once
// Byte state stored as text inside XML files: base64 with a byte-sum
// checksum, usually over the zlib-compressed state.
//
// A stored block is three values: the base64 text of the compressed bytes,
// the uncompressed size and the checksum, both as decimal text. Everything
// read back from a file is untrusted: sizes are capped, zlib's status and
// output length are checked, and damage is refused rather than guessed at.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/command_names.h"  // kBase64Alphabet: values 0 to 63 in order; "=" pads

namespace korvane {

// Largest uncompressed state a block may declare; larger sizes are refused
// before any memory is reserved for them.
inline constexpr uint64_t kMaxStateBlockSize = uint64_t(256) << 20;  // 256 MiB

// Sum of the bytes taken as signed 8-bit values.
int64_t byteChecksum(const uint8_t* data, size_t length);

// Replaces text with the padded base64 text of the bytes (no line breaks)
// and gives their checksum.
int64_t base64Encode(const uint8_t* data, size_t length, std::string& text);

// Room that base64Decode may need for a text of textLength characters.
constexpr size_t base64DecodedCapacity(size_t textLength) { return textLength / 4 * 3 + 3; }

// Decodes text into output, which must hold base64DecodedCapacity(text
// length) bytes. Decoding stops at "=" in the third or fourth place of a
// group; any character outside the alphabet counts as the value 255 (no
// error is reported: the checksum comparison catches such damage).
// byteCount and checksum receive the number and signed sum of the bytes.
void base64Decode(std::string_view text, int64_t& byteCount, int64_t& checksum, uint8_t* output);

// True when text is what an encoder writes: alphabet characters in groups
// of four, the last group possibly short (two or three characters) or
// padded with one or two "=". The empty text is valid.
bool isBase64Text(std::string_view text);

// Checks text with isBase64Text and decodes it into bytes. Malformed text
// gives false with an error line.
bool base64DecodeChecked(std::string_view text, std::vector<uint8_t>& bytes, int64_t& checksum);

// zlib compression at the default level into bytes; false (with an error
// line) only when zlib fails.
bool compressBytes(const uint8_t* data, size_t length, std::vector<uint8_t>& bytes);

enum class StateBlockStatus {
  Ok,
  Malformed,         // base64 text damaged, or size/checksum not a decimal number
  TooLarge,          // declared size above kMaxStateBlockSize
  ChecksumMismatch,  // stored checksum differs from that of the decoded bytes
  SizeMismatch,      // the data uncompressed to another length than declared
  Corrupt,           // zlib refused the data
};

// Uncompresses exactly expectedSize bytes into bytes (capped by
// kMaxStateBlockSize). A stream that yields more or fewer bytes gives
// SizeMismatch; damaged data gives Corrupt. Only Ok fills bytes.
StateBlockStatus uncompressBytes(const uint8_t* data, size_t length, uint64_t expectedSize,
                                 std::vector<uint8_t>& bytes);

// The three stored values of a compressed block, as text.
struct StateBlockText {
  std::string data;      // base64 of the compressed bytes
  std::string size;      // uncompressed length, decimal
  std::string checksum;  // checksum of the compressed bytes, decimal with "-" when negative
};

// Compresses and encodes state; false (with an error line) when zlib fails.
bool encodeStateBlock(const uint8_t* data, size_t length, StateBlockText& block);

// Reads a block back into state. checksum may be absent for owners that
// store none. On anything but Ok, state is left as it was. Malformed,
// TooLarge and Corrupt are logged here; ChecksumMismatch and SizeMismatch
// are left to the owner, which logs its own line for them.
StateBlockStatus decodeStateBlock(std::string_view data, std::string_view size,
                                  std::optional<std::string_view> checksum,
                                  std::vector<uint8_t>& state);

}  // namespace korvane
