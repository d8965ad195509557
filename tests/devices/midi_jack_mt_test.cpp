// MIDI device modules on real JACK MIDI ports: the peer client sends notes
// and controllers into an input device module cabled to an output device
// module and records what comes back; its ports closing and opening again
// disable and re-enable the modules through the once-a-second port check.
// Messages the peer writes at known frames reach the input module with the
// times of their frames.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "tests/devices/jack_server_watch.h"
#include "tests/devices/jack_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

JackServer* gMidiServer = nullptr;
bool gMidiServerUp = false;

// Pulls its MIDI input after every cycle and keeps every event.
class MIDIRecorder : public TestModule, public ClockListener {
 public:
  MIDIRecorder() : TestModule(Ports{0, 0, 1, 0}) {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycleDirect(int64_t(stamp), true);
    std::lock_guard<std::mutex> lock(seenLock);
    for (const MIDIEvent& e : midiInput(0)) seen.push_back(e);
  }
  std::vector<MIDIEvent> events() {
    std::lock_guard<std::mutex> lock(seenLock);
    return seen;
  }
  std::mutex seenLock;
  std::vector<MIDIEvent> seen;
};

class MIDIJackTest : public EngineFixture {
 protected:
  static void SetUpTestSuite() {
    gMidiServer = new JackServer;
    gMidiServerUp = gMidiServer->start();
    // The generic worker sends the queued output after each cycle.
    DSPWorkerThreadPool::instance()->createWorkers(0);
  }
  static void TearDownTestSuite() {
    MIDIDriverFactory::instance()->clear();
    delete gMidiServer;
    gMidiServer = nullptr;
  }
  void SetUp() override {
    if (!gMidiServerUp) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    EngineFixture::SetUp();
    DeviceManager::setTimerClock(nullptr);  // cycles at the real block rate
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(48000, 256);
    root = &add<TestRoot>();
    instance->setRootModule(root);
    ASSERT_TRUE(peer.start());
    ASSERT_EQ(peer.ask("midi open"), "ok");
    factory().setApi("JACK");
    factory().clear();
    factory().setListener(MIDIHotPlug::instance());
  }
  void TearDown() override {
    if (!gMidiServerUp) return;
    if (recorder) instance->removePostClockListener(recorder);
    EngineFixture::TearDown();
    factory().setListener(nullptr);
    peer.stop();
  }
  static MIDIDriverFactory& factory() { return *MIDIDriverFactory::instance(); }
  int keyOf(const std::string& name, int isInput) {
    std::vector<int> keys;
    factory().getDeviceKeys(keys);
    for (int k : keys) {
      const MIDIDeviceInfo* info = factory().getDeviceInfo(k);
      if (info->name == name && info->isInput == isInput) return k;
    }
    return -1;
  }
  MIDIDevice& make(int key, int isOutput) {
    auto m = std::make_unique<MIDIDevice>(isOutput ? "MIDIOutput_peer" : "MIDIInput_peer", key,
                                          isOutput ? 0 : 1, isOutput ? 1 : 0, isOutput);
    MIDIDevice& d = *m;
    EXPECT_TRUE(d.init(instance.get(), instance->getDSPInfo()));
    board.push_back(std::move(m));
    root->members.push_back(&d);
    return d;
  }
  std::string receive(size_t count) { return receiveFromPeer(peer, count); }
  Peer peer;
  MIDIRecorder* recorder = nullptr;
};

TEST_F(MIDIJackTest, NotesAndControllersPassThroughAndSurviveHotPlug) {
  const int inKey = keyOf("zimble_peer:midi_out", 1);
  const int outKey = keyOf("zimble_peer:midi_in", 0);
  ASSERT_GE(inKey, 0);
  ASSERT_GE(outKey, 0);
  MIDIDevice& in = make(inKey, 0);
  MIDIDevice& out = make(outKey, 1);
  ASSERT_NE(in.getDriver(), nullptr);
  ASSERT_NE(out.getDriver(), nullptr);
  recorder = &add<MIDIRecorder>();
  instance->addPostClockListener(recorder);
  connectModules(in, 0, out, 0);
  connectModules(in, 0, *recorder, 0);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  // Let the new JACK clients run a few periods first (slow under sanitizers).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  peer.ask("midi send 90 3c 64");
  peer.ask("midi send b0 07 40");
  EXPECT_EQ(receive(2), "90 3c 64,b0 07 40");
  const std::vector<MIDIEvent> seen = recorder->events();
  ASSERT_EQ(seen.size(), 2u);
  for (const MIDIEvent& e : seen) {
    EXPECT_GE(e.offset, 0);
    EXPECT_LT(e.offset, 256);
  }
  EXPECT_EQ(seen[0].status, 0x90);
  EXPECT_EQ(seen[1].data2, 0x40);

  // The peer's ports go away: the next port check disables both modules.
  ASSERT_EQ(peer.ask("midi close"), "ok");
  MIDIPortWatcher watcher;
  watcher.onGuiIdle(MIDIPortWatcher::kPeriodMs);
  EXPECT_FALSE(in.isEnabled());
  EXPECT_FALSE(out.isEnabled());
  // They come back: both modules find them under new keys and work again.
  ASSERT_EQ(peer.ask("midi open"), "ok");
  watcher.onGuiIdle(MIDIPortWatcher::kPeriodMs);
  EXPECT_TRUE(in.isEnabled());
  EXPECT_TRUE(out.isEnabled());
  EXPECT_NE(in.getKey(), inKey);
  peer.ask("midi send 80 3c 00");
  EXPECT_EQ(receive(1), "80 3c 00");
  // The stop's All Notes Off goes out in the port's next period: once the port wrote all it
  // was handed, its sent count holds the 16 and the peer has them.
  MIDIDriver* driver = out.getDriver();
  ASSERT_NE(driver, nullptr);
  const uint64_t sentBefore = driver->sentCount();
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  ASSERT_TRUE(testenv::eventually([&] { return !driver->jackOutputPending(); }));
  EXPECT_EQ(driver->sentCount(), sentBefore + 16);
  std::string allNotesOff;
  for (int c = 0; c < 16; ++c) {
    char item[16];
    std::snprintf(item, sizeof item, "%sb%x 7b 00", c == 0 ? "" : ",", c);
    allNotesOff += item;
  }
  EXPECT_EQ(receive(16), allNotesOff);
}

// The frames the peer wrote its messages at, in order (at most 5 s for `count`).
std::vector<uint64_t> sentFrames(Peer& peer, size_t count) {
  std::vector<uint64_t> frames;
  for (int i = 0; i < 250 && frames.size() < count; ++i) {
    const std::string line = peer.ask("midi sent");
    for (size_t at = line.find(' '); at != std::string::npos; at = line.find(',', at + 1))
      frames.push_back(std::strtoull(line.c_str() + at + 1, nullptr, 10));
    if (frames.size() < count) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return frames;
}

TEST_F(MIDIJackTest, MessagesCarryTheTimesOfTheirOwnFrames) {
  const int inKey = keyOf("zimble_peer:midi_out", 1);
  ASSERT_GE(inKey, 0);
  MIDIDevice& in = make(inKey, 0);
  ASSERT_NE(in.getDriver(), nullptr);
  recorder = &add<MIDIRecorder>();
  instance->addPostClockListener(recorder);
  connectModules(in, 0, *recorder, 0);
  JackServerWatch server;
  ASSERT_TRUE(server.open()) << "no client to watch the server's cycles";
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Bursts some periods apart, each of four notes at frames 0, 1, 100 and 255 of one period
  // (256 frames); the notes number the messages.
  constexpr int kBursts = 5;
  constexpr uint32_t kOffsets[4] = {0, 1, 100, 255};
  const uint64_t before = MIDIDriver::clockNanoseconds();
  for (int b = 0; b < kBursts; ++b) {
    std::string command = "midi sendat";
    for (int i = 0; i < 4; ++i) {
      char item[32];
      std::snprintf(item, sizeof item, "%s%u 90 %02x 01", i == 0 ? " " : " / ", kOffsets[i],
                    0x30 + 4 * b + i);
      command += item;
    }
    ASSERT_EQ(peer.ask(command), "ok");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  const std::vector<uint64_t> frames = sentFrames(peer, 4 * kBursts);
  ASSERT_EQ(frames.size(), size_t(4 * kBursts));
  std::vector<MIDIEvent> seen;
  for (int i = 0; i < 150 && seen.size() < frames.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    seen = recorder->events();
  }
  const uint64_t after = MIDIDriver::clockNanoseconds();
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));

  // Every message came, in the order sent, but those of cycles the server counted late: a JACK
  // server goes on without a client that runs late and drops what its port held then (shown
  // with a listener of the tests' own in the MIDI input load test). Such a cycle takes a whole
  // burst with it (one period).
  std::vector<const MIDIEvent*> byNumber(frames.size(), nullptr);
  for (size_t k = 0; k < seen.size(); ++k) {
    const size_t number = size_t(seen[k].data1 - 0x30);
    ASSERT_LT(number, byNumber.size()) << "message " << k << ": not one sent";
    if (k > 0) {
      EXPECT_GT(seen[k].data1, seen[k - 1].data1) << "message " << k << " out of order";
    }
    byNumber[number] = &seen[k];
  }
  std::vector<size_t> bursts;  // those that came
  uint64_t lostBursts = 0;
  for (size_t b = 0; b < size_t(kBursts); ++b) {
    size_t came = 0;
    for (size_t k = 4 * b; k < 4 * b + 4; ++k) came += byNumber[k] != nullptr ? 1 : 0;
    EXPECT_TRUE(came == 0 || came == 4) << "burst " << b << ": " << came << " of its 4 came";
    if (came == 4) bursts.push_back(b);
    if (came == 0 && !server.countedLate(frames[4 * b], frames[4 * b + 3])) ++lostBursts;
  }
  EXPECT_EQ(lostBursts, 0u) << seen.size() << " of " << frames.size()
                            << " messages came, bursts lost in cycles the server counted in time; "
                            << serverCountsText(server);
  ASSERT_FALSE(bursts.empty());

  // The server's frames are 1/48000 s long; a frame's time comes from JACK's estimate of its
  // period's start and length, which follows the dummy back end's wake-ups: on a loaded machine
  // the estimated length is some percent off and the estimated start lags by up to tens of
  // milliseconds. A period's frames stand for the period before its start.
  const double frameNs = 1e9 / 48000.0;
  const uint64_t earliest = before - 100'000'000;
  auto stamp = [&](size_t k) { return double(byNumber[k]->timeStamp); };
  for (const MIDIEvent& e : seen) {
    EXPECT_GT(e.timeStamp, earliest);
    EXPECT_LT(e.timeStamp, after);
  }
  const size_t first = 4 * bursts.front();
  for (size_t b : bursts) {
    for (size_t k = 4 * b + 1; k < 4 * b + 4; ++k) {
      // Within one period: a time of its own, the frames' distance apart.
      SCOPED_TRACE("message " + std::to_string(k));
      const double want = double(frames[k] - frames[4 * b]) * frameNs;
      EXPECT_GT(stamp(k), stamp(k - 1));
      EXPECT_NEAR(stamp(k) - stamp(4 * b), want, 0.1 * want + 1000.0);
    }
    // Between periods: the frames' distance apart, within the estimate's wander.
    const double want = double(frames[4 * b] - frames[first]) * frameNs;
    EXPECT_NEAR(stamp(4 * b) - stamp(first), want, 0.1 * want + 512 * frameNs) << "burst " << b;
  }
}

}  // namespace
}  // namespace korvane::testing
