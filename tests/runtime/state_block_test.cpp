/*
 * Exercises base64 coding, the signed byte checksum, zlib packing and the state block that carries
 * a state as three texts: data, size and checksum. sampleState supplies repeatable bytes,
 * makeBlock encodes them, and load decodes them with or without the checksum. The damage tests
 * change a copy of a good block and expect a particular status. They also start with a filled
 * output vector, since a refused block must leave the caller's state as it was.
 */
#include "runtime/state_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvane::StateBlockStatus;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct Decoded {
  Bytes bytes;
  int64_t count = -1;
  int64_t checksum = -1;
};

Decoded decode(const std::string& text) {
  Decoded d;
  // The decoder writes through a raw pointer, so room for the whole text is set aside first. The
  // 0xEE fill makes a byte that was counted but not written show up in a comparison.
  d.bytes.assign(korvane::base64DecodedCapacity(text.size()), 0xEE);
  korvane::base64Decode(text, d.count, d.checksum, d.bytes.data());
  // The count must have been set by now: the initial -1 would become a huge size_t and make resize
  // throw.
  d.bytes.resize(size_t(d.count));
  return d;
}

// Deterministic bytes of a given shape, some with a negative sum.
Bytes sampleState(size_t n, uint32_t seed) {
  Bytes b(n);
  uint32_t x = seed;
  for (auto& v : b) {
    // A linear congruential step that relies on unsigned wrap-around modulo 2^32. The top byte is
    // taken because the low bits of such a generator repeat after short periods.
    x = x * 1664525u + 1013904223u;
    v = uint8_t(x >> 24);
  }
  return b;
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* plain;
    const char* text;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& c : cases) {
    const Bytes plain = bytesOf(c.plain);
    // Old content shows that the encoder replaces the text instead of appending to it.
    std::string text = "stale";
    const int64_t sum = korvane::base64Encode(plain.data(), plain.size(), text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(sum, korvane::byteChecksum(plain.data(), plain.size()));
    const Decoded d = decode(c.text);
    EXPECT_EQ(d.bytes, plain) << c.text;
    EXPECT_EQ(d.checksum, sum);
    EXPECT_TRUE(korvane::isBase64Text(c.text));
  }
  // All 64 alphabet values and the top bits.
  const Bytes all = {0x00, 0x10, 0x83, 0x10, 0x51, 0x87, 0x20, 0x92, 0x8B, 0x30, 0xD3, 0x8F,
                     0x41, 0x14, 0x93, 0x51, 0x55, 0x97, 0x61, 0x96, 0x9B, 0x71, 0xD7, 0x9F,
                     0x82, 0x18, 0xA3, 0x92, 0x59, 0xA7, 0xA2, 0x9A, 0xAB, 0xB2, 0xDB, 0xAF,
                     0xC3, 0x1C, 0xB3, 0xD3, 0x5D, 0xB7, 0xE3, 0x9E, 0xBB, 0xF3, 0xDF, 0xBF};
  // The 48 bytes form 16 full groups of three, so 64 characters come out without padding.
  std::string text;
  korvane::base64Encode(all.data(), all.size(), text);
  EXPECT_EQ(text, korvane::kBase64Alphabet);
}

TEST(Base64, ChecksumCountsSignedBytes) {
  const Bytes abc = bytesOf("abc");
  std::string text;
  // The sum is 97 + 98 + 99 = 294. Below, 0xFF counts as -1 and not 255, so two of them give -2.
  EXPECT_EQ(korvane::base64Encode(abc.data(), abc.size(), text), 294);
  const Bytes ff = {0xFF, 0xFF};
  EXPECT_EQ(korvane::base64Encode(ff.data(), ff.size(), text), -2);
  EXPECT_EQ(text, "//8=");
  // A null pointer is accepted with length 0, and the text left from the previous call is emptied.
  EXPECT_EQ(korvane::base64Encode(nullptr, 0, text), 0);
  EXPECT_EQ(text, "");
}

TEST(Base64, DecoderShapes) {
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"", {}},
      {"Zg", {'f'}},        // short final group of two
      {"Zm8", {'f', 'o'}},  // and of three
      {"Zg==Zm9v", {'f'}},  // stops at the first padding
      {"Zm8=Zm9v", {'f', 'o'}},
  };
  for (const auto& c : cases) {
    const Decoded d = decode(c.text);
    EXPECT_EQ(d.bytes, c.bytes) << c.text;
    EXPECT_EQ(d.count, int64_t(c.bytes.size()));
    EXPECT_EQ(d.checksum, korvane::byteChecksum(c.bytes.data(), c.bytes.size()));
  }
  // A line break counts as the value 255 and changes the bytes, so a stored
  // checksum no longer matches.
  const Decoded broken = decode("Zm9v\nYmFy");
  EXPECT_NE(broken.bytes, bytesOf("foobar"));
  EXPECT_NE(broken.checksum, korvane::byteChecksum(bytesOf("foobar").data(), 6));
}

TEST(Base64, RoundTripKeepsBytesCountAndChecksum) {
  for (size_t n : {1u, 2u, 3u, 4u, 5u, 255u, 256u, 1000u, 65537u}) {
    for (uint32_t seed : {1u, 7u}) {
      const Bytes in = sampleState(n, seed);
      std::string text;
      const int64_t sum = korvane::base64Encode(in.data(), in.size(), text);
      // Rounds up to whole groups of four characters: 1000 bytes give 1002 / 3 = 334 groups, so
      // 1336 characters.
      EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
      const Decoded d = decode(text);
      EXPECT_EQ(d.bytes, in);
      EXPECT_EQ(d.checksum, sum);
    }
  }
}

TEST(Base64, ValidatorRefusesWhatNoEncoderWrites) {
  // The validator is stricter than the plain decoder: "Zg==Zm9v" decodes to one byte in the test
  // above but is refused here, because nothing may follow padding.
  for (const char* bad : {"Z", "Zm9vY", "Zm=v", "Z===", "=Zm9", "Zg==Zm9v", "Zm9v\nYmFy",
                          "Zm9v YmFy", "Zm-_", "Zg=", "===="}) {
    EXPECT_FALSE(korvane::isBase64Text(bad)) << bad;
    Bytes out = {1, 2, 3};
    int64_t sum = 0;
    EXPECT_FALSE(korvane::base64DecodeChecked(bad, out, sum)) << bad;
    EXPECT_EQ(out, (Bytes{1, 2, 3})) << "untouched on failure";
  }
  // Padding may be left out entirely, as in "Zg", but not in part: "Zg=" is in the refused list. A
  // lone "Z" is refused too, since its 6 bits cannot fill a byte.
  for (const char* good : {"", "Zg", "Zm8", "Zg==", "Zm8=", "Zm9vYmFy", "+/+/"}) {
    EXPECT_TRUE(korvane::isBase64Text(good)) << good;
  }
}

namespace {

// Keeps the encoded texts next to the state they came from, so a test can compare after decoding.
struct Block {
  korvane::StateBlockText text;
  Bytes state;
};

// The state is 2n bytes long: n pseudo-random ones followed by n equal ones.
Block makeBlock(size_t n, uint32_t seed) {
  Block b;
  b.state = sampleState(n, seed);
  // Repetition so zlib has something to do, randomness so sums vary.
  b.state.insert(b.state.end(), n, 0x41);
  // An EXPECT and not an ASSERT, because the fatal kind returns without a value and so cannot be
  // used in a function that returns a Block.
  EXPECT_TRUE(korvane::encodeStateBlock(b.state.data(), b.state.size(), b.text));
  return b;
}

// Without the checksum the decoder receives nullopt, which differs from an empty text: an empty
// checksum is malformed, while an absent one is simply not compared. The view refers to t, which
// outlives the call.
StateBlockStatus load(const korvane::StateBlockText& t, Bytes& out, bool withChecksum = true) {
  return korvane::decodeStateBlock(
      t.data, t.size, withChecksum ? std::optional<std::string_view>(t.checksum) : std::nullopt,
      out);
}

}  // namespace

TEST(StateBlock, RoundTripIncludingNegativeChecksum) {
  // Remembers whether a minus sign occurred, so the loop cannot pass without having covered a
  // negative checksum in text form.
  bool sawNegative = false;
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    const Block b = makeBlock(300 + seed * 17, seed);
    EXPECT_EQ(b.text.size, std::to_string(b.state.size()));
    sawNegative |= b.text.checksum[0] == '-';
    Bytes out;
    ASSERT_EQ(load(b.text, out), StateBlockStatus::Ok) << seed;
    EXPECT_EQ(out, b.state);
    Bytes out2;
    ASSERT_EQ(load(b.text, out2, false), StateBlockStatus::Ok);
    EXPECT_EQ(out2, b.state);
  }
  EXPECT_TRUE(sawNegative) << "no sample had a negative checksum";

  korvane::StateBlockText empty;
  ASSERT_TRUE(korvane::encodeStateBlock(nullptr, 0, empty));
  // The old byte shows that a successful load of an empty state clears the vector.
  Bytes out = {9};
  EXPECT_EQ(load(empty, out), StateBlockStatus::Ok);
  EXPECT_TRUE(out.empty());
}

TEST(StateBlock, DamagedBlocksAreRefusedAndStateKept) {
  const Block b = makeBlock(2000, 3);
  struct Case {
    const char* what;
    korvane::StateBlockText text;
    StateBlockStatus status;
  };
  std::vector<Case> cases;
  // Copies the good block before applying the change, so a case damages a single field and the
  // expected status can be traced to it.
  auto with = [&](const char* what, auto change, StateBlockStatus st) {
    korvane::StateBlockText t = b.text;
    change(t);
    cases.push_back({what, t, st});
  };
  using T = korvane::StateBlockText;
  with(
      "wrong checksum", [](T& t) { t.checksum = std::to_string(std::stoll(t.checksum) + 1); },
      StateBlockStatus::ChecksumMismatch);
  with(
      "checksum not a number", [](T& t) { t.checksum = "12x"; }, StateBlockStatus::Malformed);
  with(
      "empty checksum", [](T& t) { t.checksum = ""; }, StateBlockStatus::Malformed);
  with(
      "size not a number", [](T& t) { t.size = "-5"; }, StateBlockStatus::Malformed);
  with(
      "size too large", [](T& t) { t.size = "268435457"; }, StateBlockStatus::TooLarge);
  // This is 2^64 - 1, which still parses as a 64-bit number and is then refused by the limit. The
  // next case no longer fits in 64 bits, so it counts as malformed instead.
  with(
      "size absurd", [](T& t) { t.size = "18446744073709551615"; }, StateBlockStatus::TooLarge);
  with(
      "size overflows", [](T& t) { t.size = "99999999999999999999999"; },
      StateBlockStatus::Malformed);
  // Data and checksum are intact here, so an error of one byte in the stated size is what decides
  // the status.
  with(
      "size smaller", [](T& t) { t.size = std::to_string(std::stoull(t.size) - 1); },
      StateBlockStatus::SizeMismatch);
  with(
      "size larger", [](T& t) { t.size = std::to_string(std::stoull(t.size) + 1); },
      StateBlockStatus::SizeMismatch);
  with(
      "garbage text", [](T& t) { t.data = "this is not base64!"; }, StateBlockStatus::Malformed);
  // Position 8 lies between two groups of four, yet the line break is refused there as well.
  with(
      "line break inside", [](T& t) { t.data.insert(8, "\n"); }, StateBlockStatus::Malformed);
  // Dividing by 4 and multiplying again cuts at a group boundary, for example 1340 / 2 = 670
  // becomes 668. The text therefore stays valid base64 and the checksum has to notice the loss.
  with(
      "truncated by a group", [](T& t) { t.data.resize(t.data.size() / 2 / 4 * 4); },
      StateBlockStatus::ChecksumMismatch);
  with(
      "empty data", [](T& t) { t.data.clear(); }, StateBlockStatus::ChecksumMismatch);

  for (const auto& c : cases) {
    Bytes out = {7, 7};
    EXPECT_EQ(load(c.text, out), c.status) << c.what;
    EXPECT_EQ(out, (Bytes{7, 7})) << c.what;
  }
}

TEST(StateBlock, WithoutChecksumZlibCatchesDamage) {
  const Block b = makeBlock(2000, 5);
  korvane::StateBlockText t = b.text;
  // The same cut as in the damage test gives Corrupt here and ChecksumMismatch there, so a
  // supplied checksum is what gets reported first.
  t.data.resize(t.data.size() / 2 / 4 * 4);  // truncated stream
  Bytes out = {7};
  EXPECT_EQ(load(t, out, false), StateBlockStatus::Corrupt);

  // Flipped bits inside the deflate data: zlib's adler32 check refuses it.
  t = b.text;
  // Swapping in 'B' where an 'A' stands, and 'A' elsewhere, guarantees a real change while the
  // text remains valid base64.
  t.data[t.data.size() / 2] = t.data[t.data.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_EQ(load(t, out, false), StateBlockStatus::Corrupt);

  t.data.clear();
  EXPECT_EQ(load(t, out, false), StateBlockStatus::Corrupt);
  EXPECT_EQ(out, (Bytes{7}));
}

TEST(StateBlock, FailuresWriteAnErrorLine) {
  const Block b = makeBlock(100, 1);
  korvane::StateBlockText t = b.text;
  t.size = "999999999999";
  Bytes out;
  // One capture spans both failing loads, so the log is searched for the messages of both.
  testing::internal::CaptureStdout();
  EXPECT_EQ(load(t, out), StateBlockStatus::TooLarge);
  t = b.text;
  t.data = "@@@@";
  EXPECT_EQ(load(t, out), StateBlockStatus::Malformed);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("E:0x"), std::string::npos);
  EXPECT_NE(log.find("exceeds the limit"), std::string::npos);
  EXPECT_NE(log.find("malformed"), std::string::npos);
}

TEST(StateBlock, UncompressChecksExactLength) {
  const Bytes state = sampleState(5000, 9);
  Bytes packed;
  ASSERT_TRUE(korvane::compressBytes(state.data(), state.size(), packed));
  Bytes out;
  EXPECT_EQ(korvane::uncompressBytes(packed.data(), packed.size(), 5000, out),
            StateBlockStatus::Ok);
  EXPECT_EQ(out, state);
  // The stated length must match exactly. Even 5001, which would leave enough room for the 5000
  // bytes, is refused, and the output stays untouched.
  for (uint64_t wrong : {0ull, 1ull, 4999ull, 5001ull}) {
    Bytes keep = {1};
    EXPECT_EQ(korvane::uncompressBytes(packed.data(), packed.size(), wrong, keep),
              StateBlockStatus::SizeMismatch)
        << wrong;
    EXPECT_EQ(keep, (Bytes{1}));
  }
  // The length is wrong for this data as well, but the limit takes precedence over SizeMismatch.
  EXPECT_EQ(
      korvane::uncompressBytes(packed.data(), packed.size(), korvane::kMaxStateBlockSize + 1, out),
      StateBlockStatus::TooLarge);
}
