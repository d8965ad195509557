// The real program on a board with a Parameter Modulator fed by an oscillator, so that the
// modulator's own value moves every cycle: the values the board moves itself are no edit of the
// user's, so after Ctrl+S the board is as its file holds it and Ctrl+Q quits without asking.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/app/real_program.h"

namespace realprogram::modulator_board_program_test {

using startup_test::Process;
using startup_test::readFile;

class ModulatorBoardProgram : public BoardProgram {};

TEST_F(ModulatorBoardProgram, AModulatorsMovingValueIsNoEditOfTheBoard) {
  // The example board, its oscillator also feeding an unlinked modulator.
  std::string text = readFile(exampleBoard());
  const size_t links = text.find("\t\t<Link ");
  ASSERT_NE(links, std::string::npos);
  text.insert(links,
              "\t\t<Zimble id=\"modulator\" type=\"com.korvane.ParameterModulator\" "
              "displayName=\"Modulator\" processingMode=\"process\">\n"
              "\t\t\t<Geometry x=\"150\" y=\"-220\" w=\"0\" h=\"0\"/>\n"
              "\t\t</Zimble>\n"
              "\t\t<Link producerId=\"osc\" producerChannel=\"0\" listenerId=\"modulator\" "
              "listenerChannel=\"0\"/>\n");
  const std::string board = boards + "/modulated.zimble";
  std::ofstream(board) << text;
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOn(board, "modulated.zimble", zimble));

  // Saved while the modulator runs: the file is written, and the board stays as it holds.
  std::filesystem::remove(board);
  keysTo(mainId, "ctrl+s");
  ASSERT_TRUE(waitFor([&] { return readFile(board).find("</BoardLayout>") != std::string::npos; },
                      30000))
      << "not saved:\n" << log();
  ASSERT_NE(readFile(board).find("<Zimble id=\"modulator\""), std::string::npos);
  EXPECT_TRUE(quitsWithoutAsking(mainId, *zimble)) << "only the modulator changed the board";
}

}  // namespace realprogram::modulator_board_program_test
