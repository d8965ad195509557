// End to end in device mode: the client program, as a host loads the device library, launches
// the real program (under Xvfb), which finds the params file the library wrote and starts as
// the device with its ReWire default board: a 440 Hz oscillator cabled to the endpoint's first
// channel, the endpoint's MIDI output cabled back to its input, and a sync extractor following
// the endpoint's sync source with its tempo on the third channel. The client hears the sine (sox
// measures it), gets its note back at the offset it sent it, and reads its own tempo back.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "devices/bridge_server.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/support/command_output.h"
#include "tests/support/expected_peer.h"
#include "tests/support/holding_peer.h"
#include "tests/support/test_env.h"

using namespace korvane;
using namespace startup_test;

namespace {

#define NEED_DISPLAY() \
  if (!ensureDisplay()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << "no X server for the scenario"

std::string constant(const char* id, double value, int y) {
  return std::string("<Zimble id=\"") + id +
         "\" type=\"com.korvane.Constant\" displayName=\"" + id +
         "\" processingMode=\"process\"><Geometry x=\"-300\" y=\"" + std::to_string(y) +
         "\" w=\"0\" h=\"0\"/><ChannelConfig numSampleIn=\"0\" numSampleOut=\"1\" numMidiIn=\"0\" "
         "numMidiOut=\"0\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" "
         "numDiscIn=\"0\" numDiscOut=\"0\"/><Parameter id=\"0\">0.0</Parameter><Parameter "
         "id=\"1\">" +
         std::to_string(value) + "</Parameter></Zimble>";
}

// The board: freq (440) and amp (0.5) into a sine oscillator, its output on the endpoint's
// channel 1; the endpoint's MIDI output back into its MIDI input (after its 16 channels); a sync
// extractor synced to the endpoint, its tempo output (1) on the endpoint's channel 3.
std::string deviceBoard() {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout scaleFactor=\"1\">"
             "<MediaPool></MediaPool><ZimbleGroup id=\"main\" displayName=\"Device\" zoom=\"1\" "
             "processingMode=\"process\" version=\"1.0\"><Geometry x=\"-1\" y=\"-1\" w=\"0\" "
             "h=\"0\"/>") +
         constant("freq", 440.0, -60) + constant("amp", 0.5, 60) +
         "<Zimble id=\"osc\" type=\"com.korvane.Oscillator\" displayName=\"Oscillator_0\" "
         "processingMode=\"process\"><Geometry x=\"-100\" y=\"0\" w=\"0\" h=\"0\"/><ChannelConfig "
         "numSampleIn=\"4\" numSampleOut=\"1\" numMidiIn=\"0\" numMidiOut=\"0\" numFreqIn=\"0\" "
         "numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" numDiscIn=\"0\" numDiscOut=\"0\"/>"
         "<Parameter id=\"0\">0.0</Parameter><Parameter id=\"1\">1</Parameter></Zimble>"
         "<Zimble id=\"out\" type=\"PluginDuplex_0\" displayName=\"Zimble ReWire\" "
         "processingMode=\"process\"><Geometry x=\"200\" y=\"0\" w=\"0\" h=\"0\"/><ChannelConfig "
         "numSampleIn=\"16\" numSampleOut=\"0\" numMidiIn=\"1\" numMidiOut=\"1\" numFreqIn=\"0\" "
         "numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" numDiscIn=\"0\" numDiscOut=\"0\"/>"
         "</Zimble>"
         "<Zimble id=\"sync\" type=\"com.korvane.SyncExtractor\" displayName=\"Sync Extractor\" "
         "processingMode=\"process\"><Geometry x=\"-100\" y=\"150\" w=\"0\" h=\"0\"/>"
         "<ChannelConfig numSampleIn=\"0\" numSampleOut=\"12\" numMidiIn=\"0\" numMidiOut=\"0\" "
         "numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" numDiscIn=\"0\" "
         "numDiscOut=\"0\"/></Zimble>"
         "<Link producerId=\"freq\" producerChannel=\"0\" listenerId=\"osc\" listenerChannel=\"0\"/>"
         "<Link producerId=\"amp\" producerChannel=\"0\" listenerId=\"osc\" listenerChannel=\"1\"/>"
         "<Link producerId=\"osc\" producerChannel=\"0\" listenerId=\"out\" listenerChannel=\"0\"/>"
         "<Link producerId=\"out\" producerChannel=\"0\" listenerId=\"out\" "
         "listenerChannel=\"16\"/>"
         "<Link producerId=\"sync\" producerChannel=\"1\" listenerId=\"out\" listenerChannel=\"2\"/>"
         "</ZimbleGroup><SyncLink source=\"out\" destination=\"sync\"/></BoardLayout>\n";
}

// A field of sox's "stat" report ("RMS     amplitude:     0.353553").
double soxStat(const std::string& report, const std::string& name) {
  const size_t at = report.find(name);
  if (at == std::string::npos) return -1.0;
  const size_t colon = report.find(':', at);
  return std::atof(report.c_str() + colon + 1);
}

// The samples of one channel of the client's WAV file (32-bit float, its 44-byte header).
std::vector<float> wavChannel(const std::string& path, int channels, int channel) {
  const std::string data = readFile(path);
  std::vector<float> out;
  const size_t frameBytes = size_t(channels) * sizeof(float);
  for (size_t at = 44; at + frameBytes <= data.size(); at += frameBytes) {
    float v;
    std::memcpy(&v, data.data() + at + size_t(channel) * sizeof(float), sizeof v);
    out.push_back(v);
  }
  return out;
}

// The program the library started (not this process's child): SIGTERM, then its log's last
// line; SIGKILL when it did not end.
struct StartedProgram {
  pid_t pid;
  bool ended = false;
  bool terminate(const std::string& logPath) {
    if (pid <= 0) return false;
    ::kill(pid, SIGTERM);
    ended = waitForText(logPath, "Zimble successful exit", 60000);
    return ended;
  }
  ~StartedProgram() {
    if (pid > 0 && !ended) ::kill(pid, SIGKILL);
  }
};

class DeviceModeProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  ScenarioHome home;
};

TEST_F(DeviceModeProgram, TheClientLaunchesTheProgramAndHearsTheBoardAndItsOwnTempo) {
  NEED_DISPLAY();
  const std::string program = programBesideTests();
  if (program.empty()) GTEST_SKIP() << "program not built";
  const std::string client =
      std::filesystem::path(program).parent_path().parent_path().string() +
      "/device_library/zimble_device_client";
  ASSERT_TRUE(std::filesystem::exists(client)) << client;
  quietLibraryLeaks(home);
  // Where the library finds the program, and the board the program opens as the device.
  ASSERT_TRUE(writeRegistryString(settingsRoot, Application_baseDir_x64,
                                  std::filesystem::path(program).parent_path().string()));
  std::filesystem::create_directories(home.logFolder());
  std::ofstream(home.logFolder() + "/defaultReWire.zimble") << deviceBoard();

  const std::string wav = home.path() + "/heard.wav";
  const std::string out = testenv::commandOutput(
      client + " --launch --paced --from-sound --block 256 --channels 3 --calls 800 --wait 120 "
               "--note 400:17:60 --tempo 123.5 --wav " +
      wav + " 2>&1");
  // The program started by the library goes with SIGTERM, by the id the library logged.
  const std::string deviceLog = readFile(home.logFolder() + "/Korvane Zimble Device.log");
  const size_t started = deviceLog.find(" as process ");
  ASSERT_NE(started, std::string::npos) << out << deviceLog;
  StartedProgram started_program{pid_t(std::atoi(deviceLog.c_str() + started + 12))};
  EXPECT_TRUE(started_program.terminate(home.logFolder() + "/zimble.log")) << home.log();
  ASSERT_NE(out.find("launch 1"), std::string::npos) << out << deviceLog;
  ASSERT_NE(out.find("answered"), std::string::npos) << out << deviceLog << home.log();
  EXPECT_NE(out.find("calls 800"), std::string::npos) << out;
  // Direct mode: the note comes back in the call it was sent in, at its offset.
  EXPECT_NE(out.find("event 400 17 144 60 100 0"), std::string::npos) << out;
  const std::string log = home.log();
  EXPECT_TRUE(inOrder(log, {"Starting in ReWire device mode", "OtherDevice_0 Zimble ReWire",
                            "OtherDevice in its first callback"}));
  EXPECT_EQ(log.find("dsp mismatch!!"), std::string::npos);

  // The last second the client heard: channel 1 a 440 Hz sine of amplitude 0.5.
  const std::string report =
      testenv::commandOutput("sox " + wav + " -n remix 1 trim -1 stat 2>&1");
  EXPECT_NEAR(soxStat(report, "Rough   frequency"), 440.0, 440.0 * 0.01) << report;
  EXPECT_NEAR(soxStat(report, "RMS     amplitude"), 0.5 / std::sqrt(2.0), 0.005) << report;
  const std::string silent =
      testenv::commandOutput("sox " + wav + " -n remix 2 trim -1 stat 2>&1");
  EXPECT_EQ(soxStat(silent, "Maximum amplitude"), 0.0) << silent;
  // Channel 3, the last second: the endpoint's sync tempo is the client's.
  const std::vector<float> tempo = wavChannel(wav, 3, 2);
  ASSERT_GT(tempo.size(), 44100u);
  for (size_t k = tempo.size() - 44100; k < tempo.size(); ++k) ASSERT_EQ(tempo[k], 123.5f) << k;
}

// A second device-mode program of the user meets the bridge a live program holds (its objects
// are named per user): it says by whom, "Processing did not start: the device bridge is in use
// by process N", and its client gets no answer; the live program's objects are left to it.
TEST_F(DeviceModeProgram, ASecondProgramSaysTheBridgeIsInUseByTheLiveOne) {
  NEED_DISPLAY();
  const std::string program = programBesideTests();
  ASSERT_FALSE(program.empty()) << "the program is not built beside the tests";
  const std::string client = std::filesystem::path(program).parent_path().parent_path().string() +
                             "/device_library/zimble_device_client";
  // The live one: a bridge server of another process, its socket in a folder of its own.
  testenv::TempDir liveRun;
  testenv::HoldingPeer live([&] {
    ::setenv("XDG_RUNTIME_DIR", liveRun.str().c_str(), 1);
    return kvn_ah_server_attach(kvn_ah_server_create(), nullptr, nullptr, nullptr) == 0;
  });
  ASSERT_TRUE(live.holding());
  quietLibraryLeaks(home);
  ASSERT_TRUE(writeRegistryString(settingsRoot, Application_baseDir_x64,
                                  std::filesystem::path(program).parent_path().string()));
  std::filesystem::create_directories(home.logFolder());
  std::ofstream(home.logFolder() + "/defaultReWire.zimble") << deviceBoard();
  const std::string log = home.logFolder() + "/zimble.log";
  // The client goes on calling until the program has said why it does not play (within 120 s).
  const std::string out = testenv::commandOutput(
      client + " --launch --paced --block 256 --channels 3 --calls 0 --wait 120 --until " + log +
      ".said 2>&1 & for i in $(seq 1200); do grep -q 'Processing did not start' " + log +
      " 2>/dev/null && break; sleep 0.1; done; touch " + log + ".said; wait");
  const std::string deviceLog = readFile(home.logFolder() + "/Korvane Zimble Device.log");
  const size_t started = deviceLog.find(" as process ");
  ASSERT_NE(started, std::string::npos) << out << deviceLog;
  StartedProgram second{pid_t(std::atoi(deviceLog.c_str() + started + 12))};
  const std::string text = home.log();
  const std::string inUse = "the device bridge is in use by process " + std::to_string(live.pid());
  EXPECT_NE(text.find("Processing did not start: " + inUse), std::string::npos) << text;
  EXPECT_EQ(text.find("OtherDevice in its first callback"), std::string::npos) << text;
  EXPECT_EQ(out.find("answered"), std::string::npos) << out;
  EXPECT_TRUE(second.terminate(log)) << home.log();
}

// Two runs of the suite on one machine, as a developer's beside CI's: the scenario above twice at
// once, each in a test program of its own that takes the machine's shared state for itself as
// any run does, each launching its own device-mode program. Both programs serve their own client.
TEST_F(DeviceModeProgram, TwoRunsAtOnceEachHearTheirOwnProgram) {
  NEED_DISPLAY();
  ASSERT_FALSE(programBesideTests().empty()) << "the program is not built beside the tests";
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // Not this run's state: each child takes its own, as a second run's program does.
  const std::string run = "env -u ZIMBLE_TEST_OWN_STATE -u ZIMBLE_TEST_SCENARIO_HOME " +
                          std::string(self, size_t(n)) +
                          " --gtest_filter=DeviceModeProgram."
                          "TheClientLaunchesTheProgramAndHearsTheBoardAndItsOwnTempo";
  const std::string first = home.path() + "/first.out";
  const std::string second = home.path() + "/second.out";
  const std::string out =
      testenv::commandOutput("(" + run + " >" + first + " 2>&1; echo first $?) & (" + run + " >" +
                             second + " 2>&1; echo second $?) & wait");
  EXPECT_NE(out.find("first 0"), std::string::npos) << readFile(first);
  EXPECT_NE(out.find("second 0"), std::string::npos) << readFile(second);
  for (const std::string& path : {first, second}) {
    const std::string text = readFile(path);
    EXPECT_NE(text.find("[  PASSED  ] 1 test."), std::string::npos) << text;
    EXPECT_EQ(text.find("SKIPPED"), std::string::npos) << text;
  }
}

}  // namespace
