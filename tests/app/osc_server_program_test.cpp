// The real program with "OSC.server" on, driven by liblo's oscsend on 127.0.0.1: a parameter set
// by its address, the mixer's strip_name_set command and the global command file_saveas, whose
// saved board shows both; a path outside the user's folders is refused.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/free_port.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

bool oscWaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The text of the saved board's element that holds the module's display name.
std::string oscModuleElement(const std::string& board, const std::string& name) {
  const size_t at = board.find("displayName=\"" + name + "\"");
  if (at == std::string::npos) return {};
  const size_t end = board.find("</Zimble>", at);
  return board.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The program beside the test programs' folder.
std::string oscProgramPath() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
         "/app/zimble";
}

TEST(OSCServerProgram, OscsendSetsAParameterRunsAModuleCommandAndSavesTheBoard) {
  // DISPLAY is given back after: later tests talk to their own X server.
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string oscsend = "/usr/bin/oscsend";
  if (!std::filesystem::exists(oscsend)) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  const std::string program = oscProgramPath();
  if (!std::filesystem::exists(program)) GTEST_SKIP() << "program not built: " << program;

  ScenarioHome home;
  // A sanitizer build's leak checker leaves the GUI libraries' own allocations alone.
  const std::string suppressions = home.path() + "/lsan.supp";
  std::ofstream(suppressions) << "leak:libfontconfig\nleak:libgtk-3\nleak:libgdk-3\n"
                                 "leak:libpango\nleak:MidiOutJack\nleak:MidiInJack\n";
  home.setEnv("LSAN_OPTIONS", "suppressions=" + suppressions);
  const int port = testenv::freeUdpPort();
  writeProgramSetting(home, korvane::OSC_server, 1);
  writeProgramSetting(home, korvane::OSC_serverPort, port);
  writeProgramSetting(home, korvane::Application_autoProcess, 0);
  // Boards in the program's own folder of the user's documents.
  const std::string folder = home.path() + "/docs/Korvane/Zimble";
  std::filesystem::create_directories(folder);
  const std::string example =
      std::filesystem::path(program).parent_path().string() + "/layouts/example.zimble";
  const std::string board = folder + "/example.zimble";
  std::filesystem::copy_file(example, board);
  const std::string saved = folder + "/saved.zimble";
  const std::string logPath = home.logFolder() + "/zimble.log";

  Process zimble({program, board}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 180000)) << readFile(logPath);
  EXPECT_NE(readFile(logPath).find("OSCThread started on port " + std::to_string(port)),
            std::string::npos);
  auto send = [&](const std::string& args) {
    const std::string command =
        oscsend + " 127.0.0.1 " + std::to_string(port) + " " + args + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  };
  // Pan_0's Pan (0 .. pi/2), the mixer's first strip name, then a save as; a refused save first.
  send("/Pan_0/Pan f 0.5");
  send("/Stereo_Mixer_4_0/strip_name_set is 0 Drums");
  send("/file_saveas s /tmp/outside.zimble");
  // The strip name reaches the mixer through the board's event queue and the save through the
  // main window's dispatch queue: the save applies what the board's queue holds first.
  send("/file_saveas s " + saved);
  ASSERT_TRUE(oscWaitFor([&] { return std::filesystem::exists(saved); }, 30000))
      << readFile(logPath);
  // The writer finishes the file after creating it.
  ASSERT_TRUE(oscWaitFor(
      [&] { return readFile(saved).find("</BoardLayout>") != std::string::npos; }, 10000));
  const std::string text = readFile(saved);
  const std::string pan = "mutationFactor=\"0.1\">0.5";  // parameter 0, the only one near 0.5
  EXPECT_NE(oscModuleElement(text, "Pan_0").find(pan), std::string::npos)
      << oscModuleElement(text, "Pan_0");
  EXPECT_NE(oscModuleElement(text, "Stereo Mixer 4_0").find("Drums"), std::string::npos)
      << oscModuleElement(text, "Stereo Mixer 4_0");
  EXPECT_FALSE(std::filesystem::exists("/tmp/outside.zimble"));
  EXPECT_NE(readFile(logPath).find("OSC file_saveas"), std::string::npos) << "no refusal line";
  EXPECT_EQ(zimble.terminate(60000), 0);
  EXPECT_NE(readFile(logPath).find("OSCServer exited"), std::string::npos);
}

}  // namespace
