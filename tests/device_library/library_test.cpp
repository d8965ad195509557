// The shared library as a host loads it, driven by the client program: what it links, the
// launch without an executable, its log, and blocks exchanged with the program's bridge server
// (here in this process) in direct and in adapter mode.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <sstream>

#include "devices/bridge_server.h"
#include "tests/support/command_output.h"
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
