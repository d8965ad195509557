// Outgoing OSC messages: the packet writer's limits, the exact bytes of the client's bundles,
// and what liblo reads out of them.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "osc/osc_messages.h"
#include "osc/osc_packet_writer.h"
#include "tests/osc/osc_client_support.h"

namespace korvane::osctest {
namespace {

using osc::PacketWriter;
using osc::WriteResult;

std::vector<uint8_t> bytesOf(const PacketWriter& p) { return {p.data(), p.data() + p.size()}; }

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<uint8_t> padded(const std::string& s) {
  std::vector<uint8_t> out(s.begin(), s.end());
  out.resize(osc::paddedStringBytes(s.size()), 0);
  return out;
}
std::vector<uint8_t> word(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
std::vector<uint8_t> floatWord(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return word(v);
}
// A one-message bundle as the client sends it.
std::vector<uint8_t> bundle(uint64_t tag, const std::string& address, const std::string& tags,
                            const std::vector<uint8_t>& arguments) {
  const std::vector<uint8_t> message = padded(address) + padded(tags) + arguments;
  return padded("#bundle") + word(uint32_t(tag >> 32)) + word(uint32_t(tag)) +
         word(uint32_t(message.size())) + message;
}

TEST(OSCPacketWriter, WritesThatDoNotFitOrDoNotMatchTheirTagAreRefusedAndChangeNothing) {
  PacketWriter p;
  ASSERT_EQ(p.openBundle(0), WriteResult::kWritten);
  ASSERT_EQ(p.startMessage("/a", ",fs"), WriteResult::kWritten);
  EXPECT_EQ(p.addInt(3), WriteResult::kWrongTag);
  ASSERT_EQ(p.addFloat(1.0f), WriteResult::kWritten);
  const size_t before = p.size();
  const std::string big(1024, 'x');
  EXPECT_EQ(p.addString(big), WriteResult::kDoesNotFit);
  EXPECT_EQ(p.size(), before);
  ASSERT_EQ(p.addString("ok"), WriteResult::kWritten);
  EXPECT_EQ(p.addString("more"), WriteResult::kWrongTag);  // no tag left
  p.closeBundle();
  EXPECT_EQ(bytesOf(p), bundle(0, "/a", ",fs", floatWord(1.0f) + padded("ok")));

  // The record is 1024 bytes: a message that fills it exactly fits, one byte more does not.
  PacketWriter full;
  full.openBundle(0);
  // 16 bundle header + 4 size + address + 4 for ",s" + string.
  const std::string address(1024 - 16 - 4 - 4 - 8 - 4, 'a');  // padded to +4 with terminator
  ASSERT_EQ(full.startMessage("/" + address.substr(1), ",s"), WriteResult::kWritten);
  EXPECT_EQ(full.addString("1234567"), WriteResult::kWritten);
  EXPECT_EQ(full.size(), osc::kSendPacketBytes);
  PacketWriter over;
  over.openBundle(0);
  ASSERT_EQ(over.startMessage("/" + address.substr(1), ",s"), WriteResult::kWritten);
  EXPECT_EQ(over.addString("12345678"), WriteResult::kDoesNotFit);
}

TEST(OSCMessages, AddressesCleanTheTenCharactersAndLeaveTheRootOut) {
  EXPECT_EQ(osc::sanitizeName("a b#c*d,e/f?g[h]i{j}k"), "a_b_c_d_e_f_g_h_i_j_k");
  EXPECT_EQ(osc::makeAddress(nullptr, "x y"), "/x_y");
  // A message that cannot fit is not built: no half bundle with tags for missing arguments.
  PacketWriter p;
  const std::string text(1100, 't');
  const OSCArgument args[] = {OSCArgument::ofFloat(1.0f), OSCArgument::ofText(text)};
  EXPECT_FALSE(osc::buildBundle(p, 0, "/a", args, 2));
}

class OutgoingMessages : public OSCClientTest {};

TEST_F(OutgoingMessages, ParameterValueGoesOutAsTheExactBundleForEverySetting) {
  UdpListener listener;
  ZimbleGroup& g = subgroup(*root, "G#1");
  Sender& s = sender(g, "a/b c");
  struct Case {
    bool normalize, alternate;
    Parameter* Sender::*parameter;
    double value;
    std::string address, tags;
    std::vector<uint8_t> argument;
  };
  const uint64_t immediately = osc::kImmediately.packed();
  const Case cases[] = {
      {false, false, &Sender::x, 2.5, "/G_1/a_b_c/x", ",f", floatWord(2.5f)},
      {false, true, &Sender::x, 2.5, "/G_1/a_b_c/x", ",f", floatWord(2.5f)},
      {true, false, &Sender::x, 2.5, "/G_1/a_b_c/x", ",f", floatWord(0.25f)},
      // The decibel curve: 20 log10 of the value, and -9999 for 0.
      {false, false, &Sender::gain, 0.0, "/G_1/a_b_c/Gain", ",f", floatWord(-9999.0f)},
      {false, false, &Sender::gain, 1.0, "/G_1/a_b_c/Gain", ",f", floatWord(0.0f)},
      // Integers: "i" plain, "f" in 0..1 when normalized.
      {false, false, &Sender::count, 8, "/G_1/a_b_c/Count", ",i", word(8)},
      {true, false, &Sender::count, 8, "/G_1/a_b_c/Count", ",f", floatWord(0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address + " normalize " + std::to_string(c.normalize) + " alternate " +
                 std::to_string(c.alternate));
    OSCClient& client = startClient(c.normalize, c.alternate);
    ASSERT_TRUE(client.addExport(s.getUID(), target(client, "Desk", listener)));
    Parameter* p = s.*(c.parameter);
    if (p->getValueKind() == kParameterInt)
      changeInt(p, int32_t(c.value));
    else
      change(p, c.value);
    EXPECT_EQ(listener.receive(),
              bundle(c.alternate ? immediately : 0, c.address, c.tags, c.argument));
    EXPECT_TRUE(listener.receive(100).empty());
    OSCClient::destroy();
  }
}

TEST_F(OutgoingMessages, ChoiceGoesOutMainThenTextPerServerAndLibloReadsEveryPacket) {
  UdpListener listener;
  Sender& s = sender(*root, "Osc");
  OSCClient& client = startClient(false, true);
  // Two servers on one listener, so the arrival order is the send order.
  ASSERT_TRUE(client.addExport(s.getUID(), target(client, "A", listener)));
  ASSERT_TRUE(client.addExport(s.getUID(), target(client, "B", listener)));
  change(s.wave, 1.0);
  const auto packets = listener.receiveAll(4);
  ASSERT_EQ(packets.size(), 4u);
  std::vector<LoMessage> read;
  for (const auto& packet : packets) {
    const auto messages = readWithLiblo(packet);
    ASSERT_EQ(messages.size(), 1u);
    read.push_back(messages[0]);
  }
  for (size_t i = 0; i < 4; i += 2) {
    EXPECT_EQ(read[i].path, "/Osc/Wave");
    EXPECT_EQ(read[i].types, "f");
    EXPECT_EQ(read[i].floats, std::vector<float>{1.0f});
    EXPECT_EQ(read[i + 1].path, "/Osc/Wave_str");
    EXPECT_EQ(read[i + 1].types, "s");
    EXPECT_EQ(read[i + 1].texts, std::vector<std::string>{"Saw"});
    EXPECT_EQ(read[i].bundleTime.sec, 0u);
    EXPECT_EQ(read[i].bundleTime.frac, 1u);
  }
}

TEST_F(OutgoingMessages, NothingGoesOutWithoutAnExportOrWithTheClientOff) {
  UdpListener listener;
  Sender& s = sender(*root, "Osc");
  Sender& other = sender(*root, "Other");
  {
    OSCClient& client = startClient(false, false, false);
    ASSERT_TRUE(client.addExport(s.getUID(), target(client, "Desk", listener)));
    change(s.x, 1.0);
    EXPECT_TRUE(listener.receive(200).empty());
    // Switched on later: from then on it sends, and only the exported module.
    client.startThread();
    change(other.x, 1.0);
    change(s.x, 3.0);
    const auto messages = readWithLiblo(listener.receive());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].path, "/Osc/x");
    EXPECT_EQ(messages[0].bundleTime.sec, 0u);
    EXPECT_EQ(messages[0].bundleTime.frac, 0u);
    EXPECT_TRUE(listener.receive(100).empty());
  }
}

TEST_F(OutgoingMessages, OversizeMessagesAreCountedWithOneMonitorLineAndNotSent) {
  UdpListener listener;
  Sender& s = sender(*root, "Osc");
  OSCClient& client = startClient();
  ASSERT_TRUE(client.addExport(s.getUID(), target(client, "Desk", listener)));
  FixedSink sink;
  setOSCOutgoingSink(&sink);
  const std::string text(1100, 't');
  const OSCArgument args[] = {OSCArgument::ofInt(1), OSCArgument::ofText(text)};
  client.sendMessage(s.getUID(), "/big", args, 2);
  const OSCArgument small[] = {OSCArgument::ofInt(7), OSCArgument::ofText("hi"),
                               OSCArgument::ofFloat(0.5f)};
  client.sendModuleMessage(&s, "MIDI", small, 3);
  setOSCOutgoingSink(nullptr);
  EXPECT_EQ(client.oversizeCount(), 1u);
  // One line for the refused message, one per server for the other.
  ASSERT_EQ(sink.count.load(), 2);
  EXPECT_EQ(sink.line(0), "/big not sent: larger than 1024 bytes");
  EXPECT_EQ(sink.line(1), "Desk : /Osc/MIDI 7 hi 0.500000");
  const auto packets = listener.receiveAll(1);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0], bundle(0, "/Osc/MIDI", ",isf", word(7) + padded("hi") + floatWord(0.5f)));
}

}  // namespace
}  // namespace korvane::osctest
