// MIDI ports that come while the real program runs, with a private JACK server that has no MIDI
// port when the program starts: a JACK client's output port (jack_midi_clock) and input port
// (jack_midi_dump) started later are offered at once in the board menu's "MIDI Devices" branch,
// inputs and outputs alike, and each placed from there connects to its port; a port that goes
// leaves the menu, and its module takes it again when it comes back.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/road_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

namespace {

using roadtest::countOf;
using roadtest::kPatience;

using korvane::testing::jackConnections;

// Whether `port` is connected to a port of the program's MIDI client.
bool connectedToProgram(const std::string& port) {
  return korvane::testing::jackPortConnectedTo(port, "zimble_midi");
}

TEST(MIDIHotPlugProgram, PortsThatComeLaterAreOfferedInTheBoardMenuAndOpenWhenPlaced) {
  startup_test::KeptDisplay kept;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  for (const char* tool : {"xdotool", "import", "jackd", "jack_midi_clock", "jack_midi_dump",
                           "jack_lsp"}) {
    if (!korvane::testing::programOnPath(tool)) SKIP_OR_FAIL_WITHOUT_PEER(tool);
  }
  const std::string program = roadtest::builtProgram();
  if (!std::filesystem::exists(program)) FAIL() << "program not built: " << program;
  startup_test::ScenarioHome home;
  korvane::testing::JackServer jack;
  if (!jack.start(44100)) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
  roadtest::prepareHome(home);
  const std::string board = home.path() + "/example.zimble";
  std::filesystem::copy_file(roadtest::shippedBoard("example.zimble"), board);

  roadtest::RoadProgram zimble(home, {board}, "zimble.out");
  ASSERT_TRUE(zimble.started("example.zimble"));
  ASSERT_EQ(zimble.log().find("MIDIDeviceFactory - "), std::string::npos)
      << "the server had MIDI ports at the start";

  // An output port (a source: the program's MIDI Input) and an input port (a destination: its
  // MIDI Output), both after the start.
  pid_t clock = korvane::testing::spawnProgram({"jack_midi_clock"});
  pid_t dump = korvane::testing::spawnProgram({"jack_midi_dump"});
  ASSERT_GT(clock, 0);
  ASSERT_GT(dump, 0);
  ASSERT_TRUE(testenv::waitUntil(
      [&] {
        const std::string log = zimble.log();
        return log.find(" - jack_midi_clock:mclk_out added") != std::string::npos &&
               log.find(" - midi-monitor:input added") != std::string::npos;
      },
      kPatience))
      << "the ports were not found:\n" << jackConnections();

  // "MIDI Devices", new since the start, comes after the catalogue's other 13 categories (with
  // the JACK server's "Audio Devices" first); its branches in the order the ports came (the
  // listing takes the outputs first when both come in one look, and the clock's port may well
  // come a look earlier).
  const std::string found = zimble.log();
  const int outputBranch =
      found.find(" - midi-monitor:input added") < found.find(" - jack_midi_clock:mclk_out added")
          ? 0
          : 1;
  struct Placed {
    const char* what;
    int branch;
    const char* allocated;  // the module's log line
    const char* port;       // the JACK port it connects to
  };
  const Placed placed[] = {
      {"Output", outputBranch, "MIDIDevice: MidiOutput_0 id: ", "midi-monitor:input"},
      {"Input", 1 - outputBranch, "MIDIDevice: MidiInput_0 id: ", "jack_midi_clock:mclk_out"},
  };
  constexpr int kMIDIDevicesRow = 13;
  int x = 300;
  for (const Placed& p : placed) {
    SCOPED_TRACE(p.what);
    ASSERT_TRUE(zimble.addModule(x, 850, {kMIDIDevicesRow, p.branch, 0}));
    x += 200;
    EXPECT_TRUE(testenv::waitUntil(
        [&] { return zimble.log().find(p.allocated) != std::string::npos; }, kPatience))
        << "no " << p.what << " device module was made";
    EXPECT_TRUE(testenv::waitUntil([&] { return connectedToProgram(p.port); }, kPatience))
        << p.port << " is not connected to the program:\n" << jackConnections();
  }

  // The destination goes: the menu's "Output" branch with it (the branch's first row is
  // "Input" now, whose one port the board holds already), and the module that lost the port
  // takes it again when it comes back.
  korvane::testing::stopJackProgram(dump);
  ASSERT_TRUE(testenv::waitUntil(
      [&] { return zimble.log().find(" - midi-monitor:input removed") != std::string::npos; },
      kPatience))
      << "the vanished port was not noticed";
  const char* const kHeld = "addZimble: cannot create zimble MidiInput_0";
  ASSERT_EQ(countOf(zimble.log(), kHeld), 0u);
  ASSERT_TRUE(zimble.chooseFromBoardMenu(x, 850, {kMIDIDevicesRow, 0, 0}));
  EXPECT_TRUE(testenv::waitUntil([&] { return countOf(zimble.log(), kHeld) == 1; }, kPatience))
      << "the board menu still offers the vanished output";
  dump = korvane::testing::spawnProgram({"jack_midi_dump"});
  ASSERT_GT(dump, 0);
  EXPECT_TRUE(testenv::waitUntil([&] { return connectedToProgram("midi-monitor:input"); },
                                 kPatience))
      << "the output device module did not take its port again:\n" << jackConnections();

  korvane::testing::stopJackProgram(dump);
  korvane::testing::stopJackProgram(clock);
  EXPECT_TRUE(testenv::waitUntil(
      [&] {
        return zimble.log().find(" - jack_midi_clock:mclk_out removed") != std::string::npos;
      },
      kPatience));
  zimble.saveAndEnd(board);
}

}  // namespace
