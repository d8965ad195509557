// The real program with a board holding the CLAP test gain found in ~/.clap and "OSC.server"
// on: oscsend to the plug-in parameter's address moves the module's value and the plug-in's own
// (the saved board's "CLAPState", decoded by python3, holds it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/config_keys.h"
#include "tests/app/startup_support.h"
#include "tests/support/board_custom_data.h"
#include "tests/support/expected_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

// Drives the program from outside only: everything it needs is put in a scenario home before it
// starts, requests reach it as OSC messages, and answers are read back from its log and the board
// it saves. The test sets the parameter, asks for a save, then unpacks the plug-in's state from
// that save, so the value has to travel through the module into the plug-in and out again.
TEST(CLAPOSCProgram, OscsendToAParameterAddressMovesThePluginsValue) {
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string oscsend = "/usr/bin/oscsend";
  if (!std::filesystem::exists(oscsend)) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  const std::string program = programBesideTests();
  ASSERT_FALSE(program.empty());
  ::unsetenv("CLAP_PATH");

  ScenarioHome home;
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(home.path()) / ".clap");
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/Gain.clap",
                fs::path(home.path()) / ".clap/Gain.clap");
  // The port is picked before the start because the program's setting and the oscsend command
  // below must both name it.
  const int port = testenv::freeUdpPort();
  writeProgramSetting(home, korvane::OSC_server, 1);
  writeProgramSetting(home, korvane::OSC_serverPort, port);
  writeProgramSetting(home, korvane::Application_autoProcess, 0);
  const std::string folder = home.path() + "/docs/Korvane/Zimble";
  fs::create_directories(folder);
  std::string text = readFile(fs::path(program).parent_path().string() + "/layouts/example.zimble");
  // The search runs from the end, so the module lands as the last child of the last group, just
  // before its closing tag.
  const size_t end = text.rfind("\t</ZimbleGroup>");
  ASSERT_NE(end, std::string::npos);
  text.insert(end,
              "\t\t<Zimble id=\"clapgain\" type=\"com.zimble.tests.gain\" displayName=\"ClapGain\" "
              "processingMode=\"process\">\n"
              "\t\t\t<Geometry x=\"100\" y=\"300\" w=\"0\" h=\"0\"/>\n"
              "\t\t</Zimble>\n");
  const std::string board = folder + "/clap.zimble";
  // The temporary stream closes at the end of this statement, so the board is complete on disk
  // before the program opens it.
  std::ofstream(board) << text;
  const std::string saved = folder + "/saved.zimble";
  const std::string logPath = home.logFolder() + "/zimble.log";

  // The boxes telling what the scans found wait for the user, who answers them.
  startup_test::MessageBoxAnswerer answerer;
  Process zimble({program, board}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
  ASSERT_NE(readFile(logPath).find("attempting to load : Gain"), std::string::npos)
      << readFile(logPath);
  // The exit status tells that oscsend sent the message, not that the program acted on it; the
  // saved board shows that.
  auto send = [&](const std::string& args) {
    const std::string command =
        oscsend + " 127.0.0.1 " + std::to_string(port) + " " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  };
  // The address begins with the displayName given to the inserted module, so the two must change
  // together. The value goes before the save request, or the save could hold the old one.
  send("/ClapGain/Gain f 0.125");
  send("/file_saveas s " + saved);
  // The writer finishes the file after creating it.
  ASSERT_TRUE(waitForText(saved, "</BoardLayout>", 30000)) << readFile(logPath);
  const std::string first = readFile(saved);
  const std::string state = testenv::boardCustomData(first, "CLAPState");
  ASSERT_FALSE(state.empty()) << first;
  const std::string script = home.path() + "/decode.py";
  // Undoes base64, then zlib, and reads the first 8 bytes as a little-endian double. 0.125 is a
  // power of two, held exactly, so Python prints "0.125" and a newline, and the text can be
  // compared as is.
  std::ofstream(script) << "import base64, struct, sys, zlib\n"
                           "data = zlib.decompress(base64.b64decode(open(sys.argv[1]).read()))\n"
                           "print(struct.unpack('<d', data[:8])[0])\n";
  std::ofstream(home.path() + "/state.txt") << state;
  const std::string out = home.path() + "/decoded.txt";
  ASSERT_EQ(std::system(("python3 " + script + " " + home.path() + "/state.txt > " + out).c_str()), 0);
  EXPECT_EQ(readFile(out), "0.125\n") << "the plug-in's own value";
  EXPECT_EQ(zimble.terminate(60000), 0);
}

}  // namespace
