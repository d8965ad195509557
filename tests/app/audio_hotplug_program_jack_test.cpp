// Audio devices that come while the real program runs: a JACK server started after the program
// and a JACK client with audio ports started after the server are offered at once in the board
// menu's "Audio Devices" branch; a device placed from there plays, a device that goes leaves
// the menu, and its module takes it again when it comes back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/road_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

namespace {

using roadtest::countOf;
using roadtest::kPatience;

using korvane::testing::jackConnections;

// Whether `port` is connected to a port of the audio library's client in the program.
bool playedBy(const std::string& port) {
  return korvane::testing::jackPortConnectedTo(port, "PortAudio");
}

TEST(AudioHotPlugProgram, JackDevicesThatComeLaterAreOfferedInTheBoardMenuAndPlayWhenPlaced) {
  startup_test::KeptDisplay kept;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  for (const char* tool : {"xdotool", "import", "jackd", "jack_thru", "jack_lsp"}) {
    if (!korvane::testing::programOnPath(tool)) SKIP_OR_FAIL_WITHOUT_PEER(tool);
  }
  const std::string program = roadtest::builtProgram();
  if (!std::filesystem::exists(program)) FAIL() << "program not built: " << program;
  startup_test::ScenarioHome home;
  korvane::testing::JackServer jack;
  // The server's name, under which nothing answers yet.
  jack.prepare();
  roadtest::prepareHome(home);
  const std::string board = home.path() + "/example.zimble";
  std::filesystem::copy_file(roadtest::shippedBoard("example.zimble"), board);

  roadtest::RoadProgram zimble(home, {board}, "zimble.out");
  ASSERT_TRUE(zimble.started("example.zimble"));

  // The server after the program: its "system" device is offered; then a client with audio
  // ports in both directions.
  if (!jack.start(44100)) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  const char* const kSystem = "Audio device added: JACK Audio Connection Kit - system(duplex)";
  ASSERT_TRUE(testenv::waitUntil(
      [&] { return zimble.log().find(kSystem) != std::string::npos; }, kPatience))
      << "the new server's device was not found:\n" << zimble.log();
  pid_t thru = korvane::testing::spawnProgram({"jack_thru"});
  ASSERT_GT(thru, 0);
  const char* const kThru = "Audio device added: JACK Audio Connection Kit - jack_thru(duplex)";
  ASSERT_TRUE(testenv::waitUntil(
      [&] { return zimble.log().find(kThru) != std::string::npos; }, kPatience))
      << "the new client's device was not found:\n" << jackConnections();

  // "Audio Devices", new since the start, comes after the catalogue's other 12 categories; its
  // "Duplex" branch holds the JACK devices in the order they came.
  constexpr int kAudioDevicesRow = 12;
  ASSERT_TRUE(zimble.addModule(300, 850, {kAudioDevicesRow, 0, 0, 1}));
  ASSERT_TRUE(testenv::waitUntil(
      [&] {
        return zimble.log().find("AudioDuplex_1(jack_thru(duplex)) id:") != std::string::npos;
      },
      kPatience))
      << "no device module for jack_thru was made:\n" << zimble.log();
  // The board plays (on its timer since the start): the placed device drives it now. Stopped,
  // it lets the library start again when devices change.
  EXPECT_TRUE(testenv::waitUntil([&] { return playedBy("jack_thru:input_1"); }, kPatience))
      << "the placed device does not play:\n" << jackConnections();
  zimble.keys("ctrl+space");
  ASSERT_TRUE(testenv::waitUntil([&] { return !playedBy("jack_thru:input_1"); },
                                 kPatience));

  // The client goes: its device is marked gone and its module loses it; when the client comes
  // back, the module takes it again.
  const std::string kGone = "Audio device gone: JACK Audio Connection Kit - jack_thru(duplex)";
  auto logged = [&](const std::string& line, size_t times) {
    return testenv::waitUntil([&] { return countOf(zimble.log(), line) >= times; }, kPatience);
  };
  korvane::testing::stopJackProgram(thru);
  ASSERT_TRUE(logged(kGone, 1)) << "the vanished client was not noticed:\n" << zimble.log();
  EXPECT_TRUE(logged("AudioDuplex_1(jack_thru(duplex)) has lost its device", 1));
  thru = korvane::testing::spawnProgram({"jack_thru"});
  ASSERT_GT(thru, 0);
  EXPECT_TRUE(logged("AudioDuplex_1(jack_thru(duplex)) has its device again", 1)) << zimble.log();
  EXPECT_TRUE(logged("Audio device back: JACK Audio Connection Kit - jack_thru(duplex)", 1))
      << zimble.log();

  // Gone again, and its module deleted: the menu's second row no longer offers it, so the
  // branch's one row, the server's device, is placed.
  korvane::testing::stopJackProgram(thru);
  ASSERT_TRUE(logged(kGone, 2)) << zimble.log();
  ASSERT_TRUE(zimble.pressAndRelease(315, 862, 315, 862, {300, 850, 40, 20}));
  zimble.keys("Delete");
  ASSERT_TRUE(logged("AudioDuplex_1(jack_thru(duplex)) is released", 1)) << zimble.log();
  ASSERT_TRUE(zimble.addModule(300, 850, {kAudioDevicesRow, 0, 0, 1}));
  EXPECT_TRUE(logged("AudioDuplex_0(system(duplex)) id:", 1))
      << "the board menu still offers the vanished device:\n" << zimble.log();

  zimble.saveAndEnd(board);
}

}  // namespace
