// Start-up and shutdown of the application object, one scenario per test (each in a process of
// its own), and the real program end to end.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/menu.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/command_manager.h"
#include "app/main_window.h"
#include "app/services.h"
#include "app/zimble_app.h"
#include "devices/audio_enumeration.h"
#include "engine/device_manager.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"

using namespace korvane;
using namespace startup_test;

namespace {

std::string exampleBoard() { return repoRoot() + "/share/layouts/example.zimble"; }

// The example board's modules; its "Default Output" is a placeholder on a machine without one.
constexpr size_t kExampleModules = 11;

std::string placeholdersOf(ZimbleApp& app, size_t wantModules) {
  ZimbleInstance* instance = app.getZimbleInstance();
  if (instance == nullptr || instance->getDocument() == nullptr) return "no instance";
  ZimbleGroup* root = instance->getDocument()->getMainGroup();
  if (root == nullptr) return "no board";
  if (root->getChildren().size() != wantModules) {
    return "modules: " + std::to_string(root->getChildren().size());
  }
  const bool noOutput = AudioDeviceEnumerator::instance()->defaultOutput() < 0;
  for (const auto& [uid, module] : root->getChildren()) {
    if (uid == "out" && noOutput) continue;
    if (module->getTypeId() == "com.korvane.UnknownZimble") return "placeholder for " + uid;
  }
  return {};
}

// The running example board: complete, playing, in mixer mode, with the folder entries and
// self-closing message boxes working.
std::string checkExampleRun(ZimbleApp& app) {
  std::string p = placeholdersOf(app, kExampleModules);
  if (!p.empty()) return p;
  if (!DeviceManager::instance()->isPlaying(app.getZimbleInstance(), true)) return "not playing";
  if (ZimbleApp::isReWireDeviceMode()) return "device mode";
  std::string folder = "unchanged";
  if (!app.getFolder(0, folder) || app.getFolder(2, folder)) return "folders";
  folder = "unchanged";
  if (app.getFolder(3, folder) || folder != "unchanged") return "folder 3";
  // Closed by the GUI timer's ticks; the error is logged although nobody saw it.
  if (app.showMessage("Board refused the module", 0, 2, false, true) != 0) return "answer";
  app.showMessage("Kind three is information", 3, 2, false, true);
  app.showMessageFor(ZimbleMainWindow::current(), "Owned error", false, 2, false);
  return {};
}

// The example board copied beside the built program.
std::string builtExampleBoard(const std::string& program) {
  return std::filesystem::path(program).parent_path().string() + "/layouts/example.zimble";
}

#define NEED_DISPLAY() \
  if (!ensureDisplay()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << "no X server for the scenario"

class StartupScenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  ScenarioHome home;
};

}  // namespace

TEST_F(StartupScenario, ExampleBoardRunsAndShutsDownInOrder) {
  NEED_DISPLAY();
  EXPECT_EXIT(std::exit(runChild({{exampleBoard()},
                                  [](ZimbleApp& app) { app.options().messageAutoCloseMs = 150; },
                                  checkExampleRun})),
              ::testing::ExitedWithCode(0), "");
  const std::string log = home.log();
  std::vector<std::string> shutdown;
  for (const ShutdownStep& step : serviceShutdownSteps(false)) shutdown.push_back(step.logLine);
  EXPECT_TRUE(inOrder(log, shutdown));
  EXPECT_TRUE(inOrder(log, {
                               "Korvane Zimble 0.1207 ( built: ",
                               "nofiles was set to: 2048 actual: ",
                               "looking for: " + home.path() + "/run/zimble.params ... ",
                               "NOT found, running as ReWire Mixer!",
                               "Your message directory is: ",
                               "locale guessed system language: ",
                               "No catalog loaded using default locale",
                               "[64-bit processing version] ",
                               " [64-bit processing version]",
                               "Current Resolution: 1280x1024",
                               "after load factories ",
                               "OnInit Close Splash",
                               "OnInit Opening Main Window",
                               "OnInit ZimbleMainWindow in",
                               "OnInit SetTopWindow",
                               "OnInit buildGUI",
                               "OnInit Show",
                               "initMainWindow DONE!",
                               "OnInit Processing at startup is on, so starting audio",
                               "OnInit end: ",
                               "----ZimbleApp::OnExit() in----",
                               "----ZimbleApp::OnExit() out---",
                               std::string(79, '-'),
                               "Zimble successful exit",
                           }));
  EXPECT_TRUE(endsWithSuccessfulExit(log));
  EXPECT_TRUE(inOrder(log, {"Board refused the module", "Owned error"}));
  EXPECT_EQ(lineWith(log, "Board refused the module").rfind("E:0x", 0), 0u);
  EXPECT_EQ(lineWith(log, "Owned error").rfind("E:0x", 0), 0u);
  EXPECT_EQ(lineWith(log, "Kind three is information"), "");
  // The postInitCommandLine line comes after the window, with no file from it.
  EXPECT_TRUE(inOrder(log, {"initMainWindow DONE!", "OnInit postInitCommandLine()"}));
  // The user tree and the association were made on the way.
  EXPECT_TRUE(std::filesystem::is_directory(home.path() + "/docs/Korvane/Zimble/layouts"));
  EXPECT_TRUE(std::filesystem::exists(home.path() + "/data/applications/zimble.desktop"));
}

TEST_F(StartupScenario, CommandLineRateUnderACommaLocale) {
  NEED_DISPLAY();
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8";
  std::setlocale(LC_ALL, "C");
  home.setEnv("LC_ALL", "de_DE.UTF-8");
  EXPECT_EXIT(std::exit(runChild(
                  {{"-sr", "48000", "-bs", "128", exampleBoard()},
                   nullptr,
                   [](ZimbleApp& app) -> std::string {
                     std::string p = placeholdersOf(app, kExampleModules);
                     if (!p.empty()) return p;
                     DSPInfo* info = app.getZimbleInstance()->getDSPInfo();
                     if (info->sampleRateInt != 48000 || info->bufferSize != 128) {
                       return "rate " + std::to_string(info->sampleRateInt);
                     }
                     Zimble* freq =
                         app.getZimbleInstance()->getDocument()->getMainGroup()->findZimble("freq");
                     double value = 0;
                     if (freq == nullptr || freq->getParameter(1) == nullptr ||
                         !freq->getParameter(1)->getValue(value) || value != 220.0) {
                       return "constant read as " + std::to_string(value);
                     }
                     return {};
                   }})),
              ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(inOrder(home.log(), {"Command line sampling rate: 48000",
                                   "Command line buffer size: 128", "Zimble successful exit"}));
}

// The two ways of asking for device mode (the "rewire" switch and a params file whose first
// line is "rewire") start the program as the mixer's device: no audio layer, the one bridge
// endpoint "Zimble ReWire" offered, "(ReWire Mode)" in the title, no message box. The params
// file's rate and block size apply.
TEST_F(StartupScenario, DeviceModeRequestStartsTheProgramAsTheMixersDevice) {
  NEED_DISPLAY();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* paramsFile;  // null: none
    int sampleRate;
    int blockSize;
  };
  const Case cases[] = {
      {"switch", {"-rewire", exampleBoard()}, nullptr, 44100, 256},
      {"params file", {exampleBoard()}, "rewire\n48000\n512\n", 48000, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string params = home.path() + "/run/zimble.params";
    std::filesystem::remove(params);
    if (c.paramsFile != nullptr) {
      std::ofstream(params) << c.paramsFile;
      ::chmod(params.c_str(), 0600);
    }
    static std::vector<std::string> shown;  // the child's message boxes
    // Processing at start-up is off: with it the endpoint would wait for a mixer to start.
    EXPECT_EXIT(writeRegistryInt(settingsRoot, Application_autoProcess, 0);
                std::exit(runChild(
                    {c.args,
                     [](ZimbleApp& app) {
                       app.options().messageAutoCloseMs = 150;
                       app.options().messageShown = [](const std::string& text) {
                         shown.push_back(text);
                       };
                     },
                     [&c](ZimbleApp& app) -> std::string {
                       if (!ZimbleApp::isReWireDeviceMode()) return "not in device mode";
                       if (!shown.empty()) return "message box: " + shown[0];
                       DeviceManager* dm = DeviceManager::instance();
                       if (dm->isAudioLayerStarted()) return "the audio layer started";
                       OtherDeviceEntry* entry = dm->getOtherDevice(0);
                       if (dm->getOtherDeviceCount() != 1 || entry == nullptr ||
                           entry->name != "Zimble ReWire" || entry->kind != 2) {
                         return "bridge endpoints: " + std::to_string(dm->getOtherDeviceCount());
                       }
                       // The board's audio device became the endpoint.
                       if (!entry->held()) return "the endpoint is not on the board";
                       DSPInfo* info = app.getZimbleInstance()->getDSPInfo();
                       if (info->sampleRateInt != uint32_t(c.sampleRate) ||
                           info->bufferSize != uint32_t(c.blockSize)) {
                         return "rate " + std::to_string(info->sampleRateInt) + ", block " +
                                std::to_string(info->bufferSize);
                       }
                       return {};
                     }})),
                ::testing::ExitedWithCode(0), "");
    const std::string log = home.log();
    EXPECT_TRUE(inOrder(log, {"Starting in ReWire device mode", "Now enumerating Other Devices...",
                              "OtherDevice_0 Zimble ReWire", "Zimble successful exit"}));
    EXPECT_EQ(log.find("Using PortAudio"), std::string::npos);
    EXPECT_TRUE(endsWithSuccessfulExit(log));
  }
  std::filesystem::remove(home.path() + "/run/zimble.params");
}

// The mixer side asked for: the ReWire engine is not installed on this system, so the manager
// says so, lists no device, and the ReWire devices command stays disabled.
TEST_F(StartupScenario, TheMixerSideSaysReWireIsNotInstalledAndKeepsItsCommandOff) {
  NEED_DISPLAY();
  EXPECT_EXIT(
      {
        writeRegistryInt(settingsRoot, ReWireMixer_enabled, 1);
        std::exit(runChild({{}, nullptr, [](ZimbleApp& app) -> std::string {
                              if (laterServiceDeviceCount(LaterService::ReWireManager) != 0) {
                                return "ReWire devices listed";
                              }
                              ZimbleMainWindow* window = app.getMainWindow();
                              wxMenuBar* bar = window != nullptr ? window->GetMenuBar() : nullptr;
                              if (bar == nullptr || bar->FindItem(kCmdReWireDevices) == nullptr) {
                                return "no ReWire devices command";
                              }
                              if (bar->IsEnabled(kCmdReWireDevices)) return "command enabled";
                              return {};
                            }}));
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = home.log();
  EXPECT_TRUE(inOrder(log, {"ReWireManager::init() in", "ReWireManager Starting ReWire!",
                            "ReWire not installed", "ReWireManager::init() out",
                            "closing RewireManager...", "Zimble successful exit"}));
  EXPECT_EQ(lineWith(log, "ReWire not installed").rfind("E:0x", 0), 0u);
}

TEST_F(StartupScenario, OverrideFileAndAutoProcessOff) {
  NEED_DISPLAY();
  EXPECT_EXIT(
      {
        // The settings as the previous start left them, written by the child itself.
        const std::string folder = std::string(::getenv("ZIMBLE_TEST_SCENARIO_HOME")) + "/prog";
        std::filesystem::create_directories(folder);
        writeRegistryString(settingsRoot, Application_baseDir_x64, folder);
        writeRegistryInt(settingsRoot, Application_autoProcess, 0);
        std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string();
        std::ofstream(folder + "/" + exe + ".ini") << "# instance\n  SampleRate =  96000  \n";
        std::exit(
            runChild({{}, nullptr, [](ZimbleApp& app) -> std::string {
                        if (app.getZimbleInstance()->getDSPInfo()->sampleRateInt != 96000) {
                          return "override not applied";
                        }
                        if (DeviceManager::instance()->isPlaying(app.getZimbleInstance(), true)) {
                          return "playing with autoProcess 0";
                        }
                        return {};
                      }}));
      },
      ::testing::ExitedWithCode(0), "");
  const std::string log = home.log();
  EXPECT_TRUE(inOrder(log, {"instance override sample rate : 96000", "initMainWindow DONE!",
                            "Zimble successful exit"}));
  EXPECT_EQ(log.find("OnInit Processing at startup is on"), std::string::npos);
}

TEST_F(StartupScenario, MissingAudioLibrariesEndWithAFailureCode) {
  NEED_DISPLAY();
  EXPECT_EXIT(std::exit(runChild({{},
                                  [](ZimbleApp& app) {
                                    app.options().kvafLibrary = "/nonexistent/libkvaf.so";
                                    app.options().sndfileLibrary = "/nonexistent/libsndfile.so";
                                    app.options().messageAutoCloseMs = 200;
                                  },
                                  nullptr})),
              ::testing::ExitedWithCode(3), "");
  const std::string log = home.log();
  EXPECT_NE(log.find("LoadLibrary(/nonexistent/libsndfile.so) failed!"), std::string::npos);
  EXPECT_EQ(log.find("OnInit Opening Main Window"), std::string::npos);
}

// The real program: started with the example board on the timer driver, a second instance
// beside it (which logs into "zimble_0.log" and, although asked for ReWire device mode, runs as
// mixer), both ended by SIGTERM through the normal shutdown.
TEST_F(StartupScenario, RealProgramWithSecondInstance) {
  NEED_DISPLAY();
  const std::string program = programBesideTests();
  if (program.empty()) GTEST_SKIP() << "program not built";
  const std::string board = builtExampleBoard(program);
  const std::string firstLog = home.logFolder() + "/zimble.log";
  const std::string secondLog = home.logFolder() + "/zimble_0.log";
  quietLibraryLeaks(home);
  Process first({program, board}, home.path() + "/first.out");
  ASSERT_TRUE(waitForText(firstLog, "OnInit end: ", 90000)) << readFile(firstLog);
  Process second({program, "-rewire", board}, home.path() + "/second.out");
  ASSERT_TRUE(waitForText(secondLog, "OnInit end: ", 90000)) << readFile(secondLog);
  EXPECT_EQ(second.terminate(30000), 0);
  EXPECT_EQ(first.terminate(30000), 0);

  const std::string one = readFile(firstLog);
  EXPECT_TRUE(inOrder(one, {"initMainWindow DONE!", "OnInit Processing at startup is on",
                            "Zimble successful exit"}));
  EXPECT_EQ(one.find("placeholder"), std::string::npos);
  EXPECT_TRUE(endsWithSuccessfulExit(one));
  EXPECT_TRUE(endsWithSuccessfulExit(readFile(secondLog)));
  const std::string two = readFile(secondLog);
  EXPECT_TRUE(
      inOrder(two, {"Starting in ReWire device mode",
                    "Another instance is already running, killing ReWire device for this "
                    "one, it might or not might be the correct decision",
                    "initMainWindow DONE!", "closing RewireManager...", "Zimble successful exit"}));
  // The exit line after the normal shutdown is information, not an error.
  const std::string out = readFile(home.path() + "/first.out");
  EXPECT_EQ(lineWith(out, "atexit() called. Bye Bye").rfind("I:0x", 0), 0u) << out;
}

namespace {

// The error lines a start of the real program with the example board may write, each for
// something the machine lacks. Any other error line, and any line of the catalogue's binding
// check, is a fault. (No audio device, and so no "Default Output" for the board, which plays on
// the timer; no microtuning library and the maker's audio-format library missing are
// information lines, and a remote session cannot occur here: the scenario home clears
// SSH_CONNECTION.)
const char* const kErrorLinesOfWhatTheMachineLacks[] = {
    // No audio system the audio I/O library can start (a machine without sound support).
    "Pa_Initialize Error number: ",
    // The audio I/O library started but cannot list devices; the three lines of that report.
    "ERROR: Pa_CountDevices returned ",
    "An error occurred while using the portaudio stream",
    "Error number: ",
    // A libMTS.so without the client's functions: microtuning stays off.
    "MTSESPClient: ",
};

}  // namespace

TEST_F(StartupScenario, RealProgramStartWritesNoBindingOrUnexpectedErrorLines) {
  NEED_DISPLAY();
  const std::string program = programBesideTests();
  if (program.empty()) GTEST_SKIP() << "program not built";
  quietLibraryLeaks(home);
  const std::string logPath = home.logFolder() + "/zimble.log";
  Process zimble({program, builtExampleBoard(program)}, home.path() + "/zimble.out");
  ASSERT_TRUE(waitForText(logPath, "OnInit end: ", 90000)) << readFile(logPath);
  // A moment of playing on the timer driver, then the normal close on SIGTERM.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_EQ(zimble.terminate(30000), 0);

  const std::string log = readFile(logPath);
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("bind:"), std::string::npos) << line;
    if (line.rfind("E:", 0) != 0) continue;
    bool allowed = false;
    for (const char* text : kErrorLinesOfWhatTheMachineLacks) {
      allowed = allowed || line.find(text) != std::string::npos;
    }
    EXPECT_TRUE(allowed) << "unexpected error line: " << line;
  }
  EXPECT_TRUE(endsWithSuccessfulExit(log));
}
