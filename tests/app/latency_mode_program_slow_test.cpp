// The real program on a board whose plug-in module the user bypassed, the plug-in reporting its
// latency (a VST 2.x plug-in announcing it when it starts processing makes the module rebuild
// its ports and cables): the module stays bypassed, Ctrl+Q quits without asking, since the board
// is as its file holds it, and Ctrl+S writes the module bypassed. In each format, with a test
// plug-in.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "tests/app/plugin_osc_home.h"
#include "tests/app/real_program.h"

namespace realprogram::latency_mode_program_test {

namespace fs = std::filesystem;
using startup_test::PluginFormat;

struct LatencyPlugin {
  const char* what;
  PluginFormat format;
  const char* fixture;   // below the format's fixture folder
  const char* type;      // the module's type id
  const char* reported;  // the log's line telling the module took the latency
};

const LatencyPlugin kPlugins[] = {
    {"VST2", PluginFormat::VST2, "module/module_gain_start_delay.so", "1517119342",
     "adding an extra output for latency"},
    {"VST3", PluginFormat::VST3, "module/GainLatency.vst3",
     "{5A474E32-0000-0000-5A69-6D626C654732}_2_2", "adding an extra output for latency"},
    {"CLAP", PluginFormat::CLAP, "Gain.clap", "com.zimble.tests.gain", " latency : 64"},
};

void PrintTo(const LatencyPlugin* p, std::ostream* os) { *os << p->what; }

class LatencyModeProgram : public BoardProgram,
                           public ::testing::WithParamInterface<const LatencyPlugin*> {};

TEST_P(LatencyModeProgram, ABypassedModuleStaysBypassedAndTheBoardUnchangedWhenItsPluginReportsLatency) {
  const LatencyPlugin& p = *GetParam();
  const std::string plugins = startup_test::pluginUserFolder(home, p.format);
  fs::create_directories(plugins);
  startup_test::copyPluginFixture(p.format, p.fixture,
                                  plugins + "/" + fs::path(p.fixture).filename().string());
  // The first start scans the plug-in; the boxes telling what it found wait for the user, who
  // answers them.
  {
    startup_test::MessageBoxAnswerer answerer;
    startup_test::Process zimble({program}, home.path() + "/scan.out");
    std::string scanned;
    ASSERT_TRUE(startedWith("Untitled", scanned));
    EXPECT_EQ(zimble.terminate(60000), 0);
  }
  const std::string type = p.type;
  // The module bypassed, a cable from it to a second one that is not.
  const std::string board = boards + "/latency.zimble";
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<BoardLayout scaleFactor=\"1\">\n"
      "<ZimbleGroup id=\"main\" displayName=\"Latency\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\n"
      "<Zimble id=\"delayed\" type=\"" + type + "\" displayName=\"Delayed\" "
      "processingMode=\"passthrough\">\n<Geometry x=\"-100\" y=\"100\" w=\"0\" h=\"0\"/>\n"
      "</Zimble>\n"
      "<Zimble id=\"after\" type=\"com.korvane.Gain\" displayName=\"After\" "
      "processingMode=\"process\">\n<Geometry x=\"200\" y=\"100\" w=\"0\" h=\"0\"/>\n</Zimble>\n"
      "<Link producerId=\"delayed\" producerChannel=\"0\" listenerId=\"after\" "
      "listenerChannel=\"0\"/>\n"
      "</ZimbleGroup>\n</BoardLayout>\n";
  std::ofstream(board, std::ios::trunc) << text;
  // The program on the board, once the module took the plug-in's latency.
  const auto openAndTakeLatency = [&](std::unique_ptr<startup_test::Process>& zimble) {
    fs::remove(logPath());
    startOn(board, "latency.zimble", zimble);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(startup_test::waitForText(logPath(), p.reported, 60000)) << log();
  };

  // Opened and the latency taken: the board is as its file holds it, so Ctrl+Q quits at once.
  {
    std::unique_ptr<startup_test::Process> zimble;
    ASSERT_NO_FATAL_FAILURE(openAndTakeLatency(zimble));
    EXPECT_TRUE(quitsWithoutAsking(mainId, *zimble));
    EXPECT_EQ(startup_test::readFile(board), text);
  }

  // Opened again, the latency taken, then saved: the module is written bypassed.
  {
    std::unique_ptr<startup_test::Process> zimble;
    ASSERT_NO_FATAL_FAILURE(openAndTakeLatency(zimble));
    keysTo(mainId, "ctrl+s");
    std::string saved;
    ASSERT_TRUE(waitFor(
        [&] {
          saved = startup_test::readFile(board);
          return saved != text && saved.find("</BoardLayout>") != std::string::npos;
        },
        30000))
        << "not saved";
    const size_t at = saved.find("<Zimble id=\"delayed\"");
    ASSERT_NE(at, std::string::npos) << saved;
    const std::string start = saved.substr(at, saved.find('>', at) - at);
    EXPECT_NE(start.find("processingMode=\"passthrough\""), std::string::npos) << start;
    EXPECT_NE(saved.find("producerId=\"delayed\" producerChannel=\"0\" listenerId=\"after\""),
              std::string::npos)
        << saved;
    EXPECT_EQ(zimble->terminate(60000), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Plugin, LatencyModeProgram,
                         ::testing::Values(&kPlugins[0], &kPlugins[1], &kPlugins[2]),
                         [](const auto& info) { return std::string(info.param->what); });

}  // namespace realprogram::latency_mode_program_test
