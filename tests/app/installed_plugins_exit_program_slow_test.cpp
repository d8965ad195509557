// The real program with the machine's Zam plug-ins (Debian's zam-plugins) in every format, one
// module of each on a board: it opens the board, loads every plug-in and exits cleanly. Some of
// the plug-ins keep memory in their own globals; the program keeps their libraries loaded to the
// end of the process, so that the sanitizer build's leak check at exit finds nothing. Skipped
// where the package is not installed.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/config_keys.h"
#include "tests/app/real_program.h"
#include "tests/app/startup_support.h"
#include "tests/app/zam_plugins.h"

using namespace startup_test;
using zamtest::linkZam;

namespace {

namespace fs = std::filesystem;

// The real program's fixture: its own X server and home, the leak checker told of the GUI
// libraries' own allocations.
class InstalledPluginsExitProgram : public realprogram::RealProgram {};

TEST_F(InstalledPluginsExitProgram, ABoardOfEveryZamPluginOpensAndTheProgramExitsCleanly) {
  if (!fs::exists("/usr/lib/vst/ZamComp-vst.so")) GTEST_SKIP() << "zam-plugins not installed";
  ::unsetenv("CLAP_PATH");
  // The formats' folders hold the Zam plug-ins only.
  linkZam("/usr/lib/vst", home.path() + "/vst");
  home.setEnv("VST_PATH", home.path() + "/vst");
  linkZam("/usr/lib/vst3", home.path() + "/.vst3");
  home.setEnv("VST3_PATH", home.path() + "/.vst3");
  linkZam("/usr/lib/clap", home.path() + "/.clap");
  writeProgramSetting(home, korvane::Application_autoProcess, 0);
  {
    Process zimble({program}, home.path() + "/scan.out");
    ASSERT_TRUE(waitForText(logPath(), "OnInit end: ", 900000)) << log();
    EXPECT_EQ(zimble.terminate(120000), 0) << fileEnd(home.path() + "/scan.out");
  }
  std::vector<std::string> ids = zamtest::cachedPluginIds(home.logFolder());
  ASSERT_FALSE(ids.empty()) << log();

  std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout scaleFactor=\"1\">\n"
      "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\n";
  for (size_t k = 0; k < ids.size(); ++k) {
    text += "\t\t<Zimble id=\"zam" + std::to_string(k) + "\" type=\"" + ids[k] +
            "\" displayName=\"Zam" + std::to_string(k) + "\" processingMode=\"process\">\n" +
            "\t\t\t<Geometry x=\"" + std::to_string(100 * (k % 10)) + "\" y=\"" +
            std::to_string(100 * (k / 10)) + "\" w=\"0\" h=\"0\"/>\n\t\t</Zimble>\n";
  }
  text += "\t</ZimbleGroup>\n</BoardLayout>\n";
  const std::string board = home.path() + "/zam.zimble";
  std::ofstream(board) << text;
  fs::remove(logPath());
  {
    Process zimble({program, board}, home.path() + "/zimble.out");
    ASSERT_TRUE(waitForText(logPath(), "OnInit end: ", 900000)) << log();
    // Opening is no change: the program ends without asking to save.
    ::kill(zimble.pid(), SIGTERM);
    EXPECT_EQ(zimble.wait(120000), 0) << fileEnd(home.path() + "/zimble.out");
  }
  EXPECT_EQ(log().find("returning unknown"), std::string::npos) << "a kind was not made";
  EXPECT_NE(log().find("Zimble successful exit"), std::string::npos);
  EXPECT_EQ(readFile(home.path() + "/zimble.out").find("LeakSanitizer"), std::string::npos)
      << fileEnd(home.path() + "/zimble.out");
}

}  // namespace
