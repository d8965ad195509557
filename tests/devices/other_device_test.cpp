// The bridge endpoint on a board in device mode, driven block by block by a client that does
// what the device library does: audio and MIDI out to the mixer, the mixer's MIDI and
// transport in, skipped and refused blocks silent, and the stop paths (client gone, client
// silent, a new params file).

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "devices/device_factories.h"
#include "devices/other_device.h"
#include "runtime/params_folder.h"
#include "tests/devices/bridge_client_stub.h"
#include "tests/devices/bridge_endpoint_fixture.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kRate = 44100;

class HalfLevel : public TestModule {
 public:
  HalfLevel() : TestModule(Ports{0, 1}) {
    body = [](TestModule& m) { m.fill(0, 0.5); };
  }
};

class OtherDeviceTest : public BridgeEndpointFixture {
 protected:
  void SetUp() override {
    BridgeEndpointFixture::SetUp();
    std::vector<ZimbleInfo> infos;
    factory->getInfos(infos);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0].typeId, "PluginDuplex_0");
    EXPECT_EQ(infos[0].displayName, "Zimble ReWire");
    EXPECT_EQ(infos[0].menuPath, "ReWire Device\tZimble ReWire");
    constant = &add<HalfLevel>();
    root->members.push_back(constant);
    connectModules(*constant, 0, *endpoint, 0);
    // The mixer's MIDI comes back to it: MIDI output 0 to MIDI input 0 (after the 16 channels).
    connectModules(*endpoint, 0, *endpoint, 16);
    endpoint->acquire();
  }
  void TearDown() override {
    client.close();
    BridgeEndpointFixture::TearDown();
  }
  // Audio starts while a client connects and hands over its first block.
  bool play() {
    std::thread library([this] {
      ASSERT_TRUE(testenv::eventually([&] { return client.map(); }));
      ASSERT_TRUE(testenv::eventually([&] { return client.connect(); }));
      client.prepare(kFrames, kRate);
      ASSERT_TRUE(client.exchange());
    });
    const bool played = dm().playStopRequest(instance.get(), true);
    library.join();
    return played;
  }
  // One block with the given events; the answer's events and channels are then in the section.
  void block(const std::vector<bridge::BridgeMIDIEvent>& events = {}, int32_t frames = kFrames,
             int32_t rate = kRate) {
    client.prepare(frames, rate);
    for (const bridge::BridgeMIDIEvent& e : events)
      client.addEvent(e.status, e.data1, e.data2, e.bus, e.offset);
    ASSERT_TRUE(client.exchange());
  }
  const float* channel(int c) { return client.channel(16, kFrames, c); }
  int32_t eventsOut() { return client.section()->midiStreamOutNumEvents; }
  void expectSilent() {
    for (int c = 0; c < 16; ++c)
      for (int k = 0; k < kFrames; ++k) ASSERT_EQ(channel(c)[k], 0.0f) << c << ":" << k;
    EXPECT_EQ(eventsOut(), 0);
  }
  // The client leaves; the endpoint then stops at once.
  void stop() {
    client.disconnect();
    ASSERT_TRUE(testenv::eventually([&] { return !endpoint->isServerRunning(); }));
    EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
  }

  BridgeClientStub client;
  HalfLevel* constant = nullptr;
};

TEST_F(OtherDeviceTest, TheBoardIsHeardByTheClientAndItsNotesComeBackAtTheirOffsets) {
  ASSERT_TRUE(play());
  EXPECT_TRUE(endpoint->isPlaying());
  EXPECT_EQ(dm().drivingName(instance.get()), "Zimble ReWire");
  // Sent out of order on bus 0; back sorted by offset on bus 0.
  block({{0x90, 60, 100, 0, 17, 0.0f}, {0x80, 62, 0, 0, 3, 0.0f}});
  ASSERT_EQ(eventsOut(), 2);
  const bridge::BridgeMIDIEvent* out = client.section()->midiOut;
  EXPECT_EQ(out[0].status, 0x80);
  EXPECT_EQ(out[0].offset, 3);
  EXPECT_EQ(out[1].status, 0x90);
  EXPECT_EQ(out[1].data1, 60);
  EXPECT_EQ(out[1].data2, 100);
  EXPECT_EQ(out[1].offset, 17);
  EXPECT_EQ(out[1].bus, 0);
  for (int k = 0; k < kFrames; ++k) {
    ASSERT_EQ(channel(0)[k], 0.5f) << k;
    ASSERT_EQ(channel(1)[k], 0.0f) << k;  // no cable: zeros
  }
  const uint64_t before = stamp();
  block();
  EXPECT_EQ(stamp(), before + kFrames);
  EXPECT_EQ(eventsOut(), 0);
  stop();
}

TEST_F(OtherDeviceTest, TheClientsTransportReachesTheEndpointsSyncSource) {
  ASSERT_TRUE(play());
  client.prepare(kFrames, kRate);
  TransportInfo t;
  t.tempo = 133.0;
  t.playing = 1;
  t.ppqPos = 8.0;
  t.barStartPpq = 8.0;
  std::memcpy(static_cast<void*>(&client.section()->transport), &t, sizeof t);
  ASSERT_TRUE(client.exchange());
  EXPECT_EQ(endpoint->getTransportRecord().tempo, 133.0);
  EXPECT_EQ(endpoint->getTransportRecord().playing, 1);
  EXPECT_EQ(endpoint->getTransportRecord().blockSize, kFrames);
  stop();
}

TEST_F(OtherDeviceTest, IncomingEventsAreTakenOnlyWithinTheirLimits) {
  ASSERT_TRUE(play());
  struct Case {
    const char* what;
    bridge::BridgeMIDIEvent event;
    int32_t count;   // events coming back through the loop
    int32_t offset;  // of the one that comes back
  } cases[] = {
      {"bus 0", {0x90, 60, 100, 0, 5, 0.0f}, 1, 5},
      {"bus 1 with one port", {0x90, 60, 100, 1, 5, 0.0f}, 0, 0},
      {"bus 200, negative as a signed byte", {0x90, 60, 100, 200, 5, 0.0f}, 0, 0},
      {"offset past the block", {0x90, 60, 100, 0, 999, 0.0f}, 1, kFrames - 1},
      {"negative offset", {0x90, 60, 100, 0, -7, 0.0f}, 1, 0},
      {"no status byte", {0x12, 60, 100, 0, 5, 0.0f}, 0, 0},
      {"data byte above 127", {0x90, 200, 100, 0, 5, 0.0f}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    block({c.event});
    ASSERT_EQ(eventsOut(), c.count);
    if (c.count == 1) { EXPECT_EQ(client.section()->midiOut[0].offset, c.offset); }
  }
  // A count far beyond the room: at most 1353 are read, and at most 1353 go back.
  client.prepare(kFrames, kRate);
  for (int32_t i = 0; i < bridge::kMaxMIDIEvents; ++i)
    client.section()->midiIn[i] = bridge::BridgeMIDIEvent{0x90, 60, 1, 0, i % kFrames, 0.0f};
  client.section()->midiStreamInNumEvents = 5000;
  ASSERT_TRUE(client.exchange());
  EXPECT_EQ(eventsOut(), bridge::kMaxMIDIEvents);
  EXPECT_EQ(client.section()->midiOut[bridge::kMaxMIDIEvents - 1].offset, kFrames - 1);
  stop();
}

TEST_F(OtherDeviceTest, ASkippedBlockIsSilentNeverTheLastBlockAgain) {
  ASSERT_TRUE(play());
  block({{0x90, 60, 100, 0, 5, 0.0f}});
  ASSERT_EQ(channel(0)[0], 0.5f);
  ASSERT_EQ(eventsOut(), 1);
  // A board edit holds the graph: the library must not play the previous block again.
  ASSERT_TRUE(instance->lockGraph());
  block({{0x90, 60, 100, 0, 5, 0.0f}});
  instance->unlockGraph();
  expectSilent();
  EXPECT_EQ(dm().getSkippedBlocks(instance.get()), 1u);
  block();
  EXPECT_EQ(channel(0)[0], 0.5f);
  stop();
}

TEST_F(OtherDeviceTest, BlocksTheProgramCannotRunAreSilentAndOnlyAUsableOneAsksForANewDSP) {
  struct Case {
    const char* what;
    int32_t frames, rate;
    const char* line;
    size_t dspChanges;
  } cases[] = {
      {"another rate", kFrames, 48000, "dsp mismatch!! client: 256,48000 zimble: 256,44100", 1},
      {"another block size", 128, kRate, "dsp mismatch!! client: 128,44100 zimble: 256,44100", 1},
      {"no power of two", 100, kRate, "the mixer's block size 100 or sample rate 44100", 0},
      {"above 512", 1024, kRate, "the mixer's block size 1024 or sample rate 44100", 0},
      {"a refused rate", kFrames, 0, "the mixer's block size 256 or sample rate 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(play());
    block({{0x90, 60, 100, 0, 5, 0.0f}});
    ASSERT_EQ(channel(0)[0], 0.5f);
    const size_t queued = instance->queuedEventCount();
    testenv::CapturedLog log;
    block({{0x90, 60, 100, 0, 5, 0.0f}}, c.frames, c.rate);
    EXPECT_NE(log.text().find(c.line), std::string::npos);
    EXPECT_EQ(instance->queuedEventCount(), queued + c.dspChanges);
    EXPECT_EQ(eventsOut(), 0);
    // Later blocks are not run until audio starts again, whatever they carry.
    block({{0x90, 60, 100, 0, 5, 0.0f}});
    expectSilent();
    EXPECT_TRUE(endpoint->isStopped());
    stop();
  }
}

class Throwing : public TestModule {
 public:
  Throwing() : TestModule(Ports{0, 1}) {
    body = [this](TestModule& m) {
      if (armed.load()) throw std::runtime_error("module failed");
      m.fill(0, 0.5);
    };
  }
  std::atomic<bool> armed{false};
};

TEST_F(OtherDeviceTest, AnExceptionInTheCycleStopsProcessingUntilTheNextStart) {
  Throwing& failing = add<Throwing>();
  root->members.push_back(&failing);
  connectModules(failing, 0, *endpoint, 1);
  ASSERT_TRUE(play());
  block();
  ASSERT_EQ(channel(1)[0], 0.5f);
  failing.armed.store(true);
  testenv::CapturedLog log;
  block();
  EXPECT_NE(log.text().find("std::exception(module failed) in audio thread setting crashed flag"),
            std::string::npos);
  EXPECT_TRUE(endpoint->isStopped());
  // The crash event is queued for the GUI thread; the blocks after it are silent.
  failing.armed.store(false);
  block({{0x90, 60, 100, 0, 5, 0.0f}});
  expectSilent();
  stop();
  // A new start runs the cycles again.
  ASSERT_TRUE(play());
  const uint64_t before = stamp();
  block();
  EXPECT_FALSE(endpoint->isStopped());
  EXPECT_EQ(stamp(), before + kFrames);
  // The aborted cycle spent its stamp: the constant, which ran in it before the failing module
  // threw, runs again in the first block after the start.
  EXPECT_EQ(channel(0)[0], 0.5f);
  EXPECT_EQ(channel(1)[0], 0.5f);
  stop();
}

TEST_F(OtherDeviceTest, StopWithTheClientGoneReturnsAtOnce) {
  ASSERT_TRUE(play());
  block();
  client.disconnect();
  ASSERT_TRUE(testenv::eventually([&] { return !endpoint->isServerRunning(); }));
  testenv::CapturedLog log;
  EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
  EXPECT_FALSE(endpoint->isPlaying());
  EXPECT_NE(log.text().find("OtherDevice::killServer() stream stopped!"), std::string::npos);
  EXPECT_EQ(log.text().find("stopReq TIMEOUT!!"), std::string::npos);
}

TEST_F(OtherDeviceTest, StopWithASilentClientTimesOutWithItsTextAndStaysPlaying) {
  ASSERT_TRUE(play());
  const uint64_t blocks = endpoint->serverBlocks();
  block();
  // The server thread is back in its read (a read begun after this block was answered), waiting
  // for the library's next message: the stop takes effect only with that message.
  ASSERT_TRUE(testenv::eventually([&] {
    const uint64_t answered = endpoint->serverBlocks();
    return answered > blocks && endpoint->serverReadsBegun() > answered;
  }));
  {
    testenv::CapturedLog log;
    EXPECT_FALSE(dm().playStopRequest(instance.get(), false));
    EXPECT_NE(log.text().find("stopReq TIMEOUT!!"), std::string::npos);
  }
  EXPECT_TRUE(endpoint->isPlaying());
  EXPECT_EQ(shell.errors, std::vector<std::string>{endpoint->stopTimeoutText()});
  EXPECT_EQ(endpoint->stopTimeoutText(),
            "Timed out waiting for ReWire mixer application!\nTry stopping processing a bit later");
  // The library's next message is answered without running the block, and the thread ends.
  block();
  ASSERT_TRUE(testenv::eventually([&] { return !endpoint->isServerRunning(); }));
  stop();
}

TEST_F(OtherDeviceTest, DestroyingTheEndpointReleasesAReadWaitingOnASilentClient) {
  ASSERT_TRUE(play());
  block();
  // The board goes while the library sends nothing: no wait for a message that never comes.
  const auto begin = std::chrono::steady_clock::now();
  instance->setRootModule(nullptr);
  root->members.clear();
  board.erase(board.begin());
  endpoint = nullptr;
  EXPECT_LT(std::chrono::steady_clock::now() - begin,
            std::chrono::milliseconds(OtherDevice::kStopTimeoutMs));
  EXPECT_TRUE(client.closedByServer());
}

TEST_F(OtherDeviceTest, ANewParamsFileRestartsTheBridge) {
  auto writeParams = [](int64_t seconds) {
    std::ofstream(paramsFilePath()) << "rewire\n44100\n256\n";
    ::chmod(paramsFilePath().c_str(), 0600);
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, paramsFilePath().c_str(), times, 0);
  };
  writeParams(1000000);
  setParamsFileTime(currentParamsFileTime());
  ASSERT_TRUE(play());
  block();
  endpoint->onNonGuiIdle();  // the same file: nothing happens
  EXPECT_TRUE(endpoint->isServerRunning());
  ::unlink(paramsFilePath().c_str());
  endpoint->onNonGuiIdle();  // the file deleted: nothing happens
  EXPECT_TRUE(endpoint->isServerRunning());
  // The library starts anew: its old connection goes, it writes the file, connects again.
  client.disconnect();
  ASSERT_TRUE(testenv::eventually([&] { return !endpoint->isServerRunning(); }));
  writeParams(2000000);
  client.close();
  std::thread library([this] {
    ASSERT_TRUE(testenv::eventually([&] { return client.map(); }));
    ASSERT_TRUE(testenv::eventually([&] { return client.connect(); }));
    client.prepare(kFrames, kRate);
    ASSERT_TRUE(client.exchange());
  });
  testenv::CapturedLog log;
  endpoint->onNonGuiIdle();
  library.join();
  EXPECT_NE(log.text().find("OtherDevice::idle params file changed!!"), std::string::npos);
  EXPECT_NE(log.text().find("OtherDevice::idle reset done!"), std::string::npos);
  EXPECT_TRUE(endpoint->isPlaying());
  EXPECT_TRUE(endpoint->isServerRunning());
  block();
  EXPECT_EQ(channel(0)[0], 0.5f);
  stop();
}

TEST_F(OtherDeviceTest, TheOldIdNamesTheSameEndpointWhichTheBoardAlreadyHolds) {
  // The endpoint is held by the board's module: no second one.
  testenv::CapturedLog log;
  EXPECT_EQ(factory->newInstance(instance.get(), "SlaveDuplex_0"), nullptr);
  EXPECT_NE(log.text().find("OutsideDeviceFactory new instance of outside device, bad type!!"),
            std::string::npos);
  const AliasMap aliases = factory->getAliases();
  ASSERT_EQ(aliases.count("SlaveDuplex_0"), 1u);
  EXPECT_EQ(aliases.at("SlaveDuplex_0").typeId, "PluginDuplex_0");
}

}  // namespace
}  // namespace korvane::testing
