// The real program meeting normal conditions of plug-ins, which are no errors: a VST 2.x library
// that is no plug-in (a plug-in's own shared code beside it) is an information line naming the
// file; a CLAP plug-in without a state of its own is told once, as information, however often
// the board is saved.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/plugin_osc_home.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

namespace fs = std::filesystem;

// The log lines that hold text.
std::vector<std::string> linesWith(const std::string& log, const std::string& text) {
  // One entry per matching line, in log order, however often the text occurs within it, so the
  // size counts messages.
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

TEST(PluginLogLinesProgram, ALibraryThatIsNoVST2PluginIsAnInformationLineNamingIt) {
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string program = programBesideTests();
  ASSERT_FALSE(program.empty());
  ScenarioHome home;
  const std::string folder = home.path() + "/plugins";
  fs::create_directories(folder);
  const std::string library = folder + "/no_entry.so";
  fs::copy_file(std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/no_entry.so", library);
  // Has to be set before the program starts, since a process receives its environment at launch.
  home.setEnv("VST_PATH", folder);
  const std::string logPath = home.logFolder() + "/zimble.log";
  Process zimble({program}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
  EXPECT_EQ(zimble.terminate(60000), 0);
  // Read again after the process has ended, so the count below covers everything it logged,
  // shutdown included.
  const std::string log = readFile(logPath);
  const std::vector<std::string> lines = linesWith(log, " is not a VST plugin! ");
  ASSERT_EQ(lines.size(), 1u) << log;
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix; an "I:" later in the line would not pass.
  EXPECT_EQ(lines[0].rfind("I:", 0), 0u) << lines[0];
  // The colon directly before the path makes the line carry the library's full path, not just its
  // file name.
  EXPECT_NE(lines[0].find(":" + library + " is not a VST plugin! "), std::string::npos) << lines[0];
}

TEST(PluginLogLinesProgram, ACLAPPluginWithoutAStateIsToldOnceAsInformation) {
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  if (!fs::exists("/usr/bin/oscsend")) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  const std::string program = programBesideTests();
  ASSERT_FALSE(program.empty());
  ScenarioHome home;
  // Supplies the board to open, the port that takes the save requests and the folder the saved
  // boards go to.
  const PluginOSCHome made = pluginOSCHome(
      home, PluginFormat::CLAP, "stateless/Stateless.clap", "plain", "com.zimble.tests.stateless",
      "Plain", "\t\t\t<Geometry x=\"100\" y=\"300\" w=\"0\" h=\"0\"/>\n");
  const std::string logPath = home.logFolder() + "/zimble.log";
  Process zimble({program, made.board}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
  // Proves the plug-in was reached at all; without it, the check for no "stateextension" lines
  // could pass simply because nothing was loaded.
  ASSERT_NE(readFile(logPath).find("attempting to load : Stateless"), std::string::npos)
      << readFile(logPath);
  // Two saves are needed to tell once from once per save: a message repeated at each save would
  // give two lines, where the check below accepts exactly one. The names differ, so the second
  // save writes second.zimble and leaves first.zimble alone.
  for (const char* name : {"first", "second"}) {
    ASSERT_TRUE(savedThroughOSC(made.port, made.folder + "/" + name + ".zimble", logPath));
  }
  EXPECT_EQ(zimble.terminate(60000), 0);
  const std::string log = readFile(logPath);
  // The missing state must not show up under this wording either, at any level, since the search
  // ignores the line's prefix.
  EXPECT_TRUE(linesWith(log, "stateextension").empty()) << log;
  const std::vector<std::string> told = linesWith(log, "keeps no state of its own");
  // An exact count catches both failures: 0 if the user is never told, 2 if each save tells again.
  ASSERT_EQ(told.size(), 1u) << log;
  EXPECT_EQ(told[0].rfind("I:", 0), 0u) << told[0];
}

}  // namespace
