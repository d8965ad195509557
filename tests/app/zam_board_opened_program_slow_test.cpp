// The real program on a board of 50 ZamComp VST3 modules (Debian's zam-plugins) playing the
// oscillator into the mixer, with a Parameter Modulator that the oscillator moves and that is
// linked to nothing: the plug-ins' reported values keep the parameter lock busy while the
// modulator runs, so its values wait for the lock, and they are no edit: opened, again and again,
// the board reads unchanged (its title carries no mark) and Ctrl+Q quits without asking.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/app/zam_plugins.h"

namespace realprogram::zam_board_opened_program_test {

namespace fs = std::filesystem;
using startup_test::Process;
using startup_test::readFile;

constexpr int kModules = 50;
constexpr int kStarts = 5;

constexpr char kZamComp[] = "/usr/lib/vst3/ZamComp.vst3";

class ZamBoardOpenedProgram : public BoardProgram {};

TEST_F(ZamBoardOpenedProgram, ABoardOfZamCompsWithARunningModulatorOpensUnchanged) {
  if (!fs::exists(kZamComp)) SKIP_OR_FAIL_WITHOUT_PEER(std::string("zam-plugins: ") + kZamComp);
  fs::create_directories(home.path() + "/.vst3");
  fs::create_symlink(kZamComp, home.path() + "/.vst3/ZamComp.vst3");
  home.setEnv("VST3_PATH", home.path() + "/.vst3");
  {
    // The first start scans; the boxes telling what it found are answered.
    startup_test::MessageBoxAnswerer answerer;
    Process scan({program}, home.path() + "/scan.out");
    std::string scanned;
    ASSERT_TRUE(startedWith("Untitled", scanned));
    ASSERT_EQ(scan.terminate(120000), 0);
  }
  const std::vector<std::string> ids = zamtest::cachedIds<korvane::VST3ClassRecord>(
      home.logFolder() + "/vst3_x64.cache", korvane::parseVST3CacheLine,
      [](const korvane::VST3ClassRecord& r) { return r.typeId; });
  ASSERT_FALSE(ids.empty()) << log();
  const std::string& type = ids.front();

  std::string text = readFile(exampleBoard());
  const size_t links = text.find("\t\t<Link ");
  ASSERT_NE(links, std::string::npos);
  std::string modules =
      "\t\t<Zimble id=\"modulator\" type=\"com.korvane.ParameterModulator\" "
      "displayName=\"Modulator\" processingMode=\"process\">\n"
      "\t\t\t<Geometry x=\"150\" y=\"-220\" w=\"0\" h=\"0\"/>\n"
      "\t\t</Zimble>\n";
  for (int k = 0; k < kModules; ++k) {
    modules += "\t\t<Zimble id=\"comp" + std::to_string(k) + "\" type=\"" + type +
               "\" displayName=\"Comp" + std::to_string(k) + "\" processingMode=\"process\">\n"
               "\t\t\t<Geometry x=\"" + std::to_string(-300 + (k % 10) * 60) + "\" y=\"" +
               std::to_string(250 - (k / 10) * 40) + "\" w=\"0\" h=\"0\"/>\n\t\t</Zimble>\n";
  }
  modules += "\t\t<Link producerId=\"osc\" producerChannel=\"0\" listenerId=\"modulator\" "
             "listenerChannel=\"0\"/>\n";
  // Each plug-in plays: the oscillator through it into the mixer's fifth input.
  for (int k = 0; k < kModules; ++k)
    modules += "\t\t<Link producerId=\"osc\" producerChannel=\"0\" listenerId=\"comp" + std::to_string(k) +
               "\" listenerChannel=\"0\"/>\n\t\t<Link producerId=\"comp" + std::to_string(k) +
               "\" producerChannel=\"0\" listenerId=\"mixer\" listenerChannel=\"4\"/>\n";
  text.insert(links, modules);
  const std::string board = boards + "/zams.zimble";
  std::ofstream(board) << text;
  // A board the program wrote: its modules as the program saves them.
  {
    std::unique_ptr<Process> zimble;
    ASSERT_NO_FATAL_FAILURE(startOn(board, "zams.zimble", zimble));
    fs::remove(board);
    keysTo(mainId, "ctrl+s");
    ASSERT_TRUE(waitFor([&] { return readFile(board).find("</BoardLayout>") != std::string::npos; }, 60000))
        << log();
    ASSERT_NO_FATAL_FAILURE(quitEnds(*zimble));
  }
  for (int start = 0; start < kStarts; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    std::unique_ptr<Process> zimble;
    ASSERT_NO_FATAL_FAILURE(startOn(board, "zams.zimble", zimble));
    ASSERT_EQ(count(log(), "VST3 loaded ZamComp"), size_t(kModules)) << log();
    EXPECT_FALSE(boardMarked(mainId)) << "opened marked changed";
    EXPECT_TRUE(quitsWithoutAsking(mainId, *zimble));
  }
}

}  // namespace realprogram::zam_board_opened_program_test
