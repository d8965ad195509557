// The real program with a fault test plug-in of each format (VST2, VST3, CLAP) on a board, in its
// private plug-in folder, its faults switched through the file ZIMBLE_FAULTS_FILE names while it
// runs. The board plays through the plug-in and is saved (its state in the file); then the
// plug-in's view throws when a double click opens it: no view shows and the program goes on.
// Then its process and its state save throw: the board keeps playing with the module bypassed,
// Ctrl+S (a real key) shows a message box and writes the board with the plug-in's state of the
// earlier save, and Ctrl+Q ends the program with status 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/app/real_program.h"
#include "tests/app/vst2_cache_support.h"
#include "tests/support/board_custom_data.h"

namespace realprogram::plugin_faults_program_test {

using startup_test::Process;
using startup_test::readFile;

constexpr int kModuleX = 120;
constexpr int kModuleY = -200;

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
    std::string text = readFile(exampleBoard());
    const size_t links = text.find("\t\t<Link ");
    if (links == std::string::npos) return "";
    text.insert(links,
                "\t\t<Zimble id=\"faulty\" type=\"" + type +
                    "\" displayName=\"Faulty\" processingMode=\"process\">\n"
                    "\t\t\t<Geometry x=\"" + std::to_string(kModuleX) + "\" y=\"" +
                    std::to_string(kModuleY) + "\" w=\"0\" h=\"0\"/>\n"
                    "\t\t</Zimble>\n"
                    "\t\t<Link producerId=\"pan\" producerChannel=\"0\" listenerId=\"faulty\" listenerChannel=\"0\"/>\n"
                    "\t\t<Link producerId=\"pan\" producerChannel=\"1\" listenerId=\"faulty\" listenerChannel=\"1\"/>\n"
                    "\t\t<Link producerId=\"faulty\" producerChannel=\"0\" listenerId=\"mixer\" listenerChannel=\"4\"/>\n"
                    "\t\t<Link producerId=\"faulty\" producerChannel=\"1\" listenerId=\"mixer\" listenerChannel=\"5\"/>\n");
    return text;
  }

  void run(const Case& c) {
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

    // The view throws as it is made: none shows, and the program goes on.
    setFaults("view_create=throw");
    doubleClickAt(main.x + main.width / 2 + kModuleX + 15,
                  main.y + rows.first + (rows.second - rows.first) / 2 - kModuleY + 14);
    ASSERT_TRUE(waitFor([&] { return log().find(c.viewTold) != std::string::npos; }, 30000)) << log();
    EXPECT_TRUE(windowNamed("^Faulty$", 0).empty()) << visibleWindows() << log();

    // Process and the state save throw: the module is bypassed; the save asks nothing of the
    // plug-in the file does not already hold, and a message box tells the user.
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

    // Ctrl+Q ends the program (a question about changes answered "Save").
    keysTo(mainId, "ctrl+q");
    int status = -1;
    ASSERT_TRUE(waitFor(
        [&] {
          if (const std::string question = messageBox(0); !question.empty())
            shellRun("xdotool windowfocus --sync " + question + " key --clearmodifiers Return >/dev/null 2>&1");
          return (status = zimble->wait(50)) != -1;
        },
        60000))
        << "Ctrl+Q did not end the program; windows: " << visibleWindows() << "\n" << log();
    EXPECT_EQ(status, 0) << outputEnd();
    EXPECT_EQ(testenv::boardCustomData(readFile(board), c.stateKey), good);
  }

  const std::string faults = home.path() + "/faults.txt";
};

TEST_F(PluginFaultsProgram, CLAPThrowsFromViewProcessAndStateSave) {
  run({Format::CLAP, "CLAPState", "could not open its view: it threw"});
}

TEST_F(PluginFaultsProgram, VST3ThrowsFromViewProcessAndStateSave) {
  run({Format::VST3, "VST3ComponentState", "could not open its view: it threw"});
}

TEST_F(PluginFaultsProgram, VST2ThrowsFromViewProcessAndStateSave) {
  run({Format::VST2, "VSTChunk", "crashed on effEditGetRect"});
}

}  // namespace realprogram::plugin_faults_program_test
