// The real program with a board of plug-ins that report values of their own while it plays: the
// CLAP test plug-in that tells the host every block the "Gain" it holds and its read-only
// "Meter", the VST3 test plug-in with a meter, and one module of every Zam plug-in (Debian's
// zam-plugins) in each format where the package is installed. Opening the board and playing it
// is no change: Ctrl+Q quits without asking. A parameter the user moves (over OSC) is one.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/config_keys.h"
#include "tests/app/real_program.h"
#include "tests/app/startup_support.h"
#include "tests/app/zam_plugins.h"
#include "tests/support/free_port.h"

using namespace startup_test;
using realprogram::waitFor;

namespace {

namespace fs = std::filesystem;

const std::string kReports = "com.zimble.tests.reports";

class PluginValuesProgram : public realprogram::RealProgram {
 protected:
  // The example board with module id of type between its noise and the noise's gain, one module
  // of each other plug-in of ids, and tail before the board's end.
  std::string writeBoard(const std::string& chained, const std::string& type,
                         const std::vector<std::string>& ids, const std::string& tail = "") {
    std::string text =
        readFile(fs::path(program).parent_path().string() + "/layouts/example.zimble");
    const std::string noiseLink =
        "\t\t<Link producerId=\"noise\" producerChannel=\"0\" listenerId=\"noiseGain\" "
        "listenerChannel=\"0\"/>\n";
    const size_t link = text.find(noiseLink);
    if (link == std::string::npos) return "";
    text.replace(link, noiseLink.size(),
                 "\t\t<Link producerId=\"noise\" producerChannel=\"0\" listenerId=\"" + chained +
                     "\" listenerChannel=\"0\"/>\n"
                     "\t\t<Link producerId=\"" + chained + "\" producerChannel=\"0\" listenerId=\"noiseGain\" "
                 "listenerChannel=\"0\"/>\n");
    std::string modules =
        "\t\t<Zimble id=\"" + chained + "\" type=\"" + type + "\" displayName=\"" + chained +
        "\" processingMode=\"process\">\n"
        "\t\t\t<Geometry x=\"100\" y=\"300\" w=\"0\" h=\"0\"/>\n\t\t</Zimble>\n";
    size_t k = 0;
    for (const std::string& id : ids) {
      if (id == type) continue;
      modules += "\t\t<Zimble id=\"plugin" + std::to_string(k) + "\" type=\"" + id +
                 "\" displayName=\"Plugin" + std::to_string(k) +
                 "\" processingMode=\"process\">\n\t\t\t<Geometry x=\"" +
                 std::to_string(100 * (k % 10)) + "\" y=\"" + std::to_string(400 + 100 * (k / 10)) +
                 "\" w=\"0\" h=\"0\"/>\n\t\t</Zimble>\n";
      ++k;
    }
    const size_t end = text.find("\t\t<Link ");
    if (end == std::string::npos) return "";
    text.insert(end, modules);
    text.insert(text.rfind("</BoardLayout>"), tail);
    const std::string board = boards + "/values.zimble";
    std::ofstream(board) << text;
    return board;
  }

  // Starts the program on board and waits until it has played: the reporting plug-in's file
  // of blocks exists.
  ::testing::AssertionResult played(const std::string& board, std::string& mainId) {
    fs::remove(blocksFile);
    fs::remove(logPath());
    zimble = std::make_unique<Process>(std::vector<std::string>{program, board},
                                       home.path() + "/zimble.out");
    if (auto started = startedWith("values.zimble", mainId); !started) return started;
    if (!waitFor([&] { return fs::exists(blocksFile); }, 120000))
      return ::testing::AssertionFailure() << "the board did not play:\n" << log();
    return ::testing::AssertionSuccess();
  }

  const std::string blocksFile = home.path() + "/played";
  std::unique_ptr<Process> zimble;
};

TEST_F(PluginValuesProgram, PlayingPluginsThatReportTheirValuesIsNoChangeAndAMovedParameterIs) {
  if (!fs::exists("/usr/bin/oscsend")) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  ::unsetenv("CLAP_PATH");
  fs::create_directories(home.path() + "/.clap");
  fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/reports/Reports.clap",
                home.path() + "/.clap/Reports.clap");
  fs::create_directories(home.path() + "/.vst3");
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/meters/GainMeters.vst3",
           home.path() + "/.vst3/GainMeters.vst3", fs::copy_options::recursive);
  home.setEnv("VST3_PATH", home.path() + "/.vst3");
  zamtest::linkZam("/usr/lib/vst", home.path() + "/vst");
  home.setEnv("VST_PATH", home.path() + "/vst");
  zamtest::linkZam("/usr/lib/vst3", home.path() + "/.vst3");
  zamtest::linkZam("/usr/lib/clap", home.path() + "/.clap");
  home.setEnv("ZIMBLE_FIXTURE_BLOCKS_FILE", blocksFile);
  const int port = testenv::freeUdpPort();
  writeProgramSetting(home, korvane::OSC_server, 1);
  writeProgramSetting(home, korvane::OSC_serverPort, port);
  {
    // The first start scans; the boxes telling what it found are answered.
    writeProgramSetting(home, korvane::Application_autoProcess, 0);
    MessageBoxAnswerer answerer;
    Process scan({program}, home.path() + "/scan.out");
    ASSERT_TRUE(waitForText(logPath(), "OnInit end: ", 900000)) << log();
    ASSERT_EQ(scan.terminate(120000), 0) << fileEnd(home.path() + "/scan.out");
  }
  writeProgramSetting(home, korvane::Application_autoProcess, 1);
  const std::string board = writeBoard("Reports", kReports, zamtest::cachedPluginIds(home.logFolder()));
  ASSERT_FALSE(board.empty());

  // Opened and played, the board is unchanged: Ctrl+Q quits at once.
  std::string mainId;
  ASSERT_TRUE(played(board, mainId));
  keysTo(mainId, "ctrl+q");
  int status = -1;
  std::string box;
  ASSERT_TRUE(waitFor(
      [&] {
        status = zimble->wait(50);
        box = status < 0 ? realprogram::messageBox(0) : "";
        return status >= 0 || !box.empty();
      },
      120000))
      << "Ctrl+Q neither quit nor asked";
  if (!box.empty()) keysTo(box, "alt+n");
  EXPECT_TRUE(box.empty()) << "Ctrl+Q asked to save a board that was only opened and played";
  if (status < 0) status = zimble->wait(120000);
  EXPECT_EQ(status, 0) << outputEnd();

  // A parameter moved over OSC changes the board: the title shows it, Ctrl+Q asks.
  ASSERT_TRUE(played(board, mainId));
  const std::string send =
      "/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) + " /Reports/Gain f 0.125 >/dev/null 2>&1";
  ASSERT_EQ(std::system(send.c_str()), 0) << send;
  EXPECT_TRUE(quitAsksThenSaveClears(mainId));
  EXPECT_EQ(zimble->terminate(120000), 0) << outputEnd();
}

// A VST3 plug-in's read-only meter follows its processor while the board plays: the module's
// parameter takes the value the plug-in reports (0.75; 0.25 before it plays), and the program's
// OSC client sends it to a real oscdump as it sends any exported module's changes.
TEST_F(PluginValuesProgram, AVST3MeterFollowsThePluginWhileTheBoardPlays) {
  if (!fs::exists("/usr/bin/oscdump")) SKIP_OR_FAIL_WITHOUT_PEER("oscdump (liblo-tools)");
  fs::create_directories(home.path() + "/.vst3");
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/meters/GainMeters.vst3",
           home.path() + "/.vst3/GainMeters.vst3", fs::copy_options::recursive);
  home.setEnv("VST3_PATH", home.path() + "/.vst3");
  home.setEnv("VST_PATH", home.path() + "/vst");
  home.setEnv("CLAP_PATH", home.path() + "/clap");
  {
    writeProgramSetting(home, korvane::Application_autoProcess, 0);
    MessageBoxAnswerer answerer;
    Process scan({program}, home.path() + "/scan.out");
    ASSERT_TRUE(waitForText(logPath(), "OnInit end: ", 900000)) << log();
    ASSERT_EQ(scan.terminate(120000), 0) << fileEnd(home.path() + "/scan.out");
  }
  const std::string meters = "{5A474E36-0000-0000-5A69-6D626C654736}";
  ASSERT_NE(readFile(home.logFolder() + "/vst3_x64.cache").find(meters), std::string::npos) << log();
  const int port = testenv::freeUdpPort();
  const std::string dump = home.path() + "/oscdump.out";
  Process oscdump({"/usr/bin/oscdump", "-L", std::to_string(port)}, dump);
  writeProgramSetting(home, korvane::OSC_client, 1);
  writeProgramSetting(home, korvane::OSC_servers, "1;Desk;127.0.0.1;" + std::to_string(port) + ";");
  writeProgramSetting(home, korvane::Application_autoProcess, 1);
  const std::string board =
      writeBoard("Meters", meters, {},
                 "\t<OSCServer name=\"Desk\" ipAddress=\"127.0.0.1\" portNumber=\"" +
                     std::to_string(port) + "\">\n\t\t<OSCExport zimbleID=\"Meters\"/>\n"
                     "\t</OSCServer>\n");
  ASSERT_FALSE(board.empty());
  fs::remove(logPath());
  Process zimble({program, board}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("values.zimble", mainId));
  EXPECT_TRUE(waitForText(dump, "/Meters/Meter f 0.75", 60000))
      << "oscdump got:\n" << readFile(dump) << "\nthe program's log:\n" << log();
  EXPECT_EQ(zimble.terminate(120000), 0) << outputEnd();
}

}  // namespace
