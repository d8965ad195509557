// The bridge's shared layout and the checks every reader applies to what the other side wrote.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "devices/bridge_layout.h"
#include "devices/bridge_settings.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::bridge {
namespace {

size_t offsetIn(const BridgeSection& s, const void* p) {
  return size_t(static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(&s));
}

TEST(BridgeLayoutTest, ChannelBuffersArePlacedOnlyWithinTheirLimits) {
  static BridgeSection section;
  struct Case {
    int32_t channels, frames, channel;
    bool placed;
    size_t start;  // offset of the channel's buffer when placed
  } cases[] = {
      {16, 512, 15, true, 63488},   // channel 15 of 16 at B 512; the area ends at 65536
      {96, 512, 95, true, 229376 - 2048},
      {97, 512, 0, false, 0},       // more channels than the section has flags and room for
      {16, 1024, 0, false, 0},      // a block above 512
      {16, 256, 16, false, 0},      // a channel the count does not have
      {0, 256, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, B " + std::to_string(c.frames));
    float* buffer = channelBuffer(&section, c.channels, c.frames, c.channel);
    EXPECT_EQ(buffer != nullptr, c.placed);
    if (buffer != nullptr) {
      EXPECT_EQ(offsetIn(section, buffer), c.start);
      EXPECT_LE(offsetIn(section, buffer + c.frames), kSectionSize);
    }
  }
}

TEST(BridgeLayoutTest, AFullClientHalfEndsWhereTheServerHalfBegins) {
  static BridgeSection section;
  std::memset(&section, 0, sizeof section);
  section.audioOutNum = 16;
  for (int32_t i = 0; i < kMaxMIDIEvents; ++i)
    section.midiIn[i] = BridgeMIDIEvent{0x90, 60, 100, 0, i % 256, 0.0f};
  EXPECT_EQ(offsetIn(section, &section.midiIn[kMaxMIDIEvents]), 16384u);
  EXPECT_EQ(section.audioOutNum, 16);
  EXPECT_EQ(offsetIn(section, &section.midiOut[kMaxMIDIEvents]), kAudioOffset);
  // The transport record is carried byte for byte at offset 4.
  TransportInfo t;
  t.tempo = 98.5;
  std::memcpy(static_cast<void*>(&section.transport), &t, sizeof t);
  double tempo = 0.0;
  std::memcpy(&tempo, reinterpret_cast<const uint8_t*>(&section) + 4 + 32, sizeof tempo);
  EXPECT_EQ(tempo, 98.5);
}

TEST(BridgeLayoutTest, PeerValuesAreTakenOnlyInRange) {
  struct Block {
    int32_t frames;
    bool valid;
  } blocks[] = {{32, true}, {64, true}, {256, true}, {512, true}, {16, false}, {48, false},
                {1000, false}, {1024, false}, {0, false}, {-256, false}, {INT_MIN, false}};
  for (const Block& b : blocks) EXPECT_EQ(validBlockSize(b.frames), b.valid) << b.frames;

  struct Count {
    int32_t written, taken;
  } counts[] = {{-1, 0}, {0, 0}, {1, 1}, {1353, 1353}, {1354, 1353}, {INT_MAX, 1353}};
  for (const Count& c : counts) EXPECT_EQ(clampEventCount(c.written), c.taken) << c.written;

  struct Offset {
    int32_t written, frames, taken;
  } offsets[] = {{-5, 256, 0}, {0, 256, 0}, {255, 256, 255}, {256, 256, 255}, {INT_MAX, 32, 31}};
  for (const Offset& o : offsets) EXPECT_EQ(clampOffset(o.written, o.frames), o.taken) << o.written;

  struct Rate {
    int32_t rate;
    bool valid;
  } rates[] = {{44100, true}, {48000, true}, {192000, true}, {0, false}, {-44100, false},
               {7999, false}, {1000000, false}};
  for (const Rate& r : rates) EXPECT_EQ(validSampleRate(r.rate), r.valid) << r.rate;
}

TEST(BridgeLayoutTest, BothSidesReadTheChannelSettingClampedToTheSectionsRoom) {
  korvane::testing::useTemporarySettings();
  struct Case {
    int channels, ports;
    int32_t readChannels, readPorts;
  } cases[] = {{16, 1, 16, 1}, {96, 4, 96, 4}, {97, 1, 96, 1}, {100000, 300, 96, 127},
               {-3, -1, 0, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(writeRegistryInt(settingsRoot, ReWireDevice_ReWireChannels, c.channels));
    ASSERT_TRUE(writeRegistryInt(settingsRoot, ReWireDevice_ReWireMIDIPorts, c.ports));
    const BridgeSettings s = readBridgeSettings();
    EXPECT_EQ(s.channels, c.readChannels) << c.channels;
    EXPECT_EQ(s.midiPorts, c.readPorts) << c.ports;
  }
  writeRegistryInt(settingsRoot, ReWireDevice_ReWireChannels, ReWireDevice_ReWireChannelsDefault);
  writeRegistryInt(settingsRoot, ReWireDevice_ReWireMIDIPorts, ReWireDevice_ReWireMIDIPortsDefault);
}

TEST(BridgeLayoutTest, PriorityEncodingKeepsRealTimeApartFromNiceValues) {
  EXPECT_EQ(encodePriority(true, 70, 0), kRealTimeBase + 70);
  EXPECT_EQ(encodePriority(false, 0, -5), -5);
  EXPECT_EQ(encodePriority(false, 0, 19), 19);
  EXPECT_LT(encodePriority(false, 0, 19), kRealTimeBase);
}

}  // namespace
}  // namespace korvane::bridge
