// The packet reader, pattern matching and argument decoding, with liblo as the reference: its
// pattern matcher decides the same names, its serialised messages and bundles read the same.

#include <gtest/gtest.h>
#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "osc/osc_decoding.h"
#include "osc/osc_packet_reader.h"
#include "osc/osc_pattern.h"
#include "osc/osc_wire.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;
using osc::PacketFault;

Bytes serialise(lo_message m, const char* path) {
  size_t size = 0;
  void* data = lo_message_serialise(m, path, nullptr, &size);
  Bytes out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  free(data);
  return out;
}

Bytes serialise(lo_bundle b) {
  size_t size = 0;
  void* data = lo_bundle_serialise(b, nullptr, &size);
  Bytes out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  free(data);
  return out;
}

// Hand-made packets.
void putString(Bytes& out, const std::string& s) {
  out.insert(out.end(), s.begin(), s.end());
  out.resize(out.size() + osc::paddedStringBytes(s.size()) - s.size(), 0);
}
void putWord(Bytes& out, uint32_t v) {
  uint8_t w[4];
  osc::writeU32(w, v);
  out.insert(out.end(), w, w + 4);
}
Bytes message(const std::string& address, const std::string& tags, const Bytes& data = {}) {
  Bytes out;
  putString(out, address);
  if (!tags.empty()) putString(out, tags);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
Bytes bundle(const std::vector<Bytes>& elements) {
  Bytes out;
  putString(out, "#bundle");
  putWord(out, 0);
  putWord(out, 1);
  for (const Bytes& e : elements) {
    putWord(out, static_cast<uint32_t>(e.size()));
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

TEST(OSCPatternMatch, AgreesWithLibloOnWildcardsRangesNegationAndAlternatives) {
  struct Case {
    const char* pattern;
    const char* name;
  };
  const Case cases[] = {
      {"Osc_1", "Osc_1"},   {"Osc_1", "Osc_2"},    {"Osc_?", "Osc_1"},   {"Osc_?", "Osc_12"},
      {"?", ""},            {"*", ""},             {"*", "anything"},    {"O*1", "Osc_1"},
      {"O*1", "Osc_12"},    {"*_*", "a_b_c"},      {"**", "ab"},         {"a*b*c", "aXbYc"},
      {"a*b*c", "aXbY"},    {"[abc]x", "bx"},      {"[abc]x", "dx"},     {"[a-c]x", "cx"},
      {"[a-c]x", "Cx"},     {"[!a-c]x", "dx"},     {"[!a-c]x", "ax"},    {"[0-9][0-9]", "42"},
      {"[0-9][0-9]", "4a"}, {"{Gain,Level}", "Level"}, {"{Gain,Level}", "Gai"},
      {"{Gain,Level}", "Gainx"}, {"x{a,bb}y", "xbby"}, {"x{a,bb}y", "xaby"},
      {"{a,ab}b", "abb"},   {"", ""},              {"", "a"},            {"Freq*", "Frequency"},
      {"*y", "Frequency"},  {"F?e[q]*{cy,xx}", "Frequency"},
  };
  for (const Case& c : cases) {
    const bool liblo = lo_pattern_match(c.name, c.pattern) != 0;
    EXPECT_EQ(osc::patternMatch(c.pattern, c.name), liblo)
        << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
  }
}

TEST(OSCPatternMatch, ManyStarsOnALongNameStayCheap) {
  const std::string name(1000, 'a');
  std::string pattern;
  for (int i = 0; i < 500; ++i) pattern += "*a";
  pattern += "b";
  EXPECT_FALSE(osc::patternMatch(pattern, name));
  EXPECT_TRUE(osc::patternMatch(pattern.substr(0, pattern.size() - 1), name));
}

TEST(OSCPacketReader, ReadsLibloMessagesWithEveryArgumentKind) {
  lo_message m = lo_message_new();
  lo_message_add_int32(m, -7);
  lo_message_add_int64(m, 1LL << 40);
  lo_message_add_double(m, 2.5);
  lo_message_add_true(m);
  uint8_t blobData[5] = {1, 2, 3, 4, 5};
  lo_blob blob = lo_blob_new(5, blobData);
  lo_message_add_blob(m, blob);
  lo_message_add_float(m, 0.25f);
  lo_message_add_string(m, "sine wave");
  lo_message_add_char(m, 'x');
  lo_message_add_symbol(m, "sym");
  const Bytes packet = serialise(m, "/Group_1/Osc_1/Frequency");
  lo_blob_free(blob);
  lo_message_free(m);

  osc::PacketIndex index;
  ASSERT_EQ(osc::readPacket(packet.data(), packet.size(), index), PacketFault::None);
  ASSERT_EQ(index.count, 1u);
  EXPECT_STREQ(index.messages[0].address, "/Group_1/Osc_1/Frequency");
  std::vector<OSCReceivedArgument> args;
  parseOSCArguments(index.messages[0].argumentBytes, index.messages[0].arguments, args);
  // h, d, T, b and c are passed over by their sizes: the later values come from their own bytes.
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0].kind, OSCReceivedArgument::kInt);
  EXPECT_EQ(args[0].intValue, -7);
  EXPECT_EQ(args[1].kind, OSCReceivedArgument::kFloat);
  EXPECT_EQ(args[1].floatValue, 0.25f);
  EXPECT_EQ(args[2].stringValue, "sine wave");
  EXPECT_EQ(args[3].stringValue, "sym");
}

TEST(OSCPacketReader, ReadsLibloBundlesNestedInOrderWhateverTheirTimeTags) {
  lo_timetag later = {0xFFFFFFF0u, 0};  // far in the future: still runs at once
  lo_bundle outer = lo_bundle_new(later);
  lo_bundle inner = lo_bundle_new(LO_TT_IMMEDIATE);
  lo_message a = lo_message_new(), b = lo_message_new(), c = lo_message_new();
  lo_message_add_int32(a, 1);
  lo_message_add_int32(b, 2);
  lo_message_add_int32(c, 3);
  lo_bundle_add_message(outer, "/a", a);
  lo_bundle_add_message(inner, "/b", b);
  lo_bundle_add_bundle(outer, inner);
  lo_bundle_add_message(outer, "/c", c);
  const Bytes packet = serialise(outer);
  lo_bundle_free_recursive(outer);

  osc::PacketIndex index;
  ASSERT_EQ(osc::readPacket(packet.data(), packet.size(), index), PacketFault::None);
  ASSERT_EQ(index.count, 3u);
  EXPECT_EQ(index.bundles, 2u);
  const char* expected[] = {"/a", "/b", "/c"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(index.messages[i].address, expected[i]);
    OSCReceivedArgument arg;
    ASSERT_TRUE(parseFirstOSCArgument(index.messages[i].argumentBytes, index.messages[i].arguments,
                                      arg));
    EXPECT_EQ(arg.intValue, int32_t(i + 1));
  }
}

TEST(OSCPacketReader, RefusesDamagedPacketsByReason) {
  Bytes tooMany;
  {
    std::vector<Bytes> elements(osc::kMaxElements, message("/a", ",i", {0, 0, 0, 1}));
    tooMany = bundle(elements);  // 200 messages and the bundle itself
  }
  Bytes deep = message("/x", ",");
  for (int i = 0; i < 250; ++i) deep = bundle({deep});
  Bytes badElementSize = bundle({message("/a", ",")});
  osc::writeU32(badElementSize.data() + 16, 6);
  Bytes elementPastEnd = bundle({message("/a", ",")});
  osc::writeU32(elementPastEnd.data() + 16, 64);
  Bytes zeroElement = bundle({});
  putWord(zeroElement, 0);
  Bytes unpaddedAddress = {'/', 'a', 'b', 'c', 0, 'x', 0, 0};
  Bytes blobTooLong = message("/a", ",b", {0, 0, 0, 9, 1, 2, 3, 4});
  struct Case {
    const char* what;
    Bytes packet;
    PacketFault fault;
  };
  const Case cases[] = {
      {"empty", {}, PacketFault::Length},
      {"6 bytes", {'/', 'a', 0, 0, 0, 0}, PacketFault::Length},
      {"10004 bytes", message("/a", ",s", Bytes(9996, 'a')), PacketFault::Length},
      {"address without terminator", {'/', 'a', 'b', 'c'}, PacketFault::Address},
      {"address padding not zero", unpaddedAddress, PacketFault::Address},
      {"type tags without terminator", {'/', 'a', 0, 0, ',', 'i', 'i', 'i'}, PacketFault::TypeTags},
      {"i without data", message("/a", ",i"), PacketFault::Arguments},
      {"f after i short", message("/a", ",if", {0, 0, 0, 1}), PacketFault::Arguments},
      {"string past the end", message("/a", ",s", {'a', 'b', 'c', 'd'}), PacketFault::Arguments},
      {"blob longer than the data", blobTooLong, PacketFault::Arguments},
      {"bundle of 12 bytes", {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0}, PacketFault::Bundle},
      {"element size 6", badElementSize, PacketFault::BundleElement},
      {"element past the bundle", elementPastEnd, PacketFault::BundleElement},
      {"element of size 0", zeroElement, PacketFault::BundleElement},
      {"201 elements", tooMany, PacketFault::TooManyElements},
      {"251 nested bundles", deep, PacketFault::TooManyElements},
  };
  for (const Case& c : cases) {
    osc::PacketIndex index;
    EXPECT_EQ(osc::readPacket(c.packet.data(), c.packet.size(), index), c.fault) << c.what;
  }
  // Accepted neighbours: an unknown tag ends the checking; a message without type tags.
  osc::PacketIndex index;
  const Bytes unknownTag = message("/a", ",iXi", {0, 0, 0, 1});
  EXPECT_EQ(osc::readPacket(unknownTag.data(), unknownTag.size(), index), PacketFault::None);
  const Bytes untagged = message("/a", "", {0, 0, 0, 5});
  EXPECT_EQ(osc::readPacket(untagged.data(), untagged.size(), index), PacketFault::None);
  Bytes nested = message("/x", ",");
  for (int i = 0; i < 199; ++i) nested = bundle({nested});
  EXPECT_EQ(osc::readPacket(nested.data(), nested.size(), index), PacketFault::None);
  EXPECT_EQ(index.count, 1u);
}

TEST(OSCDecoding, TypeTagsAndTheWordHeuristic) {
  struct Case {
    const char* what;
    Bytes args;  // from the type-tag string on
    std::vector<std::string> texts;  // each argument as the monitor shows it
  };
  auto tagged = [](const std::string& tags, const Bytes& data) {
    Bytes out;
    putString(out, tags);
    out.insert(out.end(), data.begin(), data.end());
    return out;
  };
  Bytes trueText = {'t', 'r', 'u', 'e', 0, 0, 0, 0};
  const Case cases[] = {
      {"only T", tagged(",T", {}), {}},
      {"untagged integer", {0, 0, 0, 5}, {"5"}},
      {"untagged float", {0x3F, 0x80, 0, 0}, {"1.000000"}},
      {"untagged text", trueText, {"true"}},
      {"untagged infinity skipped", {0x7F, 0x80, 0, 0, 0, 0, 0, 7}, {"7"}},
      {"h and d skipped by size",
       tagged(",hdi", {0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}),
       {"3"}},
      {"unknown tag stops", tagged(",iXi", {0, 0, 0, 1, 0, 0, 0, 2}), {"1"}},
      {"i past the data stops", tagged(",ii", {0, 0, 0, 1}), {"1"}},
      {"string tag without a string stays", tagged(",si", {0, 0, 0, 4}), {"4"}},
      // ",," is a text by the heuristic, shown without its first character.
      {"double comma guesses from the first word", tagged(",,", {}), {","}},
  };
  for (const Case& c : cases) {
    std::vector<OSCReceivedArgument> args;
    parseOSCArguments(static_cast<int>(c.args.size()), c.args.data(), args);
    std::vector<std::string> texts;
    for (const OSCReceivedArgument& a : args) {
      std::string line;
      appendOSCArgumentText(line, a);
      texts.push_back(line.substr(1));
    }
    EXPECT_EQ(texts, c.texts) << c.what;
  }
  // The first argument: T gives none; the first word that decodes otherwise.
  OSCReceivedArgument arg;
  const Bytes onlyT = tagged(",T", {});
  EXPECT_FALSE(parseFirstOSCArgument(static_cast<int>(onlyT.size()), onlyT.data(), arg));
  const Bytes infinityThenInt = {0x7F, 0x80, 0, 0, 0, 0, 0, 7};
  ASSERT_TRUE(parseFirstOSCArgument(8, infinityThenInt.data(), arg));
  EXPECT_EQ(arg.intValue, 7);
}

}  // namespace
}  // namespace korvane
