// The road's device step, with a private JACK server (dummy back end at the board's rate): an
// audio device module added from the board menu while the example board, without its own
// device module, plays on the timer driver takes over the playing alone (no block skipped), play stops and starts again with it,
// and deleting it while playing gives the board back to the timer.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/road_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

namespace {

using roadtest::countOf;
using roadtest::kPatience;

// The last `n` lines of the log that hold `part`.
std::string lastLinesWith(const std::string& log, const std::string& part, size_t n) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) lines.push_back(line);
  }
  std::string text;
  for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size(); ++i) text += lines[i] + "\n";
  return text;
}

const char* const kSkipped = "GraphTryLock() FAILED";
const char* const kRequestDone = "###### PSR LOCK RELEASED ###### sc:";

TEST(MainRoadJack, AnAudioDeviceAddedAndDeletedWhilePlayingLeavesExactlyOneDriverRunning) {
  startup_test::KeptDisplay kept;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  if (testenv::xOutput("command -v xdotool").empty() || testenv::xOutput("command -v import").empty())
    SKIP_OR_FAIL_WITHOUT_PEER("xdotool or ImageMagick");
  const std::string program = roadtest::builtProgram();
  if (!std::filesystem::exists(program)) FAIL() << "program not built: " << program;
  startup_test::ScenarioHome home;
  korvane::testing::JackServer jack;
  if (!jack.start(44100)) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  roadtest::prepareHome(home);
  const std::string boards = home.path() + "/boards";
  std::filesystem::create_directories(boards);
  const std::string board = boards + "/example.zimble";
  // The example board without its "Default Output" device module, as a board made on a machine
  // without sound: it plays on the timer until a device comes.
  {
    std::string text = startup_test::readFile(roadtest::shippedBoard("example.zimble"));
    const size_t from = text.find("\t\t<Zimble id=\"out\"");
    const size_t to = text.find("</Zimble>", from);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << "no device module";
    text.erase(from, text.find('\n', to) + 1 - from);
    for (size_t link; (link = text.find("listenerId=\"out\"")) != std::string::npos;) {
      const size_t start = text.rfind('\n', link) + 1;
      text.erase(start, text.find('\n', link) + 1 - start);
    }
    std::ofstream(board, std::ios::binary) << text;
  }

  roadtest::RoadProgram zimble(home, {board}, "zimble.out");
  ASSERT_TRUE(zimble.started("example.zimble"));
  ASSERT_NE(zimble.log().find("API = JACK Audio Connection Kit"), std::string::npos)
      << "the JACK device was not found";
  ASSERT_TRUE(testenv::waitUntil(
      [&] { return zimble.log().find("DeviceManager::privPlay()") != std::string::npos; }, kPatience))
      << "the example board does not play";
  const size_t timerStarts = countOf(zimble.log(), "SysTimer started with");

  // Audio Devices > Duplex > JACK Audio Connection Kit > system(duplex), while playing.
  constexpr int kX = 700, kY = 850;
  ASSERT_TRUE(zimble.addModule(kX, kY, {0, 0, 0, 0}));
  EXPECT_TRUE(testenv::waitUntil([] { return !korvane::testing::otherJackPorts().empty(); }, kPatience))
      << "the device module plays nothing through JACK: no ports of the program";

  // Stopped and played again with Ctrl+Space, each request done before the next key.
  for (int press = 0; press < 2; ++press) {
    const size_t done = countOf(zimble.log(), kRequestDone);
    zimble.keys("ctrl+space");
    EXPECT_TRUE(testenv::waitUntil([&] { return countOf(zimble.log(), kRequestDone) > done; }, kPatience))
        << "Ctrl+Space did nothing";
  }
  EXPECT_EQ(zimble.log().find("playReq: no driver started"), std::string::npos)
      << "after the device came, Ctrl+Space left the board stopped: \"playReq: no driver "
         "started\"";
  EXPECT_TRUE(testenv::waitUntil([] { return !korvane::testing::otherJackPorts().empty(); }, kPatience))
      << "played again, the device plays nothing through JACK";

  // Deleted while playing: selected with a click, then the Delete key.
  ASSERT_TRUE(zimble.pressAndRelease(kX + 15, kY + 12, kX + 15, kY + 12, {kX, kY, 40, 20}));
  zimble.keys("Delete");
  EXPECT_TRUE(testenv::waitUntil([] { return korvane::testing::otherJackPorts().empty(); }, kPatience))
      << "the deleted device's ports stayed:\n" << korvane::testing::otherJackPorts()
      << lastLinesWith(zimble.log(), "AudioDuplex_0", 8);
  EXPECT_TRUE(testenv::waitUntil(
      [&] { return countOf(zimble.log(), "SysTimer started with") > timerStarts; }, kPatience))
      << "with the only device deleted while playing, nothing runs the board: the timer did not "
         "take over, though the status line says \"Playing\"";

  EXPECT_EQ(countOf(zimble.log(), kSkipped), 0u)
      << "blocks skipped while the timer ran beside the device:\n"
      << startup_test::lineWith(zimble.log(), kSkipped);
  zimble.saveAndEnd(board);
}

}  // namespace
