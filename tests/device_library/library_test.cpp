// The shared library as a host loads it, driven by the client program: what it links, the
// launch without an executable, where its log lies, blocks exchanged with the program's bridge
// server (here in this process) in direct and in adapter mode, and what the host is told of the
// MIDI buses as the program goes and comes back.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "devices/bridge_server.h"
#include "model/transport_info.h"
#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "tests/support/command_output.h"
#include "tests/support/eventually.h"
#include "tests/support/source_path.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

std::string built(const std::string& name) {
  return (testenv::detail::buildFolder() / "device_library" / name).string();
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program's side: channel 0 is a constant 0.25, every event goes back where it came.
void echoBlock(bridge::BridgeSection* s, void* user) {
  auto* blocks = static_cast<std::atomic<int>*>(user);
  const int32_t B = s->buffSizeClient;
  for (int c = 0; c < 2; ++c) {
    if (float* channel = bridge::channelBuffer(s, 2, B, c))
      for (int32_t k = 0; k < B; ++k) channel[k] = c == 0 ? 0.25f : 0.0f;
  }
  const int32_t n = bridge::clampEventCount(s->midiStreamInNumEvents);
  for (int32_t i = 0; i < n; ++i) s->midiOut[i] = s->midiIn[i];
  s->midiStreamOutNumEvents = n;
  blocks->fetch_add(1);
}

void gone(void*) {}

class DeviceLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("XDG_RUNTIME_DIR", dir.str());
    env.set("ZIMBLE_CONFIG_DIR", dir / "config");
    env.set("HOME", dir.str());
  }
  std::string client(const std::string& options) {
    return testenv::commandOutput(built("zimble_device_client") + " " + options + " 2>&1");
  }
  std::string deviceLog() { return readFile(dir / "Korvane Zimble Device.log"); }
  // A setting as the library reads it; -1 counts as absent.
  void setting(const char* name, platform::SettingValue value) {
    ASSERT_TRUE(platform::SettingsFile(dir / "config").update(
        [&](platform::SettingsTree& tree) { tree.set(settingsRoot, name, value); }));
  }

  testenv::TempDir dir;
  testenv::ScopedEnv env;
};

TEST_F(DeviceLibraryTest, LinksNoLibraryOfTheProgram) {
  const std::string dynamic = testenv::commandOutput("readelf -d " + built("libzimble_device.so"));
  ASSERT_NE(dynamic.find("NEEDED"), std::string::npos) << dynamic;
  std::istringstream lines(dynamic);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const bool system = line.find("[libstdc++") != std::string::npos ||
                        line.find("[libm.") != std::string::npos ||
                        line.find("[libgcc_s") != std::string::npos ||
                        line.find("[libc.") != std::string::npos ||
                        line.find("[ld-linux") != std::string::npos ||
                        line.find("san.so") != std::string::npos;  // sanitizer builds
    EXPECT_TRUE(system) << line;
  }
  const std::string symbols =
      testenv::commandOutput("nm -D --defined-only " + built("libzimble_device.so"));
  std::istringstream exported(symbols);
  int functions = 0;
  for (std::string line; std::getline(exported, line);) {
    if (line.find(" T ") == std::string::npos) continue;
    EXPECT_NE(line.find(" T Zimble"), std::string::npos) << line;
    ++functions;
  }
  EXPECT_EQ(functions, 16);
}

TEST_F(DeviceLibraryTest, ALaunchWithoutAnExecutableAnswers200AndSaysWhyInTheLog) {
  const std::string out = client("--launch --calls 1 --wait 2");
  EXPECT_NE(out.find("launch 200"), std::string::npos) << out;
  const std::string log = deviceLog();
  EXPECT_NE(log.find("OpenDevice(sr:44100, bs:256)"), std::string::npos) << log;
  EXPECT_NE(log.find("E:0x"), std::string::npos);
  EXPECT_NE(log.find("startProgram: no Application.baseDir_x64 or Application.baseDir set"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" closed on: "), std::string::npos);
  // The params file went with the device.
  EXPECT_NE(::access((dir / "zimble.params").c_str(), F_OK), 0);
}

// A host that never got an answer still gets its WAV file: the header of no frames, which sox
// reads as a file of its channels and no samples.
TEST_F(DeviceLibraryTest, TheClientWritesAValidWavFileOfNoFramesWhenTheProgramNeverAnswers) {
  const std::string wav = dir / "heard.wav";
  const std::string out = testenv::commandOutput(built("zimble_device_client") +
                                                 " --channels 3 --calls 5 --wait 0.3 --wav " + wav +
                                                 " 2>&1; echo status $?");
  EXPECT_NE(out.find("calls 0\nstatus 1\n"), std::string::npos) << out;
  EXPECT_EQ(readFile(wav).size(), 44u) << out;
  for (const auto& [option, value] : std::vector<std::pair<std::string, std::string>>{
           {"-t", "wav"}, {"-c", "3"}, {"-r", "44100"}, {"-b", "32"}, {"-s", "0"}})
    EXPECT_EQ(testenv::commandOutput("soxi " + option + " " + wav + " 2>/dev/null"), value + "\n")
        << option;
}

TEST_F(DeviceLibraryTest, BlocksAreExchangedWithTheProgramDirectAndReblocked) {
  struct Case {
    const char* what;
    const char* blocks;
    int sentOffset;
    const char* expectedEvent;  // "event <call> <offset> ..."
    bool delayed;  // re-blocked for a maximum of 300: one server block of 512 later
  } cases[] = {
      {"direct", "--block 256", 17, "event 2 17 144 60 100 0", false},
      {"re-blocked", "--blocks 200,300 --max 300", 17, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<int> blocks{0};
    BridgeServer* server = kvn_ah_server_create();
    ASSERT_EQ(kvn_ah_server_attach(server, echoBlock, gone, &blocks), 0);
    const std::string wav = dir / "received.wav";
    const std::string out = client(std::string(c.blocks) + " --channels 2 --calls 8 --note 2:" +
                                   std::to_string(c.sentOffset) + ":60 --wav " + wav);
    kvn_ah_server_free(server);
    EXPECT_NE(out.find("answered"), std::string::npos) << out;
    EXPECT_NE(out.find("calls 8"), std::string::npos) << out;
    EXPECT_GT(blocks.load(), 0);
    if (c.expectedEvent != nullptr) {
      EXPECT_NE(out.find(c.expectedEvent), std::string::npos) << out;
    }
    if (c.delayed) {
      // The calls take 200 and 300 frames in turn, counted from the first call of all; the
      // answered ones from "answered <call>" on. Sent in the third answered call at 17, back
      // one server block of 512 frames later.
      const size_t at = out.find("answered ");
      ASSERT_NE(at, std::string::npos) << out;
      const int first = std::atoi(out.c_str() + at + 9);
      auto length = [first](int made) { return (first + made) % 2 == 0 ? 200 : 300; };
      int start = 0;
      for (int m = 0; m < 2; ++m) start += length(m);
      const int back = start + 17 + 512;
      int made = 0;
      int begin = 0;
      while (begin + length(made) <= back) begin += length(made++);
      const std::string line = "event " + std::to_string(made) + " " +
                               std::to_string(back - begin) + " 144 60 100 0";
      EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    }
    // The WAV holds both channels: channel 0 the program's 0.25 once it is heard.
    const std::string data = readFile(wav);
    ASSERT_GT(data.size(), 44u);
    const size_t frames = (data.size() - 44) / 8;
    float last[2];
    std::memcpy(last, data.data() + 44 + (frames - 1) * 8, sizeof last);
    EXPECT_EQ(last[0], 0.25f);
    EXPECT_EQ(last[1], 0.0f);
    ::unlink(wav.c_str());
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST_F(DeviceLibraryTest, TheLogLiesInTheProgramsFolderElseTheBaseFolderElseHomeAndEachOpenStartsIt) {
  env.set("XDG_DATA_HOME", dir / "data");
  const std::string programs = dir / "data/Korvane/Zimble";
  const std::string base = dir / "base";
  struct Case {
    const char* what;
    bool programsFolder, baseFolder;
    std::string folder;
  } cases[] = {
      {"the program's folder before the base folder", true, true, programs},
      {"the base folder", false, true, base},
      {"neither: home", false, false, dir.str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir / "data");
    std::filesystem::remove_all(base);
    for (const std::string& folder : {programs, base, dir.str()})
      std::filesystem::remove(folder + "/Korvane Zimble Device.log");
    if (c.programsFolder) std::filesystem::create_directories(programs);
    std::filesystem::create_directories(base);
    setting(Application_baseDir, c.baseFolder ? platform::SettingValue::ofText(base)
                                              : platform::SettingValue::ofText(""));
    // Two loads, each opening and closing the device once: the second log replaces the first.
    for (int run = 0; run < 2; ++run) client("--calls 1 --wait 0");
    const std::string log = readFile(c.folder + "/Korvane Zimble Device.log");
    EXPECT_EQ(occurrences(log, "OpenDevice(sr:44100, bs:256)"), 1u) << log;
    EXPECT_EQ(occurrences(log, " opened on: "), 1u) << log;
    EXPECT_NE(log.find(" closed on: "), std::string::npos) << log;
    EXPECT_EQ(log.rfind("I:0x", 0), 0u) << log;
    for (const std::string& folder : {programs, base, dir.str()}) {
      if (folder == c.folder) continue;
      EXPECT_FALSE(std::filesystem::exists(folder + "/Korvane Zimble Device.log")) << folder;
    }
  }
}

// The host plays while the program is killed and started again. It is told of the buses once
// (unless it asked for them at open); with the PT workaround also of their going, and of their
// return once the program answers again.
TEST_F(DeviceLibraryTest, TheHostIsToldOfTheBusesOnceAndWithThePTFixOfTheirGoingAndReturn) {
  struct Case {
    const char* what;
    bool askedAtOpen;
    bool ptFix;
    std::vector<int> told;  // the buses the host reads after each targets event
  } cases[] = {
      {"asked at open", true, false, {}},
      {"not asked at open", false, false, {1}},
      {"PTFix, asked at open", true, true, {0, 1}},
      {"PTFix, not asked at open", false, true, {1, 0, 1}},
  };
  auto startProgram = [](std::atomic<int>& blocks) {
    BridgeServer* server = kvn_ah_server_create();
    EXPECT_EQ(kvn_ah_server_attach(server, echoBlock, gone, &blocks), 0);
    return server;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setting("ReWireDevice.PTFix", platform::SettingValue::ofInt(c.ptFix ? 1 : -1));
    const std::string stop = dir / "stop";
    const std::string printed = dir / "client.out";
    ::unlink(stop.c_str());
    ::unlink(printed.c_str());
    std::atomic<int> blocks{0};
    BridgeServer* server = startProgram(blocks);
    std::thread host([&] {
      client(std::string("--paced --block 256 --channels 2 --calls 1 --until ") + stop +
             (c.askedAtOpen ? "" : " --no-event-info") + " >" + printed);
    });
    auto says = [&](const std::string& line) {
      return testenv::eventually([&] { return readFile(printed).find(line) != std::string::npos; });
    };
    EXPECT_TRUE(says("answered "));
    kvn_ah_server_free(server);  // killed
    EXPECT_TRUE(says("\ndown "));
    server = startProgram(blocks);
    EXPECT_TRUE(says("\nup "));
    std::ofstream{stop};
    host.join();
    kvn_ah_server_free(server);
    const std::string out = readFile(printed);
    std::vector<int> told;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      int call = 0, buses = 0;
      if (std::sscanf(line.c_str(), "targets %d buses %d", &call, &buses) == 2) told.push_back(buses);
    }
    EXPECT_EQ(told, c.told) << out;
    const std::string log = deviceLog();
    EXPECT_EQ(log.find("PT Workaround enabled") != std::string::npos, c.ptFix) << log;
    EXPECT_EQ(log.find("notify host of no more targets") != std::string::npos, c.ptFix) << log;
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

// The program's side: every block's transport, as the section carried it.
void recordTransport(bridge::BridgeSection* s, void* user) {
  auto* seen = static_cast<std::vector<TransportInfo>*>(user);
  TransportInfo t;
  std::memcpy(static_cast<void*>(&t), &s->transport, sizeof t);
  seen->push_back(t);
}

// The host's transport (ticks of 1/15360 quarter, thousandths of a beat per minute, play mode)
// reaches the program in quarters and beats per minute, the frames of the calls before it as
// its sample position.
TEST_F(DeviceLibraryTest, TheHostsTransportReachesTheProgramConverted) {
  struct Case {
    const char* what;
    const char* options;
    bool playing;
    double tempo;
    double ppqPerCall;  // the client's ticks per call of 256 frames, in quarters
  } cases[] = {
      {"playing at 123.5", "--tempo 123.5", true, 123.5,
       double(int64_t(256.0 / 44100.0 * 123.5 / 60.0 * 15360.0)) / 15360.0},
      {"stopped", "", false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TransportInfo> seen;
    BridgeServer* server = kvn_ah_server_create();
    ASSERT_EQ(kvn_ah_server_attach(server, recordTransport, gone, &seen), 0);
    const std::string out =
        client(std::string("--block 256 --channels 2 --calls 8 ") + c.options);
    kvn_ah_server_free(server);
    ASSERT_NE(out.find("calls 8"), std::string::npos) << out;
    ASSERT_GE(seen.size(), 2u);
    const TransportInfo& last = seen.back();
    const TransportInfo& before = seen[seen.size() - 2];
    EXPECT_EQ(last.playing != 0, c.playing);
    EXPECT_EQ(last.tempo, c.tempo);
    EXPECT_EQ(last.timeSigNumerator, 4);
    EXPECT_EQ(last.timeSigDenominator, 4);
    EXPECT_EQ(last.sampleRate, 44100.0);
    EXPECT_EQ(last.samplePos - before.samplePos, 256.0);
    EXPECT_NEAR(last.ppqPos - before.ppqPos, c.ppqPerCall, 1e-12);
    EXPECT_EQ(last.barStartPpq, std::trunc(last.ppqPos / 4.0) * 4.0);
  }
}

}  // namespace
}  // namespace korvane::testing
