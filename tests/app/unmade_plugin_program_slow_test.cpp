// The real program on a board whose plug-in (VST 2.x, VST3 or CLAP) cannot be loaded any more
// (its file damaged or gone): the module stands in as a placeholder, the board saved through OSC
// gives back the module's element exactly as the program wrote it while the plug-in loaded (user
// ranges, editor placement, state), and the user is told which module could not be made, naming
// the plug-in, its file and why.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/plugin_osc_home.h"
#include "tests/app/real_program.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

using namespace startup_test;

namespace {

namespace fs = std::filesystem;

// The element of the module of that id in a saved board ("" when there is none).
std::string moduleElement(const std::string& board, const std::string& id) {
  const size_t at = board.find("<Zimble id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const size_t end = board.find("</Zimble>", at);
  if (end == std::string::npos) return "";
  return board.substr(at, end - at);
}

// A test plug-in of one format, as the board holds a module of it.
struct UnmadePlugin {
  const char* format;
  PluginFormat kind;
  const char* fixture;  // below the format's fixture folder
  const char* library;  // its library, below the plug-in's own path ("" for that path)
  const char* type;     // the module's type id
  const char* name;     // the plug-in's name
  const char* gain;     // the id of its gain parameter
  const char* state;    // a child of the element the program writes while the plug-in loads
};

const UnmadePlugin kPlugins[] = {
    // The type id of a VST 2.x plug-in is its unique id, 'Zmgn' for the gain fixture.
    {"VST2", PluginFormat::VST2, "module/module_gain_editor.so", "", "1517119342", "Module Gain",
     "0", "<CustomData name=\"VSTChunk\">"},
    {"VST3", PluginFormat::VST3, "view/GainView.vst3", "/Contents/x86_64-linux/GainView.so",
     "{5A474E33-0000-0000-5A69-6D626C654733}_2_2", "Fixture Gain View", "1",
     "<CustomData name=\"VST3ComponentState\">"},
    {"CLAP", PluginFormat::CLAP, "Gain.clap", "", "com.zimble.tests.gain", "Gain", "0",
     "<CustomData name=\"CLAPState\">"},
};

struct UnmadeCase {
  const UnmadePlugin* plugin;
  bool remove;  // the plug-in gone; else its library's bytes damaged
};

void PrintTo(const UnmadeCase& c, std::ostream* os) {
  *os << c.plugin->format << (c.remove ? " gone" : " damaged");
}

class UnmadePluginProgram : public ::testing::TestWithParam<UnmadeCase> {};

TEST_P(UnmadePluginProgram, TheModuleIsSavedAsTheBoardHeldItAndTheUserIsToldUntilItLoads) {
  KeptDisplay keptDisplay;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  if (!fs::exists("/usr/bin/oscsend")) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  if (realprogram::output("command -v xdotool").empty()) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  const std::string program = programBesideTests();
  ASSERT_FALSE(program.empty());

  const UnmadePlugin& p = *GetParam().plugin;
  ScenarioHome home;
  const PluginOSCHome made =
      pluginOSCHome(home, p.kind, p.fixture, "gain", p.type, "PluginGain",
                    "\t\t\t<Geometry x=\"100\" y=\"300\" w=\"0\" h=\"0\"/>\n"
                    "\t\t\t<Gui state=\"normal\" hidden=\"true\" generic=\"false\">\n"
                    "\t\t\t\t<Geometry x=\"321\" y=\"123\" w=\"400\" h=\"300\"/>\n"
                    "\t\t\t</Gui>\n"
                    "\t\t\t<Parameter id=\"" +
                        std::string(p.gain) +
                        "\" userMin=\"0.25\" userMax=\"0.75\" lockedForRandom=\"true\" "
                        "mutationFactor=\"0.3\">0.5</Parameter>\n");
  const std::string& plugin = made.plugin;
  const std::string& folder = made.folder;
  const std::string& board = made.board;
  const std::string logPath = home.logFolder() + "/zimble.log";
  const std::string told =
      "Some modules of " + board +
      " could not be made; each is kept as the board holds it:\n"
      "\"PluginGain\": the plug-in \"" +
      p.name + "\" (" + plugin + ") cannot be loaded: " +
      (GetParam().remove ? "the file is gone" : "LoadLibrary failed for " + plugin + " with ");
  // A start on the board, which is saved again through OSC (to saved) and then opened from it;
  // gives the module's element as saved. When the user is to be told, the text is logged as a
  // box shows it.
  auto run = [&](const std::string& name, bool toldThen, std::string& element) {
    fs::remove(logPath);
    const std::string saved = folder + "/" + name + ".zimble";
    Process zimble({program, board}, home.path() + "/" + name + ".out");
    ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 600000)) << readFile(logPath);
    if (toldThen) {
      // The box of the start's plug-in scan, when it has one, comes first and the user answers
      // it. The told text is logged before its own box shows, so a box seen while the log lacks
      // the text is the scan's.
      bool toldLogged = false;
      for (int look = 0; look < 300 && !toldLogged; ++look) {
        const std::string box = realprogram::messageBox(100);
        toldLogged = readFile(logPath).find(told) != std::string::npos;
        if (box.empty() || toldLogged) continue;
        realprogram::shellRun("xdotool windowfocus --sync " + box +
                              " key --clearmodifiers Return >/dev/null 2>&1");
        realprogram::waitFor(
            [&] {
              return realprogram::output("xdotool getwindowname " + box + " 2>/dev/null").empty();
            },
            10000);
      }
      EXPECT_TRUE(toldLogged) << readFile(logPath);
      EXPECT_FALSE(realprogram::messageBox(30000).empty()) << "no box told the user";
    }
    ASSERT_TRUE(savedThroughOSC(made.port, saved, logPath));
    EXPECT_EQ(zimble.terminate(60000), 0);
    // The box is shown when the start is over, before any OSC message is taken.
    if (!toldThen) {
      EXPECT_EQ(readFile(logPath).find("Some modules of "), std::string::npos);
    }
    element = moduleElement(readFile(saved), "gain");
    fs::copy_file(saved, board, fs::copy_options::overwrite_existing);
  };
  std::string element;

  // The plug-in loads: the program writes the module's element in full.
  ASSERT_NO_FATAL_FAILURE(run("loaded", false, element));
  const std::string loaded = element;
  ASSERT_NE(loaded.find(p.state), std::string::npos) << loaded;
  ASSERT_NE(loaded.find("userMin=\"0.25\" userMax=\"0.75\""), std::string::npos) << loaded;
  ASSERT_NE(loaded.find("<Geometry x=\"321\" y=\"123\" w=\"400\" h=\"300\"/>"), std::string::npos)
      << loaded;

  // The plug-in cannot be loaded: the board saved again gives the same element back, and the
  // user is told at every start, the first that found the damage and the next that probes
  // nothing.
  if (GetParam().remove) {
    fs::remove_all(plugin);
  } else {
    std::ofstream(plugin + p.library, std::ios::trunc | std::ios::binary)
        << "damaged, not a library";
  }
  for (const char* start : {"unmade", "unmade-again"}) {
    SCOPED_TRACE(start);
    ASSERT_NO_FATAL_FAILURE(run(start, true, element));
    EXPECT_EQ(element, loaded);
  }

  // The plug-in is back: it loads with what the board kept, and nothing is told.
  copyPluginFixture(p.kind, p.fixture, plugin);
  ASSERT_NO_FATAL_FAILURE(run("back", false, element));
  EXPECT_EQ(element, loaded);
}

std::vector<UnmadeCase> unmadeCases() {
  std::vector<UnmadeCase> cases;
  for (const UnmadePlugin& plugin : kPlugins) {
    for (bool remove : {false, true}) cases.push_back({&plugin, remove});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Plugin, UnmadePluginProgram, ::testing::ValuesIn(unmadeCases()),
                         [](const auto& info) {
                           return std::string(info.param.plugin->format) +
                                  (info.param.remove ? "Gone" : "Damaged");
                         });

}  // namespace
