// The audio device module on a real device: PortAudio's JACK host API over a
// private JACK dummy server, with the peer client playing a known sequence
// into the program's input and checking what comes back out; and the log of a
// playing board whose log file has stalled.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "devices/audio_device.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "model/parameter_lock.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "runtime/log.h"
#include "tests/devices/jack_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

JackServer* gServer = nullptr;
bool gServerUp = false;

class AudioJackTest : public EngineFixture {
 protected:
  static void SetUpTestSuite() {
    useTemporarySettings();
    gServer = new JackServer;
    gServerUp = gServer->start();
    if (gServerUp) startJackAudioDevices();
  }
  static void TearDownTestSuite() {
    stopAudioDevices(gServerUp);
    delete gServer;
    gServer = nullptr;
  }
  void SetUp() override {
    if (!gServerUp) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK device to test";
    EngineFixture::SetUp();
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(48000, 256);
    root = &add<TestRoot>();
    instance->setRootModule(root);
    ASSERT_TRUE(peer.start());
  }
  void TearDown() override {
    if (!gServerUp) return;
    EngineFixture::TearDown();
    peer.stop();
  }
  // The first offered duplex entry of the JACK host API.
  int jackDuplex() {
    AudioDeviceEnumerator* e = AudioDeviceEnumerator::instance();
    for (int i = 0; i < e->detailsCount(); ++i) {
      const AudioDeviceDetails* d = e->details(i);
      if (d->offered && d->kind == 2 && d->hostApiName.find("JACK") != std::string::npos) return i;
    }
    return -1;
  }
  AudioDevice& makeDevice() {
    const int index = jackDuplex();
    EXPECT_GE(index, 0);
    AudioDeviceEntry* entry = dm().getAudioDevice(index);
    auto dev = std::make_unique<AudioDevice>("AudioDuplex_" + entry->name, index,
                                             uint32_t(entry->inputChannels),
                                             uint32_t(entry->outputChannels), 2);
    AudioDevice& d = *dev;
    EXPECT_TRUE(d.init(instance.get(), instance->getDSPInfo()));
    board.push_back(std::move(dev));
    root->members.push_back(&d);
    EXPECT_TRUE(dm().claimAudioDevice(instance.get(), index));
    d.acquire();
    return d;
  }
  // Parses "frames=F delay=D matched=M" after letting the signal run.
  struct Report {
    long frames = 0, delay = -1, matched = 0;
  };
  Report report(int waitMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    Report r;
    const std::string line = peer.ask("report");
    std::sscanf(line.c_str(), "frames=%ld delay=%ld matched=%ld", &r.frames, &r.delay, &r.matched);
    return r;
  }
  Peer peer;
};

TEST_F(AudioJackTest, SignalPassesThroughAndRestarts) {
  AudioDevice& dev = makeDevice();
  ASSERT_GE(dev.getInputChannelCount(), 1u);
  // Device input 0 straight back to device output 0.
  connectModules(dev, 0, dev, 0);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(dev.isPlaying());
  ASSERT_EQ(peer.ask("audio PortAudio"), "ok");
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    }
    const Report r = report(800);
    EXPECT_GE(r.delay, 0) << "the sequence did not come back";
    EXPECT_EQ(r.matched, 2048);
    EXPECT_GT(dev.callbacks(), 10u);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
    EXPECT_FALSE(dev.isPlaying());
  }
}

TEST_F(AudioJackTest, LatencyReportIsWrittenOnTheGuiThreadWhileTheStreamRunsOn) {
  AudioDevice& dev = makeDevice();
  connectModules(dev, 0, dev, 0);
  Parameter* details = dev.getParameter(0);
  ASSERT_NE(details, nullptr);
  auto text = [&] {
    std::string t;
    details->getValue(t);
    return t;
  };
  const std::string initial = text();
  {
    ParameterLock edit;  // the GUI thread holds "PPMutex" from before the start to after
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    const uint64_t first = dev.callbacks();
    EXPECT_TRUE(testenv::eventually([&] { return dev.callbacks() >= first + 20; }))
        << "the stream callback waited for the GUI thread";
    EXPECT_EQ(text(), initial);
  }
  instance->OnIdle(0.0);  // the GUI thread's idle applies the report the first callback posted
  EXPECT_EQ(text().rfind("Zimble runs with: 256 samples (", 0), 0u) << text();
  EXPECT_NE(text().find("this driver runs with: \ninput: "), std::string::npos) << text();
  EXPECT_NE(text().find("\noutput:"), std::string::npos) << text();
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
}

using namespace std::chrono_literals;

// The read end of a named pipe that stands for the log file: reads while told
// to, so the test can stall the log's writes by not reading.
class PipeReader {
 public:
  explicit PipeReader(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}
  ~PipeReader() {
    reading_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  void setReading(bool on) { reading_.store(on); }
  // Bytes waiting in the pipe, and its size (-1 before the pipe is open).
  int waiting() const {
    int n = -1;
    const int fd = fd_.load();
    if (fd >= 0) ::ioctl(fd, FIONREAD, &n);
    return n;
  }
  int size() const { return size_.load(); }
  // Everything read, once the writer has closed its end.
  std::string finish() {
    reading_.store(true);
    thread_.join();
    return text_;
  }

 private:
  void run() {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fcntl(fd, F_SETPIPE_SZ, 4096);
    size_.store(::fcntl(fd, F_GETPIPE_SZ));
    fd_.store(fd);
    char buf[4096];
    for (;;) {
      if (!reading_.load()) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      text_.append(buf, size_t(n));
    }
    fd_.store(-1);
    ::close(fd);
  }
  std::string path_;
  std::atomic<bool> reading_{true};
  std::atomic<int> fd_{-1};
  std::atomic<int> size_{-1};
  std::string text_;
  std::thread thread_;
};

TEST_F(AudioJackTest, SkippedBlocksNeverWaitForAStalledLogFileAndAreWrittenLater) {
  testenv::TempDir dir;
  const std::string path = (dir.path / "zimble.log").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  PipeReader reader(path);
  std::string logText;
  uint64_t skipped = 0;
  uint32_t unlockedAt = 0;
  std::string skipLine;
  {
    LogFile file(path);
    ASSERT_TRUE(testenv::eventually([&] { return reader.size() > 0; }));
    AudioDevice* dev = &makeDevice();
    skipLine = dev->getTypeId() + "(" + dm().getAudioDevice(jackDuplex())->name +
               ") GraphTryLock() FAILED!! BIG graph operation taking place";
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    ASSERT_TRUE(testenv::eventually([&] { return dev->callbacks() > 10; }));

    // Stall the log file: an ordinary thread's line waits in its write, holding the log.
    reader.setReading(false);
    std::thread stuck([] {
      const std::string filler(100, 's');
      for (int i = 0; i < 200; ++i) logInfo("stuck writer " + std::to_string(i) + " " + filler);
    });
    // Full: a line's write does not fit (a short write into a pipe is never split).
    EXPECT_TRUE(testenv::eventually([&] { return reader.waiting() > reader.size() - 512; }));

    // An edit holds the graph: the callback skips block after block and never waits.
    const uint64_t skippedBefore = dm().getSkippedBlocks(instance.get());
    const uint64_t callbacksBefore = dev->callbacks();
    instance->lockGraph();
    const bool kept = testenv::eventually(
        [&] { return dm().getSkippedBlocks(instance.get()) >= skippedBefore + 60; }, 10s);
    instance->unlockGraph();
    unlockedAt = platform::millisecondClock();
    EXPECT_TRUE(kept) << "the stream callback waited for the stalled log";
    EXPECT_GE(dev->callbacks(), callbacksBefore + 60);

    // The log stays stalled a while longer, so a line stamped when written shows.
    std::this_thread::sleep_for(200ms);
    reader.setReading(true);
    stuck.join();
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
    skipped = dm().getSkippedBlocks(instance.get()) - skippedBefore;
  }
  logText = reader.finish();

  const auto lines = testenv::parseLogLines(logText);
  size_t written = 0, dropped = 0;
  uint32_t callbackThread = 0, lastClock = 0;
  for (const auto& line : lines) {
    EXPECT_NE(line.kind, '?') << "a torn line: " << line.text;
    unsigned long long n = 0;
    if (std::sscanf(line.text.c_str(), "log queue full: %llu lines", &n) == 1) dropped += n;
    if (line.text != skipLine) continue;
    EXPECT_EQ(line.kind, 'E');
    if (written++ == 0) callbackThread = line.threadId;
    EXPECT_EQ(line.threadId, callbackThread) << "the queuing thread's id";
    EXPECT_GE(line.clockMs, lastClock);
    // Written only once the log ran again, 200 ms after the unlock: stamped when queued.
    EXPECT_LE(line.clockMs, unlockedAt + 50);
    lastClock = line.clockMs;
  }
  EXPECT_GE(written, 60u);
  EXPECT_EQ(written + dropped, skipped) << "every skipped block is written or counted";
  EXPECT_NE(callbackThread, platform::currentThreadId());
}

}  // namespace
}  // namespace korvane::testing
