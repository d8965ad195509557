// The device object against the peer's own bridge server in this process: the server size
// it negotiates, direct and adapter mode as the host's blocks come, what reaches the peer
// and what comes back, and a peer that goes and comes back.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "device_library/bridge_client.h"
#include "device_library/device_object.h"
#include "devices/bridge_layout.h"
#include "devices/bridge_server.h"
#include "runtime/config_keys.h"
#include "runtime/params_folder.h"
#include "runtime/settings.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/holding_peer.h"
#include "tests/support/test_env.h"

namespace korvane::devlib {
namespace {

// The peer: channel c of every block is (c + 1) / 10, its MIDI goes back as it came (count
// and offsets as the peer writes them: `garbage` makes them out of range).
struct BridgePeer {
  std::atomic<int> blocks{0};
  std::atomic<int> lastBlockSize{0};
  std::atomic<int> lastEventCount{0};
  std::atomic<int> directMatch{-1};
  std::atomic<double> tempo{0.0};
  bool garbage = false;
};

void programBlock(bridge::BridgeSection* s, void* user) {
  auto* p = static_cast<BridgePeer*>(user);
  const int32_t B = s->buffSizeClient;
  p->lastBlockSize.store(B);
  p->directMatch.store(s->directBufferMatch);
  TransportInfo t;
  std::memcpy(static_cast<void*>(&t), &s->transport, sizeof t);
  p->tempo.store(t.tempo);
  for (int c = 0; c < 2; ++c) {
    float* channel = bridge::channelBuffer(s, 2, B, c);
    for (int32_t k = 0; channel != nullptr && k < B; ++k) channel[k] = float(c + 1) / 10.0f;
  }
  const int32_t n = bridge::clampEventCount(s->midiStreamInNumEvents);
  p->lastEventCount.store(n);
  for (int32_t i = 0; i < n; ++i) s->midiOut[i] = s->midiIn[i];
  s->midiStreamOutNumEvents = n;
  if (p->garbage) {
    s->midiStreamOutNumEvents = 100000;
    s->midiOut[0].offset = 99999;
  }
  p->blocks.fetch_add(1);
}

void programGone(void*) {}

class DeviceObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    korvane::testing::useTemporarySettings();
    env.set("XDG_RUNTIME_DIR", dir.str());
    for (const char* key : {"ReWireDevice.AlwaysUseAdapter", "ReWireDevice.ForceBufferSize",
                            "ReWireDevice.ForceACGM"})
      writeRegistryInt(settingsRoot, key, -1);
  }
  void TearDown() override {
    device.reset();
    stopProgram();
  }
  void startProgram() {
    server = kvn_ah_server_create();
    ASSERT_EQ(kvn_ah_server_attach(server, programBlock, programGone, &peer), 0);
    // Started once its thread runs, which it marks in the control block.
    ASSERT_TRUE(
        testenv::eventually([&] { return bridge::loadShared(server->control->serverRunning) == 1; }));
  }
  void stopProgram() {
    if (server == nullptr) return;
    kvn_ah_server_free(server);
    server = nullptr;
  }
  void makeDevice(int32_t hostMax, int32_t channels = 2) {
    device = std::make_unique<ZimbleDevice>(44100, hostMax, channels);
    ASSERT_TRUE(device->init());
    left.assign(4096, -1.0f);
    right.assign(4096, -1.0f);
  }
  // One host block; the device's answer is in left/right and toHost.
  void call(int32_t frames) {
    toHost.clear();
    float* out[2] = {left.data(), right.data()};
    const int active[2] = {1, 1};
    device->driveAudio(out, frames, fromHost, toHost, transport, active);
    fromHost.clear();
  }
  // Host blocks until the peer has answered one.
  void callUntilAnswered(int32_t frames) {
    ASSERT_TRUE(testenv::eventually([&] {
      call(frames);
      return device->isLaunched();
    }));
  }

  testenv::TempDir dir;
  testenv::ScopedEnv env;
  BridgePeer peer;
  BridgeServer* server = nullptr;
  std::unique_ptr<ZimbleDevice> device;
  std::vector<float> left, right;
  MIDIList fromHost, toHost;
  TransportInfo transport;
};

TEST_F(DeviceObjectTest, TheServerSizeIsAlwaysAPowerOfTwoTheSectionHasRoomFor) {
  struct Case {
    int32_t hostMax, forced, size;
    bool direct;
    const char* error;
  } cases[] = {
      {256, -1, 256, true, nullptr},   {512, -1, 512, true, nullptr},
      {1000, -1, 512, false, nullptr}, {200, -1, 256, false, nullptr},
      {16, -1, 32, false, nullptr},    {4096, -1, 512, false, nullptr},
      {256, 300, 512, false, "NOT POWER OF 2!!!!!, forcing to : 512"},
      {256, 1, 32, false, "NOT POWER OF 2!!!!!, forcing to : 1"},
      {256, 1024, 512, false, nullptr},  // a power of two beyond the section's room
      {256, 16, 32, false, nullptr},     {64, 64, 64, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hostMax) + " forced " + std::to_string(c.forced));
    testenv::CapturedLog log;
    bool direct = false;
    EXPECT_EQ(negotiateServerSize(c.hostMax, c.forced, direct), c.size);
    EXPECT_EQ(direct, c.direct);
    if (c.error != nullptr) {
      EXPECT_NE(log.text().find(c.error), std::string::npos);
    }
  }
}

TEST_F(DeviceObjectTest, InitWritesTheParamsFileAndCleanUpRemovesIt) {
  makeDevice(256);
  std::ifstream in(paramsFilePath());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "rewire\n44100\n256\n");
  struct stat st;
  ASSERT_EQ(::stat(paramsFilePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  device.reset();
  EXPECT_NE(::access(paramsFilePath().c_str(), F_OK), 0);
}

TEST_F(DeviceObjectTest, WithoutTheProgramTheRequestedChannelsGetSilence) {
  makeDevice(256);
  call(256);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(left[size_t(k)], 0.0f);
  EXPECT_FALSE(device->isLaunched());
}

TEST_F(DeviceObjectTest, DirectAndAdapterModeFollowTheHostsBlocks) {
  struct Case {
    const char* what;
    int32_t hostMax;
    std::vector<int32_t> blocks;  // after the first answered block
    bool direct;
    int32_t serverSize;
    const char* line;
  } cases[] = {
      {"256 blocks of 256", 256, {256, 256}, true, 256, nullptr},
      {"one block of 200 bails out for good", 256, {200, 256, 256, 256, 256}, false, 256,
       "ZimbleDevice bailing out and switching to adapter : 200 vs. 256"},
      {"a maximum of 1000, blocks of 512", 1000, {512}, true, 512,
       "ZimbleDevice switching buffSizeClient to : 512"},
      {"a maximum of 1000, blocks of 256 from the fourth", 1000, {256, 256, 256, 256}, true, 256,
       "ZimbleDevice switching buffSizeClient to : 256"},
      {"a maximum of 16: never direct", 16, {16, 16, 16, 16, 16}, false, 32, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startProgram();
    makeDevice(c.hostMax);
    testenv::CapturedLog log;
    callUntilAnswered(c.blocks[0]);
    for (int32_t b : c.blocks) call(b);
    EXPECT_EQ(device->isDirect(), c.direct);
    EXPECT_EQ(device->serverSize(), c.serverSize);
    if (c.line != nullptr) {
      EXPECT_NE(log.text().find(c.line), std::string::npos);
    }
    EXPECT_EQ(peer.lastBlockSize.load(), c.serverSize);
    EXPECT_EQ(peer.directMatch.load(), c.direct ? 1 : 0);
    if (c.direct) {
      // No added latency: the block just made is what the host gets.
      EXPECT_EQ(left[0], 0.1f);
      EXPECT_EQ(right[size_t(c.blocks.back() - 1)], 0.2f);
    }
    device.reset();
    stopProgram();
  }
}

// ACGM: with the setting and a power-of-two maximum above 512 the device answers without delay
// while the host's blocks are whole multiples of 512; the first block that is not turns it off
// with a reset to a delay of one server block. A note sent at 17 shows the delay.
TEST_F(DeviceObjectTest, WithACGMTheDeviceAnswersAtOnceWhileBlocksAreWholeMultiplesOf512) {
  struct Step {
    int32_t frames;
    int32_t back;     // the note's offset when it comes back in the same call
    int32_t silent;   // frames of silence ahead of the program's audio in this call
    int32_t latency;  // the adapter's delay after the call
  };
  struct Case {
    const char* what;
    int32_t forceACGM, hostMax;
    std::vector<Step> steps;
    bool turnedOff;  // "SlaveAdapter ACGM off" logged
  } cases[] = {
      {"ACGM 1024 then 1000", 1, 1024,
       {{1024, 17, 0, 0}, {1024, 17, 0, 0}, {1024, 17, 0, 0}, {1024, 17, 0, 0},
        {1000, 17 + 512, 512, 512}, {1000, 17 + 512, 0, 512}},
       true},
      // Four blocks of 1024 ask the adapter for ACGM, which would take effect at a reset; none
      // comes, so a block of 1000 finds nothing to turn off.
      {"without the setting, 1024 then 1000", -1, 1024,
       {{1024, 529, 0, 512}, {1024, 529, 0, 512}, {1024, 529, 0, 512}, {1024, 529, 0, 512},
        {1000, 529, 0, 512}},
       false},
      {"the setting with a maximum of 1000, no power of two", 1, 1000,
       {{1000, 529, 0, 512}, {1000, 529, 0, 512}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeRegistryInt(settingsRoot, "ReWireDevice.ForceACGM", c.forceACGM);
    startProgram();
    testenv::CapturedLog log;
    makeDevice(c.hostMax);
    EXPECT_EQ(device->serverSize(), 512);
    callUntilAnswered(c.steps[0].frames);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      fromHost.push_back({0x90, 60, 100, 0, 17, 0.0f});
      call(step.frames);
      ASSERT_EQ(toHost.size(), 1u);
      EXPECT_EQ(toHost[0].offset, step.back);
      for (int32_t k = 0; k < step.silent; ++k) ASSERT_EQ(left[size_t(k)], 0.0f) << k;
      EXPECT_EQ(left[size_t(step.silent)], 0.1f);
      EXPECT_EQ(left[size_t(step.frames - 1)], 0.1f);
      EXPECT_EQ(device->adapter()->latency(), step.latency);
    }
    EXPECT_EQ(log.text().find("SlaveAdapter ACGM off: a block of 1000 frames") != std::string::npos,
              c.turnedOff);
    device.reset();
    stopProgram();
  }
}

TEST_F(DeviceObjectTest, AlwaysUseAdapterCountsByItsPresenceAlone) {
  writeRegistryInt(settingsRoot, "ReWireDevice.AlwaysUseAdapter", 0);
  startProgram();
  makeDevice(256);
  callUntilAnswered(256);
  for (int i = 0; i < 5; ++i) call(256);
  EXPECT_FALSE(device->isDirect());
  EXPECT_TRUE(device->alwaysAdapter());
}

TEST_F(DeviceObjectTest, EventCountsAreClampedBothWays) {
  startProgram();
  makeDevice(256);
  callUntilAnswered(256);
  fromHost.reserve(1400);
  toHost.reserve(4096);
  for (int i = 0; i < 1400; ++i) fromHost.push_back({0x90, 60, 1, 0, i % 256, 0.0f});
  testenv::CapturedLog log;
  call(256);
  EXPECT_EQ(peer.lastEventCount.load(), bridge::kMaxMIDIEvents);
  EXPECT_EQ(toHost.size(), size_t(bridge::kMaxMIDIEvents));
  EXPECT_NE(log.text().find("midiIn.size() > SLAVE_MAX_MIDI_EVENTS"), std::string::npos);
  // The peer's count and offsets are not trusted either.
  peer.garbage = true;
  fromHost.push_back({0x90, 60, 1, 0, 3, 0.0f});
  call(256);
  ASSERT_LE(toHost.size(), size_t(bridge::kMaxMIDIEvents));
  for (const bridge::BridgeMIDIEvent& e : toHost) ASSERT_LT(e.offset, 256);
}

TEST_F(DeviceObjectTest, TheHostsTempoReachesTheProgram) {
  startProgram();
  makeDevice(256);
  transport.playing = 1;
  transport.tempo = 133.0;
  transport.validate(256, 44100.0, "test");
  callUntilAnswered(256);
  call(256);
  EXPECT_EQ(peer.tempo.load(), 133.0);
}

TEST_F(DeviceObjectTest, AProgramThatGoesIsSilenceAndOneThatComesBackIsHeardAgain) {
  startProgram();
  makeDevice(256);
  callUntilAnswered(256);
  call(256);
  ASSERT_EQ(left[0], 0.1f);
  stopProgram();  // killed: its server is gone
  call(256);
  for (int k = 0; k < 256; ++k) ASSERT_EQ(left[size_t(k)], 0.0f);
  EXPECT_FALSE(device->isLaunched());
  EXPECT_EQ(device->disconnected(), 1);
  // Started again: it meets the mapping the library kept, and the exchange resumes.
  const int before = peer.blocks.load();
  startProgram();
  callUntilAnswered(256);
  call(256);
  EXPECT_GT(peer.blocks.load(), before);
  EXPECT_EQ(left[0], 0.1f);
}

// Another host's device of the same user (the objects are per user) holds the bridge: this one
// says by whom once, writes nothing into the objects and plays silence; once that host has
// ended, however it ended, this one takes the bridge over and is heard.
TEST_F(DeviceObjectTest, ADeviceMeetingTheBridgeOfAnotherLiveHostLeavesItAloneUntilThatHostEnds) {
  startProgram();
  // The other host's library, holding the objects until it is killed.
  testenv::HoldingPeer holder([] {
    BridgeClient* other = new BridgeClient();
    return other->map() != nullptr;
  });
  ASSERT_TRUE(holder.holding()) << "the other host did not map the objects";
  const std::vector<uint8_t> sectionBefore(
      reinterpret_cast<uint8_t*>(server->section),
      reinterpret_cast<uint8_t*>(server->section) + bridge::kSectionSize);
  const std::vector<uint8_t> controlBefore(
      reinterpret_cast<uint8_t*>(server->control),
      reinterpret_cast<uint8_t*>(server->control) + bridge::kControlSize);
  makeDevice(256);
  {
    testenv::CapturedLog log;
    for (int i = 0; i < 20; ++i) {
      call(256);
      for (int k = 0; k < 256; ++k) ASSERT_EQ(left[size_t(k)], 0.0f) << i;
    }
    const std::string refusal = "the device bridge is in use by process " + std::to_string(holder.pid());
    const std::string text = log.text();
    const size_t at = text.find(refusal);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.rfind("E:", at), text.rfind('\n', at) + 1) << text;
    EXPECT_EQ(text.find(refusal, at + 1), std::string::npos) << "said once: " << text;
  }
  EXPECT_FALSE(device->isLaunched());
  EXPECT_EQ(peer.blocks.load(), 0);
  EXPECT_TRUE(std::memcmp(sectionBefore.data(), server->section, bridge::kSectionSize) == 0);
  EXPECT_TRUE(std::memcmp(controlBefore.data(), server->control, bridge::kControlSize) == 0);

  ASSERT_TRUE(holder.end());
  callUntilAnswered(256);
  call(256);
  EXPECT_GT(peer.blocks.load(), 0);
  EXPECT_EQ(left[0], 0.1f);
}

}  // namespace
}  // namespace korvane::devlib
