// The real program with a fault test plug-in of each format (VST2, VST3, CLAP) on a board, in its
// private plug-in folder, its faults switched through the file ZIMBLE_FAULTS_FILE names while it
// runs. The board plays through the plug-in and is saved with Ctrl+S (its state in the file);
// then either the plug-in's view throws when a double click opens it (no view shows, and the next
// save works), or its process and its state save throw (the module is bypassed, and Ctrl+S shows
// a message box and writes the board with the plug-in's state of the earlier save). Ctrl+Q ends
// the program with status 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/app/fault_plugin_board.h"
#include "tests/app/real_program.h"
#include "tests/app/vst2_cache_support.h"
#include "tests/support/board_custom_data.h"

namespace realprogram::plugin_faults_program_test {

using startup_test::Process;
using startup_test::readFile;

constexpr int kModuleX = kFaultyModuleX;
constexpr int kModuleY = kFaultyModuleY;

enum class Format { VST2, VST3, CLAP };

struct Case {
  Format format;
  const char* stateKey;      // the board's named value of the plug-in's state
  const char* viewTold;      // the log's line of the view's throw
};


class PluginFaultsProgram : public BoardProgram {
 protected:
  void setFaults(const std::string& text) {
    // Written whole, then renamed over the file the plug-in reads at each call.
    std::ofstream(faults + ".new") << text;
    std::filesystem::rename(faults + ".new", faults);
  }

  // The fixture in the home's plug-in folder; the module's type id once the first start scanned.
  std::string install(Format format) {
    namespace fs = std::filesystem;
    ::unsetenv("CLAP_PATH");
    const fs::path h(home.path());
    switch (format) {
      case Format::CLAP:
        fs::create_directories(h / ".clap");
        fs::copy_file(std::string(ZIMBLE_CLAP_FIXTURE_DIR) + "/faults/Faults.clap", h / ".clap/Faults.clap");
        return "com.zimble.tests.faults";
      case Format::VST3:
        fs::create_directories(h / ".vst3");
        fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/faults/Faults.vst3", h / ".vst3/Faults.vst3",
                 fs::copy_options::recursive);
        return "{5A464C54-0000-0000-5A69-6D626C654654}_2_2";
      case Format::VST2:
        fs::create_directories(h / "vst");
        fs::copy_file(std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/faults/fault_gain.so", h / "vst/fault_gain.so");
        home.setEnv("VST_PATH", (h / "vst").string());
        return "";
    }
    return "";
  }

  // The example board with the plug-in's module between the pan and the mixer's free inputs.
  std::string boardWith(const std::string& type) {
    return faultyModuleBoard(readFile(exampleBoard()), type);
  }

  // view: the view's throw; process: the process and state save throws, the save and the quit.
  void run(const Case& c, bool view, bool process) {
    home.setEnv("ZIMBLE_FAULTS_FILE", faults);
    setFaults("");
    std::string type = install(c.format);
    {
      // The first start scans; the boxes telling what the scan found wait for the user.
      startup_test::MessageBoxAnswerer answerer;
      Process scan({program}, home.path() + "/scan.out");
      std::string scannedId;
      ASSERT_TRUE(startedWith("Untitled", scannedId));
      EXPECT_EQ(scan.terminate(60000), 0);
    }
    if (c.format == Format::VST2) {
      type = vst2ModuleTypeId(readFile(home.logFolder() + "/vst_x64.cache"), "fault_gain");
      ASSERT_FALSE(type.empty()) << readFile(home.logFolder() + "/vst_x64.cache");
    }
    const std::string board = boards + "/faults.zimble";
    const std::string text = boardWith(type);
    ASSERT_FALSE(text.empty());
    std::ofstream(board) << text;
    std::filesystem::remove(logPath());
    std::unique_ptr<Process> zimble;
    ASSERT_NO_FATAL_FAILURE(startOn(board, "faults.zimble", zimble));

    // A save that goes well: the plug-in's state in the file.
    keysTo(mainId, "ctrl+s");
    std::string good;
    ASSERT_TRUE(waitFor([&] { return !(good = testenv::boardCustomData(readFile(board), c.stateKey)).empty(); }, 30000))
        << log();

    if (view) {
      ASSERT_NO_FATAL_FAILURE(viewThrows(c));
    }
    if (process) {
      ASSERT_NO_FATAL_FAILURE(processAndSaveThrow(c, board, good));
    }
    ASSERT_NO_FATAL_FAILURE(quitEnds(*zimble));
    if (process) {
      EXPECT_EQ(testenv::boardCustomData(readFile(board), c.stateKey), good);
    }
  }

  // The view throws as it is made: none shows, and the program goes on (its next save works).
  void viewThrows(const Case& c) {
    setFaults("view_create=throw");
    doubleClickAt(main.x + main.width / 2 + kModuleX + 15,
                  main.y + rows.first + (rows.second - rows.first) / 2 - kModuleY + 14);
    ASSERT_TRUE(waitFor([&] { return log().find(c.viewTold) != std::string::npos; }, 30000)) << log();
    EXPECT_TRUE(windowNamed("^Faulty$", 0).empty()) << visibleWindows() << log();
    setFaults("");
    const std::string board = boards + "/faults.zimble";
    std::filesystem::remove(board);
    keysTo(mainId, "ctrl+s");
    EXPECT_TRUE(waitFor([&] { return !testenv::boardCustomData(readFile(board), c.stateKey).empty(); }, 30000))
        << "no save after the view's throw: " << outputEnd() << log();
  }

  // Process and the state save throw: the module is bypassed, and the save keeps the plug-in's
  // state of the earlier save (good) and tells the user in a message box.
  void processAndSaveThrow(const Case& c, const std::string& board, const std::string& good) {
    setFaults("process=throw\nstate_save=throw");
    ASSERT_TRUE(waitFor([&] { return log().find("will be set to bypass!!") != std::string::npos; }, 30000))
        << log();
    std::filesystem::remove(board);
    keysTo(mainId, "ctrl+s");
    const std::string box = messageBox(30000);
    ASSERT_FALSE(box.empty()) << "no message box; windows: " << visibleWindows() << "\n" << log();
    EXPECT_NE(log().find("could not give its state (it threw"), std::string::npos) << log();
    ASSERT_TRUE(dismissMessageBox(box));
    ASSERT_TRUE(waitFor([&] { return !testenv::boardCustomData(readFile(board), c.stateKey).empty(); }, 30000))
        << log();
    EXPECT_EQ(testenv::boardCustomData(readFile(board), c.stateKey), good) << "the state of the earlier save";
  }

  const std::string faults = home.path() + "/faults.txt";
};

const Case kCLAP{Format::CLAP, "CLAPState", "could not open its view: it threw"};
const Case kVST3{Format::VST3, "VST3ComponentState", "could not open its view: it threw"};
const Case kVST2{Format::VST2, "VSTChunk", "crashed on effEditGetRect"};

TEST_F(PluginFaultsProgram, CLAPViewThatThrowsIsNotShown) { run(kCLAP, true, false); }
TEST_F(PluginFaultsProgram, VST3ViewThatThrowsIsNotShown) { run(kVST3, true, false); }
TEST_F(PluginFaultsProgram, VST2ViewThatThrowsIsNotShown) { run(kVST2, true, false); }

TEST_F(PluginFaultsProgram, CLAPProcessAndStateSaveThatThrowAreContained) { run(kCLAP, false, true); }
TEST_F(PluginFaultsProgram, VST3ProcessAndStateSaveThatThrowAreContained) { run(kVST3, false, true); }
TEST_F(PluginFaultsProgram, VST2ProcessAndStateSaveThatThrowAreContained) { run(kVST2, false, true); }

}  // namespace realprogram::plugin_faults_program_test
